// KeyScoreBound: for every key prefix of a generation model's token iterator, the best entry score
// plus payload score of an entry whose key begins with it. A depth-first walk that knows its
// pushed key can then tell, before it goes deeper, that no entry below can score above a limit.
//
// Prefixes are held by 48 bits of a 64-bit hash of their bytes: the top 16 pick a bucket, the
// next 32 are kept. Prefixes that agree in those bits share one slot holding the best of them, so
// a looked-up prefix that was built never reads a lower bound than its own; a prefix that was not
// built reads the bound of a colliding one or none at all.
//
// The bound is immutable once built; its owner rebuilds it when the entries or their scores
// change.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_KEY_SCORE_BOUND_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_KEY_SCORE_BOUND_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/lm/generation_model_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class KeyScoreBound {
 public:
  // The hash of the empty prefix.
  static constexpr uint64_t kEmptyHash = 0xcbf29ce484222325ull;
  // Read for a prefix that was not built.
  static constexpr float kNoBound = std::numeric_limits<float>::infinity();

  // The hash of `hash`'s prefix followed by the bytes (FNV-1a).
  static uint64_t Extend(uint64_t hash, const char* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
      hash = (hash ^ static_cast<uint8_t>(bytes[i])) * 0x100000001b3ull;
    }
    return hash;
  }

  // The longest key a build walks: the walk takes stack by the byte, and a key of a hostile file
  // may be far longer than any word.
  static constexpr size_t kMaxKeyBytes = 256;

  // Walks every key of the fresh iterator byte by byte (category -1). Null when an entry's score
  // or payload score is not finite (a bound over it would not hold), or when a key is longer than
  // kMaxKeyBytes.
  static std::shared_ptr<const KeyScoreBound> Build(GenerationModelInterface::TokenIterator* it);

  // The bound of the prefix with this hash; kNoBound when none was built.
  float Get(uint64_t hash) const {
    const uint32_t bucket = static_cast<uint32_t>(hash >> 48);
    const uint32_t kept = static_cast<uint32_t>(hash >> 16);
    for (uint32_t i = buckets_[bucket], end = buckets_[bucket + 1]; i < end; ++i) {
      if (kept_[i] == kept) return scores_[i];
    }
    return kNoBound;
  }
  // The best bound of all.
  float best() const { return best_; }

  size_t size() const { return kept_.size(); }

 private:
  static constexpr uint32_t kBuckets = 1u << 16;

  KeyScoreBound() = default;

  // Slots by bucket, then by kept bits: bucket b holds slots [buckets_[b], buckets_[b + 1]).
  std::vector<uint32_t> buckets_;
  std::vector<uint32_t> kept_;
  std::vector<float> scores_;
  float best_ = -std::numeric_limits<float>::infinity();
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_KEY_SCORE_BOUND_H_
