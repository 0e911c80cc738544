// Classes registered from a header that two test units include, as the engine's classes are.

#ifndef UTIL_REGISTRATION_REGISTERER_TEST_CLASSES_H_
#define UTIL_REGISTRATION_REGISTERER_TEST_CLASSES_H_

#include <string>
#include <vector>

#include "util/registration/registerer.h"

namespace registerer_test {

class Animal {
 public:
  virtual ~Animal() {}
  virtual std::string Sound() const = 0;
  // The unit whose creator made the object.
  std::string made_in;
};

// The units in the order their registrations ran.
inline std::vector<std::string>& RegistrationOrder() {
  static std::vector<std::string> order;
  return order;
}

class Dog : public Animal {
 public:
  std::string Sound() const override { return "woof"; }
};

// One copy per unit (internal linkage), so each unit's creator is told apart.
static Animal* NewDogInThisUnit() {
  Animal* dog = new Dog;
  dog->made_in = __BASE_FILE__;
  return dog;
}
static const bool dog_order_noted = (RegistrationOrder().push_back(__BASE_FILE__), true);

REGISTER_CREATOR_FUNCTION(Animal, "Dog", &NewDogInThisUnit);
REGISTER_ALIAS(Animal, "Dog", "Hound");

// Defined in the second unit, so that it is linked.
std::string SecondUnitName();

}  // namespace registerer_test

#endif  // UTIL_REGISTRATION_REGISTERER_TEST_CLASSES_H_
