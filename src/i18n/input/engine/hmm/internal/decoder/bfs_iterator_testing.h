// Test support for the breadth-first decoders: a breadth-first token iterator over a word list
// that joins pieces along paths (a state per path whose text is a prefix of some word), and a
// token dictionary that hands it out beside another dictionary's depth-first iterator.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BFS_ITERATOR_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BFS_ITERATOR_TESTING_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/internal/storage/trie/bfs_pruner_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace bfs_testing {

// A token of the list: its whole text, the token reported for it and the token's score.
struct Word {
  std::string text;
  TokenValue token;
  float score = 0.0f;
};

// States: (column, index in column). A piece with text extends the extendable states of its
// source column whose text it continues towards some word (when `extend_states`) and starts a
// path of its own (when `start_from_root`); a piece without text carries the source column's
// states over. The pruner is asked before every state. A state's back pointer names the column
// where its path began; its score is the sum of its pieces' scores.
class WordListBFSIterator : public TokenDictionaryBFSIterator {
 public:
  // With `ignore_pruner` the pruner is asked but its answer is not followed.
  explicit WordListBFSIterator(const std::vector<Word>* words, bool ignore_pruner = false)
      : words_(words), ignore_pruner_(ignore_pruner) {}

  void AddColumn(const BFSColumnInput& piece) override {
    const int target = piece.target_column;
    const int source = piece.source_column;
    if (target < 0) return;
    if (columns_.size() <= static_cast<size_t>(target)) columns_.resize(target + 1);
    const std::string text(piece.text == nullptr ? "" : std::string(piece.text, piece.text_length));
    if (piece.extend_states && source >= 0 && source < target &&
        static_cast<size_t>(source) < columns_.size()) {
      const std::vector<State>& from = columns_[static_cast<size_t>(source)];
      for (size_t i = 0; i < from.size(); ++i) {
        if (!text.empty() && !from[i].extendable) continue;
        State state = from[i];
        state.text += text;
        state.score += piece.score;
        state.back = {source, static_cast<int>(i)};
        state.step = {target, piece.tag};
        state.extendable = piece.extendable;
        Add(state, target);
      }
    }
    if (piece.start_from_root && !text.empty()) {
      State state;
      state.start_column = source;
      state.text = text;
      state.score = piece.score;
      state.step = {target, piece.tag};
      state.extendable = piece.extendable;
      Add(state, target);
    }
  }
  void SelectColumn(int column) override {
    column_ = column;
    state_ = 0;
    word_ = 0;
    Settle();
  }
  int TruncateColumns(int column) override {
    const size_t keep = static_cast<size_t>(std::max(column, 0));
    if (columns_.size() > keep) columns_.resize(keep);
    if (column_ >= column) column_ = -1;
    return column;
  }
  bool GetCurrentStateId(StateId* out) const override {
    if (IsEnd() || out == nullptr) return false;
    out->first = column_;
    out->second = static_cast<int32_t>(state_);
    return true;
  }
  bool GetStatePath(StateId id, std::vector<std::pair<int32_t, int32_t>>* path) const override {
    const State* state = Find(id);
    if (state == nullptr || path == nullptr) return false;
    path->clear();
    while (state != nullptr) {
      path->push_back(state->step);
      state = state->back.first < 0 ? nullptr : FindAt(state->back);
    }
    return true;
  }
  bool GetStateBackPointer(StateId id, StateId* out) const override {
    const State* state = Find(id);
    if (state == nullptr || out == nullptr) return false;
    out->first = state->start_column;
    out->second = 0;
    return true;
  }
  bool GetStateScore(StateId id, float* out) const override {
    const State* state = Find(id);
    if (state == nullptr || out == nullptr) return false;
    *out = state->score;
    return true;
  }
  bool GetToken(TokenValue* out) const override {
    if (IsEnd() || out == nullptr) return false;
    *out = (*words_)[word_].token;
    return true;
  }
  float GetScore() const override { return IsEnd() ? 0.0f : (*words_)[word_].score; }
  void Next() override {
    if (IsEnd()) return;
    ++word_;
    Settle();
  }
  bool IsEnd() const override {
    return column_ < 0 || static_cast<size_t>(column_) >= columns_.size() ||
           state_ >= columns_[static_cast<size_t>(column_)].size();
  }
  void SetPruner(BFSPrunerInterface* pruner) override { pruner_ = pruner; }

