// The second unit that includes the registering header.
#include "util/registration/registerer_test_classes.h"

namespace registerer_test {

std::string SecondUnitName() { return __BASE_FILE__; }

}  // namespace registerer_test
