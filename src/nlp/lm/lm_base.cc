/*
 * Builds history-based, sentence and batch operations of a language model from a few primitives. A
 * history is a 64-bit value that FindHistory unpacks into word ids; most calls append a word to
 * them and pass the result on as an n-gram. Sentences thread one history through their words, and
 * the batch calls finish adapting before they score anything. Optional operations have defaults
 * here that do nothing, return a fixed value or end the process, so a subclass overrides those its
 * features need. A history that cannot be unpacked is fatal except in ExtendHistory and
 * HistoryToString.
 */
#include "nlp/lm/lm_base.h"

#include <memory>

#include "base/port/logging.h"
#include "strings/split.h"
#include "strings/stringprintf.h"

namespace {

// GetOrder + 1 word ids: on the stack up to kStackWords, on the heap beyond.
class WordBuffer {
 public:
  explicit WordBuffer(int order) {
    // The extra slot is for the word that callers append after unpacking a history. Order 63 needs
    // 64 slots and stays on the stack, order 64 needs 65 and goes to the heap, and an order of 0
    // or less still gets one slot.
    const int size = (order > 0 ? order : 0) + 1;
    if (size > kStackWords) {
      heap_.reset(new int[size]);
      words_ = heap_.get();
    }
  }
  // words_ may point into the object's own stack_, so a member-wise copy would point into the
  // source object.
  WordBuffer(const WordBuffer&) = delete;
  WordBuffer& operator=(const WordBuffer&) = delete;

  int* get() { return words_; }

 private:
  static constexpr int kStackWords = 64;
  int stack_[kStackWords];
  std::unique_ptr<int[]> heap_;
  int* words_ = stack_;
};

// "[id id ...]".
std::string IdsToString(const int* words, int nwords) {
  CHECK(nwords >= 0);
  if (nwords > 0) CHECK(words);
  std::string out = "[";
  for (int i = 0; i < nwords; ++i) {
    if (i > 0) out += ' ';
    AppendFormat(&out, "%d", words[i]);
  }
  out += ']';
  return out;
}

// Ends the process with the text of the failed check and the history in hex: 255 is reported as
// "history=ff not found".
[[noreturn]] void HistoryNotFound(const char* check, uint64_t history) {
  LOG(FATAL) << "Check failed: " << check << " "
             << FormatString(": history=%llx not found", static_cast<unsigned long long>(history));
  __builtin_unreachable();
}

// Only message text, never evaluated; it mirrors the condition tested by the callers that name
// their argument lm_history.
constexpr char kLmHistoryCheck[] = "FindHistory(lm_history, words.get(), &nwords)";

}  // namespace

LMBase::~LMBase() {}

void LMBase::SetDefaultTag(int) { LOG(FATAL) << "SetDefaultTag not implemented"; }

// With this default, SentenceCostsForTags can handle the tag -1 without calling SetDefaultTag,
// which is fatal in the base class.
int LMBase::GetDefaultTag() const { return -1; }

// Returning false is accepted only while has_tagged_models() is false; a subclass that reports
// tagged models has to override both.
bool LMBase::GetTagsUsed(std::vector<int>*) const {
  CHECK(!has_tagged_models()) << "LMBase sub-class " << GetName()
                              << " has tagged models but did not implement GetTagsUsed()";
  return false;
}

void LMBase::SetWeights(const std::vector<float>&) { LOG(FATAL) << "SetWeights not implemented"; }

void LMBase::SetStupidFactors(const std::vector<float>&) {
  LOG(FATAL) << "SetStupidFactors not implemented";
}

uint64_t LMBase::ExtendHistory(const uint64_t* history, int word) const {
  WordBuffer words(GetOrder());
  int nwords = 0;
  FindHistory(history, words.get(), &nwords);  // a history it cannot unpack extends from nothing
  words.get()[nwords++] = word;
  const int max_order = GetMaxOrder();
  int first = 0;
  // Keeps the last max_order - 1 words, the longest context an n-gram of that order can use. With
  // max_order 3 and words 5 6 7 8, first is 4 - 3 + 1 = 2 and 7 8 remain; with max_order 1 nothing
  // remains.
  if (max_order <= nwords) first = nwords - max_order + 1;
  if (first > nwords) first = nwords;  // max_order <= 0 keeps nothing
  return GetHistoryFromNGram(words.get() + first, nwords - first);
}

