/*
 * Turns entries into a loaded TokenDictionary in three stages: it gives each entry its id and trie
 * key, builds the trie with the ids as values, then pairs each token index with the key id that
 * the trie assigned. Those key ids can be read only after the trie build. Ids are written into the
 * caller's entries early, so they may have changed even when the result is null.
 */
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_builder.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie_builder.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/flat_vector.h"

namespace i18n_input {
namespace engine {
namespace hmm {

TokenDictionaryInterface* TokenDictionaryBuilder::Build(const Options& options,
                                                        std::vector<Entry>* entries) const {
  if (entries == nullptr) return nullptr;
  // Trie keys: the texts, or folded copies of them.
  std::vector<std::string> folded;
  if (!options.case_sensitive) {
    folded.reserve(entries->size());
    for (const Entry& entry : *entries) {
      std::string key = entry.text;
      for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      folded.push_back(std::move(key));
    }
  }
  std::vector<TrieBuilderInterface::Entry> trie_entries(entries->size());
  for (size_t i = 0; i < entries->size(); ++i) {
    Entry& entry = (*entries)[i];
    uint32_t attributes = 0;
    for (uint32_t attribute : entry.attributes) attributes |= attribute;
    // With index 5, category 1 and attributes 1 and 2 the id is 5 | 0x10000000 | 0x600000 =
    // 0x10600005. An index has to fit in 21 bits and an attribute in 3, or it would spill into the
    // fields above.
    entry.id = entry.index | (static_cast<uint32_t>(options.category) << kTokenCategoryShift) |
               (attributes << kTokenAttributeShift);
    const std::string& key = options.case_sensitive ? entry.text : folded[i];
    TrieBuilderInterface::Entry& trie_entry = trie_entries[i];
    // Only a pointer is stored, so entries and folded must stay unchanged until the trie is built.
    trie_entry.key = key.data();
    trie_entry.key_length = static_cast<int>(key.size());
    MemoryChunk value;
    if (!value.Resize(4)) return nullptr;
    EncodeFixed32(value.mutable_data(), entry.id);
    trie_entry.values.push_back(value);
    trie_entry.weight = 0.0f;
  }
  TrieBuilderInterface::Options trie_options;  // alphabet 1-255, by label
  trie_options.node_order = 0;
  trie_options.wildcard = 0;
  trie_options.key_trie_type.clear();
  trie_options.value_length = -1;
  std::unique_ptr<TrieInterface> built(MarisaTrieBuilder().Build(trie_options, &trie_entries));
  if (built == nullptr) return nullptr;
  // The marisa builder writes its own warning about the collision.
  if (built->GetKeyCount() != entries->size()) return nullptr;
  // The counts agree, so no two keys merged, as "Ab" and "ab" would after folding.
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  pairs.reserve(entries->size());
  for (size_t i = 0; i < entries->size(); ++i) {
    pairs.emplace_back((*entries)[i].index, trie_entries[i].key_id);
  }
  // token_indexes has to ascend and key_ids to follow the same order: indexes 7, 3 with key ids 0,
  // 1 become 3, 7 and 1, 0.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const std::pair<uint32_t, uint32_t>& a,
                      const std::pair<uint32_t, uint32_t>& b) { return a.first < b.first; });
  std::vector<uint32_t> indexes;
  std::vector<uint32_t> key_ids;
  indexes.reserve(pairs.size());
  key_ids.reserve(pairs.size());
  for (const auto& pair : pairs) {
    indexes.push_back(pair.first);
    key_ids.push_back(pair.second);
  }
  std::unique_ptr<FlatVector<32>> index_vector(new FlatVector<32>());
  std::unique_ptr<FlatVector<32>> key_id_vector(new FlatVector<32>());
  if (!index_vector->Build(indexes) || !key_id_vector->Build(key_ids)) return nullptr;
  // Nothing is released until every step has succeeded, so the earlier returns free all parts. The
  // cast is unchecked and relies on MarisaTrieBuilder producing a MarisaTrie.
  return new TokenDictionary(options.category, options.case_sensitive, options.language,
                             static_cast<MarisaTrie*>(built.release()), index_vector.release(),
                             key_id_vector.release());
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
