// Forward token dictionary images written straight from the byte layout (trie by libmarisa,
// metadata by protobuf, vectors, typed encoding and prefix scores by the image writer), apart
// from the dictionary's own reader and writer.

#ifndef KIT_WRITERS_FORWARD_TOKEN_DICTIONARY_WRITER_H_
#define KIT_WRITERS_FORWARD_TOKEN_DICTIONARY_WRITER_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/proto/forward_token_dictionary_metadata.pb.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace forward_writer {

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
Vectors LayOut(const Spec& spec, const std::vector<uint32_t>& key_ids);

// The MarisaTrie block of the keys with the ranges as values (or no values).
std::string TrieBlock(const Spec& spec, std::vector<uint32_t>* key_ids);

// Score level of every trie node id, found by walking the built trie's children. libmarisa's
// interface does not number the nodes, so the trie reader numbers those of the block the image
// writer built; it runs only when prefix scores are given.
std::string PrefixScoreBytes(const Spec& spec, const std::string& trie_block);

// The parts of an image, so that tests can alter one and join them again.
struct Parts {
  std::string trie, metadata, vectors[5], encoding, prefix_scores;
  std::string Join() const {
    std::string out = trie + metadata;
    for (const std::string& v : vectors) out += v;
    return out + encoding + prefix_scores;
  }
};

Parts ImageParts(const Spec& spec);

std::string Image(const Spec& spec);

// The 24-byte stored form of a UnicodeBlockEncoding.
std::string EncodingBody(int32_t language, uint8_t separator = 0x09, bool enabled = true);

}  // namespace forward_writer
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // KIT_WRITERS_FORWARD_TOKEN_DICTIONARY_WRITER_H_
