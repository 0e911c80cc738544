// LoudsNgramModelReader<Trie, Word>: a back-off n-gram model read in place from one chunk. Its
// n-grams are the nodes of a LOUDS trie; each node carries an 8-bit n-gram score code and an 8-bit
// back-off code (levels of the default ScoreQuantizer, subtracted), and a back-off table links
// every node to the node of its longest stored suffix. A history is a node number (the null
// history 0 is the root), so decoders score the model step by step with HistoryWordCost.
//
// The root's children are the whole vocabulary in id order: the node of word w is w + 1. Node
// numbers above the metadata's max_history_node never stand as histories: a history that would
// land on one is replaced by its back-off node.
//
// Stored form (every part 8-aligned from the chunk's start):
//   1  u32 length, serialised LoudsNGramModelMetadata, padding
//   2  n-gram score codes: u64 byte length, one u8 per node, padding
//   3  back-off codes: the same
//   4  the LoudsTrie
//   5  back-off nodes: FlatVector<32>, one entry per node
//   6  the word-id table (6-word header)
//
// Besides what the trie checks, a load refuses score arrays or a back-off table shorter than the
// node count, a back-off link of a node k > 0 that is not below k (back-off walks end at the
// root), a largest word id below 0, and fewer root children than words. A word above the largest
// id (compared unsigned, so -1 too) matches no label, whatever the label width.
//
// Three instances: "Louds8NgramModel" (8-bit labels), "Louds16NgramModel" (16-bit) and
// "CompactLoudsNgramModel" (packed 32-bit labels).

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_LOUDS_NGRAM_MODEL_READER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_LOUDS_NGRAM_MODEL_READER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/proto/louds_ngram_model_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/storage/lm/language_model_reader_base.h"
#include "i18n/input/engine/hmm/internal/storage/lm/louds_trie.h"
#include "i18n/input/engine/storage/flat_vector.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/score_quantizer.h"
#include "i18n/input/engine/storage/simple_array.h"

namespace i18n_input {
namespace engine {
namespace hmm {

template <class Trie, typename Word>
class LoudsNgramModelReader : public LanguageModelReaderBase {
 public:
  // The score of a word the model cannot score at all, added to the back-offs collected.
  static constexpr float kOutOfVocabularyPenalty = -50.0f;

  LoudsNgramModelReader();
  ~LoudsNgramModelReader() override;

  std::string GetName() const override;
  std::string GetWord(int id) const override;
  int GetVocabularySize() const override { return GetMaxWordId() + 1; }
  int GetMaxWordId() const override { return max_word_id_; }
  int GetSentenceStartWordId() const override;
  int GetSentenceEndWordId() const override;
  int GetUnknownWordId() const override { return unknown_word_id_; }
  int GetInvalidWordId() const override { return invalid_word_id_; }
  int GetReservedWordId() const override;
  uint64_t GetNullHistory() const override { return 0; }
  uint64_t GetSentenceStartHistory() const override { return sentence_start_history_; }
  // The last word after at most GetOrder - 1 words before it; 0.0 for no words.
  float NGramCost(const int* words, int nwords, uint64_t* new_history,
                  int* nwords_found) const override;
  // Not available: logs an error and answers false.
  bool FindHistory(const uint64_t* history, int* words, int* nwords) const override;
  // Not available: logs an error and answers 0.
  uint64_t GetHistoryFromNGram(const int* words, int nwords) const override;
  int GetOrder() const override { return order_; }
  int GetMaxOrder() const override { return GetOrder(); }
  // Not available: logs an error.
  void SetMaxOrder(int order) override;
  bool SupportsNextWordsLookup() const override { return false; }
  // `nwords_found` is neither read nor written.
  float HistoryWordCost(const uint64_t* old_history, int word, uint64_t* new_history,
                        int* nwords_found) const override;
  // Not available: logs an error.
  void LookupNGramNextWordsContinuedBackoff(const int* words, int nwords, int max_results,
                                            int* nresults, std::vector<int>* next_words,
                                            std::vector<float>* costs,
                                            std::vector<int>* orders) const override;

  bool LoadModelFromFile(const std::string& path) override;
  // Builds the model into temporaries and installs it only when every part loaded and checked.
  using LanguageModelReaderBase::LoadFromChunk;
  int LoadFromChunk(const MemoryChunk& chunk, Status* cause) override;
  bool HasPackedHistory() const override { return true; }
  bool IsValidWordId(int id) const override { return id != invalid_word_id_; }
  int GetWordIdFromChars(const char* chars, int length) const override;