void LMBase::LookupNGramNextWords(const int*, int, int, int*, std::vector<int>*,
                                  std::vector<float>*, std::vector<int>*) const {
  LOG(FATAL) << "LookupNGramNextWords not implemented";
}

// Does nothing by default and leaves the output history unwritten, so TextCosts can call it
// without asking whether adaptation is enabled.
void LMBase::AdaptNGram(const int*, int, uint64_t*) {}

void LMBase::DummyLookupNGramNextWords(const int*, int, std::vector<int>*) {
  LOG(FATAL) << "DummyLookupNGramNextWords not implemented";
}

void LMBase::StartRawLookupNGram(const int*, int, float*, int*) const {
  LOG(FATAL) << "StartRawLookupNGram not implemented";
}

void LMBase::Hook30() {}
void LMBase::OnAdaptationDone() {}
void LMBase::ResetHookA() {}
void LMBase::ResetHookB() {}

void LMBase::SetParameter(const std::string& name, const std::string& value) {
  LOG(FATAL) << "Cannot set parameter " << name << " ( " << value << " ) ";
}

int LMBase::Reserved35() const { return 0; }

void LMBase::GetStats(std::map<std::string, double>* stats) const {
  CHECK(stats);
  // Cleared even though nothing is added, so entries from an earlier call do not survive.
  stats->clear();
}

void LMBase::Reserved37() {}
bool LMBase::has_tagged_models() const { return false; }
bool LMBase::Reserved39() const { return false; }
bool LMBase::HasTagDependentWordIds() const { return false; }
bool LMBase::IsAdaptationEnabled() const { return false; }
bool LMBase::SupportsNextWordsLookup() const { return false; }
bool LMBase::Reserved43() const { return false; }

void LMBase::ResetHooks() {
  ResetHookA();
  ResetHookB();
}

// Replaces the old contents of ids, one id per word in the same order and with repeats kept, so a
// vector can be reused between calls.
void LMBase::GetWordIds(const std::vector<std::string>& words, std::vector<int>* ids) const {
  if (ids == nullptr) return;
  ids->resize(words.size());
  for (size_t i = 0; i < words.size(); ++i) (*ids)[i] = GetWordId(words[i]);
}

void LMBase::GetWords(const std::vector<int>& ids, std::vector<std::string>* words) const {
  if (words == nullptr) return;
  words->resize(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) (*words)[i] = GetWord(ids[i]);
}

// Words 5 and 6 give "[5 6]". An unknown history is printed rather than fatal: 255 gives
// "[*UNKNOWN HISTORY 0xff*]".
std::string LMBase::HistoryToString(const uint64_t* history) const {
  WordBuffer words(GetOrder());
  int nwords = 0;
  if (FindHistory(history, words.get(), &nwords)) return IdsToString(words.get(), nwords);
  return FormatString("[*UNKNOWN HISTORY 0x%llx*]", static_cast<unsigned long long>(*history));
}

// Unpacks the history into a local buffer before NGramCost gets new_history, so both pointers may
// name the same variable, as they do in SentenceCost.
float LMBase::HistoryWordCost(const uint64_t* old_history, int word, uint64_t* new_history,
                              int* nwords_found) const {
  WordBuffer words(GetOrder());
  int nwords = 0;
  if (!FindHistory(old_history, words.get(), &nwords)) {
    HistoryNotFound("FindHistory(old_history, words.get(), &nwords)", *old_history);
  }
  words.get()[nwords++] = word;
  return NGramCost(words.get(), nwords, new_history, nwords_found);
}

