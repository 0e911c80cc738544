// Test support: forward token dictionary images written straight from the byte layout (trie by
// libmarisa, metadata by protobuf, vectors, typed encoding and prefix scores by the image-writer
// kit), apart from the dictionary's own reader and writer.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_FORWARD_TOKEN_DICTIONARY_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_FORWARD_TOKEN_DICTIONARY_TESTING_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/proto/forward_token_dictionary_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/storage/trie/image_writer_testing.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie.h"
#include "i18n/input/engine/storage/storage_testing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace forward_testing {

// One candidate token of a key.
struct Candidate {
  uint32_t id = 0;
  uint32_t score_level = 0;
  // Byte length of the source text at which the candidate is complete; 0: the key's length.
  uint32_t source_length = 0;
};

struct Key {
  std::string text;
  std::vector<Candidate> candidates;
};

struct Spec {
  std::vector<Key> keys;
  proto::ForwardTokenDictionaryMetaData metadata;
  // Without values each key must have exactly one candidate, stored at the key's id.
  bool with_values = true;
  // The typed encoding blob's body (24 bytes), written when the metadata's encode type is 2.
  std::string encoding_name = "UnicodeBlockEncoding";
  std::string encoding_body;
  // Score level of each trie node, by the node's text (GetNodeKey); nodes not listed get 0.
  // No prefix-score block bytes at all when empty.
  std::map<std::string, uint8_t> prefix_scores;
};

// The five vectors, in stored order.
struct Vectors {
  std::vector<uint32_t> ids, levels, lengths, reverse_indexes, reverse_key_ids;
  // Trie value of each key id (empty without values).
  std::vector<uint32_t> ranges;
};

// Lays out the candidates: key i's candidates in one contiguous range, in the order of the keys
// (by key id without values); the reverse lookup lists every candidate that completes at its
// key, by ascending token index (the first such key of an index).
inline Vectors LayOut(const Spec& spec, const std::vector<uint32_t>& key_ids) {
  Vectors v;
  std::vector<size_t> order(spec.keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (!spec.with_values) {
    std::vector<size_t> by_id(spec.keys.size());
    for (size_t i = 0; i < order.size(); ++i) by_id[key_ids[i]] = i;
    order = by_id;
  } else {
    v.ranges.assign(spec.keys.size(), 0);
  }
  std::map<uint32_t, uint32_t> reverse;
  for (size_t i : order) {
    const Key& key = spec.keys[i];
    const uint32_t begin = static_cast<uint32_t>(v.ids.size());
    for (const Candidate& c : key.candidates) {
      const uint32_t length =
          c.source_length == 0 ? static_cast<uint32_t>(key.text.size()) : c.source_length;
      v.ids.push_back(c.id);
      v.levels.push_back(c.score_level);
      v.lengths.push_back(length);
      if (length == key.text.size()) reverse.emplace(c.id & 0x1FFFFF, key_ids[i]);
    }
    if (spec.with_values)
      v.ranges[key_ids[i]] = begin | (static_cast<uint32_t>(v.ids.size()) << 16);
  }
  for (const auto& entry : reverse) {
    v.reverse_indexes.push_back(entry.first);
    v.reverse_key_ids.push_back(entry.second);
  }
  return v;
}

// The MarisaTrie block of the keys with the ranges as values (or no values).
inline std::string TrieBlock(const Spec& spec, std::vector<uint32_t>* key_ids) {
  std::vector<std::string> texts;
  for (const Key& key : spec.keys) texts.push_back(key.text);
  const std::string without_values =
      image_testing::MarisaTrieBlock(texts, {}, 0, MARISA_LABEL_ORDER, key_ids);
  if (!spec.with_values) return without_values;
  const Vectors v = LayOut(spec, *key_ids);
  std::vector<std::string> values;
  for (size_t i = 0; i < texts.size(); ++i) {
    image_testing::ImageWriter value;
    value.U32(v.ranges[(*key_ids)[i]]);
    values.push_back(value.str());
  }
  return image_testing::MarisaTrieBlock(texts, values, 4);
}

// Score level of every trie node id, found by walking the built trie's children.
inline std::string PrefixScoreBytes(const Spec& spec, const std::string& trie_block) {
  if (spec.prefix_scores.empty()) return std::string();
  MarisaTrie trie;
  if (trie.Load(storage_testing::ChunkFromString(trie_block)) == 0) return std::string();
  std::map<uint32_t, uint8_t> levels;
  std::function<void(uint32_t)> walk = [&](uint32_t node) {
    std::string key;
    trie.GetNodeKey(node, &key);
    const auto found = spec.prefix_scores.find(key);
    levels[node] = found == spec.prefix_scores.end() ? 0 : found->second;
    std::vector<std::string> labels;
    std::vector<uint32_t> children;
    if (!trie.GetChildNodes(node, &labels, &children)) return;
    for (uint32_t child : children) walk(child);
  };
  walk(0);
  std::string bytes(levels.empty() ? 0 : levels.rbegin()->first + 1, '\0');
  for (const auto& entry : levels) bytes[entry.first] = static_cast<char>(entry.second);
  return bytes;
}

// The parts of an image, so that tests can alter one and join them again.
struct Parts {
  std::string trie, metadata, vectors[5], encoding, prefix_scores;
  std::string Join() const {
    std::string out = trie + metadata;
    for (const std::string& v : vectors) out += v;
    return out + encoding + prefix_scores;
  }
};

inline Parts ImageParts(const Spec& spec) {
  Parts parts;
  std::vector<uint32_t> key_ids;
  parts.trie = TrieBlock(spec, &key_ids);
  const Vectors v = LayOut(spec, key_ids);
  parts.metadata =
      image_testing::ImageWriter().AlignedLengthPrefixed(spec.metadata.SerializeAsString()).str();
  const std::vector<uint32_t>* vectors[5] = {&v.ids, &v.levels, &v.lengths, &v.reverse_indexes,
                                             &v.reverse_key_ids};
  for (int i = 0; i < 5; ++i) parts.vectors[i] = image_testing::FlatVector32Image(*vectors[i]);
  if (spec.metadata.encode_type() == proto::UNICODE_BLOCK) {
    parts.encoding =
        image_testing::ImageWriter().TypedBlob(spec.encoding_name, spec.encoding_body).str();
  }
  parts.prefix_scores =
      image_testing::ImageWriter().SizedChunk(PrefixScoreBytes(spec, parts.trie)).str();
  return parts;
}

inline std::string Image(const Spec& spec) { return ImageParts(spec).Join(); }

// The 24-byte stored form of a UnicodeBlockEncoding.
inline std::string EncodingBody(int32_t language, uint8_t separator = 0x09, bool enabled = true) {
  image_testing::ImageWriter out;
  out.I32(language).Pad8().U8(separator).Pad8().U8(enabled ? 1 : 0).Pad8();
  return out.str();
}

}  // namespace forward_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_FORWARD_TOKEN_DICTIONARY_TESTING_H_
