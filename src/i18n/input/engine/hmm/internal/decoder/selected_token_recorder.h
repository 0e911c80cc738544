// The user's token selections, keyed by vertex range: once a token candidate is picked, the token
// lattice may only offer the picked tokens for that stretch of input, and no token may cut across
// it.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SELECTED_TOKEN_RECORDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SELECTED_TOKEN_RECORDER_H_

#include <cstdint>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/token_edge.h"
#include "i18n/input/engine/hmm/internal/decoder/vertex_range.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class SelectedTokenRecorder {
 public:
  // The lattice is read for its vertex count and last vertex; not owned.
  explicit SelectedTokenRecorder(const TokenLattice* token_lattice)
      : token_lattice_(token_lattice) {}

  // Whether (start, end) is exactly a selected range.
  bool IsRangeSelected(const VertexRange& range) const;
  // Whether (start, end) is a selected range or cuts through no selection.
  bool IsRangeCompatible(const VertexRange& range) const;
  // Over a selected range: whether the edge's matched token is one of the selected tokens;
  // otherwise whether its range is compatible.
  bool IsTokenEdgeCompatible(const TokenEdge& edge) const;
  // Whether the edge's range is selected and its matched token is one of the selected tokens.
  bool IsTokenEdgeSelected(const TokenEdge& edge) const;
  // Adds a token to the selection of (start, end), making the range selected; a token with id 0
  // adds nothing. False, with nothing changed, for a range beyond the lattice or one that cuts
  // through another selection.
  bool SelectToken(const VertexRange& range, const TokenValue& token);
  // Drops every selection that overlaps [start, end) and sets *from (when given) to the start of
  // the first of them plus 1, where decoding must start again. False when none overlaps.
  bool UnselectRange(const VertexRange& range, int* from);
  // Drops the selections ending at `vertex` or after it.
  void Truncate(int vertex);

 private:
  struct Row {
    int32_t start = 0;
    int32_t end = 0;
    std::vector<TokenValue> tokens;

    bool HoldsSelection() const;
    bool Contains(const TokenValue& token) const;
  };

  const Row* SelectedRow(int end) const;
  bool MatchesSelection(const TokenEdge& edge) const;
  // The smaller of the lattice's vertex count and the number of rows.
  int KnownRows() const;

  std::vector<Row> rows_;
  const TokenLattice* const token_lattice_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SELECTED_TOKEN_RECORDER_H_
