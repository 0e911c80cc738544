// WordIdTableModel: the part of a language-model reader that answers word ids, words and the
// special ids from the word-id table the model carries in its data. Before a load every special
// id is -1 and the vocabulary is empty.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_WORD_ID_TABLE_MODEL_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_WORD_ID_TABLE_MODEL_H_

#include <memory>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/lm/language_model_reader_base.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class WordIdTableModel : public LanguageModelReaderBase {
 public:
  // The table's header form: 8 words when `with_class_ids`, else 6.
  explicit WordIdTableModel(bool with_class_ids) : with_class_ids_(with_class_ids) {}

  std::string GetWord(int id) const override {
    std::string word;
    if (word_id_table_ == nullptr || !word_id_table_->GetWord(id, &word)) return "";
    return word;
  }
  int GetVocabularySize() const override { return GetMaxWordId() + 1; }
  int GetMaxWordId() const override { return Header(0); }
  int GetSentenceStartWordId() const override { return Header(1); }
  int GetSentenceEndWordId() const override { return Header(2); }
  int GetUnknownWordId() const override { return Header(3); }
  int GetInvalidWordId() const override { return Header(4); }
  int GetReservedWordId() const override { return Header(5); }
  int GetWordIdFromChars(const char* chars, int length) const override {
    return word_id_table_ == nullptr ? -1 : word_id_table_->GetWordId(chars, length);
  }
  bool IsValidWordId(int id) const override { return id != GetInvalidWordId(); }

 protected:
  // A new, empty table of this model's form.
  std::unique_ptr<WordIDTable> NewWordIdTable() const {
    return std::unique_ptr<WordIDTable>(new WordIDTable(with_class_ids_));
  }
  const WordIDTable* word_id_table() const { return word_id_table_.get(); }
  void set_word_id_table(std::unique_ptr<WordIDTable> table) { word_id_table_ = std::move(table); }

 private:
  int Header(int i) const {
    return word_id_table_ == nullptr ? -1 : word_id_table_->header_word(i);
  }

  bool with_class_ids_;
  std::unique_ptr<WordIDTable> word_id_table_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_WORD_ID_TABLE_MODEL_H_
