// A running checksum over the shared default CRC engine of one degree: starts from the engine's
// polynomial and extends over the bytes in order, with no final transformation.

#ifndef I18N_INPUT_ENGINE_STORAGE_CRC_CALCULATOR_H_
#define I18N_INPUT_ENGINE_STORAGE_CRC_CALCULATOR_H_

#include <cstdint>

class CRC;

namespace i18n_input {
namespace engine {

class CrcCalculator {
 public:
  CrcCalculator() : crc_(nullptr), low_(0), high_(0) {}

  // Takes the default engine of `degree` (8 to 128) with roll length 0 and restarts the value
  // from its polynomial.
  void Init(int degree);
  // Extends the running value over `length` bytes. Init must have run.
  void Extend(const void* data, uint32_t length);

  // The running value: the low 64 bits, and the bits above them (0 for degrees up to 64).
  uint64_t low() const { return low_; }
  uint64_t high() const { return high_; }

 private:
  const CRC* crc_;  // Shared, not owned.
  uint64_t low_;
  uint64_t high_;
};

}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_STORAGE_CRC_CALCULATOR_H_
