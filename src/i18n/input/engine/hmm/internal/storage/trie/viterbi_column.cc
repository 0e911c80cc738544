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
  candidates.reserve(static_cast<size_t>(candidate_limit_in) + 1);
  kept.mutable_elements()->reserve(static_cast<size_t>(kept_limit) + 1);
  candidate_limit = candidate_limit_in;
  kept.set_limit(kept_limit);
  candidates_heap = false;
  finalized = false;
}

void ViterbiColumn::Clear() {
  candidates.clear();
  candidates_heap = false;
  kept.Clear();
  finalized = false;
}

void ViterbiColumn::FlushPending() {
  const size_t count = std::min<size_t>(candidate_limit, candidates.size());
  for (size_t i = 0; i < count; ++i) kept.Push(candidates[i]);
  candidates.clear();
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

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
