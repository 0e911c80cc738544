// The column machinery of breadth-first trie iteration, shared by every trie kind.
//
// The decoders walk a dictionary in step with the input lattice: each lattice vertex is a column,
// and each input piece that ends at a vertex extends, through the trie, the partial keys (states)
// that ended at an earlier vertex. A trie kind supplies the position type T and the hooks below;
// this template keeps the columns, their states and the texts of the pieces, consults the pruner
// and the prefix arbiter, and walks the matches of a selected column.
//
// A state id holds the state's column in its low 16 bits and its index in the column in its high
// 16 bits. A column holds at most 32768 states; a path holds at most 32767 text bytes, unit
// counts that fit 16 bits and 255 pieces: a state that would pass any of them is not added.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_BFS_TRIE_ITERATOR_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_BFS_TRIE_ITERATOR_H_

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/bfs_prefix_arbiter_interface.h"
#include "i18n/input/engine/hmm/internal/storage/trie/bfs_pruner_interface.h"
#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

template <typename T>
class BFSTrieIteratorBase : public TrieInterface::BFSIterator {
 public:
  // One search state, kept by value in its column.
  struct State {
    T node;                 // Trie position.
    float score;            // Sum of the scores along the path.
    int32_t arbiter_value;  // Kept for the prefix arbiter; 0 without one.
    int16_t start_column;   // Column where the path began.
    int16_t back_column;    // Column of the state this one extends; -1 for a root start.
    int16_t back_index;     // Index of that state in its column; -1 for a root start.
    int16_t text_index;     // This step's text entry in this state's column.
    int16_t length;         // Total text bytes along the path.
    int16_t unit_count;     // Total unit count along the path.
    uint8_t steps;          // Number of pieces along the path.
    bool extendable;        // Only extendable states are extended by non-empty texts.
  };

  // The text and tag of one AddColumn call, shared by every state that the call created.
  struct TextEntry {
    std::string text;
    int16_t tag;
  };

  static constexpr int32_t kMaxStatesPerColumn = 32768;
  static constexpr int32_t kMaxColumns = 32768;
  static constexpr int32_t kMaxSteps = std::numeric_limits<uint8_t>::max();

  static uint32_t MakeStateId(int32_t column, int32_t index) {
    return (static_cast<uint32_t>(index) << 16) | static_cast<uint32_t>(column);
  }

  explicit BFSTrieIteratorBase(const TrieInterface::BFSIteratorOptions& options)
      : prefix_min_depth_(options.prefix_min_depth), match_type_(options.match_type) {}
  ~BFSTrieIteratorBase() override {}

  void AddColumn(const BFSColumnInput& input) override;

  void CloseColumn(int32_t column) override {
    if (column < 0 || column >= kMaxColumns) return;
    if (static_cast<size_t>(column) >= closed_.size()) closed_.resize(column + 1, false);
    closed_[column] = true;
  }

  void TruncateColumns(int32_t count) override {
    if (count < 0) count = 0;
    if (current_column_ >= count) Deselect();
    if (static_cast<size_t>(count) < columns_.size()) {
      columns_.resize(count);
      texts_.resize(count);
    }
    if (static_cast<size_t>(count) < closed_.size()) closed_.resize(count);
  }

  void SelectColumn(int32_t column) override {
    Deselect();
    if (column < 0 || static_cast<size_t>(column) >= columns_.size()) return;
    if (columns_[column] == nullptr || columns_[column]->empty()) return;
    current_column_ = column;
    AdvanceFrom(0);
  }

  void Next() override {
    if (current_column_ < 0) return;
    NextMatch();
    if (AtEnd()) AdvanceFrom(current_index_ + 1);
  }

  bool IsEnd() const override { return current_column_ < 0; }

