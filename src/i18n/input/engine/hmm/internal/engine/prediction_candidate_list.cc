/*
 * Builds a ranked list of at most 20 continuations for input that forms a single chain of edges.
 * Fill runs the steps in a fixed order: next words from the language model, completions of the
 * word under way from the generation model, sorting and cutting, then at most one emoji. The
 * preceding words come either from the best Viterbi paths or straight from the input edges, as the
 * setting chooses. AddCandidate merges equal texts through text_index_, which holds positions in
 * entries_ and is therefore valid only until the sort. A new setting or language model empties the
 * list, so Fill has to run again.
 */
#include "i18n/input/engine/hmm/internal/engine/prediction_candidate_list.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "i18n/input/engine/hmm/internal/storage/lm/log_add.h"
#include "i18n/input/engine/hmm/proto/setting_fields.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/lib/viterbi/viterbi_decoder.h"
#include "nlp/lm/lm_base.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

constexpr int32_t kPredictedInputType = 2;
constexpr size_t kTextIndexRoom = 100;

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). The bytes 6E C3 A9 give 2, as
// A9 is skipped.
int CodepointCount(const std::string& text) {
  int count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// Entry flags bit 0: the word is never offered as a prediction.
bool IsExactOnly(const GenerationEntry& entry) { return (entry.flags & 1) != 0; }

using WordIteratorPtr = std::unique_ptr<GenerationModelInterface::WordIterator, ReleaseDeleter>;

}  // namespace

// Each of these pointers may be null; the methods check before use and then skip the step or fall
// back to a neutral value such as score 0.
PredictionCandidateList::PredictionCandidateList(const InputLattice* input,
                                                 ViterbiDecoder<DecodingState>* viterbi,
                                                 GenerationModelInterface* generation_model,
                                                 const SeparatorManager* separators,
                                                 const LatticeBestPathFromStartRecorder* from_start)
    : input_(input),
      viterbi_(viterbi),
      generation_model_(generation_model),
      separators_(separators),
      from_start_(from_start) {
  text_index_.reserve(kTextIndexRoom);
}

bool PredictionCandidateList::Fill() {
  // Cleared before the chain test, so a false return leaves an empty list rather than the previous
  // one.
  Clear();
  if (!IsSingleInputChain(nullptr)) return false;
  PredictNextWords();
  AddCompletions();
  // The best 20, highest score first; equal scores keep their order.
  std::stable_sort(
      entries_.begin(), entries_.end(),
      [](const PredictionCandidate& a, const PredictionCandidate& b) { return a.score > b.score; });
  if (entries_.size() > static_cast<size_t>(kMaxEntries)) entries_.resize(kMaxEntries);
  // The index holds positions from before the sort, so it can't be used any more. AddEmoji inserts
  // directly and does not need it.
  text_index_.clear();
  AddEmoji();
  // An emoji added to a full list makes 21 entries; this cut drops the one that was 20th.
  if (entries_.size() > static_cast<size_t>(kMaxEntries)) entries_.resize(kMaxEntries);
  return true;
}

void PredictionCandidateList::Clear() {
  entries_.clear();
  text_index_.clear();
}

void PredictionCandidateList::ApplySetting(const proto::DecoderSetting& setting) {
  use_viterbi_histories_ = UseViterbiHistories(setting);
  Clear();
}

std::string PredictionCandidateList::GetCandidateText(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return std::string();
  return entries_[static_cast<size_t>(index)].text;
}

void PredictionCandidateList::SetLanguageModel(const LMBase* model) {
  language_model_ = model;
  Clear();
}

int PredictionCandidateList::LastVertex() const {
  return input_ == nullptr ? 0 : input_->GetLastVertex();
}

bool PredictionCandidateList::IsBoundary(int vertex) const {
  return separators_ != nullptr && separators_->IsWordBoundary(vertex);
}

