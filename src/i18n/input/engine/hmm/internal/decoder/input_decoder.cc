/*
 * Writes appended inputs, single edges and gesture results into one lattice, and remembers the one
 * bulk input that can still be rebuilt. BulkInput fixes the start vertex and the room for tokens,
 * then runs the builder, which calls back into AddTokenEdge, AddSequenceEndEdges and
 * TruncateLattice; these turn builder nodes into vertices by adding pending_bulk_start_. That
 * start must therefore be set before a build and stay put during it. Truncate, Append and an
 * accepted AddInputEdge end the pending bulk input, because the builder's tree would no longer
 * match the lattice.
 */
#include "i18n/input/engine/hmm/internal/decoder/input_decoder.h"

#include <algorithm>
#include <cstddef>

#include "base/port/logging.h"

namespace i18n_input {
namespace engine {
namespace hmm {

using lib::lattice::kMaxLatticeVertex;

namespace {

// Inputs must score above this to name the confident text of their vertex.
constexpr float kNoBestInputScore = -10000.0f;

}  // namespace

InputDecoder::InputDecoder() : builder_(this, false, false) {}

InputDecoder::~InputDecoder() {}

void InputDecoder::ApplySetting(const proto::DecoderSetting& setting) {
  // Emptied first, so no edge admitted under the old limits stays in the lattice.
  Truncate(0);
  lattice_.SetMaxEdgesPerVertex(setting.max_input_edges_per_vertex());
  builder_.set_prune_trailing_nodes(setting.input_decoder_flag());
  max_input_length_ = setting.max_input_length();
  bool confident_decoder = false;
  for (const proto::SubStateDecoderSetting& sub : setting.sub_state_decoder_setting()) {
    if (sub.type() == proto::CONFIDENT) confident_decoder = true;
  }
  builder_.set_best_only_confident(confident_decoder);
}

void InputDecoder::Truncate(int vertex) {
  ResetBulkInput();
  lattice_.Truncate(vertex);
}

int16_t InputDecoder::Append(const std::vector<ScoredInput>& inputs, int32_t input_type) {
  // Comes before the empty check, so an empty call also ends a pending bulk input.
  ResetBulkInput();
  const int16_t last = lattice_.GetLastVertex();
  if (inputs.empty()) return last;
  if (last >= kMaxLatticeVertex) {
    LOG(ERROR) << "Input lattice is full at vertex " << last << "; " << inputs.size()
               << " inputs dropped";
    return last;
  }
  float best_score = kNoBestInputScore;
  const ScoredInput* best = nullptr;
  // The comparison is strict, so the first of tied inputs names the text: 0.5, 0.9, 0.9 picks the
  // second. With nothing above the floor, best stays null.
  for (const ScoredInput& input : inputs) {
    if (input.score > best_score) {
      best_score = input.score;
      best = &input;
    }
  }
  static const std::string kEmpty;
  // Fixed before the loop, since the first added edge already moves the last vertex. The check for
  // a full lattice keeps the cast in range.
  const int16_t end = static_cast<int16_t>(last + 1);
  for (const ScoredInput& input : inputs) {
    // Compares scores, not pointers, so every tied input is confident. An input at exactly -10000
    // also matches when nothing beats it, while lower ones get the empty text.
    const bool confident = input.score == best_score;
    const std::string& confident_text =
        confident ? input.input_string : (best != nullptr ? best->input_string : kEmpty);
    lattice_.AddEdge(InputEdge(input.score, input.score, confident, input_type, input.input_string,
                               confident_text, last, end));
  }
  return lattice_.GetLastVertex();
}

int InputDecoder::AddInputEdge(int start, int end, const ScoredInput& input, int32_t input_type) {
  // Checked before the reset, so a refused edge leaves the pending bulk input alive, and before
  // the casts to int16.
  if (!IsValidInputEdge(start, end)) {
    LOG(ERROR) << "Invalid input edge start_vertex: " << start << " end_vertex: " << end
               << " largest: " << lattice_.GetLastVertex();
    return -1;
  }
  ResetBulkInput();
  lattice_.AddEdge(InputEdge(input.score, input.score, input_type, input.input_string,
                             static_cast<int16_t>(start), static_cast<int16_t>(end)));
  return lattice_.GetLastVertex();
}

bool InputDecoder::IsValidInputEdge(int start, int end) const {
  const int last = lattice_.GetLastVertex();
  // With last vertex 2, 0 to 3 and 1 to 2 pass; 0 to 1 ends too early and 0 to 4 would skip a
  // vertex.
  return start >= 0 && start < end && (end == last || end == last + 1) && end <= kMaxLatticeVertex;
}

bool InputDecoder::BulkInput(const std::vector<gesture::SourceTokenSequence>& sequences,
                             VertexRange* range, int* changed) {
  if (range == nullptr) return false;
  const int last = lattice_.GetLastVertex();
  const bool start_ok =
      range->first == last || (pending_bulk_start_ >= 0 && range->first == pending_bulk_start_);
  if (!start_ok || range->second != last) return false;
  // The same start keeps the builder's nodes for the rebuild to extend; a new start needs a fresh
  // tree.
  if (range->first != pending_bulk_start_) {
    builder_.Reset();
    pending_bulk_start_ = range->first;
  }
  changed_vertex_ = 0;
  // Room for the tokens: below the maximum input length, and within int16 vertices for the tree
  // the build extends (node i is vertex start + i; the final vertex follows the last node).
  const int64_t by_length = int64_t{max_input_length_} - last - 1;
  const int64_t by_vertex = int64_t{kMaxLatticeVertex} - pending_bulk_start_ -
                            static_cast<int64_t>(builder_.nodes().size());
  // With maximum length 6 and last vertex 2, three tokens fit. The 64-bit arithmetic and the clamp
  // keep extreme lengths from overflowing; -1 refuses even an empty sequence.
  const int64_t capacity = std::max<int64_t>(std::min(by_length, by_vertex), -1);
  if (!builder_.Build(sequences, static_cast<int>(capacity))) return false;
  *range = VertexRange(pending_bulk_start_, lattice_.GetLastVertex());
  if (changed != nullptr) *changed = changed_vertex_;
  changed_vertex_ = 0;
  return true;
}

void InputDecoder::ResetBulkInput() {
  pending_bulk_start_ = -1;
  builder_.Reset();
}

bool InputDecoder::PruneDisconnectedEdges(const VertexRange& range) {
  return lattice_.PruneDisconnected(range.first, range.second);
}

void InputDecoder::AddTokenEdge(const BulkInputLatticeBuilder::Token& token, bool is_confident,
                                int from_node, int to_node) {
  const int start = pending_bulk_start_ + from_node;
  const int end = pending_bulk_start_ + to_node;
  // The capacity keeps every node within int16 vertices.
  CHECK(pending_bulk_start_ >= 0 && start >= 0 && end <= kMaxLatticeVertex)
      << "bulk start " << pending_bulk_start_ << " node " << to_node;
  // Token edges score 0; a sequence's scores sit on its end edge alone.
  lattice_.AddEdge(InputEdge(0.0f, 0.0f, is_confident, kBulkTokenInputType, token.first,
                             token.first, InputEdge::kAnyCategory, token.second,
                             static_cast<int16_t>(start), static_cast<int16_t>(end)));
}

void InputDecoder::AddSequenceEndEdges(
    const std::vector<BulkInputLatticeBuilder::SequenceEnd>& ends, int first_changed_node) {
  changed_vertex_ = pending_bulk_start_ + first_changed_node;
  // An empty lattice counts 0 vertices, yet vertex 0 is the start, so the final vertex is at least
  // 1. Computed once, so all sequences end together.
  const int final_vertex = std::max(lattice_.GetVertexCount(), 1);
  CHECK(final_vertex <= kMaxLatticeVertex) << "final vertex " << final_vertex;
  static const std::string kEmpty;
  for (const BulkInputLatticeBuilder::SequenceEnd& end : ends) {
    lattice_.AddEdge(InputEdge(
        end.score, end.secondary_score, end.is_confident, kSequenceEndInputType, kEmpty, kEmpty,
        static_cast<int16_t>(pending_bulk_start_ + end.node), static_cast<int16_t>(final_vertex)));
  }
}

void InputDecoder::TruncateLattice(int node) {
  const int vertex = pending_bulk_start_ + node;
  // Goes to the lattice directly: the decoder's own Truncate would reset the builder and the
  // pending start in mid-build.
  if (vertex < lattice_.GetVertexCount()) lattice_.Truncate(vertex);
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
