// The engine's token record: one token of a segment or candidate, with the input it covers.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SEGMENT_TOKEN_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SEGMENT_TOKEN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/input_edge.h"
#include "i18n/input/engine/hmm/internal/decoder/vertex_range.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class TokenBuilder;

struct SegmentToken {
  // A token of no input, language 26, confident.
  SegmentToken() = default;
  // Makes *token fresh, then has `builder` fill it for the range (defined with the token
  // builder).
  static void Build(SegmentToken* token, TokenBuilder* builder, const VertexRange& range);

  // In input order; null entries allowed.
  std::vector<const InputEdge*> input_units;
  int32_t start_vertex = 0;
  int32_t end_vertex = 0;
  bool has_source_token = false;
  bool selected = false;
  TokenValue source;
  TokenValue target;
  bool confident = true;
};

// The texts (or confident texts) of the token's input units in order; a null unit adds nothing.
inline std::string JoinInputUnitTexts(const SegmentToken& token, bool confident) {
  std::string out;
  for (const InputEdge* unit : token.input_units) {
    if (unit != nullptr) out += confident ? unit->confident_text : unit->text;
  }
  return out;
}

// The input type of the first input unit; 0 without one.
inline int32_t GetFirstInputUnitType(const SegmentToken& token) {
  if (token.input_units.empty() || token.input_units.front() == nullptr) return 0;
  return token.input_units.front()->input_type;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SEGMENT_TOKEN_H_