  bool GetStatePath(uint32_t state_id,
                    std::vector<std::pair<int32_t, int32_t>>* path) const override {
    if (path == nullptr) return false;
    path->clear();
    int32_t column = state_id & 0xFFFF;
    int32_t index = state_id >> 16;
    const State* state = FindState(column, index);
    if (state == nullptr) return false;
    // Back pointers lead to states made earlier, but a truncated and refilled column can make
    // them dangle or loop: stop at a missing state, and after as many steps as there are states.
    size_t limit = TotalStates();
    while (state != nullptr && limit-- > 0) {
      const TextEntry* text = FindText(column, state->text_index);
      path->emplace_back(column, text == nullptr ? 0 : text->tag);
      if (state->back_column < 0) break;
      column = state->back_column;
      state = FindState(column, state->back_index);
    }
    return true;
  }

  bool GetStateBackPointer(uint32_t state_id, int32_t* start_column,
                           int32_t* column) const override {
    const State* state = FindState(state_id & 0xFFFF, state_id >> 16);
    if (state == nullptr) return false;
    if (start_column != nullptr) *start_column = state->start_column;
    if (column != nullptr) *column = state_id & 0xFFFF;
    return true;
  }

  bool GetStateScore(uint32_t state_id, float* score) const override {
    const State* state = FindState(state_id & 0xFFFF, state_id >> 16);
    if (state == nullptr) return false;
    if (score != nullptr) *score = state->score;
    return true;
  }

  bool GetCurrentStateId(uint32_t* state_id) const override {
    if (current_column_ < 0) return false;
    if (state_id != nullptr) *state_id = MakeStateId(current_column_, current_index_);
    return true;
  }

  bool GetKeyId(uint32_t* key_id) const override {
    return current_column_ >= 0 && MatchKeyId(key_id);
  }
  bool GetValue(MemoryChunk* value) const override {
    return current_column_ >= 0 && MatchValue(value);
  }
  bool GetValueIndex(int32_t* value_index) const override {
    return current_column_ >= 0 && MatchValueIndex(value_index);
  }
  bool GetKey(std::string* key) const override { return current_column_ >= 0 && MatchKey(key); }
  bool IsExactMatch() const override { return current_column_ >= 0 && MatchIsExact(); }

