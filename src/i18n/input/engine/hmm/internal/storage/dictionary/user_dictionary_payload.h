// The user dictionary's entry payloads, its file header checksum and the score level of a count.
//
// Payload (6 bytes, little-endian): a u32 word, then the u16 last_day. Word of PayloadEncoderV21
// (files of major version 2 and 3, every new dictionary): bit 31 modified, bit 30 key_flag, bits
// 28-29 kind, bit 27 entry_flag, bits 0-26 the count (saturated at 0x7FFFFFF). PayloadEncoderV10
// (major 0 and 1): bit 31 modified, bit 30 key_flag, bits 0-29 the count (saturated at
// 0x3FFFFFFF); it decodes entry_flag false and kind 0 with key_flag, 2 without.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_USER_DICTIONARY_PAYLOAD_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_USER_DICTIONARY_PAYLOAD_H_

#include <cstdint>

#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/score_quantizer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class UserDictionary::PayloadEncoderInterface {
 public:
  virtual ~PayloadEncoderInterface() {}
  virtual int32_t GetPayloadSize() const { return 6; }
  // Resizes `out` to 6 bytes. Counts above the layout's largest are saturated.
  virtual bool Encode(int64_t count, bool modified, bool key_flag, bool entry_flag,
                      uint16_t last_day, int32_t kind, MemoryChunk* out) const = 0;
  // Outputs may be null. False for fewer than 4 bytes, or fewer than 6 when last_day is asked.
  virtual bool Decode(const MemoryChunk& payload, int32_t* count, bool* modified, bool* key_flag,
                      bool* entry_flag, uint16_t* last_day, int32_t* kind) const = 0;
};

class PayloadEncoderV21 : public UserDictionary::PayloadEncoderInterface {
 public:
  static constexpr int64_t kMaxCount = 0x7FFFFFF;
  bool Encode(int64_t count, bool modified, bool key_flag, bool entry_flag, uint16_t last_day,
              int32_t kind, MemoryChunk* out) const override;
  bool Decode(const MemoryChunk& payload, int32_t* count, bool* modified, bool* key_flag,
              bool* entry_flag, uint16_t* last_day, int32_t* kind) const override;
};

class PayloadEncoderV10 : public UserDictionary::PayloadEncoderInterface {
 public:
  static constexpr int64_t kMaxCount = 0x3FFFFFFF;
  bool Encode(int64_t count, bool modified, bool key_flag, bool entry_flag, uint16_t last_day,
              int32_t kind, MemoryChunk* out) const override;
  bool Decode(const MemoryChunk& payload, int32_t* count, bool* modified, bool* key_flag,
              bool* entry_flag, uint16_t* last_day, int32_t* kind) const override;
};

// The checksum of the file header's version bytes (u32 major, u32 minor): the default CRC-32
// started from its polynomial, low 64 bits.
uint64_t UserDictionaryHeaderChecksum(uint32_t major, uint32_t minor);

// The quantizer level of the cost −ln(count / (offset + dictionary_count)), the probability
// rounded to float and its logarithm taken from the float's bits. False when offset +
// dictionary_count is not positive (no probability).
bool CountScoreLevel(int64_t count, int64_t dictionary_count, int32_t offset,
                     const ScoreQuantizer& quantizer, int* level);

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_USER_DICTIONARY_PAYLOAD_H_
