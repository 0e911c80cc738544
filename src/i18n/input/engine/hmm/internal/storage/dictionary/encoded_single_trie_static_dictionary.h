// EncodedSingleTrieStaticDictionary: a single-trie static dictionary whose value strings are
// stored in a token encoding (UnicodeBlockEncoding): values are decoded on the way out and value
// texts encoded on the way in; keys are plain bytes. Built directly by its users (not through
// the dictionary registry); no gesture lexicon.
//
// Image: a SingleTrieStaticDictionary image, then the encoding as a typed blob (u32 name length,
// the name, padding to 8, the encoding's own form, padding to 8).

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_ENCODED_SINGLE_TRIE_STATIC_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_ENCODED_SINGLE_TRIE_STATIC_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/dictionary/single_trie_static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class EncodedSingleTrieStaticDictionary : public DictionaryInterface {
 public:
  EncodedSingleTrieStaticDictionary();
  ~EncodedSingleTrieStaticDictionary() override;
  EncodedSingleTrieStaticDictionary(const EncodedSingleTrieStaticDictionary&) = delete;
  EncodedSingleTrieStaticDictionary& operator=(const EncodedSingleTrieStaticDictionary&) = delete;

  int32_t Load(const MemoryChunk& data) override;
  bool Save(StoragePersisterInterface* out) const override;
  int32_t GetSerializedSize() const override;
  int32_t GetEntryCount() const override;
  int32_t GetTokenCategory() const override;
  bool GetHeaderFlag() const override;
  Iterator* CreateKeyIterator(int32_t type) const override;
  Iterator* CreateValueIterator(int32_t type) const override;
  BFSIterator* CreateBFSKeyIterator(const BFSIteratorOptions& options) const override;
  BFSIterator* CreateBFSValueIterator(const BFSIteratorOptions& options) const override;
  bool GetKeyString(uint32_t id, uint32_t flags, std::string* out) const override;
  bool GetValueString(uint32_t id, uint32_t flags, std::string* out) const override;
  bool GetPayload(uint32_t id, uint32_t flags, MemoryChunk* out) const override;
  bool GetValueData(uint32_t id, uint32_t flags, MemoryChunk* out) const override;
  bool GetValueAttribute(uint32_t id, uint32_t flags, int16_t* out) const override;
  Editor* CreateEditor() override { return nullptr; }
  bool IsReadOnly() const override { return true; }

  bool loaded() const { return inner_ != nullptr; }
  const SingleTrieStaticDictionary* inner() const { return inner_.get(); }

 private:
  std::unique_ptr<TokenEncodingInterface> encoding_;
  std::unique_ptr<SingleTrieStaticDictionary> inner_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_ENCODED_SINGLE_TRIE_STATIC_DICTIONARY_H_