  void SetPruner(BFSPrunerInterface* pruner) override { pruner_ = pruner; }
  void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) override { arbiter_ = arbiter; }

 protected:
  // Hooks of the trie kind.
  // Steps `text` from the state's position; false when it leaves the trie.
  virtual bool Extend(const char* text, int32_t length, const State& state, int32_t source_column,
                      int32_t state_index, T* node) = 0;
  // Steps `text` from the root.
  virtual bool ExtendFromRoot(const char* text, int32_t length, T* node) = 0;
  // Finds the first match of a state of the current column; true when there is one.
  virtual bool Locate(const State& state, bool prefix_allowed, int32_t column, int32_t index) = 0;
  // Moves to the state's next match, or to no match.
  virtual void NextMatch() = 0;
  // True when there is no current match.
  virtual bool AtEnd() const = 0;
  virtual bool MatchKeyId(uint32_t* key_id) const = 0;
  virtual bool MatchValue(MemoryChunk* value) const = 0;
  virtual bool MatchValueIndex(int32_t* value_index) const = 0;
  virtual bool MatchKey(std::string* key) const = 0;
  virtual bool MatchIsExact() const = 0;

  // The state at (column, index), or null.
  const State* FindState(int32_t column, int32_t index) const {
    if (column < 0 || static_cast<size_t>(column) >= columns_.size()) return nullptr;
    const std::vector<State>* states = columns_[column].get();
    if (states == nullptr || index < 0 || static_cast<size_t>(index) >= states->size()) {
      return nullptr;
    }
    return &(*states)[index];
  }

  // The current state, or null when nothing is selected.
  const State* CurrentState() const { return FindState(current_column_, current_index_); }

  // The state's whole path text, state.length bytes, filled from the end with each step's
  // text along the back pointers; the first step's text fills what is left.
  void RebuildText(const State& state, int32_t column, std::string* text) const {
    text->assign(state.length > 0 ? state.length : 0, '\0');
    size_t remaining = text->size();
    const State* step = &state;
    size_t limit = TotalStates();
    while (step != nullptr && remaining > 0 && limit-- > 0) {
      const TextEntry* entry = FindText(column, step->text_index);
      if (entry != nullptr) {
        size_t n = entry->text.size() < remaining ? entry->text.size() : remaining;
        std::memcpy(&(*text)[remaining - n], entry->text.data() + entry->text.size() - n, n);
        remaining -= n;
      }
      if (step->back_column < 0) break;
      column = step->back_column;
      step = FindState(column, step->back_index);
    }
  }

  int32_t current_column() const { return current_column_; }
  int32_t current_index() const { return current_index_; }
  int32_t prefix_min_depth() const { return prefix_min_depth_; }
  int32_t match_type() const { return match_type_; }

 private:
  void Deselect() {
    current_column_ = -1;
    current_index_ = -1;
  }

  const TextEntry* FindText(int32_t column, int32_t index) const {
    if (column < 0 || static_cast<size_t>(column) >= texts_.size()) return nullptr;
    const std::vector<TextEntry>* texts = texts_[column].get();
    if (texts == nullptr || index < 0 || static_cast<size_t>(index) >= texts->size()) {
      return nullptr;
    }
    return &(*texts)[index];
  }

  size_t TotalStates() const {
    size_t total = 0;
    for (const auto& states : columns_) {
      if (states != nullptr) total += states->size();
    }
    return total;
  }

  // Appends the call's text entry to the target column on its first kept state.
  int16_t AddText(int32_t column, const char* text, int32_t length, int32_t tag) {
    std::unique_ptr<std::vector<TextEntry>>& texts = texts_[column];
    if (texts == nullptr) texts.reset(new std::vector<TextEntry>());
    texts->push_back(TextEntry{std::string(text, length), static_cast<int16_t>(tag)});
    return static_cast<int16_t>(texts->size() - 1);
  }

  // Whether a sum still fits its 16-bit state field.
  static bool FitsInt16(int64_t value) {
    return value >= std::numeric_limits<int16_t>::min() &&
           value <= std::numeric_limits<int16_t>::max();
  }

  // Appends a state whose sums were checked to fit their fields. `back_column` and `back_index`
  // are -1 for a root start.
  void PushState(int32_t target, const T& node, float score, int32_t arbiter_value,
                 int32_t start_column, int32_t back_column, int32_t back_index, int16_t text_index,
                 int64_t length, int64_t unit_count, int32_t steps, bool extendable) {
    State state;
    state.node = node;
    state.score = score;
    state.arbiter_value = arbiter_value;
    state.start_column = static_cast<int16_t>(start_column);
    state.back_column = static_cast<int16_t>(back_column);
    state.back_index = static_cast<int16_t>(back_index);
    state.text_index = text_index;
    state.length = static_cast<int16_t>(length);
    state.unit_count = static_cast<int16_t>(unit_count);
    state.steps = static_cast<uint8_t>(steps);
    state.extendable = extendable;
    columns_[target]->push_back(state);
  }

  void AdvanceFrom(int32_t first);

  int32_t current_column_ = -1;
  int32_t current_index_ = -1;
  int32_t prefix_min_depth_;
  int32_t match_type_;
  std::vector<std::unique_ptr<std::vector<State>>> columns_;
  std::vector<std::unique_ptr<std::vector<TextEntry>>> texts_;
  BFSPrunerInterface* pruner_ = nullptr;
  BFSPrefixArbiterInterface* arbiter_ = nullptr;
  std::vector<bool> closed_;
};

