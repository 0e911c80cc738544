// The base of every language model the engine loads from its data, the word-id table, and the
// loading of a model nested in another model's data as a typed blob.
//
// Readers register in Registerer<LanguageModelReaderBase> under their class names and aliases,
// from their own headers, with REGISTER_LANGUAGE_MODEL_READER and
// REGISTER_LANGUAGE_MODEL_READER_ALIAS below.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_LANGUAGE_MODEL_READER_BASE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_LANGUAGE_MODEL_READER_BASE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/input/engine/storage/flat_vector.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/status.h"
#include "nlp/lm/lm_base.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class MarisaTrie;

class LanguageModelReaderBase : public LMBase {
 public:
  ~LanguageModelReaderBase() override;

  // GetWordIdFromChars of the word's bytes.
  int GetWordId(const std::string& word) const override;

  // Maps the file and loads it; true when the load consumed something.
  virtual bool LoadModelFromFile(const std::string& path) = 0;
  // Reads the model from the start of `chunk`, keeping views into it; bytes consumed, 0 on
  // failure.
  int LoadFromChunk(const MemoryChunk& chunk) { return LoadFromChunk(chunk, nullptr); }
  // As above; on failure `cause` (may be null) gets the cause, which is also the text of the
  // reader's ERROR line where it logs one.
  virtual int LoadFromChunk(const MemoryChunk& chunk, Status* cause) = 0;
  // Whether the model is scored step by step with HistoryWordCost.
  virtual bool HasPackedHistory() const;
  virtual bool IsValidWordId(int id) const = 0;
  // Logs "Not implemented" (an error, not fatal) and returns 0.
  virtual float NGramCostNoBackoff(const int* words, int nwords, uint64_t* new_history,
                                   int* nwords_found) const;
  virtual int GetWordIdFromChars(const char* chars, int length) const = 0;
  using LMBase::GetWordIds;
  // Nothing for null `ids`; else id i = GetWordIdFromChars of word i.
  virtual void GetWordIds(const std::vector<std::string_view>& words,
                          std::vector<uint32_t>* ids) const;
};

// Words to word ids and back, with the special ids of a model.
//
// Stored form (little-endian; H = 24 for the 6-word header, 32 for the 8-word one, chosen by the
// constructor since the data does not say):
//   0       H header words (i32): largest id, sentence start, sentence end, unknown, invalid,
//           reserved[, first class id, last class id]
//   H       u32 has_trie
//   H + 4   u32 mapping mode: 0 = key id + id offset, 1 = the mapping vector
//   H + 8   u64 id offset (the low 32 bits are used)            } only with a trie
//   H + 16  MarisaTrie image, padded to 8                       }
//   ...     FlatVector<32> key id -> word id, padded to 8       } only with a trie and mode != 0
// Without a trie the table is H + 8 bytes.
//
// In the 8-word form the ids from word 6 through word 7 stand for word classes, whose texts are
// kClassPrefix followed by the id minus word 6 in decimal.
class WordIDTable {
 public:
  static constexpr char kClassPrefix[] = "!!!CLSTR_-0-";
  static constexpr int kMaxHeaderWords = 8;

  // The 8-word form when `with_class_ids`, else the 6-word one; every header word -1.
  explicit WordIDTable(bool with_class_ids = false);
  WordIDTable(const WordIDTable&) = delete;
  WordIDTable& operator=(const WordIDTable&) = delete;
  virtual ~WordIDTable();

  // Reads the table from the start of `chunk`: the bytes consumed, or 0 when it is cut short or
  // malformed (a mode-1 mapping shorter than the trie's key count included); a table loaded
  // before is then kept.
  virtual int Load(const MemoryChunk& chunk);

  // The class text of a class id, else (mode 0 with a trie) the trie's key of id - offset.
  bool GetWord(int id, std::string* word) const;
  // The id of the text; the unknown-word id for anything not found.
  int GetWordId(const char* chars, int length) const;

  // Header word i (i below header_word_count()); -1 before a load.
  int32_t header_word(int i) const { return header_[i]; }
  int header_word_count() const { return header_words_; }
  int32_t GetMaxWordId() const { return header_[0]; }
  int32_t GetSentenceStartWordId() const { return header_[1]; }
  int32_t GetSentenceEndWordId() const { return header_[2]; }
  int32_t GetUnknownWordId() const { return header_[3]; }
  int32_t GetInvalidWordId() const { return header_[4]; }
  int32_t GetReservedWordId() const { return header_[5]; }

  bool has_trie() const { return trie_ != nullptr; }
  uint32_t mapping_mode() const { return mode_; }
  uint32_t id_offset() const { return offset_; }

 private:
  bool HasClassIds() const { return header_words_ == kMaxHeaderWords; }

  int header_words_;
  int32_t header_[kMaxHeaderWords];
  // The header bytes of the loaded chunk, kept with the rest of the table's views.
  MemoryChunk header_chunk_;
  uint32_t mode_ = 0;
  uint32_t offset_ = 0;
  std::unique_ptr<MarisaTrie> trie_;
  std::unique_ptr<FlatVector<32>> mapping_;
};

// Models nested in a model's data deeper than this are refused.
constexpr int kMaxNestedLanguageModelDepth = 8;

// Reads a model stored as a typed blob at *offset (u32 name length, the name, padding to
// `alignment`, the model, padding): a new reader owned by the caller, with *offset past the
// blob, or null with *offset unchanged when the name is no registered alias, the model does not
// load or its padded size passes the chunk; `cause` (may be null) then gets the cause.
LanguageModelReaderBase* ReadLanguageModelFromChunk(const MemoryChunk& chunk, uint32_t alignment,
                                                    uint32_t* offset, Status* cause = nullptr);
// Creates the reader registered for the alias `name` and loads it from *offset on; as above.
LanguageModelReaderBase* LoadLanguageModelByAlias(const MemoryChunk& chunk, const std::string& name,
                                                  uint32_t alignment, uint32_t* offset,
                                                  Status* cause = nullptr);

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

// Registers the reader class `Class` under `name`, from the header path text `header`.
#define REGISTER_LANGUAGE_MODEL_READER(Class, name, header)                                   \
  static ::Registerer<::i18n_input::engine::hmm::LanguageModelReaderBase>::ClassRegistrar     \
  HMM_REGISTRATION_NAME(hmm_lm_reader_registrar_)(                                            \
      name, header,                                                                           \
      &::registration_internal::NewObject<::i18n_input::engine::hmm::LanguageModelReaderBase, \
                                          Class>)

// Registers `alias` for the reader class name `name`, from the header path text `header`.
#define REGISTER_LANGUAGE_MODEL_READER_ALIAS(name, alias, header)                         \
  static ::Registerer<::i18n_input::engine::hmm::LanguageModelReaderBase>::AliasRegistrar \
  HMM_REGISTRATION_NAME(hmm_lm_alias_registrar_)(name, header, alias)

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_LANGUAGE_MODEL_READER_BASE_H_
