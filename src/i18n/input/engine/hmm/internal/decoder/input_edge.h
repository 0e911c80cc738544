// The edge record of the input lattice: one scored input string between two vertices.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_INPUT_EDGE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_INPUT_EDGE_H_

#include <cstdint>
#include <string>

#include "i18n/input/engine/hmm/lib/lattice/scored_edge.h"
#include "i18n/input/engine/hmm/proto/hmm_languages.pb.h"
#include "i18n/input/engine/lib/lattice/lattice.h"

namespace i18n_input {
namespace engine {
namespace hmm {

struct InputEdge {
  // The category that stands for any token category.
  static constexpr int32_t kAnyCategory = -1;

  // A confident input: its confident text is its own text; any category and language.
  InputEdge(float score, float secondary_score, int32_t input_type, const std::string& text,
            int16_t start_vertex, int16_t end_vertex)
      : InputEdge(score, secondary_score, true, input_type, text, text, kAnyCategory,
                  proto::UNKNOWN_LANGUAGE, start_vertex, end_vertex) {}
  // Any category and language.
  InputEdge(float score, float secondary_score, bool is_confident, int32_t input_type,
            const std::string& text, const std::string& confident_text, int16_t start_vertex,
            int16_t end_vertex)
      : InputEdge(score, secondary_score, is_confident, input_type, text, confident_text,
                  kAnyCategory, proto::UNKNOWN_LANGUAGE, start_vertex, end_vertex) {}
  InputEdge(float score, float secondary_score, bool is_confident, int32_t input_type,
            const std::string& text, const std::string& confident_text, int32_t category,
            int32_t language_id, int16_t start_vertex, int16_t end_vertex)
      : start_vertex(start_vertex),
        end_vertex(end_vertex),
        score(score),
        secondary_score(secondary_score),
        is_confident(is_confident),
        input_type(input_type),
        text(text),
        confident_text(confident_text),
        category(category),
        language_id(language_id) {}

  int16_t start_vertex;
  int16_t end_vertex;
  // The key of ScoredEdgeComparator.
  float score;
  float secondary_score;
  // The input is the confident reading of its position.
  bool is_confident;
  int32_t input_type;
  // UTF-8.
  std::string text;
  // The text of the confident input of the same position; equal to `text` on a confident edge.
  std::string confident_text;
  // A token category the edge is restricted to; kAnyCategory for any.
  int32_t category;
  // A language the edge is restricted to; proto::UNKNOWN_LANGUAGE for any.
  int32_t language_id;
};

// The input lattice: one edge per scored input string.
using InputLattice = lib::lattice::Lattice<InputEdge, ScoredEdgeComparator, true>;

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_INPUT_EDGE_H_