// True if every vertex from 1 to the last has exactly one edge and that edge has the predicted
// input type. With fewer than two vertices there is nothing to break the chain, so it is true with
// length 0. text_length receives the total in bytes, not characters, and is 0 on failure.
bool PredictionCandidateList::IsSingleInputChain(int* text_length) const {
  if (text_length != nullptr) *text_length = 0;
  if (input_ == nullptr || input_->GetVertexCount() < 2) return true;
  int length = 0;
  for (int v = 1; v <= LastVertex(); ++v) {
    if (input_->GetEdgeCount(v) != 1) return false;
    const InputEdge& edge = input_->GetEdge(v, 0);
    if (edge.input_type != kPredictedInputType) return false;
    length += static_cast<int>(edge.text.size());
  }
  if (text_length != nullptr) *text_length = length;
  return true;
}

// A repeated text keeps its first position and takes the higher score: -3 followed by -2 leaves
// one entry at -2. The position matters because the stable sort in Fill uses it to settle ties.
void PredictionCandidateList::AddCandidate(const std::string& text, float score) {
  auto found = text_index_.find(text);
  if (found != text_index_.end()) {
    PredictionCandidate& entry = entries_[found->second];
    entry.score = std::max(entry.score, score);
    return;
  }
  text_index_.emplace(text, entries_.size());
  entries_.push_back({score, text});
}

std::vector<WordHistory> PredictionCandidateList::GetHistories(int max_words) const {
  return use_viterbi_histories_ ? GetViterbiHistories(max_words) : GetInputHistory(max_words);
}

// Gives one history for each usable best path that ends at the last vertex. Paths whose final
// state is an auto-completion are left out, since their last word is not what was typed.
std::vector<WordHistory> PredictionCandidateList::GetViterbiHistories(int max_words) const {
  std::vector<WordHistory> histories;
  if (viterbi_ == nullptr || max_words <= 0) return histories;
  const int last = LastVertex();
  std::vector<ViterbiPath<DecodingState>> paths;
  viterbi_->GetBestPaths(last, &paths);
  for (const ViterbiPath<DecodingState>& path : paths) {
    if (path.values.empty()) continue;
    const DecodingState* final_state = path.values.back();
    if (final_state == nullptr || final_state->end_vertex != last ||
        final_state->IsAutoCompletion()) {
      continue;
    }
    WordHistory history;
    history.score = path.score;
    bool kept = true;
    // Walks from the newest state to the oldest and stops at max_words, so older states are not
    // examined. One unusable state before that point drops the whole path, because a gap would
    // join words that are not neighbours. The score stays that of the full path.
    for (size_t i = path.values.size(); i-- > 0;) {
      const DecodingState* state = path.values[i];
      std::string word;
      if (state == nullptr || (state->flags & DecodingState::kEntryHeaderFlag) == 0 ||
          !state->GetString(&word)) {
        kept = false;
        break;
      }
      history.words.push_back(word);
      if (static_cast<int>(history.words.size()) == max_words) break;
    }
    if (!kept) continue;
    std::reverse(history.words.begin(), history.words.end());
    histories.push_back(std::move(history));
  }
  return histories;
}

// Returns one history or none, following the first edge of each vertex back from the end. A word
// closes where an edge starts at 0 or at a word boundary. With edges "a", "b", "c" and a boundary
// at vertex 2, the words are "c" and then "ab", returned as {"ab", "c"}.
std::vector<WordHistory> PredictionCandidateList::GetInputHistory(int max_words) const {
  std::vector<WordHistory> none;
  const int last = LastVertex();
  if (input_ == nullptr || last <= 0 || max_words <= 0) return none;
  WordHistory history;
  history.score = from_start_ != nullptr ? from_start_->GetBestScore(last) : 0.0f;
  // Words are collected newest first; each edge's text goes in front of the pending word.
  std::string pending;
  int v = last;
  while (v > 0 && static_cast<int>(history.words.size()) < max_words) {
    if (input_->GetEdgeCount(v) == 0) return none;
    const InputEdge& edge = input_->GetEdge(v, 0);
    if (edge.input_type != kPredictedInputType) return none;
    pending.insert(0, edge.text);
    const int start = edge.start_vertex;
    // Each step must go strictly backwards, or the loop might not end.
    if (start < 0 || start >= v) return none;
    if (start == 0 || IsBoundary(start)) {
      history.words.push_back(pending);
      pending.clear();
    }
    v = start;
  }
  if (history.words.empty()) return none;
  std::reverse(history.words.begin(), history.words.end());
  return {history};
}

