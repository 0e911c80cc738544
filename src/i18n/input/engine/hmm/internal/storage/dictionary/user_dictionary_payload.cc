/*
 * Packs an entry's count, flags, kind and day into six bytes and unpacks them, computes the header
 * checksum and turns a count into a score level. Both encoders build one 32-bit word from the
 * masks below and share Write and Read for the bytes around it, so they differ only in how they
 * use the word's bits. The encoders hold no state; the logarithm table is built on first use and
 * then only read.
 */
#include "i18n/input/engine/hmm/internal/storage/dictionary/user_dictionary_payload.h"

#include <cmath>
#include <cstring>

#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/crc_calculator.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

// Bits 27-29 belong to the count in a V10 word, so kEntryFlag and kKindShift apply to V21 words
// only.
constexpr uint32_t kModified = 1u << 31;
constexpr uint32_t kKeyFlag = 1u << 30;
constexpr uint32_t kEntryFlag = 1u << 27;
constexpr int kKindShift = 28;

// Clamps before narrowing: 1 << 40 cast directly would become 0, and a negative count would set
// the flag bits.
uint32_t Saturated(int64_t count, int64_t max) {
  return static_cast<uint32_t>(count < 0 ? 0 : (count > max ? max : count));
}

bool Write(uint32_t word, uint16_t last_day, MemoryChunk* out) {
  if (out == nullptr || !out->Resize(6)) return false;
  EncodeFixed32(out->mutable_data(), word);
  std::memcpy(out->mutable_data() + 4, &last_day, sizeof(last_day));
  return true;
}

// Without want_day four bytes are enough and last_day is not touched, so it may be null. On
// failure no output is written.
bool Read(const MemoryChunk& payload, bool want_day, uint32_t* word, uint16_t* last_day) {
  if (payload.size() < 4 || (want_day && payload.size() < 6)) return false;
  *word = DecodeFixed32(payload.data());
  if (want_day) std::memcpy(last_day, payload.data() + 4, sizeof(*last_day));
  return true;
}

// log2 of a positive normal float from its bits: exponent, a 128-entry table over the top 7
// mantissa bits and a linear step over the low 16.
float FastLog2(float p) {
  // Slot 128 gives the last of the 128 intervals an upper end, so s[127] has a slope.
  // Initialization of a function-local static is thread-safe.
  static const struct Tables {
    float t[129];
    float s[128];
    Tables() {
      for (int i = 0; i <= 128; ++i) t[i] = static_cast<float>(std::log2(1.0 + i / 128.0));
      t[128] = 1.0f;
      for (int i = 0; i < 128; ++i) s[i] = (t[i + 1] - t[i]) / 65536.0f;
    }
  } tables;
  uint32_t bits;
  std::memcpy(&bits, &p, sizeof(bits));
  // For p = 3 the exponent is 1, i is 64 and f is 0, giving 1 + log2(1.5) = 1.585.
  const int e = static_cast<int>((bits >> 23) & 0xFF) - 127;
  const uint32_t i = (bits >> 16) & 0x7F;
  const uint32_t f = bits & 0xFFFF;
  return static_cast<float>(e) + tables.t[i] + static_cast<float>(f) * tables.s[i];
}

}  // namespace

bool PayloadEncoderV21::Encode(int64_t count, bool modified, bool key_flag, bool entry_flag,
                               uint16_t last_day, int32_t kind, MemoryChunk* out) const {
  // Only the low two bits of kind are kept, so 5 is stored as 1. Count 5 with all three flags and
  // kind 3 gives 0xF8000005.
  const uint32_t word = Saturated(count, kMaxCount) | (modified ? kModified : 0) |
                        (key_flag ? kKeyFlag : 0) | (entry_flag ? kEntryFlag : 0) |
                        (static_cast<uint32_t>(kind & 3) << kKindShift);
  return Write(word, last_day, out);
}

bool PayloadEncoderV21::Decode(const MemoryChunk& payload, int32_t* count, bool* modified,
                               bool* key_flag, bool* entry_flag, uint16_t* last_day,
                               int32_t* kind) const {
  uint32_t word;
  if (!Read(payload, last_day != nullptr, &word, last_day)) return false;
  // kMaxCount is all ones in the count's bits, so it serves as the mask as well as the limit.
  if (count != nullptr) *count = static_cast<int32_t>(word & kMaxCount);
  if (modified != nullptr) *modified = (word & kModified) != 0;
  if (key_flag != nullptr) *key_flag = (word & kKeyFlag) != 0;
  if (entry_flag != nullptr) *entry_flag = (word & kEntryFlag) != 0;
  if (kind != nullptr) *kind = static_cast<int32_t>((word >> kKindShift) & 3);
  return true;
}

// Drops entry_flag and kind, as this layout has no bits for them.
bool PayloadEncoderV10::Encode(int64_t count, bool modified, bool key_flag, bool /*entry_flag*/,
                               uint16_t last_day, int32_t /*kind*/, MemoryChunk* out) const {
  const uint32_t word =
      Saturated(count, kMaxCount) | (modified ? kModified : 0) | (key_flag ? kKeyFlag : 0);
  return Write(word, last_day, out);
}

bool PayloadEncoderV10::Decode(const MemoryChunk& payload, int32_t* count, bool* modified,
                               bool* key_flag, bool* entry_flag, uint16_t* last_day,
                               int32_t* kind) const {
  uint32_t word;
  if (!Read(payload, last_day != nullptr, &word, last_day)) return false;
  // Held in a local because kind depends on it even when the caller passes a null key_flag.
  const bool key = (word & kKeyFlag) != 0;
  if (count != nullptr) *count = static_cast<int32_t>(word & kMaxCount);
  if (modified != nullptr) *modified = (word & kModified) != 0;
  if (key_flag != nullptr) *key_flag = key;
  if (entry_flag != nullptr) *entry_flag = false;
  if (kind != nullptr) *kind = key ? 0 : 2;
  return true;
}

uint64_t UserDictionaryHeaderChecksum(uint32_t major, uint32_t minor) {
  char versions[8];
  EncodeFixed32(versions, major);
  EncodeFixed32(versions + 4, minor);
  CrcCalculator crc;
  crc.Init(32);
  crc.Extend(versions, sizeof(versions));
  return crc.low();
}

bool CountScoreLevel(int64_t count, int64_t dictionary_count, int32_t offset,
                     const ScoreQuantizer& quantizer, int* level) {
  // Adding as doubles avoids integer overflow. A zero or negative count is refused as it has no
  // logarithm, and level stays unchanged on failure.
  const double total = static_cast<double>(offset) + static_cast<double>(dictionary_count);
  if (!(total > 0.0) || count <= 0 || level == nullptr) return false;
  const float p = static_cast<float>(static_cast<double>(count) / total);
  // The factor is ln 2, turning log2 into a natural logarithm. Count 3 with offset 7 and
  // dictionary_count 5 gives p = 0.25, log2 of -2 and a cost of 1.386.
  const float cost = -(0.6931472f * FastLog2(p));
  *level = quantizer.FindNearestLevel(cost);
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
