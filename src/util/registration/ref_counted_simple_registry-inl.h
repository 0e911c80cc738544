// Definitions of RefCountedSimpleRegistry; included by ref_counted_simple_registry.h only.

#ifndef UTIL_REGISTRATION_REF_COUNTED_SIMPLE_REGISTRY_INL_H_
#define UTIL_REGISTRATION_REF_COUNTED_SIMPLE_REGISTRY_INL_H_

#include <memory>
#include <type_traits>

#include "base/port/logging.h"
#include "util/registration/ref_counted_simple_registry.h"

namespace util {
namespace registry_internal {

// A key as the conflict message shows it: text unchanged, an enumeration value in decimal.
template <class Key>
const Key& Printable(const Key& key, std::false_type) {
  return key;
}
// Chosen by the std::is_enum tag. The cast is instantiated only for enumeration keys, so text keys
// never have to compile it.
template <class Key>
long long Printable(const Key& key, std::true_type) {
  return static_cast<long long>(key);
}

}  // namespace registry_internal

template <class Base, class Key>
typename RefCountedSimpleRegistry<Base, Key>::CreatorMap&
RefCountedSimpleRegistry<Base, Key>::id_to_creator() {
  // Built inside the function, so a registration from any static initialiser finds the map ready,
  // whatever the order of the source files.
  static CreatorMap* map = new CreatorMap;
  return *map;
}

template <class Base, class Key>
Mutex* RefCountedSimpleRegistry<Base, Key>::mutex() {
  // Built by the first registration of the load, destroyed at unload.
  static Mutex mu(base::LINKER_INITIALIZED);
  return &mu;
}

template <class Base, class Key>
void RefCountedSimpleRegistry<Base, Key>::Register(const Key& id,
                                                   RegistrantCreatorBase<Base>* creator) {
  ScopedMutexLock lock(mutex());
  // Checked under the same lock as the insertion, so two threads cannot both find the key free.
  CHECK(id_to_creator().find(id) == id_to_creator().end())
      << "Key " << registry_internal::Printable(id, std::is_enum<Key>())
      << " is already registered.";
  id_to_creator()[id] = creator;
}

template <class Base, class Key>
Base* RefCountedSimpleRegistry<Base, Key>::Create(const Key& id, bool init) {
  // Stays null for an unknown key and for a key registered with a null creator, so both take the
  // same return.
  RegistrantCreatorBase<Base>* creator = nullptr;
  {
    // The lock covers the lookup only, so a constructor may itself use this registry.
    ScopedMutexLock lock(mutex());
    typename CreatorMap::const_iterator it = id_to_creator().find(id);
    if (it != id_to_creator().end()) creator = it->second;
  }
  if (creator == nullptr) return nullptr;
  // Held here so that a refusal by InitObject deletes the object; release() passes it to the
  // caller.
  std::unique_ptr<Base> object(creator->Create());
  if (object == nullptr) return nullptr;
  if (init && !creator->InitObject(object.get())) return nullptr;
  return object.release();
}

template <class Base, class Key>
void RefCountedSimpleRegistry<Base, Key>::Release(Base* object) {
  // The object is usually of a derived class, so Base needs a virtual destructor.
  delete object;
}

}  // namespace util

#endif  // UTIL_REGISTRATION_REF_COUNTED_SIMPLE_REGISTRY_INL_H_