void PredictionCandidateList::PredictNextWords() {
  const LMBase* model = language_model_;
  // A model of order 1 takes no history into account, so it could not tell what follows the typed
  // words.
  if (model == nullptr || !model->SupportsNextWordsLookup() || model->GetOrder() < 2) return;
  // Without a boundary at the end, the last piece of input may be an unfinished word and can't
  // serve as history.
  if (!use_viterbi_histories_ && !IsBoundary(LastVertex())) return;
  if (generation_model_ == nullptr) return;
  const std::vector<WordHistory> histories = GetHistories(model->GetOrder() - 1);
  WordIteratorPtr iterator(generation_model_->CreateWordIterator(false));
  if (iterator == nullptr) return;
  const int unknown = model->GetUnknownWordId();
  std::vector<int> ids;
  std::vector<int> next_words;
  std::vector<float> scores;
  for (const WordHistory& history : histories) {
    ids.clear();
    bool known = true;
    for (const std::string& word : history.words) {
      const int id = model->GetWordId(word);
      // One unknown word discards the whole history, as the model has no id to look it up by.
      if (id == unknown) {
        known = false;
        break;
      }
      ids.push_back(id);
    }
    if (!known) continue;
    int count = 0;
    next_words.clear();
    scores.clear();
    model->LookupNGramNextWordsContinuedBackoff(ids.data(), static_cast<int>(ids.size()),
                                                kMaxNextWords, &count, &next_words, &scores,
                                                nullptr);
    // Bounded by the reported count and both vectors, so no index goes past the shortest; a
    // negative count becomes 0.
    const size_t n =
        std::min({static_cast<size_t>(std::max(count, 0)), next_words.size(), scores.size()});
    for (size_t i = 0; i < n; ++i) {
      const std::string text = model->GetWord(next_words[i]);
      iterator->Reset();
      // A predicted word is offered only if the generation model also has it, and that entry
      // supplies the second score for the mix.
      if (!iterator->Push(text.data(), static_cast<int>(text.size())) || iterator->IsEnd()) {
        continue;
      }
      GenerationEntry entry;
      if (!iterator->GetEntry(&entry) || IsExactOnly(entry)) continue;
      // Subtracting a constant from a log score scales its probability, so LogAdd sums two
      // weighted probabilities, the word's own and the model's. Adding the history score then
      // multiplies in the likelihood of the typed words.
      const float u = entry.score - kLn10;
      const float v = scores[i] - kMinusLn09;
      AddCandidate(text, LogAdd(u, v) + history.score);
    }
  }
}

// Completes the text after the last word boundary, or the whole input if there is none. If the
// boundary is the last vertex, no word is under way and nothing is added; empty input ends the
// same way, with both values 0.
void PredictionCandidateList::AddCompletions() {
  if (generation_model_ == nullptr || input_ == nullptr || input_->GetVertexCount() == 0) return;
  WordIteratorPtr iterator(generation_model_->CreateWordIterator(true));
  if (iterator == nullptr) return;
  const int last = LastVertex();
  int boundary = 0;
  for (int v = last; v >= 1; --v) {
    if (IsBoundary(v)) {
      boundary = v;
      break;
    }
  }
  if (boundary == last) return;
  // The suffixes of the input after the boundary, shortest first.
  std::string prefix;
  // With boundary 1, last vertex 3 and edge texts "x", "y", "z", this tries "z" from vertex 2 and
  // then "yz" from vertex 1.
  for (int s = last - 1; s >= boundary; --s) {
    if (input_->GetEdgeCount(s + 1) == 0) return;
    prefix.insert(0, input_->GetEdge(s + 1, 0).text);
    CompleteWord(iterator.get(), s, prefix);
  }
}

