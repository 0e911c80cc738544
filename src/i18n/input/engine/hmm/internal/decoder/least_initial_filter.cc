/*
 * Picks, among token edges ending at one vertex, those reaching it with the fewest initials, by
 * dynamic programming over vertices. A cost is the start vertex's count plus the edge's own
 * initials, so earlier vertices must be filtered before later ones. Two advisors hold these
 * counts: confident edges compete first under one, and their winners set the bar in the other for
 * the edges still undecided. Records outlast a call, so a vertex filtered again without Truncate
 * competes with its old minimum.
 */
#include "i18n/input/engine/hmm/internal/decoder/least_initial_filter.h"

#include <algorithm>

#include "base/port/logging.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

constexpr int kUndecided = 0;
constexpr int kKept = 2;
// Tokens of this language feed the confident advisor whatever the filter decided.
constexpr int16_t kAlwaysRecordedLanguage = 300;

}  // namespace

int LeastInitialTokenizeAdvisor::InitialCount(int vertex) const {
  if (vertex < 0) return vertex + 1;
  // A slot may exist yet hold kNotRecorded, because Record at a later vertex grows the vector over
  // the gap.
  if (static_cast<size_t>(vertex) < least_initials_.size() &&
      least_initials_[vertex] != kNotRecorded) {
    return least_initials_[vertex];
  }
  return vertex + 1;
}

int LeastInitialTokenizeAdvisor::Cost(uint32_t matched_id, int start, int input_count) const {
  return InitialCount(start) + ((matched_id & kInitialTokenBit) != 0 ? input_count : 0);
}

int LeastInitialTokenizeAdvisor::Evaluate(uint32_t matched_id, int start, int end,
                                          int input_count) {
  return InitialCount(end) - Cost(matched_id, start, input_count);
}

bool LeastInitialTokenizeAdvisor::Record(uint32_t matched_id, int start, int end, int input_count) {
  if (end < 0) return false;
  if (least_initials_.size() < static_cast<size_t>(end) + 1) {
    least_initials_.resize(static_cast<size_t>(end) + 1, kNotRecorded);
  }
  // kNotRecorded is a large number, so the first real cost replaces it here without a special
  // case.
  least_initials_[end] = std::min(least_initials_[end], Cost(matched_id, start, input_count));
  return true;
}

void LeastInitialTokenizeAdvisor::Truncate(int vertex) {
  // The floor of 1 preserves vertex 0's entry, the base of the counts.
  least_initials_.resize(static_cast<size_t>(std::max(vertex, 1)), kNotRecorded);
}

void LeastInitialFilter::Select(const std::vector<TokenEdge>& edges,
                                const std::vector<size_t>& candidates,
                                LeastInitialTokenizeAdvisor* advisor,
                                LeastInitialTokenizeAdvisor* also, std::vector<int>* marks) {
  std::vector<size_t>& winners = winners_;
  winners.clear();
  for (size_t i : candidates) {
    const TokenEdge& e = edges[i];
    const int result =
        advisor->Evaluate(e.matched_token.id, e.start_vertex, e.end_vertex, e.input_path_length);
    if (result < 0) continue;
    // Recording each winner at once makes the bar fall during the loop. At unrecorded vertex 4
    // (count 5), costs 2 then 0 give results 3 and 2, so the second evicts the first; a tie gives
    // 0 and joins.
    if (result > 0) winners.clear();
    winners.push_back(i);
    advisor->Record(e.matched_token.id, e.start_vertex, e.end_vertex, e.input_path_length);
  }
  // Marking waits until the loop ends, so evicted candidates stay undecided and never reach
  // `also`, which computes the cost from its own start counts.
  for (size_t i : winners) {
    (*marks)[i] = kKept;
    if (also != nullptr) {
      const TokenEdge& e = edges[i];
      const bool ok =
          also->Record(e.matched_token.id, e.start_vertex, e.end_vertex, e.input_path_length);
      CHECK(ok);
    }
  }
}

void LeastInitialFilter::Filter(const std::vector<TokenEdge>& edges, std::vector<bool>* keep) {
  std::vector<int>& marks = marks_;
  marks.assign(edges.size(), kUndecided);
  for (size_t i = 0; i < edges.size(); ++i) {
    if (edges[i].token.language != language_) marks[i] = kKept;
  }
  std::vector<size_t>& candidates = candidates_;
  candidates.clear();
  for (size_t i = 0; i < edges.size(); ++i) {
    if (marks[i] == kUndecided && edges[i].is_confident) candidates.push_back(i);
  }
  Select(edges, candidates, &confident_advisor_, &advisor_, &marks);
  candidates.clear();
  for (size_t i = 0; i < edges.size(); ++i) {
    // Confident edges that lost the first pass compete again here, since the two advisors' counts
    // can differ.
    if (marks[i] == kUndecided) candidates.push_back(i);
  }
  Select(edges, candidates, &advisor_, nullptr, &marks);
  for (const TokenEdge& e : edges) {
    if (e.token.language == kAlwaysRecordedLanguage) {
      confident_advisor_.Record(e.matched_token.id, e.start_vertex, e.end_vertex,
                                e.input_path_length);
    }
  }
  keep->assign(edges.size(), false);
  for (size_t i = 0; i < edges.size(); ++i) (*keep)[i] = marks[i] == kKept;
}

void LeastInitialFilter::Truncate(int vertex) {
  confident_advisor_.Truncate(vertex);
  advisor_.Truncate(vertex);
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