void LMBase::AdaptWordAfterHistory(const uint64_t* lm_history, int word, uint64_t* new_history) {
  // With adaptation off, new_history is not written.
  if (!IsAdaptationEnabled()) return;
  WordBuffer words(GetOrder());
  int nwords = 0;
  if (!FindHistory(lm_history, words.get(), &nwords)) HistoryNotFound(kLmHistoryCheck, *lm_history);
  words.get()[nwords++] = word;
  AdaptNGram(words.get(), nwords, new_history);
}

void LMBase::StartRawLookupNGramAfterHistory(const uint64_t* lm_history, int word, float* result,
                                             int* nwords_found) const {
  CHECK(result);
  CHECK(nwords_found);
  WordBuffer words(GetOrder());
  int nwords = 0;
  if (!FindHistory(lm_history, words.get(), &nwords)) HistoryNotFound(kLmHistoryCheck, *lm_history);
  words.get()[nwords++] = word;
  StartRawLookupNGram(words.get(), nwords, result, nwords_found);
}

void LMBase::LookupNGramNextWordsAfterHistory(const uint64_t* lm_history, int max_results,
                                              int* nresults, std::vector<int>* next_words,
                                              std::vector<float>* costs,
                                              std::vector<int>* orders) const {
  WordBuffer words(GetOrder());
  int nwords = 0;
  if (!FindHistory(lm_history, words.get(), &nwords)) HistoryNotFound(kLmHistoryCheck, *lm_history);
  // The unpacked history is passed as it is, with no word appended, since the words that may
  // follow it are what is asked for.
  LookupNGramNextWords(words.get(), nwords, max_results, nresults, next_words, costs, orders);
}

void LMBase::LookupNGramNextWordsContinuedBackoffAfterHistory(const uint64_t* lm_history,
                                                              int max_results, int* nresults,
                                                              std::vector<int>* next_words,
                                                              std::vector<float>* costs,
                                                              std::vector<int>* orders) const {
  WordBuffer words(GetOrder());
  int nwords = 0;
  if (!FindHistory(lm_history, words.get(), &nwords)) HistoryNotFound(kLmHistoryCheck, *lm_history);
  LookupNGramNextWordsContinuedBackoff(words.get(), nwords, max_results, nresults, next_words,
                                       costs, orders);
}

void LMBase::DummyLookupNGramNextWordsAfterHistory(const uint64_t* lm_history,
                                                   std::vector<int>* next_words) {
  // With adaptation off, next_words keeps whatever it held, and the history is not looked up.
  if (!IsAdaptationEnabled()) return;
  WordBuffer words(GetOrder());
  int nwords = 0;
  if (!FindHistory(lm_history, words.get(), &nwords)) HistoryNotFound(kLmHistoryCheck, *lm_history);
  DummyLookupNGramNextWords(words.get(), nwords, next_words);
}

// Each step reads the history left by the one before and overwrites it. The end word's step passes
// null, as nothing follows it. OnAdaptationDone is left to the caller, which may have more
// sentences to adapt.
void LMBase::AdaptSentence(const int* words, int nwords, bool from_start, bool add_end) {
  if (!IsAdaptationEnabled()) return;
  uint64_t history = from_start ? GetSentenceStartHistory() : GetNullHistory();
  for (int i = 0; i < nwords; ++i) AdaptWordAfterHistory(&history, words[i], &history);
  if (add_end) AdaptWordAfterHistory(&history, GetSentenceEndWordId(), nullptr);
}

float LMBase::SentenceCost(const int* words, int nwords, bool from_start, bool add_end) const {
  CHECK(words);
  CHECK(nwords >= 0);
  uint64_t history = from_start ? GetSentenceStartHistory() : GetNullHistory();
  // Summed in double to limit rounding over long sentences, then narrowed once. No words and no
  // end word cost 0.
  double cost = 0.0;
  for (int i = 0; i < nwords; ++i) cost += HistoryWordCost(&history, words[i], &history, nullptr);
  if (add_end) cost += HistoryWordCost(&history, GetSentenceEndWordId(), nullptr, nullptr);
  return static_cast<float>(cost);
}

