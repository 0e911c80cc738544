/*
 * Turns a list of entries into a loaded dictionary by creating two empty tries and four empty
 * tables, handing them to a MutableDictionary and then filling it through its own editor. The
 * lengths of node values and records are fixed here, while the editor does the linking and refuses
 * entries whose payload or value data does not fit. One refused entry gives up the whole build.
 */
#include "i18n/input/engine/hmm/internal/storage/dictionary/mutable_dictionary_builder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "i18n/input/engine/hmm/internal/storage/dictionary/mutable_dictionary.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

// The shared bytes decide first and length breaks a tie: "ab" against "abc" finds 2 equal bytes,
// then 2 < 3 gives -1. memcmp is skipped when the common length is 0 or less, since a negative
// length would turn into a huge size_t.
int CompareBytes(const char* a, int32_t a_length, const char* b, int32_t b_length) {
  const int32_t common = std::min(a_length, b_length);
  const int result = common <= 0 ? 0 : std::memcmp(a, b, common);
  if (result != 0) return result;
  return a_length < b_length ? -1 : (a_length > b_length ? 1 : 0);
}

}  // namespace

bool EntryKeyThenValueLess(const DictionaryBuilderInterface::Entry& a,
                           const DictionaryBuilderInterface::Entry& b) {
  const int keys = CompareBytes(a.key, a.key_length, b.key, b.key_length);
  if (keys != 0) return keys < 0;
  return CompareBytes(a.value, a.value_length, b.value, b.value_length) < 0;
}

TrieInterface* BuildEmptyTrie(const DictionaryTrieOptions& options, int32_t value_length) {
  std::unique_ptr<TrieBuilderInterface> builder(CreateTrieBuilderByName(options.type_name));
  if (builder == nullptr) return nullptr;
  TrieBuilderInterface::Options trie_options;
  trie_options.alphabet = options.options.alphabet;
  trie_options.wildcard = options.options.wildcard;
  trie_options.key_trie_type = options.options.key_trie_type;
  trie_options.value_length = value_length;
  std::vector<TrieBuilderInterface::Entry> none;
  return builder->Build(trie_options, &none);
}

// Entries inserted before a refusal stay in the dictionary, so a caller that gets false must
// discard it, as Build does. std::sort does not keep the order of equal pairs, so callers cannot
// count on which of two duplicates goes in last.
bool InsertSorted(DictionaryInterface* dictionary,
                  std::vector<DictionaryBuilderInterface::Entry>* entries) {
  std::sort(entries->begin(), entries->end(), EntryKeyThenValueLess);
  DictionaryEditorPtr editor(dictionary->CreateEditor());
  if (editor == nullptr) return false;
  for (const DictionaryBuilderInterface::Entry& entry : *entries) {
    if (!editor->Insert(entry.key, entry.key_length, entry.value, entry.value_length, entry.payload,
                        entry.value_data)) {
      return false;
    }
  }
  return true;
}

DictionaryInterface* MutableDictionaryBuilder::Build(const DictionaryBuilderOptions& options,
                                                     std::vector<Entry>* entries) const {
  // Negative sizes are turned away before the cast to uint32_t below could make them huge record
  // lengths.
  if (entries == nullptr || options.payload_size < 0 || options.value_data_size < 0) {
    return nullptr;
  }
  std::unique_ptr<TrieInterface> key_trie(BuildEmptyTrie(options.key_trie_options, 4));
  // With 2 data bytes a value node takes 2 + 6 = 8 bytes: header 4, fingerprint 2, data 2. Without
  // fingerprints it takes 2 + 4 = 6.
  std::unique_ptr<TrieInterface> value_trie(
      BuildEmptyTrie(options.value_trie_options,
                     options.value_data_size + (options.with_value_fingerprints ? 6 : 4)));
  if (key_trie == nullptr || value_trie == nullptr) return nullptr;
  std::unique_ptr<PTable> key_slots(new PTable());
  std::unique_ptr<PTable> value_slots(new PTable());
  // The extra 4 bytes hold the linked value node's id, so a 6-byte payload makes a 10-byte record.
  std::unique_ptr<PhraseTableInterface> key_records(
      new FixedPhraseTable(static_cast<uint32_t>(options.payload_size) + 4));
  std::unique_ptr<PhraseTableInterface> value_records(new FixedPhraseTable(4));
  if (!key_slots->Init() || !value_slots->Init() || !key_records->Init() ||
      !value_records->Init()) {
    return nullptr;
  }
  proto::MutableDictionaryMetaData meta_data;
  meta_data.set_payload_size(options.payload_size);
  meta_data.set_value_data_size(options.value_data_size);
  meta_data.set_has_key_attribute(false);
  meta_data.set_has_value_attribute(options.with_value_fingerprints != 0);
  meta_data.set_token_category(static_cast<int32_t>(options.token_category));
  // The dictionary owns the released parts from here on, so they are freed with it when an insert
  // fails.
  std::unique_ptr<MutableDictionary> dictionary(new MutableDictionary(
      meta_data, key_trie.release(), value_trie.release(), key_slots.release(),
      value_slots.release(), key_records.release(), value_records.release()));
  if (!InsertSorted(dictionary.get(), entries)) return nullptr;
  return dictionary.release();
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
