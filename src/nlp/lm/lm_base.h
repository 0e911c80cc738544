// LMBase: the abstract n-gram language model through which the decoders, the prediction and the
// gesture decoder score word sequences.
//
// Word ids are signed 32-bit integers; each model names its six special ids (largest, sentence
// start, sentence end, unknown, invalid, reserved). A history is an opaque 64-bit handle for the
// words seen so far that only the model that made it can read; every model here answers 0 from
// GetNullHistory. History outputs may be null (not wanted) and may alias the input: a model reads
// the old history in full before it writes the new one.
//
// Scores ("costs") are natural-log probabilities: 0 is certain, more negative is less likely,
// never positive. Where the base operations add scores they sum in double and return float.
//
// The virtual operations are declared in a fixed order. Operations a concrete model must supply
// are pure; the others have a base version: an algorithm over a few primitives (sentence, history
// and text scoring), an empty hook, a constant, or a fatal stop for what the model does not do.

#ifndef NLP_LM_LM_BASE_H_
#define NLP_LM_LM_BASE_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class LMBase {
 public:
  LMBase() = default;
  LMBase(const LMBase&) = delete;
  LMBase& operator=(const LMBase&) = delete;
  virtual ~LMBase();

  virtual std::string GetName() const = 0;
  // The unknown-word id for a word the model does not know.
  virtual int GetWordId(const std::string& word) const = 0;
  // "" for an id without text.
  virtual std::string GetWord(int id) const = 0;
  virtual int GetVocabularySize() const = 0;
  virtual int GetMaxWordId() const = 0;
  virtual int GetSentenceStartWordId() const = 0;
  virtual int GetSentenceEndWordId() const = 0;
  virtual int GetUnknownWordId() const = 0;
  virtual int GetInvalidWordId() const = 0;
  virtual int GetReservedWordId() const = 0;
  virtual uint64_t GetNullHistory() const = 0;
  // The history a sentence starts from.
  virtual uint64_t GetSentenceStartHistory() const = 0;
  // Score of the last of `words` after the ones before it, with backoff; writes the history of
  // the whole n-gram when `new_history` is given and the matched length when `nwords_found` is.
  virtual float NGramCost(const int* words, int nwords, uint64_t* new_history,
                          int* nwords_found) const = 0;
  // Writes the words behind `history` (at most GetOrder, oldest first) and their count; false
  // when the model cannot unpack it.
  virtual bool FindHistory(const uint64_t* history, int* words, int* nwords) const = 0;
  virtual uint64_t GetHistoryFromNGram(const int* words, int nwords) const = 0;
  virtual int GetOrder() const = 0;
  // The order histories are cut to; -1 for none.
  virtual int GetMaxOrder() const = 0;
  virtual void SetMaxOrder(int order) = 0;
  // Fatal: "SetDefaultTag not implemented".
  virtual void SetDefaultTag(int tag);
  // -1: no tag.
  virtual int GetDefaultTag() const;
  // False; fatal when has_tagged_models answers true.
  virtual bool GetTagsUsed(std::vector<int>* tags) const;
  // Fatal: "SetWeights not implemented".
  virtual void SetWeights(const std::vector<float>& weights);
  // Fatal: "SetStupidFactors not implemented".
  virtual void SetStupidFactors(const std::vector<float>& factors);
  // The history of `history` followed by `word`, cut to GetMaxOrder - 1 words.
  virtual uint64_t ExtendHistory(const uint64_t* history, int word) const;
  // Fatal: "LookupNGramNextWords not implemented".
  virtual void LookupNGramNextWords(const int* words, int nwords, int max_results, int* nresults,
                                    std::vector<int>* next_words, std::vector<float>* costs,
                                    std::vector<int>* orders) const;
  // Does nothing.
  virtual void AdaptNGram(const int* words, int nwords, uint64_t* new_history);
  // Fatal: "DummyLookupNGramNextWords not implemented".
  virtual void DummyLookupNGramNextWords(const int* words, int nwords,
                                         std::vector<int>* next_words);
  // Fatal: "StartRawLookupNGram not implemented".
  virtual void StartRawLookupNGram(const int* words, int nwords, float* result,
                                   int* nwords_found) const;
  virtual void Hook30();
  // Called after a batch of adaptation; does nothing.
  virtual void OnAdaptationDone();
  virtual void ResetHookA();
  virtual void ResetHookB();
  // Fatal: "Cannot set parameter <name> ( <value> ) ".
  virtual void SetParameter(const std::string& name, const std::string& value);
  virtual int Reserved35() const;
  // Clears the map; fatal for a null map.
  virtual void GetStats(std::map<std::string, double>* stats) const;
  virtual void Reserved37();
  virtual bool has_tagged_models() const;
  virtual bool Reserved39() const;
  virtual bool HasTagDependentWordIds() const;
  virtual bool IsAdaptationEnabled() const;
  virtual bool SupportsNextWordsLookup() const;
  virtual bool Reserved43() const;
  // ResetHookA, then ResetHookB.
  virtual void ResetHooks();
  // Nothing for null `ids`; else id i = GetWordId(words[i]).
  virtual void GetWordIds(const std::vector<std::string>& words, std::vector<int>* ids) const;
  // Nothing for null `words`; else word i = GetWord(ids[i]).
  virtual void GetWords(const std::vector<int>& ids, std::vector<std::string>* words) const;
  // "[id id ...]", or "[*UNKNOWN HISTORY 0x<hex>*]" when FindHistory fails.
  virtual std::string HistoryToString(const uint64_t* history) const;
  // Score of `word` after `old_history`: the decoders' main scoring entry. The base unpacks the
  // history (fatal when it cannot) and calls NGramCost.
  virtual float HistoryWordCost(const uint64_t* old_history, int word, uint64_t* new_history,
                                int* nwords_found) const;
  // AdaptNGram after the history; nothing unless adaptation is enabled.
  virtual void AdaptWordAfterHistory(const uint64_t* lm_history, int word, uint64_t* new_history);
  virtual void StartRawLookupNGramAfterHistory(const uint64_t* lm_history, int word, float* result,
                                               int* nwords_found) const;
  virtual void LookupNGramNextWordsAfterHistory(const uint64_t* lm_history, int max_results,
                                                int* nresults, std::vector<int>* next_words,
                                                std::vector<float>* costs,
                                                std::vector<int>* orders) const;
  virtual void LookupNGramNextWordsContinuedBackoffAfterHistory(const uint64_t* lm_history,
                                                                int max_results, int* nresults,
                                                                std::vector<int>* next_words,
                                                                std::vector<float>* costs,
                                                                std::vector<int>* orders) const;
  // Up to max_results likely next words after `words`, best first, with their scores.
  virtual void LookupNGramNextWordsContinuedBackoff(const int* words, int nwords, int max_results,
                                                    int* nresults, std::vector<int>* next_words,
                                                    std::vector<float>* costs,
                                                    std::vector<int>* orders) const = 0;
  // Only when adaptation is enabled: DummyLookupNGramNextWords of the history's words.
  virtual void DummyLookupNGramNextWordsAfterHistory(const uint64_t* lm_history,
                                                     std::vector<int>* next_words);
  virtual void AdaptSentence(const int* words, int nwords, bool from_start, bool add_end);
  // Sum of the scores of every word after the ones before it, from the sentence-start history
  // (from_start) or the null one, then of the sentence end when add_end.
  virtual float SentenceCost(const int* words, int nwords, bool from_start, bool add_end) const;
  virtual void SentenceCostsForTags(const std::vector<int>& tags,
                                    const std::vector<std::string>& words, bool from_start,
                                    bool add_end, std::vector<float>* costs);
  // Per text: the NGramCost of its last word after the words before it (words split at spaces).
  virtual void TextCosts(const std::vector<std::string>& texts, std::vector<float>* costs,
                         std::vector<int>* nwords_found);
  virtual float TextCost(const std::string& text, int* nwords_found);
  // Fatal: "ResetStaticCache() is not implemented."
  virtual void ResetStaticCache();
};

#endif  // NLP_LM_LM_BASE_H_
