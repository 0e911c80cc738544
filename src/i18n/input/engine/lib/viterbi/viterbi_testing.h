// Test support: a toy n-gram model with scores from a hash of the n-gram, in history or packed-key
// form, and random state lattices for the Viterbi decoder.

#ifndef I18N_INPUT_ENGINE_LIB_VITERBI_VITERBI_TESTING_H_
#define I18N_INPUT_ENGINE_LIB_VITERBI_VITERBI_TESTING_H_

#include <cstdint>
#include <random>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/decoding_state.h"
#include "i18n/input/engine/hmm/internal/storage/lm/language_model_testing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace viterbi_testing {

// Word 0 is invalid, word 1 starts sentences. In packed form a history key holds the last
// order - 1 words, 16 bits each, the newest in the highest bits, so keys are injective.
class ToyModel : public StubLanguageModelReader {
 public:
  static constexpr int kMaxOrder = 4;
  // 1 <= order <= kMaxOrder.
  ToyModel(int order, bool packed) : order_(order), packed_(packed) {}

  int GetOrder() const override { return order_; }
  int GetSentenceStartWordId() const override { return 1; }
  int GetInvalidWordId() const override { return 0; }
  bool HasPackedHistory() const override { return packed_; }
  uint64_t GetSentenceStartHistory() const override {
    std::vector<int> start(order_ - 1, 1);
    return Pack(start.data());
  }
  // A score in (-10, 0] from the last `order` words (the ones before padded with the start).
  float NGramCost(const int* words, int nwords, uint64_t*, int*) const override {
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < order_; ++i) {
      const int k = nwords - order_ + i;
      const uint64_t w = k >= 0 ? static_cast<uint32_t>(words[k]) : 1;
      h = (h ^ w) * 1099511628211ull;
    }
    h ^= h >> 29;
    return -static_cast<float>(h % 10000) / 1000.0f;
  }
  float HistoryWordCost(const uint64_t* old_history, int word, uint64_t* new_history,
                        int*) const override {
    int words[kMaxOrder];
    for (int i = 0; i + 1 < order_; ++i) {
      words[i] = static_cast<int>((*old_history >> (16 * i)) & 0xffff);
    }
    words[order_ - 1] = word;
    const float score = NGramCost(words, order_, nullptr, nullptr);
    if (new_history != nullptr) *new_history = Pack(words + 1);
    return score;
  }

 private:
  // The order - 1 words from `words` on, oldest first.
  uint64_t Pack(const int* words) const {
    uint64_t key = 0;
    for (int i = 0; i + 1 < order_; ++i)
      key |= static_cast<uint64_t>(words[i] & 0xffff) << (16 * i);
    return key;
  }

  int order_;
  bool packed_;
};

// Type 4 for states whose entry id is odd, 2 otherwise.
class ParityProvider : public StateInfoProviderInterface {
 public:
  bool GetString(const DecodingState&, std::string*) override { return false; }
  bool GetEntryData(const DecodingState&, int16_t*) override { return false; }
  int GetDataSourceIndex(const DecodingState&) override { return 0; }
  int GetStateType(const DecodingState& state) override {
    return state.entry_id % 2 == 1 ? kCompletionState : kDictionaryState;
  }
};

// Up to `per_vertex` states ending at each of the vertices 1 .. vertices, starting 1 to
// `max_span` vertices back, in end-vertex order; word ids unique (from 2), some invalid (0), a
// `completion_rate` share of completions; random scores.
inline std::vector<DecodingState> RandomStates(std::mt19937* rng, int vertices, int per_vertex,
                                               int max_span, double completion_rate,
                                               double invalid_rate,
                                               StateInfoProviderInterface* provider) {
  std::vector<DecodingState> states;
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  int next_word = 2;
  for (int e = 1; e <= vertices; ++e) {
    const int count = 1 + static_cast<int>((*rng)() % per_vertex);
    for (int k = 0; k < count; ++k) {
      DecodingState state;
      state.provider = provider;
      state.end_vertex = static_cast<int16_t>(e);
      const int span = 1 + static_cast<int>((*rng)() % std::min(max_span, e));
      state.start_vertex = static_cast<int16_t>(e - span);
      state.entry_id = 2 * states.size() + (unit(*rng) < completion_rate ? 1 : 0);
      state.word_id = unit(*rng) < invalid_rate ? 0 : next_word++;
      state.path_score = -3.0f * unit(*rng);
      state.entry_score = -8.0f * unit(*rng);
      state.total_score = -5.0f * unit(*rng);
      state.extra_score = -1.0f * unit(*rng);
      states.push_back(state);
    }
  }
  return states;
}

}  // namespace viterbi_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_LIB_VITERBI_VITERBI_TESTING_H_