  // The states the pruner refused (made anyway when ignored), and the highest score of a state
  // made.
  int pruned() const { return pruned_; }
  float highest_score() const { return highest_score_; }

 private:
  struct State {
    int start_column = 0;
    std::string text;
    float score = 0.0f;
    std::pair<int, int> back{-1, -1};
    std::pair<int32_t, int32_t> step{0, 0};
    bool extendable = true;
  };

  const State* FindAt(const std::pair<int, int>& id) const {
    if (id.first < 0 || static_cast<size_t>(id.first) >= columns_.size()) return nullptr;
    const std::vector<State>& column = columns_[static_cast<size_t>(id.first)];
    if (id.second < 0 || static_cast<size_t>(id.second) >= column.size()) return nullptr;
    return &column[static_cast<size_t>(id.second)];
  }
  const State* Find(const StateId& id) const { return FindAt({id.first, id.second}); }

  void Add(const State& state, int target) {
    bool prefix = false;
    for (const Word& word : *words_) {
      if (word.text.compare(0, state.text.size(), state.text) == 0) prefix = true;
    }
    if (!prefix) return;
    if (pruner_ != nullptr &&
        pruner_->ShouldPrune(nullptr, state.start_column, target, state.score)) {
      ++pruned_;
      if (!ignore_pruner_) return;
    }
    highest_score_ = std::max(highest_score_, state.score);
    columns_[static_cast<size_t>(target)].push_back(state);
  }

  // Moves to the first (state, word) pair at or after the position whose texts are equal.
  void Settle() {
    if (column_ < 0 || static_cast<size_t>(column_) >= columns_.size()) return;
    const std::vector<State>& column = columns_[static_cast<size_t>(column_)];
    while (state_ < column.size()) {
      while (word_ < words_->size() && (*words_)[word_].text != column[state_].text) ++word_;
      if (word_ < words_->size()) return;
      ++state_;
      word_ = 0;
    }
  }

  const std::vector<Word>* words_;
  const bool ignore_pruner_;
  std::vector<std::vector<State>> columns_;
  int column_ = -1;
  size_t state_ = 0;
  size_t word_ = 0;
  BFSPrunerInterface* pruner_ = nullptr;
  int pruned_ = 0;
  float highest_score_ = -1e30f;
};

// Answers as `inner` (not owned; may be null) does, except that its breadth-first iterator is
// a WordListBFSIterator over `words`. The last iterator handed out stays readable through
// last_iterator() until it is released.
class WordListDictionary : public TokenDictionaryInterface {
 public:
  WordListDictionary(const TokenDictionaryInterface* inner, std::vector<Word> words,
                     bool ignore_pruner = false)
      : inner_(inner), words_(std::move(words)), ignore_pruner_(ignore_pruner) {}

  std::string GetName() const override { return "WordListDictionary"; }
  int Load(const MemoryChunk&) override { return 0; }
  bool Save(StoragePersisterInterface*) const override { return false; }
  int GetSerializedSize() const override { return 0; }
  int GetTokenCategory() const override { return inner_ ? inner_->GetTokenCategory() : 0; }
  int GetLanguageId() const override {
    return inner_ ? inner_->GetLanguageId() : kUnknownLanguageId;
  }
  TokenDictionaryIterator* CreateIterator() const override {
    return inner_ ? inner_->CreateIterator() : nullptr;
  }
  TokenDictionaryBFSIterator* CreateBFSIterator() const override {
    last_ = new WordListBFSIterator(&words_, ignore_pruner_);
    return last_;
  }
  bool FillTokenText(TokenValue* token) const override {
    return inner_ != nullptr && inner_->FillTokenText(token);
  }
  bool GetTokenString(const TokenValue& token, std::string* out) const override {
    return inner_ != nullptr && inner_->GetTokenString(token, out);
  }
  bool Tokenize(int category, const std::string& key, int* offset,
                std::vector<std::string>* strings, std::vector<int>* languages) const override {
    return inner_ != nullptr && inner_->Tokenize(category, key, offset, strings, languages);
  }
  bool IsUsingReversedToken() const override {
    return inner_ != nullptr && inner_->IsUsingReversedToken();
  }

  const std::vector<Word>& words() const { return words_; }
  const WordListBFSIterator* last_iterator() const { return last_; }

 private:
  const TokenDictionaryInterface* inner_;
  std::vector<Word> words_;
  const bool ignore_pruner_;
  mutable WordListBFSIterator* last_ = nullptr;
};

}  // namespace bfs_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BFS_ITERATOR_TESTING_H_
