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
// prefix; false on a score that is not finite or a key longer than the walk goes.
bool Walk(GenerationModelInterface::TokenIterator* it, uint64_t hash, size_t depth,
          std::vector<std::pair<uint64_t, float>>* slots, float* best) {
  if (depth > KeyScoreBound::kMaxKeyBytes) return false;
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
  // The set bits in byte order, each found at once: most prefixes have one or two next bytes.
  for (int word = 0; word < 4; ++word) {
    for (uint64_t bits = next[word]; bits != 0; bits &= bits - 1) {
      const char byte = static_cast<char>(word * 64 + __builtin_ctzll(bits));
      if (!it->Push(-1, &byte, 1)) continue;
      float below = kNone;
      const bool ok = Walk(it, KeyScoreBound::Extend(hash, &byte, 1), depth + 1, slots, &below);
      it->Pop();
      if (!ok) return false;
      here = std::max(here, below);
    }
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
  // By the 48 bits kept, then by bound: colliding prefixes keep the last, the best. The slots go
  // to their buckets first (a counting sort on the top 16 bits), then each bucket is sorted.
  std::vector<uint32_t> starts(kBuckets + 1, 0);
  for (auto& slot : slots) {
    slot.first >>= 16;
    ++starts[static_cast<size_t>(slot.first >> 32) + 1];
  }
  for (uint32_t b = 0; b < kBuckets; ++b) starts[b + 1] += starts[b];
  std::vector<std::pair<uint64_t, float>> sorted(slots.size());
  {
    std::vector<uint32_t> fill(starts.begin(), starts.end() - 1);
    for (const auto& slot : slots) sorted[fill[static_cast<size_t>(slot.first >> 32)]++] = slot;
  }
  std::shared_ptr<KeyScoreBound> bound(new KeyScoreBound());
  bound->best_ = best;
  bound->buckets_.assign(kBuckets + 1, 0);
  bound->kept_.reserve(sorted.size());
  bound->scores_.reserve(sorted.size());
  for (uint32_t b = 0; b < kBuckets; ++b) {
    std::sort(sorted.begin() + starts[b], sorted.begin() + starts[b + 1]);
    for (uint32_t i = starts[b]; i < starts[b + 1]; ++i) {
      if (i + 1 < starts[b + 1] && sorted[i + 1].first == sorted[i].first) continue;
      bound->kept_.push_back(static_cast<uint32_t>(sorted[i].first));
      bound->scores_.push_back(sorted[i].second);
    }
    bound->buckets_[b + 1] = static_cast<uint32_t>(bound->kept_.size());
  }
  return bound;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
