// The edge record of the token lattice: one token matched over a path of input edges, and the
// reader of that input path.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_EDGE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_EDGE_H_

#include <cstdint>

#include "i18n/input/engine/hmm/internal/decoder/input_edge.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/lib/lattice/scored_edge.h"
#include "i18n/input/engine/lib/lattice/lattice.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// Input type of an input edge that is a whole token: its tokens skip the filter, and it neither
// continues nor is continued by other inputs.
constexpr int32_t kBulkInputType = 1;
// With kBulkInputType, the language of an input edge that marks its token for a single-token
// state path.
constexpr int32_t kSingleTokenLanguage = 0;

// Token id bits the decoders read or set.
// Set on a token whose earliest input edge has input type 1 and language 0; the state arbiter
// takes such a token only as the single token of a state path.
constexpr uint32_t kSingleTokenOnlyBit = 0x4000000;
// An expansion target carrying it yields no edge.
constexpr uint32_t kDroppedExpansionBit = 0x2000000;
// The token's input units count as initials for the least-initial filter.
constexpr uint32_t kInitialTokenBit = 0x200000;

// The category held in the top bits of a token id.
inline int TokenCategoryOf(uint32_t id) {
  return static_cast<int>((id >> kTokenCategoryShift) & 7);
}

// A token's input path is stored as a run of input-edge indices in the pool row of its end
// vertex; offset and length share one 32-bit word.
constexpr uint32_t kMaxInputPathLength = 0xff;
constexpr uint32_t kInputPathOffsetLimit = 1u << 24;

struct TokenEdge {
  int16_t start_vertex = 0;
  // The edge is listed under this vertex.
  int16_t end_vertex = 0;
  // The dictionary's score of the token plus the score of every input edge of its path, plus the
  // expander's score after expansion. The key of ScoredEdgeComparator.
  float score = 0.0f;
  // The token decoding goes on with: the expansion target after expansion.
  TokenValue token;
  // The token as the dictionary matched it from the input; selections compare with this one.
  TokenValue matched_token;
  // Where the input path begins in the pool row of end_vertex, in entries, and its edge count.
  uint32_t input_path_offset : 24;
  uint32_t input_path_length : 8;
  // The sum of the secondary scores of the input edges of the path.
  float secondary_score = 0.0f;
  // The number of edits of a corrected edge; 0 otherwise.
  int16_t edit_count = 0;
  // Every input edge of the path is confident; false on corrected edges.
  uint8_t is_confident : 1;
  // Made by the auto corrector.
  uint8_t is_corrected : 1;

  TokenEdge() : input_path_offset(0), input_path_length(0), is_confident(0), is_corrected(0) {}
};

using TokenLattice = lib::lattice::Lattice<TokenEdge, ScoredEdgeComparator, true>;

// Walks the input path of an edge backwards: from the end vertex through the edge the first
// entry names, on at that edge's start vertex with the next entry, to the end of the run.
template <typename Lattice>
struct LatticePathIterator {
  bool IsEnd() const { return current == end; }
  // The edge the current entry names at the current vertex.
  const auto& Get() const { return lattice->GetEdge(vertex, *current); }
  void Next() {
    vertex = Get().start_vertex;
    ++current;
  }
  int length() const { return static_cast<int>(end - begin); }

  // The vertex the current entry is read at; the edge's end vertex at the start.
  int16_t vertex = 0;
  const int16_t* begin = nullptr;
  const int16_t* current = nullptr;
  const int16_t* end = nullptr;
  const Lattice* lattice = nullptr;
};

// Hands out the input-path reader of an edge.
template <typename Edge, typename Lattice>
class LatticePathIteratorFactory {
 public:
  virtual ~LatticePathIteratorFactory() {}
  virtual LatticePathIterator<Lattice> CreatePathIterator(const Edge& edge) const = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_EDGE_H_
