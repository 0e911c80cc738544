// The owner and only writer of an engine's input lattice. It turns the three kinds of input the
// engine receives into input edges: a new vertex with one edge per scored input (Append), a
// single edge between existing vertices or to one new vertex (AddInputEdge), and the result list
// of a gesture, built into a tree of edges by the bulk input lattice builder (BulkInput).
//
// Vertices never go past 0x7fff, the largest int16.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_INPUT_DECODER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_INPUT_DECODER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/bulk_input_lattice_builder.h"
#include "i18n/input/engine/hmm/internal/decoder/input_edge.h"
#include "i18n/input/engine/hmm/internal/decoder/source_token_sequence.h"
#include "i18n/input/engine/hmm/internal/decoder/vertex_range.h"
#include "i18n/input/engine/hmm/lib/lattice/scored_edge.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "i18n/input/engine/lib/lattice/lattice.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// One input string with its score, as the host hands it over.
struct ScoredInput {
  std::string input_string;
  float score = 0.0f;
};

class InputDecoder : public BulkInputLatticeBuilderDelegate {
 public:
  // Input types the decoder sets itself.
  static constexpr int32_t kSequenceEndInputType = 0;
  static constexpr int32_t kBulkTokenInputType = 1;

  InputDecoder();
  ~InputDecoder() override;
  InputDecoder(const InputDecoder&) = delete;
  InputDecoder& operator=(const InputDecoder&) = delete;

  // Empties the lattice, then takes the edge limit (max_input_edges_per_vertex), the builder's
  // prune flag (input_decoder_flag), the maximum input length (max_input_length) and the
  // best-only flag (a confident sub decoder among sub_state_decoder_setting).
  void ApplySetting(const proto::DecoderSetting& setting);

  // Drops the vertices from `vertex` on and ends a pending bulk input.
  void Truncate(int vertex);

  // Adds one vertex with one edge per input; the inputs scoring the best are confident. Returns
  // the last vertex afterwards (unchanged when `inputs` is empty or the lattice is full).
  int16_t Append(const std::vector<ScoredInput>& inputs, int32_t input_type);

  // Adds one confident edge from `start` to `end`, which is the last vertex or the one after it.
  // Returns the last vertex afterwards, or -1 with an ERROR line when the edge is invalid.
  int AddInputEdge(int start, int end, const ScoredInput& input, int32_t input_type);

  // Whether AddInputEdge takes an edge from `start` to `end`.
  bool IsValidInputEdge(int start, int end) const;

  // Builds a gesture's result list from range->first, which is the last vertex or the start of the
  // pending bulk input; range->second must be the last vertex. On success the range becomes
  // (bulk start, new last vertex) and `changed` (when given) the first vertex that changed.
  bool BulkInput(const std::vector<gesture::SourceTokenSequence>& sequences, VertexRange* range,
                 int* changed);

  void ResetBulkInput();

  bool PruneDisconnectedEdges(const VertexRange& range);

  const InputLattice& lattice() const { return lattice_; }
  const BulkInputLatticeBuilder& bulk_builder() const { return builder_; }
  int pending_bulk_start() const { return pending_bulk_start_; }
  int max_input_length() const { return max_input_length_; }

  // Called by the builder during BulkInput; nodes count from the pending bulk start.
  void AddTokenEdge(const BulkInputLatticeBuilder::Token& token, bool is_confident, int from_node,
                    int to_node) override;
  void AddSequenceEndEdges(const std::vector<BulkInputLatticeBuilder::SequenceEnd>& ends,
                           int first_changed_node) override;
  void TruncateLattice(int node) override;

 private:
  InputLattice lattice_;
  BulkInputLatticeBuilder builder_;
  // The vertex at which the bulk input in progress began; -1 when none is in progress.
  int pending_bulk_start_ = -1;
  int max_input_length_ = 0;
  // The first vertex the build in progress changed; 0 outside a build.
  int changed_vertex_ = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_INPUT_DECODER_H_