template <typename T>
void BFSTrieIteratorBase<T>::AddColumn(const BFSColumnInput& input) {
  const int32_t target = input.target_column;
  if (target < 0 || target >= kMaxColumns) return;
  if (static_cast<size_t>(target) >= columns_.size()) {
    columns_.resize(target + 1);
    texts_.resize(target + 1);
  }
  if (columns_[target] == nullptr) columns_[target].reset(new std::vector<State>());
  std::vector<State>& states = *columns_[target];
  if (states.size() >= static_cast<size_t>(kMaxStatesPerColumn)) return;

  const char* text = input.text;
  const int32_t text_length = text == nullptr || input.text_length < 0 ? 0 : input.text_length;
  const bool prefix_arbiter = match_type_ == 1 && arbiter_ != nullptr;
  const int32_t source = input.source_column;
  int32_t text_index = -1;

  // Extension of the source column's states.
  const bool source_closed =
      source >= 0 && static_cast<size_t>(source) < closed_.size() && closed_[source];
  const bool extend = !source_closed && (text_length == 0 || input.extend_states) && source >= 0 &&
                      static_cast<size_t>(source) < columns_.size() && columns_[source] != nullptr;
  if (extend) {
    // The source may be the target itself: walk only the states present at the start, by index.
    const std::vector<State>& sources = *columns_[source];
    const size_t count = sources.size();
    for (size_t i = 0; i < count; ++i) {
      const State from = sources[i];
      if (text_length > 0 && !from.extendable) continue;
      const float score = from.score + input.score;
      if (pruner_ != nullptr && pruner_->ShouldPrune(this, from.start_column, target, score)) {
        continue;
      }
      T node = from.node;
      if (text_length > 0 &&
          !Extend(text, text_length, from, source, static_cast<int32_t>(i), &node)) {
        continue;
      }
      const int64_t length = static_cast<int64_t>(from.length) + text_length;
      const int64_t unit_count = static_cast<int64_t>(from.unit_count) + input.unit_count;
      const int32_t steps = from.steps + 1;
      if (!FitsInt16(length) || !FitsInt16(unit_count) || steps > kMaxSteps) continue;
      if (text_index < 0) text_index = AddText(target, text, text_length, input.tag);
      PushState(target, node, score,
                prefix_arbiter ? arbiter_->Extend(from.arbiter_value, input) : 0, from.start_column,
                source, static_cast<int32_t>(i), text_index, length, unit_count, steps,
                text_length == 0 ? from.extendable : input.extendable);
      if (columns_[target]->size() >= static_cast<size_t>(kMaxStatesPerColumn)) return;
    }
  }

  // A new path from the root.
  if (text_length == 0 || !input.start_from_root) return;
  if (!FitsInt16(source) || !FitsInt16(text_length) || !FitsInt16(input.unit_count)) return;
  T node;
  if (!ExtendFromRoot(text, text_length, &node)) return;
  if (columns_[target]->size() >= static_cast<size_t>(kMaxStatesPerColumn)) return;
  if (pruner_ != nullptr && pruner_->ShouldPrune(this, source, target, input.score)) return;
  if (text_index < 0) text_index = AddText(target, text, text_length, input.tag);
  PushState(target, node, input.score, prefix_arbiter ? arbiter_->Start(input) : 0, source, -1, -1,
            text_index, text_length, input.unit_count, 1, input.extendable);
}

template <typename T>
void BFSTrieIteratorBase<T>::AdvanceFrom(int32_t first) {
  const std::vector<State>* states =
      current_column_ < 0 ? nullptr : columns_[current_column_].get();
  if (states != nullptr) {
    for (size_t i = first < 0 ? 0 : first; i < states->size(); ++i) {
      current_index_ = static_cast<int32_t>(i);
      const State& state = (*states)[i];
      bool prefix_allowed = match_type_ == 1 && state.unit_count >= prefix_min_depth_;
      if (prefix_allowed && arbiter_ != nullptr) {
        prefix_allowed = arbiter_->AllowPrefix(state.start_column, current_column_,
                                               MakeStateId(current_column_, current_index_),
                                               state.arbiter_value);
      }
      if (Locate(state, prefix_allowed, current_column_, current_index_)) return;
    }
  }
  Deselect();
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_BFS_TRIE_ITERATOR_H_
