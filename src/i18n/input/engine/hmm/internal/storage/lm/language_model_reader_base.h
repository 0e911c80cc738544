// The base of every language model the engine loads from its data, and the word-id table.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_LANGUAGE_MODEL_READER_BASE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_LANGUAGE_MODEL_READER_BASE_H_

#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// A language model reader, created by class name through Registerer<LanguageModelReaderBase>.
class LanguageModelReaderBase {
 public:
  virtual ~LanguageModelReaderBase() {}
  // Reads the model from the start of `chunk`, keeping views into it; bytes consumed, 0 on
  // failure.
  virtual int LoadFromChunk(const MemoryChunk& chunk) = 0;
};

// The table from word ids to words, created through Registerer<WordIDTable> as "WordIDTable".
class WordIDTable {
 public:
  virtual ~WordIDTable() {}
  // Reads the table from the start of `chunk`; bytes consumed, 0 on failure.
  virtual int Load(const MemoryChunk& chunk) = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_LANGUAGE_MODEL_READER_BASE_H_
