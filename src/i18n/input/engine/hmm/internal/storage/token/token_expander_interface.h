// Token expanders: map a source token to target tokens, each with a log score (0 best).
//
// Every expander's data starts with a TokenExpanderMetaData message: its type (1-4, 0 invalid),
// the category (-1 any) and language (26 any) of the sources it serves, the language it gives
// its targets, and whether a source in scope without an entry expands to itself once.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TOKEN_EXPANDER_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TOKEN_EXPANDER_INTERFACE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {

class StoragePersisterInterface;

namespace hmm {

class TokenExpanderInterface {
 public:
  // Walks the expansions of one source: Find, then GetTarget and Next while !IsEnd().
  class Iterator {
   public:
    // Positions on the expansions of `source`; false when the source is out of the expander's
    // scope.
    virtual bool Find(const TokenValue& source) = 0;
    // The current expansion (its id and language) and its score; either output may be null.
    // False at the end.
    virtual bool GetTarget(TokenValue* target, float* score) = 0;
    virtual void Next() = 0;
    virtual bool IsEnd() const = 0;
    // Destroys the iterator.
    virtual void Release() { delete this; }

   protected:
    virtual ~Iterator() {}
  };

  // Edits an expander in place. Only editable expanders hand one out; only the token ids of the
  // arguments are used.
  class Editor {
   public:
    // Sets the score of (source, target), appending the pair when it is new.
    virtual bool Add(const TokenValue& source, const TokenValue& target, float score) = 0;
    // Removes one pair; false when it is absent.
    virtual bool Remove(const TokenValue& source, const TokenValue& target) = 0;
    // Removes every pair of the source; false when it has none.
    virtual bool RemoveAll(const TokenValue& source) = 0;
    // Destroys the editor.
    virtual void Release() { delete this; }

   protected:
    virtual ~Editor() {}
  };

  virtual ~TokenExpanderInterface() {}
  virtual std::string GetName() const = 0;
  // Reads the serialized form from the start of `data`; bytes consumed, 0 on failure.
  virtual int Load(const MemoryChunk& data) = 0;
  virtual bool Save(StoragePersisterInterface* out) const = 0;
  virtual int GetSerializedSize() const = 0;
  // The expander type; 0 is no valid type.
  virtual int32_t GetType() const = 0;
  // A new iterator owned by the caller (freed with Release), or null.
  virtual Iterator* CreateIterator() const = 0;
  // A new editor owned by the caller, or null for read-only expanders.
  virtual Editor* CreateEditor() { return nullptr; }
};

// Owners of an expander's iterators and editors, freed through Release().
using TokenExpanderIteratorPtr = std::unique_ptr<TokenExpanderInterface::Iterator, ReleaseDeleter>;
using TokenExpanderEditorPtr = std::unique_ptr<TokenExpanderInterface::Editor, ReleaseDeleter>;

// A new, empty expander of the class name ("InMemoryTokenExpander", "TrieTokenExpander",
// "DirectMappingTokenExpander"), owned by the caller; null for any other name.
TokenExpanderInterface* CreateTokenExpanderByName(const std::string& name);

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TOKEN_EXPANDER_INTERFACE_H_
