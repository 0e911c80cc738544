// Float-to-index conversion that never meets undefined behaviour: coordinates of inks that never
// passed validation may be NaN, infinite or far outside any image.

#ifndef RESEARCH_HANDWRITING_FEATURES_SATURATING_CAST_H_
#define RESEARCH_HANDWRITING_FEATURES_SATURATING_CAST_H_

#include <cmath>
#include <cstdint>
#include <limits>

namespace research_handwriting {

// Truncates toward zero like a cast; NaN gives 0 and values beyond the int32 range give its
// nearest end.
inline int32_t SaturatingFloatToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_FEATURES_SATURATING_CAST_H_
