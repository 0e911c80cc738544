// Single-trie static dictionary images written from the byte layout (trie by libmarisa, vectors
// by the image writer, bit vectors by SuccinctBitVector's builder), apart from the dictionary's
// reader.

#ifndef KIT_WRITERS_SINGLE_TRIE_STATIC_DICTIONARY_WRITER_H_
#define KIT_WRITERS_SINGLE_TRIE_STATIC_DICTIONARY_WRITER_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace i18n_input {
namespace engine {
namespace hmm {
namespace single_trie_writer {

struct Entry {
  std::string value;
  uint8_t payload = 0;
};

// What the image holds. Every trie string without entries (a value that is no key, or a key
// stored as a self entry) is a key whose one value is itself.
struct Spec {
  std::map<std::string, std::vector<Entry>> keys;
  uint32_t token_category = 3;
  bool compact = false;
  bool no_table = false;
  bool fingerprints = false;
  // A key whose only value is itself is stored as a self entry (no table entries).
  bool self_entries = false;
  uint8_t reserved_flag = 1;
  uint8_t header_flag = 1;
  // Record width; records for every value node, first byte the score level.
  uint32_t record_width = 2;
  std::map<std::string, uint8_t> score_levels;
  // The payload of the self entries' shared last byte.
  uint8_t last_payload = 0;
};

// The parts of an image, by block.
struct Parts {
  std::string header, kv_nodes, payloads, range_bits, trie, node_flags, fingerprints,
      value_payloads;
  std::string Join() const {
    return header + kv_nodes + payloads + range_bits + trie + node_flags + fingerprints +
           value_payloads;
  }
};

// The model a loaded image must answer: per trie string, its values (itself for self entries).
struct Layout {
  std::vector<std::string> strings;     // by key id
  std::map<std::string, uint32_t> ids;  // key id of each string
  std::vector<uint32_t> first, count;   // range of each key id
  std::vector<uint32_t> kv_nodes;       // value key id per entry
  std::vector<uint8_t> payloads;        // per entry
  std::set<uint32_t> value_nodes;
};

bool IsSelf(const Spec& spec, const std::string& key, const std::vector<Entry>& entries);

// A sized chunk of the bytes: u64 byte count, the bytes, padding to 8.
std::string Sized(const std::string& bytes);

// The layout of the trie strings of `spec`; `key_ids_of_strings`, when given, receives the key
// id of every string in sorted order.
Layout MakeLayout(const Spec& spec, std::vector<uint32_t>* key_ids_of_strings);

Parts ImageParts(const Spec& spec, Layout* layout_out = nullptr);

std::string Image(const Spec& spec);

}  // namespace single_trie_writer
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // KIT_WRITERS_SINGLE_TRIE_STATIC_DICTIONARY_WRITER_H_
