// The lexicon dictionary interface, and the user dictionary the host can edit.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_DICTIONARY_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_DICTIONARY_INTERFACE_H_

#include "base/port/mutex.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// A lexicon dictionary, created by class name through Registerer<DictionaryInterface>.
class DictionaryInterface {
 public:
  virtual ~DictionaryInterface() {}
  // Reads the dictionary from the start of `chunk`; bytes consumed, 0 on failure.
  virtual int Load(const MemoryChunk& chunk) = 0;
  // The category of the tokens its keys are spelled with; -2 when not loaded.
  virtual int GetTokenCategory() const = 0;
};

// A dictionary the user's typing changes, created by class name through
// Registerer<UserDictionary>. It never locks its own mutex: every user holds mutex() around
// each call.
class UserDictionary : public DictionaryInterface {
 public:
  // Load of `chunk`; when that consumes nothing, an empty dictionary for token category
  // `capacity` (the enrolment's capacity field). The serialized size, 0 when both fail.
  virtual int LoadOrCreate(const MemoryChunk& chunk, int capacity) = 0;
  Mutex* mutex() { return &mutex_; }

 private:
  Mutex mutex_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_DICTIONARY_INTERFACE_H_
