// Test support: writes array bigram, bigram, class n-gram and composed n-gram model images
// straight from their byte layouts, never through the readers.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_BIGRAM_MODEL_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_BIGRAM_MODEL_TESTING_H_

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/image_writer_testing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace bigram_testing {

using image_testing::ImageWriter;

// The level of an 8-bit score code: the models score code c as -Level(c).
inline float Level(int code) { return static_cast<float>(code) * (20.0f / 255.0f); }

// A word-id table without a trie (every text maps to the unknown id) with these header words.
inline std::string TableImage(const std::vector<int32_t>& header) {
  ImageWriter out;
  for (int32_t w : header) out.I32(w);
  return out.U32(0).U32(0).str();
}

// A word-id table in mode 0 over a libmarisa trie of `words` (a word's id is its key id), whose
// first three words are the sentence start, sentence end and unknown; the key id of each word, by
// its index, goes to *key_ids.
inline std::string KeyIdTableImage(const std::vector<std::string>& words,
                                   std::vector<uint32_t>* key_ids) {
  const std::string trie =
      image_testing::MarisaTrieBlock(words, {}, 0, MARISA_LABEL_ORDER, key_ids);
  return ImageWriter()
      .I32(static_cast<int32_t>(words.size()) - 1)
      .I32(static_cast<int32_t>((*key_ids)[0]))
      .I32(static_cast<int32_t>((*key_ids)[1]))
      .I32(static_cast<int32_t>((*key_ids)[2]))
      .I32(-1)
      .I32(-1)
      .U32(1)
      .U32(0)
      .U64(0)
      .Bytes(trie)
      .str();
}

// The six header words: largest id, sentence start, sentence end, unknown, invalid, reserved.
struct Ids {
  int32_t max_id, start, end, unknown, invalid = -1, reserved = -1;
  std::vector<int32_t> Header() const { return {max_id, start, end, unknown, invalid, reserved}; }
};

// Array bigram model: table, V x V bigram codes (row p), V unigram codes, V back-off codes.
inline std::string ArrayBigramImage(const std::string& table,
                                    const std::vector<std::vector<uint8_t>>& bigrams,
                                    const std::vector<uint8_t>& unigrams,
                                    const std::vector<uint8_t>& backoffs) {
  ImageWriter out;
  out.Bytes(table);
  for (const auto& row : bigrams) {
    for (uint8_t c : row) out.U8(c);
  }
  for (uint8_t c : unigrams) out.U8(c);
  for (uint8_t c : backoffs) out.U8(c);
  return out.str();
}

struct BigramSpec {
  // Successors of each history word below N, with their codes; ascending ids are written in the
  // order given.
  std::vector<std::vector<std::pair<uint16_t, uint8_t>>> lists;
  std::vector<uint8_t> unigrams, backoffs;  // N each
  uint8_t default_unigram = 0, default_backoff = 0;
};

// The bigram block: N, list ends, default codes, unigram and back-off codes, successor ids,
// bigram codes, padding to 8, the magic.
inline std::string BigramBlock(const BigramSpec& spec) {
  ImageWriter out;
  const uint32_t n = static_cast<uint32_t>(spec.lists.size());
  out.U32(n);
  uint32_t end = 0;
  for (const auto& list : spec.lists) out.U32(end += static_cast<uint32_t>(list.size()));
  out.U8(spec.default_unigram).U8(spec.default_backoff);
  for (uint8_t c : spec.unigrams) out.U8(c);
  for (uint8_t c : spec.backoffs) out.U8(c);
  for (const auto& list : spec.lists) {
    for (const auto& s : list) out.U16(s.first);
  }
  for (const auto& list : spec.lists) {
    for (const auto& s : list) out.U8(s.second);
  }
  return out.Pad8().Bytes(std::string("margib\0\0", 8)).str();
}

inline std::string BigramImage(const std::string& table, const BigramSpec& spec) {
  return table + BigramBlock(spec);
}

// Class n-gram model: metadata naming `inner_type`, the class map for words 0 .. A, the inner
// class bigram model image.
inline std::string ClassNGramImage(const std::string& inner_type, int32_t class_base,
                                   int32_t class_count, const std::vector<int16_t>& offsets,
                                   const std::vector<uint8_t>& in_class_codes,
                                   const std::string& inner) {
  std::string metadata;
  if (!inner_type.empty()) {
    metadata.push_back(0x0A);
    metadata.push_back(static_cast<char>(inner_type.size()));
    metadata += inner_type;
  }
  ImageWriter out;
  out.AlignedLengthPrefixed(metadata);
  out.I32(static_cast<int32_t>(offsets.size()) - 1).I32(class_base).I32(class_count);
  for (int16_t o : offsets) out.U16(static_cast<uint16_t>(o));
  for (uint8_t c : in_class_codes) out.U8(c);
  return out.Pad8().Bytes(inner).str();
}

// The bigram model's rules over its tables, written apart from the reader.
struct BigramReference {
  BigramSpec spec;
  Ids ids;
  std::map<std::pair<int, int>, int> bigrams;

  BigramReference(const BigramSpec& s, const Ids& i) : spec(s), ids(i) {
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

struct SubModel {
  uint32_t first, last, placeholder;
  std::string region;
};

// Composed model: K, the base region's offset and size, the 16-byte entries, then the sub-model
// regions and last the base region, each padded to 8. Entries are 16 bytes apart and a
// placeholder is the 4 bytes after its entry, so sub-model i's placeholder is sub-model i + 1's
// region offset: the writer places that region there (the caller picks a multiple of 8 past the
// regions before it). The last placeholder follows the table.
inline std::string ComposedImage(const std::string& base, const std::vector<SubModel>& subs) {
  const uint32_t k = static_cast<uint32_t>(subs.size());
  const uint32_t table = 16 + 16 * k;
  std::string regions;
  auto pad = [&regions]() { regions.append((8 - regions.size() % 8) % 8, '\0'); };
  std::vector<uint32_t> entries;
  for (uint32_t i = 0; i < k; ++i) {
    if (i > 0) {
      const uint32_t at = subs[i - 1].placeholder;
      if (at % 8 != 0 || at < table + regions.size()) std::abort();
      regions.append(at - table - regions.size(), '\0');
    }
    entries.push_back(table + static_cast<uint32_t>(regions.size()));
    entries.push_back(static_cast<uint32_t>(subs[i].region.size()));
    entries.push_back(subs[i].first);
    entries.push_back(subs[i].last);
    regions += subs[i].region;
    pad();
  }
  const uint32_t base_offset = table + static_cast<uint32_t>(regions.size());
  regions += base;
  pad();
  ImageWriter out;
  out.U32(k).U32(base_offset).U32(static_cast<uint32_t>(base.size()));
  for (uint32_t w : entries) out.U32(w);
  out.U32(k == 0 ? 0 : subs[k - 1].placeholder);
  return out.Bytes(regions).str();
}

}  // namespace bigram_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_BIGRAM_MODEL_TESTING_H_
