// Test support: the bigram model's rules over the tables of a BigramSpec, written apart from the
// reader, to check the reader against. The images themselves come from the kit's writers
// (kit/writers/bigram_model_writer.h).

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_BIGRAM_MODEL_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_BIGRAM_MODEL_TESTING_H_

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "kit/writers/bigram_model_writer.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace bigram_testing {

// The level of an 8-bit score code: the models score code c as -Level(c).
inline float Level(int code) { return static_cast<float>(code) * (20.0f / 255.0f); }

// The bigram model's rules over its tables, written apart from the reader.
struct BigramReference {
  bigram_writer::BigramSpec spec;
  bigram_writer::Ids ids;
  std::map<std::pair<int, int>, int> bigrams;

  BigramReference(const bigram_writer::BigramSpec& s, const bigram_writer::Ids& i)
      : spec(s), ids(i) {
    for (size_t p = 0; p < spec.lists.size(); ++p) {
      for (const auto& e : spec.lists[p]) bigrams[{static_cast<int>(p), e.first}] = e.second;
    }
  }
  int n() const { return static_cast<int>(spec.lists.size()); }
  bool In(int w) const { return w >= 0 && w < n(); }
  static float Score(int code) { return -Level(code); }
  float Unigram(int w, int* found) const {
    if (!In(w)) return Score(spec.default_unigram);
    *found = 1;
    return Score(spec.unigrams[w]);
  }
  float Bigram(int p, int w, int* found) const {
    auto it = bigrams.find({p, w});
    const bool hit = In(p) && In(w) && p != ids.unknown && w != ids.unknown && it != bigrams.end();
    *found = hit ? 2 : 0;
    return hit ? Score(it->second) : 0.0f;
  }
  float Backoff(int p, int w, int* found) const {
    *found = In(p) ? 1 : 0;
    const int b = In(p) ? spec.backoffs[p] : spec.default_backoff;
    int u = spec.default_unigram;
    if (In(w)) {
      u = spec.unigrams[w];
    } else if (w == ids.end && In(ids.start)) {
      u = spec.unigrams[ids.start];
    }
    return Score(b + u);
  }
  float Cost(const std::vector<int>& words, int* found, bool backoff) const {
    *found = 0;
    if (words.size() == 1) return Unigram(words[0], found);
    if (words.size() != 2) return 0.0f;
    const float stored = Bigram(words[0], words[1], found);
    if (*found == 2 || !backoff) return stored;
    return Backoff(words[0], words[1], found);
  }
  // Successors of h, best code first, ties by id, at most max (when positive).
  std::vector<std::pair<int, int>> Next(int h, int max) const {
    std::vector<std::pair<int, int>> out;
    if (h == ids.unknown || !In(h)) return out;
    for (const auto& e : spec.lists[h]) out.push_back({e.second, e.first});
    std::sort(out.begin(), out.end());
    if (max > 0 && static_cast<size_t>(max) < out.size()) out.resize(max);
    return out;
  }
};

}  // namespace bigram_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_BIGRAM_MODEL_TESTING_H_