  const Trie* louds_trie() const { return louds_trie_.get(); }
  const proto::LoudsNGramModelMetadata& metadata() const { return metadata_; }

 private:
  // The context node after `word` from context node `history`; no scores collected.
  uint32_t Extend(uint32_t history, int word) const;
  bool InVocabulary(int word) const {
    return static_cast<uint32_t>(word) <= static_cast<uint32_t>(max_word_id_);
  }
  float Level(uint8_t code) const { return levels_[code]; }

  ScoreQuantizer score_quantizer_;
  proto::LoudsNGramModelMetadata metadata_;
  MemoryChunk ngram_score_chunk_;
  const uint8_t* ngram_scores_ = nullptr;
  MemoryChunk backoff_score_chunk_;
  const uint8_t* backoff_scores_ = nullptr;
  std::unique_ptr<Trie> louds_trie_;
  std::unique_ptr<FlatVector<32>> backoff_nodes_;
  std::unique_ptr<WordIDTable> word_id_table_;
  int32_t max_word_id_ = -1;
  int32_t invalid_word_id_ = -1;
  int32_t unknown_word_id_ = -1;
  uint64_t sentence_start_history_ = 0;
  // The metadata's fields, read on every query.
  int32_t order_ = 0;
  int32_t max_history_node_ = 0;
  bool use_unknown_word_penalty_ = false;
  float unknown_word_penalty_ = 0.0f;
  const float* levels_;
};

typedef LoudsNgramModelReader<LoudsTrie<SimpleArray<uint8_t>>, uint8_t> Louds8NgramModelReader;
typedef LoudsNgramModelReader<LoudsTrie<SimpleArray<uint16_t>>, uint16_t> Louds16NgramModelReader;
typedef LoudsNgramModelReader<LoudsTrie<FlatVector<32>>, uint32_t> CompactLoudsNgramModelReader;

extern template class LoudsNgramModelReader<LoudsTrie<SimpleArray<uint8_t>>, uint8_t>;
extern template class LoudsNgramModelReader<LoudsTrie<SimpleArray<uint16_t>>, uint16_t>;
extern template class LoudsNgramModelReader<LoudsTrie<FlatVector<32>>, uint32_t>;

// The data manager's creators (data types 30 and 31): a loaded reader owned by the caller, with
// the bytes consumed in *consumed when given, or null when the load fails.
LanguageModelReaderBase* CreateLouds8NgramModel(const MemoryChunk& chunk, int* consumed);
LanguageModelReaderBase* CreateLouds16NgramModel(const MemoryChunk& chunk, int* consumed);

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#define HMM_LOUDS_NGRAM_MODEL_READER_HEADER \
  "i18n/input/engine/hmm/internal/storage/louds_ngram_model_reader"
REGISTER_LANGUAGE_MODEL_READER(::i18n_input::engine::hmm::Louds8NgramModelReader,
                               "Louds8NgramModelReader", HMM_LOUDS_NGRAM_MODEL_READER_HEADER);
REGISTER_LANGUAGE_MODEL_READER_ALIAS("Louds8NgramModelReader", "Louds8NgramModel",
                                     HMM_LOUDS_NGRAM_MODEL_READER_HEADER);
REGISTER_LANGUAGE_MODEL_READER(::i18n_input::engine::hmm::Louds16NgramModelReader,
                               "Louds16NgramModelReader", HMM_LOUDS_NGRAM_MODEL_READER_HEADER);
REGISTER_LANGUAGE_MODEL_READER_ALIAS("Louds16NgramModelReader", "Louds16NgramModel",
                                     HMM_LOUDS_NGRAM_MODEL_READER_HEADER);
REGISTER_LANGUAGE_MODEL_READER(::i18n_input::engine::hmm::CompactLoudsNgramModelReader,
                               "CompactLoudsNgramModelReader", HMM_LOUDS_NGRAM_MODEL_READER_HEADER);
REGISTER_LANGUAGE_MODEL_READER_ALIAS("CompactLoudsNgramModelReader", "CompactLoudsNgramModel",
                                     HMM_LOUDS_NGRAM_MODEL_READER_HEADER);

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_LOUDS_NGRAM_MODEL_READER_H_
