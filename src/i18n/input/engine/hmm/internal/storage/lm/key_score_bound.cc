#include "i18n/input/engine/hmm/internal/storage/lm/key_score_bound.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

constexpr float kNone = -std::numeric_limits<float>::infinity();

// The best score of the entries at and below the iterator's position, recorded for every
// prefix; false on a score that is not finite.
bool Walk(GenerationModelInterface::TokenIterator* it, uint64_t hash, size_t depth,
          std::vector<std::pair<uint64_t, float>>* slots, float* best) {
  float here = kNone;
  for (; !it->IsEnd(); it->Next()) {
    GenerationEntry entry;
    if (!it->GetEntry(&entry)) continue;
    const float score = entry.score + entry.payload_score;
    if (!std::isfinite(entry.score) || !std::isfinite(entry.payload_score) ||
        !std::isfinite(score)) {
      return false;
    }
    here = std::max(here, score);
  }
  uint64_t next[4];
  // An iterator that does not tell is asked every byte.
  if (!it->GetNextBytes(nullptr, 0, next)) std::fill(next, next + 4, ~uint64_t{0});
  for (int b = 0; b < 256; ++b) {
    if ((next[b >> 6] >> (b & 63) & 1) == 0) continue;
    const char byte = static_cast<char>(b);
    if (!it->Push(-1, &byte, 1)) continue;
    float below = kNone;
    const bool ok = Walk(it, KeyScoreBound::Extend(hash, &byte, 1), depth + 1, slots, &below);
    it->Pop();
    if (!ok) return false;
    here = std::max(here, below);
  }
  if (depth > 0) slots->emplace_back(hash, here);
  *best = here;
  return true;
}

}  // namespace

std::shared_ptr<const KeyScoreBound> KeyScoreBound::Build(
    GenerationModelInterface::TokenIterator* it) {
  std::vector<std::pair<uint64_t, float>> slots;
  float best = kNone;
  if (it == nullptr || !Walk(it, kEmptyHash, 0, &slots, &best)) return nullptr;
  // By the 48 bits kept, then by bound: colliding prefixes keep the last, the best.
  for (auto& slot : slots) slot.first >>= 16;
  std::sort(slots.begin(), slots.end());
  std::shared_ptr<KeyScoreBound> bound(new KeyScoreBound());
  bound->best_ = best;
  bound->buckets_.assign(kBuckets + 1, 0);
  for (size_t i = 0; i < slots.size(); ++i) {
    if (i + 1 < slots.size() && slots[i + 1].first == slots[i].first) continue;
    ++bound->buckets_[static_cast<size_t>(slots[i].first >> 32) + 1];
    bound->kept_.push_back(static_cast<uint32_t>(slots[i].first));
    bound->scores_.push_back(slots[i].second);
  }
  for (uint32_t b = 0; b < kBuckets; ++b) bound->buckets_[b + 1] += bound->buckets_[b];
  return bound;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
