/*
 * Init seeds both halves of the running value from the engine's polynomial, and Extend updates
 * them in place, so consecutive calls act as one.
 */
#include "i18n/input/engine/storage/crc_calculator.h"

#include "base/port/logging.h"
#include "util/hash/crc.h"

namespace i18n_input {
namespace engine {

void CrcCalculator::Init(int degree) {
  crc_ = CRC::Default(degree, 0);
  crc_->GetPolynomial(&low_, &high_);
}

void CrcCalculator::Extend(const void* data, uint32_t length) {
  CHECK(crc_ != nullptr) << "CrcCalculator::Init has not run";
  crc_->Extend(&low_, &high_, data, length);
}

}  // namespace engine
}  // namespace i18n_input