void PredictionCandidateList::CompleteWord(GenerationModelInterface::WordIterator* iterator,
                                           int start, const std::string& prefix) {
  // When histories come from the input, only a word that starts at vertex 0 is completed, and only
  // if 0 is a boundary.
  if (!use_viterbi_histories_ && !(start == 0 && IsBoundary(0))) return;
  if (!iterator->Push(prefix.data(), static_cast<int>(prefix.size()))) return;
  const int p = CodepointCount(prefix);
  const float best_from_start = from_start_ != nullptr ? from_start_->GetBestScore(start) : 0.0f;
  std::string word;
  for (; !iterator->IsEnd(); iterator->Next()) {
    GenerationEntry entry;
    if (!iterator->GetEntry(&entry) || IsExactOnly(entry)) continue;
    // A word as long as the prefix would leave an empty remainder to offer.
    if (!iterator->GetValueString(&word) || word.size() == prefix.size()) continue;
    // The merged iterator gives the words that begin with the prefix; anything else is skipped.
    if (word.size() < prefix.size() || word.compare(0, prefix.size(), prefix) != 0) continue;
    const int c = CodepointCount(word);
    if (c - p > kMaxCompletionCodepoints) continue;
    // The logarithm of the typed share of the word, which is below 0 and so ranks long completions
    // lower. For "he" and "hello" it is ln(2/5) = -0.916, and the candidate text is the remainder
    // "llo".
    const float ratio = static_cast<float>(std::log(static_cast<double>(p) / c));
    AddCandidate(word.substr(prefix.size()), entry.score + best_from_start + ratio);
  }
  // The iterator is shared by all prefixes, so it has to be back at the start before the next,
  // longer one is pushed.
  iterator->Reset();
}

// Joins the words of the best history into keys, longest first: {"a", "b", "c"} gives "abc", "bc",
// "c". Among equal scores the first history wins.
std::vector<std::string> PredictionCandidateList::BuildEmojiKeys() const {
  std::vector<std::string> keys;
  const std::vector<WordHistory> histories = GetHistories(kMaxEmojiKeyWords);
  if (histories.empty()) return keys;
  const WordHistory* best = &histories[0];
  for (const WordHistory& history : histories) {
    if (history.score > best->score) best = &history;
  }
  for (size_t i = 0; i < best->words.size(); ++i) {
    std::string key;
    for (size_t j = i; j < best->words.size(); ++j) key += best->words[j];
    keys.push_back(key);
  }
  return keys;
}

void PredictionCandidateList::AddEmoji() {
  if (emoji_dictionary_ == nullptr || input_ == nullptr) return;
  const int last = LastVertex();
  if (last <= 0 || input_->GetEdgeCount(last) == 0) return;
  const std::vector<std::string> keys = BuildEmojiKeys();
  if (keys.empty()) return;
  DictionaryIteratorPtr iterator(emoji_dictionary_->CreateKeyIterator(0));
  if (iterator == nullptr) return;
  for (const std::string& key : keys) {
    iterator->Reset();
    if (!iterator->Push(key.data(), static_cast<int>(key.size())) || iterator->IsEnd()) continue;
    // The first key found decides: its value with the highest count above 0 (the first of
    // equals); nothing is inserted when no count is above 0.
    uint32_t best_count = 0;
    std::string emoji;
    MemoryChunk data;
    for (; !iterator->IsEnd(); iterator->Next()) {
      // The count is the first little-endian u32 of the value data; the static dictionaries
      // store value data without its trailing zero bytes, so missing bytes count as 0.
      uint32_t count = 0;
      if (iterator->GetValueData(&data)) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(data.data());
        for (uint32_t i = 0; i < 4 && i < data.size(); ++i) {
          // Bytes 2C 01 with nothing after them give 0x012C = 300.
          count |= static_cast<uint32_t>(b[i]) << (8 * i);
        }
      }
      if (count > best_count) {
        std::string value;
        // best_count is raised only once the text has been read, so an unreadable value does not
        // block a later one with a lower count.
        if (!iterator->GetValueString(&value)) continue;
        best_count = count;
        emoji.swap(value);
      }
    }
    if (best_count > 0) {
      const PredictionCandidate candidate{1.0f, emoji};
      // Goes right behind the best candidate, or first in an empty list. The list is not sorted
      // again, so this position holds whatever the score of 1.0.
      entries_.insert(entries_.empty() ? entries_.end() : entries_.begin() + 1, candidate);
    }
    return;
  }
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
