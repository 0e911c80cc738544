/*
 * Builds the byte image of a dictionary in which keys and values share one trie, so a value is
 * stored as the key id of its string. MakeLayout numbers the strings through a trie build, then
 * walks them in key id order to set entry ranges and collect value nodes. ImageParts turns that
 * layout into blocks, leaving unwanted ones empty, and Image joins them. The key id indexes
 * ranges, flags and fingerprints alike.
 */
#include "kit/writers/single_trie_static_dictionary_writer.h"

#include <algorithm>

#include "kit/writers/image_writer.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace single_trie_writer {

// A key with two or more entries stays in the table even if it is among its own values. A self
// entry's own payload is dropped for the shared last_payload.
bool IsSelf(const Spec& spec, const std::string& key, const std::vector<Entry>& entries) {
  return spec.self_entries && entries.size() == 1 && entries[0].value == key;
}

std::string Sized(const std::string& bytes) {
  return image_writer::ImageWriter().SizedChunk(bytes).str();
}

Layout MakeLayout(const Spec& spec, std::vector<uint32_t>* key_ids_of_strings) {
  Layout layout;
  // The set merges duplicates, so a string that is both key and value gets one trie node.
  std::set<std::string> all;
  for (const auto& key : spec.keys) {
    all.insert(key.first);
    for (const Entry& e : key.second) all.insert(e.value);
  }
  const std::vector<std::string> strings(all.begin(), all.end());
  std::vector<uint32_t> ids;
  image_writer::MarisaTrieBlock(strings, {}, 0, MARISA_LABEL_ORDER, &ids);
  layout.strings.resize(strings.size());
  for (size_t i = 0; i < strings.size(); ++i) {
    layout.strings[ids[i]] = strings[i];
    layout.ids[strings[i]] = ids[i];
  }
  if (key_ids_of_strings != nullptr) *key_ids_of_strings = ids;
  layout.first.assign(strings.size(), 0);
  layout.count.assign(strings.size(), 0);
  for (uint32_t k = 0; k < layout.strings.size(); ++k) {
    const std::string& text = layout.strings[k];
    const auto found = spec.keys.find(text);
    // Visiting keys in id order keeps the ranges contiguous: counts 2, 0, 1 give starts 0, 2, 2.
    layout.first[k] = static_cast<uint32_t>(layout.kv_nodes.size());
    if (found == spec.keys.end() || IsSelf(spec, text, found->second) || spec.no_table) {
      layout.value_nodes.insert(k);  // its own value
      continue;
    }
    // A key with an empty entry list gets count 0 and is a value node only if some key has it as a
    // value.
    for (const Entry& e : found->second) {
      layout.kv_nodes.push_back(layout.ids[e.value]);
      layout.payloads.push_back(e.payload);
      layout.value_nodes.insert(layout.ids[e.value]);
    }
    layout.count[k] = static_cast<uint32_t>(found->second.size());
  }
  // The self entries share the last payload byte: one more entry when the table has none for it.
  if (!spec.no_table) {
    layout.kv_nodes.push_back(0);
    layout.payloads.push_back(spec.last_payload);
  }
  return layout;
}

Parts ImageParts(const Spec& spec, Layout* layout_out) {
  std::vector<uint32_t> ids;
  const Layout layout = MakeLayout(spec, &ids);
  if (layout_out != nullptr) *layout_out = layout;
  const uint32_t n = static_cast<uint32_t>(layout.strings.size());
  Parts parts;
  image_writer::ImageWriter header;
  // The payload count includes the extra last entry, which no key's range covers; without a table
  // it is 0.
  header.AlignedLengthPrefixed("MarisaTrie")
      .U32(static_cast<uint32_t>(layout.payloads.size()))
      .U32(spec.token_category)
      .U8(spec.fingerprints ? 1 : 0)
      .U8(spec.compact ? 1 : 0)
      .U8(spec.no_table ? 1 : 0)
      .U8(spec.reserved_flag)
      .U8(spec.header_flag)
      .Zeros(3);
  parts.header = header.str();
  if (!spec.no_table) {
    if (spec.compact) {
      parts.kv_nodes = Sized(image_writer::FlatVector64Image(layout.kv_nodes));
      std::vector<bool> bits;
      // A 1 opens each key, one 0 follows per entry, and a final 1 closes the last range. Counts
      // 2, 0, 1 give 1 0 0 1 1 0 1, so a range starts at the number of zeros before its key's 1.
      for (uint32_t k = 0; k < n; ++k) {
        bits.push_back(true);
        for (uint32_t c = 0; c < layout.count[k]; ++c) bits.push_back(false);
      }
      bits.push_back(true);
      parts.range_bits = image_writer::BitVectorImage(bits);
    } else {
      image_writer::ImageWriter raw;
      for (uint32_t node : layout.kv_nodes) raw.U32(node);
      parts.kv_nodes = Sized(raw.str());
    }
    parts.payloads = Sized(std::string(layout.payloads.begin(), layout.payloads.end()));
  }
  std::vector<std::string> strings(layout.strings.begin(), layout.strings.end());
  std::sort(strings.begin(), strings.end());
  if (spec.compact || spec.no_table) {
    parts.trie = image_writer::MarisaTrieBlock(strings, {}, 0);
  } else {
    std::vector<std::string> ranges;
    for (const std::string& text : strings) {
      const uint32_t k = layout.ids.at(text);
      // The count has the low 9 bits and must stay below 512. Start 5 with count 2 packs as 5 *
      // 512 + 2 = 2562.
      ranges.push_back(
          image_writer::ImageWriter().U32((layout.first[k] << 9) | layout.count[k]).str());
    }
    parts.trie = image_writer::MarisaTrieBlock(strings, ranges, 4);
  }
  std::vector<uint32_t> flags(n, 0);
  for (uint32_t v : layout.value_nodes) flags[v] = 1;
  parts.node_flags = Sized(image_writer::FlatVector64Image(flags));
  std::vector<bool> bits(n, false);
  for (uint32_t v : layout.value_nodes) bits[v] = true;
  if (spec.fingerprints) {
    // Every node has a fingerprint: key id * 3 - 7.
    image_writer::ImageWriter array;
    // The unsigned arithmetic wraps: key id 0 gives 65529, key id 3 gives 2.
    for (uint32_t k = 0; k < n; ++k) array.U16(static_cast<uint16_t>(k * 3 - 7));
    parts.fingerprints = Sized(image_writer::BitVectorImage(std::vector<bool>(n, true)) +
                               Sized(array.str()) + image_writer::ImageWriter().U32(16).str());
  }
  image_writer::ImageWriter records;
  for (uint32_t k = 0; k < n; ++k) {
    // Records are packed without gaps, so a node's record index is the number of set bits before
    // it.
    if (!bits[k]) continue;
    const auto level = spec.score_levels.find(layout.strings[k]);
    // Width 2, key id 130 and level 5 give the bytes 5 and 2, as 130 & 0x7F is 2.
    std::string record(spec.record_width, static_cast<char>(k & 0x7F));
    if (!record.empty())
      record[0] = static_cast<char>(level == spec.score_levels.end() ? 0 : level->second);
    records.Bytes(record);
  }
  parts.value_payloads = Sized(image_writer::BitVectorImage(bits) + Sized(records.str()) +
                               image_writer::ImageWriter().U32(spec.record_width).str());
  return parts;
}

std::string Image(const Spec& spec) { return ImageParts(spec).Join(); }

}  // namespace single_trie_writer
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
