// Array bigram, bigram, class n-gram and composed n-gram model images, and word-id tables,
// written straight from their byte layouts, never through the readers.

#ifndef KIT_WRITERS_BIGRAM_MODEL_WRITER_H_
#define KIT_WRITERS_BIGRAM_MODEL_WRITER_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace i18n_input {
namespace engine {
namespace hmm {
namespace bigram_writer {

// A word-id table without a trie (every text maps to the unknown id) with these header words.
std::string TableImage(const std::vector<int32_t>& header);

// A word-id table in mode 0 over a libmarisa trie of `words` (a word's id is its key id), whose
// first three words are the sentence start, sentence end and unknown; the key id of each word, by
// its index, goes to *key_ids.
std::string KeyIdTableImage(const std::vector<std::string>& words, std::vector<uint32_t>* key_ids);

// The six header words: largest id, sentence start, sentence end, unknown, invalid, reserved.
struct Ids {
  int32_t max_id, start, end, unknown, invalid = -1, reserved = -1;
  std::vector<int32_t> Header() const { return {max_id, start, end, unknown, invalid, reserved}; }
};

// Array bigram model: table, V x V bigram codes (row p), V unigram codes, V back-off codes.
std::string ArrayBigramImage(const std::string& table,
                             const std::vector<std::vector<uint8_t>>& bigrams,
                             const std::vector<uint8_t>& unigrams,
                             const std::vector<uint8_t>& backoffs);

struct BigramSpec {
  // Successors of each history word below N, with their codes; ascending ids are written in the
  // order given.
  std::vector<std::vector<std::pair<uint16_t, uint8_t>>> lists;
  std::vector<uint8_t> unigrams, backoffs;  // N each
  uint8_t default_unigram = 0, default_backoff = 0;
};

// The bigram block: N, list ends, default codes, unigram and back-off codes, successor ids,
// bigram codes, padding to 8, the magic.
std::string BigramBlock(const BigramSpec& spec);

std::string BigramImage(const std::string& table, const BigramSpec& spec);

// Class n-gram model: metadata naming `inner_type`, the class map for words 0 .. A, the inner
// class bigram model image.
std::string ClassNGramImage(const std::string& inner_type, int32_t class_base, int32_t class_count,
                            const std::vector<int16_t>& offsets,
                            const std::vector<uint8_t>& in_class_codes, const std::string& inner);

struct SubModel {
  uint32_t first, last, placeholder;
  std::string region;
};

// Composed model: K, the base region's offset and size, the 16-byte entries, then the sub-model
// regions and last the base region, each padded to 8. Entries are 16 bytes apart and a
// placeholder is the 4 bytes after its entry, so sub-model i's placeholder is sub-model i + 1's
// region offset: the writer places that region there (the caller picks a multiple of 8 past the
// regions before it; anything else aborts). The last placeholder follows the table.
std::string ComposedImage(const std::string& base, const std::vector<SubModel>& subs);

}  // namespace bigram_writer
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // KIT_WRITERS_BIGRAM_MODEL_WRITER_H_
