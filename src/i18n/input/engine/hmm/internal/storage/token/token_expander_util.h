// What the token expanders share: the metadata block at the start of their data, the scope test
// and the score of a stored score code.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TOKEN_EXPANDER_UTIL_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TOKEN_EXPANDER_UTIL_H_

#include <cstdint>

#include "i18n/input/engine/hmm/internal/proto/token_expander_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/storage/score_quantizer.h"

namespace i18n_input {
namespace engine {

class MemoryChunk;
class StoragePersisterInterface;

namespace hmm {

// Alignment of every block of an expander's data.
constexpr uint32_t kTokenExpanderAlignment = 8;

// Whether `source` is served by an expander with this metadata: the category bits of its id
// (28-30) equal the metadata's category or that is -1, and the languages are equal or either is
// 26.
bool TokenExpanderInScope(const proto::TokenExpanderMetaData& metadata, const TokenValue& source);

// Reads the metadata block at *offset (a u32 length, the message, zero padding to 8) into
// `metadata`. On failure (truncated, or a message that does not parse) both are unchanged.
bool ReadTokenExpanderMetaData(const MemoryChunk& data, uint32_t* offset,
                               proto::TokenExpanderMetaData* metadata);
// Writes the metadata block; false when the message cannot be serialized or a write fails.
bool WriteTokenExpanderMetaData(const proto::TokenExpanderMetaData& metadata,
                                StoragePersisterInterface* out);
// The bytes WriteTokenExpanderMetaData writes.
uint32_t TokenExpanderMetaDataSize(const proto::TokenExpanderMetaData& metadata);

// The score of a stored code: the negated level of the default quantizer (0 for code 0, -20 for
// 255).
inline float ExpansionScore(const ScoreQuantizer& quantizer, uint32_t code) {
  return -quantizer.GetLevel(code);
}

// `n` rounded up to a multiple of 8.
inline uint64_t RoundUpTo8(uint64_t n) { return (n + 7) & ~uint64_t{7}; }

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TOKEN_EXPANDER_UTIL_H_
