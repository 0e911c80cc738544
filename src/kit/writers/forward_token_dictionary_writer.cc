/*
 * Turns a dictionary spec of keys and their candidates into the byte sections of a forward token
 * dictionary. ImageParts drives the work: TrieBlock builds the trie and yields the key ids, LayOut
 * flattens the candidates into parallel vectors by those ids, and PrefixScoreBytes walks the
 * finished trie. The trie must therefore come first. With values, each key's candidate range is
 * stored in the trie itself, so TrieBlock runs LayOut too.
 */
#include "kit/writers/forward_token_dictionary_writer.h"

#include <functional>

#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie.h"
#include "kit/writers/image_writer.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace forward_writer {

Vectors LayOut(const Spec& spec, const std::vector<uint32_t>& key_ids) {
  Vectors v;
  std::vector<size_t> order(spec.keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (!spec.with_values) {
    std::vector<size_t> by_id(spec.keys.size());
    // Without values, candidates are laid out in key id order, so `key_ids` must be a permutation
    // of 0 to n - 1: each slot is filled exactly once.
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
      // Only candidates that cover the whole key get a reverse entry, under the low 21 bits of
      // their id. emplace keeps the first key met for an id, and the map later yields the ids in
      // ascending order.
      if (length == key.text.size()) reverse.emplace(c.id & 0x1FFFFF, key_ids[i]);
    }
    // Begin goes in the low 16 bits and the exclusive end in the high 16, so both must fit in 16
    // bits. If the first key has 2 candidates and the second 3, the ranges are 0x00020000 and
    // 0x00050002.
    if (spec.with_values)
      v.ranges[key_ids[i]] = begin | (static_cast<uint32_t>(v.ids.size()) << 16);
  }
  for (const auto& entry : reverse) {
    v.reverse_indexes.push_back(entry.first);
    v.reverse_key_ids.push_back(entry.second);
  }
  return v;
}

std::string TrieBlock(const Spec& spec, std::vector<uint32_t>* key_ids) {
  std::vector<std::string> texts;
  for (const Key& key : spec.keys) texts.push_back(key.text);
  std::string without_values =
      image_writer::MarisaTrieBlock(texts, {}, 0, MARISA_LABEL_ORDER, key_ids);
  if (!spec.with_values) return without_values;
  // The ranges are stored by key id, which the first build supplies, so a trie with values takes
  // two builds. ImageParts repeats this layout with the same ids, which keeps the ranges in step
  // with its vectors.
  const Vectors v = LayOut(spec, *key_ids);
  std::vector<std::string> values;
  for (size_t i = 0; i < texts.size(); ++i) {
    image_writer::ImageWriter value;
    value.U32(v.ranges[(*key_ids)[i]]);
    values.push_back(value.str());
  }
  return image_writer::MarisaTrieBlock(texts, values, 4);
}

std::string PrefixScoreBytes(const Spec& spec, const std::string& trie_block) {
  if (spec.prefix_scores.empty()) return std::string();
  MarisaTrie trie;
  if (trie.Load(image_writer::ChunkOf(trie_block)) == 0) return std::string();
  std::map<uint32_t, uint8_t> levels;
  std::function<void(uint32_t)> walk = [&](uint32_t node) {
    std::string key;
    trie.GetNodeKey(node, &key);
    const auto found = spec.prefix_scores.find(key);
    // Nodes without a listed prefix get 0, so each node reached has a level.
    levels[node] = found == spec.prefix_scores.end() ? 0 : found->second;
    std::vector<std::string> labels;
    std::vector<uint32_t> children;
    if (!trie.GetChildNodes(node, &labels, &children)) return;
    for (uint32_t child : children) walk(child);
  };
  walk(0);
  // Indexed by node id, up to the largest one reached: nodes 0, 2 and 5 give 6 bytes, with zeros
  // at 1, 3 and 4.
  std::string bytes(levels.empty() ? 0 : levels.rbegin()->first + 1, '\0');
  for (const auto& entry : levels) bytes[entry.first] = static_cast<char>(entry.second);
  return bytes;
}

Parts ImageParts(const Spec& spec) {
  Parts parts;
  std::vector<uint32_t> key_ids;
  parts.trie = TrieBlock(spec, &key_ids);
  const Vectors v = LayOut(spec, key_ids);
  parts.metadata =
      image_writer::ImageWriter().AlignedLengthPrefixed(spec.metadata.SerializeAsString()).str();
  const std::vector<uint32_t>* vectors[5] = {&v.ids, &v.levels, &v.lengths, &v.reverse_indexes,
                                             &v.reverse_key_ids};
  for (int i = 0; i < 5; ++i) parts.vectors[i] = image_writer::FlatVector32Image(*vectors[i]);
  if (spec.metadata.encode_type() == proto::UNICODE_BLOCK) {
    parts.encoding =
        image_writer::ImageWriter().TypedBlob(spec.encoding_name, spec.encoding_body).str();
  }
  parts.prefix_scores =
      image_writer::ImageWriter().SizedChunk(PrefixScoreBytes(spec, parts.trie)).str();
  return parts;
}

std::string Image(const Spec& spec) { return ImageParts(spec).Join(); }

std::string EncodingBody(int32_t language, uint8_t separator, bool enabled) {
  image_writer::ImageWriter out;
  // Each field starts on an 8-byte boundary: language at 0, separator at 8, flag at 16, 24 bytes
  // in all.
  out.I32(language).Pad8().U8(separator).Pad8().U8(enabled ? 1 : 0).Pad8();
  return out.str();
}

}  // namespace forward_writer
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
