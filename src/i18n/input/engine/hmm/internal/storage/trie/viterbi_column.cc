#include "i18n/input/engine/hmm/internal/storage/trie/viterbi_column.h"

#include <algorithm>
#include <cfloat>
#include <vector>

namespace i18n_input {
namespace engine {
namespace hmm {

ViterbiColumn::ViterbiColumn() {}
ViterbiColumn::~ViterbiColumn() {}

void ViterbiColumn::Init(uint32_t candidate_limit_in, uint32_t kept_limit) {
  std::vector<Entry>().swap(candidates);
  std::vector<Entry>().swap(*kept.mutable_elements());
  kept.Clear();
  candidate_limit = candidate_limit_in;
  kept.set_limit(kept_limit);
  candidates_heap = false;
  finalized = false;
  arrivals = 0;
}

void ViterbiColumn::Clear() {
  candidates.clear();
  candidates_heap = false;
  kept.Clear();
  finalized = false;
  arrivals = 0;
}

void ViterbiColumn::FlushPending() {
  const size_t count = std::min<size_t>(candidate_limit, candidates.size());
  for (size_t i = 0; i < count; ++i) kept.Push(candidates[i]);
  candidates.clear();
  candidates_heap = false;
}

float ViterbiColumn::GetBestScore() {
  FlushPending();
  const std::vector<Entry>& entries = kept.elements();
  const size_t count = std::min(kept.limit(), entries.size());
  // With no entry the answer is FLT_MIN, the smallest positive normal float, as the callers
  // expect; it looks like a slip for the lowest float (-FLT_MAX), but is kept as it is.
  if (count == 0) return FLT_MIN;
  float best = entries[0].score;
  for (size_t i = 1; i < count; ++i) best = std::max(best, entries[i].score);
  return best;
}

void ViterbiColumn::PruneBelow(float threshold, uint32_t min_count) {
  std::vector<Entry>* entries = kept.mutable_elements();
  const size_t limit = kept.limit();
  while (std::min(limit, entries->size()) > min_count) {
    if (!kept.is_heap()) {
      gtl::MakeWorstHeap(entries, std::min(limit, entries->size()), kept.better());
      kept.set_heap(true);
    }
    if (!(threshold > (*entries)[0].score)) break;
    if (entries->size() == limit + 1) entries->pop_back();
    (*entries)[0] = entries->back();
    entries->pop_back();
    gtl::SiftDownWorstHeap(entries, entries->size(), 0, kept.better());
  }
}

namespace {

// Arrival order of two entries of one column.
bool ArrivedBefore(const ViterbiColumn::Entry& a, const ViterbiColumn::Entry& b) {
  if (a.arrival != b.arrival) return a.arrival < b.arrival;
  return a.back_index < b.back_index;
}

// Walks the chains of two entries of one column value by value for at most `max_depth` values.
// Returns the number of agreeing values; *order is -1 or 1 when a value differed (a's chain first
// or second), 0 when none did.
int WalkHistories(const ViterbiColumn::Entry& a, const ViterbiColumn::Entry& b, int max_depth,
                  const std::vector<ViterbiColumn>& columns, int* order) {
  const ViterbiColumn::Entry* x = &a;
  const ViterbiColumn::Entry* y = &b;
  // The column of x and y; both start in the sorted column.
  int32_t x_vertex = -1;
  int32_t y_vertex = -1;
  *order = 0;
  for (int depth = 0; depth < max_depth; ++depth) {
    const bool x_start = x->value == nullptr;
    const bool y_start = y->value == nullptr;
    if (x_start || y_start) {
      if (x_start && y_start) return max_depth;
      *order = x_start ? -1 : 1;
      return depth;
    }
    if (x_vertex != y_vertex || x->arrival != y->arrival) {
      const bool before = x_vertex != y_vertex ? x_vertex < y_vertex : x->arrival < y->arrival;
      *order = before ? -1 : 1;
      return depth;
    }
    x_vertex = x->back_vertex;
    y_vertex = y->back_vertex;
    x = &columns[x_vertex].kept.elements()[x->back_index];
    y = &columns[y_vertex].kept.elements()[y->back_index];
  }
  return max_depth;
}

}  // namespace

int ViterbiColumn::CommonHistory(const Entry& a, const Entry& b, int max_depth,
                                 const std::vector<ViterbiColumn>& columns) {
  int order;
  return WalkHistories(a, b, std::max(max_depth, 0), columns, &order);
}

void ViterbiColumn::SortByKey() {
  FlushPending();
  std::vector<Entry>* entries = kept.mutable_elements();
  entries->resize(std::min(kept.limit(), entries->size()));
  std::sort(entries->begin(), entries->end(), [](const Entry& a, const Entry& b) {
    if (a.state != b.state) return a.state < b.state;
    if (a.score != b.score) return a.score > b.score;
    return ArrivedBefore(a, b);
  });
  kept.set_heap(false);
  finalized = true;
}

void ViterbiColumn::SortByHistory(int history_length, const std::vector<ViterbiColumn>& columns) {
  FlushPending();
  std::vector<Entry>* entries = kept.mutable_elements();
  entries->resize(std::min(kept.limit(), entries->size()));
  const int depth = std::max(history_length, 0);
  std::sort(entries->begin(), entries->end(), [&](const Entry& a, const Entry& b) {
    int order;
    WalkHistories(a, b, depth, columns, &order);
    if (order != 0) return order < 0;
    if (a.score != b.score) return a.score > b.score;
    return ArrivedBefore(a, b);
  });
  kept.set_heap(false);
  finalized = true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