// Scores one sentence under each tag, with (*costs)[i] for tags[i]. All tags are adapted before
// the first is scored, and a tag listed twice is adapted and scored twice. The default tag changes
// along the way and is put back at the end.
void LMBase::SentenceCostsForTags(const std::vector<int>& tags,
                                  const std::vector<std::string>& words, bool from_start,
                                  bool add_end, std::vector<float>* costs) {
  CHECK(costs);
  ResetHooks();
  const int initial_tag = GetDefaultTag();
  std::vector<int> ids;
  const bool tag_dependent = HasTagDependentWordIds();
  // Ids that do not depend on the tag are looked up once here; otherwise select looks them up
  // again after each switch of tag.
  if (!tag_dependent) GetWordIds(words, &ids);
  auto select = [&](int tag) {
    // Skipping a needless switch also matters for models without tags, whose inherited
    // SetDefaultTag is fatal.
    if (GetDefaultTag() != tag) SetDefaultTag(tag);
    if (tag_dependent) GetWordIds(words, &ids);
  };
  // SentenceCost checks its word pointer: an empty sentence still passes a valid one.
  static const int kNoWords[1] = {0};
  // Called afresh at each use, because select may refill ids and move its storage.
  auto data = [&]() { return ids.empty() ? kNoWords : ids.data(); };
  if (IsAdaptationEnabled()) {
    for (int tag : tags) {
      select(tag);
      AdaptSentence(data(), static_cast<int>(ids.size()), from_start, add_end);
    }
    OnAdaptationDone();
  }
  costs->resize(tags.size());
  for (size_t i = 0; i < tags.size(); ++i) {
    select(tags[i]);
    (*costs)[i] = SentenceCost(data(), static_cast<int>(ids.size()), from_start, add_end);
  }
  if (GetDefaultTag() != initial_tag) SetDefaultTag(initial_tag);
}

// Treats each text as one n-gram, without sentence start or end. The words of all texts go into
// one flat list: "a b" and "c" give a b c with counts 2 and 1, so the second text starts at
// position 2.
void LMBase::TextCosts(const std::vector<std::string>& texts, std::vector<float>* costs,
                       std::vector<int>* nwords_found) {
  CHECK(costs);
  costs->resize(texts.size());
  if (nwords_found != nullptr) nwords_found->resize(texts.size());
  std::vector<std::string> words;
  std::vector<int> counts;
  counts.reserve(texts.size());
  for (const std::string& text : texts) {
    const size_t oldsize = words.size();
    SplitStringAtAnyOf(text, " ", &words);
    // A text that yields no words is fatal here, so every count is at least 1.
    CHECK(words.size() > oldsize);
    counts.push_back(static_cast<int>(words.size() - oldsize));
  }
  ResetHooks();
  std::vector<int> ids;
  GetWordIds(words, &ids);
  size_t pos = 0;
  for (int count : counts) {
    // Every text is adapted before any is scored, so a cost may also reflect texts later in the
    // list.
    AdaptNGram(ids.data() + pos, count, nullptr);
    pos += count;
  }
  // The counts must add up to the number of ids, or the slices would not line up with their texts.
  CHECK(pos == ids.size());
  OnAdaptationDone();
  pos = 0;
  for (size_t i = 0; i < counts.size(); ++i) {
    int found = 0;
    (*costs)[i] = NGramCost(ids.data() + pos, counts[i], nullptr, &found);
    if (nwords_found != nullptr) (*nwords_found)[i] = found;
    pos += counts[i];
  }
  CHECK(pos == ids.size());
}

// Runs a batch of one, so it also resets the hooks and adapts on the text before scoring it; a
// text without words is fatal here too.
float LMBase::TextCost(const std::string& text, int* nwords_found) {
  std::vector<float> costs;
  std::vector<int> nwordsfoundlist;
  TextCosts(std::vector<std::string>{text}, &costs, &nwordsfoundlist);
  CHECK(costs.size() == 1);
  CHECK(nwordsfoundlist.size() == 1);
  if (nwords_found != nullptr) *nwords_found = nwordsfoundlist[0];
  return costs[0];
}

void LMBase::ResetStaticCache() { LOG(FATAL) << "ResetStaticCache() is not implemented."; }
