// Test support for the state decoders: a generation model over a std::map of keys (token texts
// from a path's last token to its first) to entries.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_DECODER_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_DECODER_TESTING_H_

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/token_edge.h"
#include "i18n/input/engine/hmm/internal/storage/lm/generation_model_interface.h"
#include "i18n/input/engine/hmm/internal/storage/lm/key_score_bound.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace state_decoder_testing {

using Key = std::vector<std::string>;

// A token edge whose matched token is its token.
inline TokenEdge MakeTokenEdge(int start, int end, const std::string& text, float score,
                               uint32_t id, bool confident = true) {
  TokenEdge e;
  e.start_vertex = static_cast<int16_t>(start);
  e.end_vertex = static_cast<int16_t>(end);
  e.score = score;
  e.token.id = id;
  e.token.text = text;
  e.matched_token = e.token;
  e.is_confident = confident ? 1 : 0;
  return e;
}

struct TestEntry {
  GenerationEntry entry;
  std::string value;
};

class MapGenerationModel : public GenerationModelInterface {
 public:
  class Iterator : public TokenIterator {
   public:
    explicit Iterator(const MapGenerationModel* model, bool counted = true)
        : model_(model), counted_(counted) {}
    bool Push(int, const char* token, int length) override {
      Key next = pushed_;
      next.emplace_back(token, static_cast<size_t>(length));
      auto it = model_->entries_.lower_bound(next);
      if (it == model_->entries_.end() || it->first.size() < next.size() ||
          !std::equal(next.begin(), next.end(), it->first.begin())) {
        return false;
      }
      if (counted_) ++model_->pushes;
      pushed_ = next;
      index_ = 0;
      return true;
    }
    bool Pop() override {
      index_ = 0;
      if (pushed_.empty()) return false;
      pushed_.pop_back();
      return true;
    }
    bool IsEnd() const override {
      const std::vector<TestEntry>* entries = Current();
      return entries == nullptr || index_ >= entries->size();
    }
    bool GetEntry(GenerationEntry* out) const override {
      if (IsEnd()) return false;
      *out = (*Current())[index_].entry;
      return true;
    }
    bool GetValueString(std::string* out) const override {
      if (IsEnd()) return false;
      *out = (*Current())[index_].value;
      return true;
    }
    void Next() override { ++index_; }
    void Reset() override {
      pushed_.clear();
      index_ = 0;
    }

   private:
    const std::vector<TestEntry>* Current() const {
      auto it = model_->entries_.find(pushed_);
      return it == model_->entries_.end() || pushed_.empty() ? nullptr : &it->second;
    }

    const MapGenerationModel* model_;
    const bool counted_;
    Key pushed_;
    size_t index_ = 0;
  };

  // With keep_key_bound, over a fresh walk of the keys; it holds only while every key token is
  // one byte, so that a key's tokens and its bytes are pushed alike.
  std::shared_ptr<const KeyScoreBound> GetKeyScoreBound() override {
    if (!keep_key_bound) return nullptr;
    if (key_bound_ == nullptr) {
      Iterator it(this, false);
      key_bound_ = KeyScoreBound::Build(&it);
      ++key_bound_builds;
    }
    return key_bound_;
  }
  bool keep_key_bound = false;
  int key_bound_builds = 0;
  // Successful pushes of the iterators handed out.
  mutable long pushes = 0;

  // Adds an entry for the key; its id is the running count.
  GenerationEntry* Add(const Key& key, float score, float payload_score = 0.0f,
                       const std::string& value = "") {
    TestEntry e;
    e.entry.entry_id = ++count_;
    e.entry.score = score;
    e.entry.payload_score = payload_score;
    e.value = value;
    key_bound_.reset();
    entries_[key].push_back(e);
    values_[e.entry.entry_id] = value;
    return &entries_[key].back().entry;
  }

  // Column by column: a state is a token sequence in input order that some key (read from its
  // first token to its last) begins with. In exact mode a state offers the entries of its own
  // key; in prefix mode also those of the keys it begins, as incomplete entries.
  class ColumnIterator : public BFSIterator {
   public:
    ColumnIterator(const MapGenerationModel* model, const BFSIteratorOptions& options)
        : model_(model), prefix_(options.type == 1) {}

    void AddColumn(int, const BFSColumnInput& input) override {
      inputs.push_back(input);
      const std::string text(input.text, static_cast<size_t>(input.text_length));
      std::vector<State> added;
      if (input.start_from_root) {
        State root;
        root.start = input.source_column;
        Extend(root, input, text, &added);
      }
      if (input.extend_states) {
        for (const State& s : states_) {
          if (s.end == input.source_column && s.extendable) Extend(s, input, text, &added);
        }
      }
      states_.insert(states_.end(), added.begin(), added.end());
    }
    void SelectColumn(int column) override {
      rows_.clear();
      cursor_ = 0;
      for (size_t i = 0; i < states_.size(); ++i) {
        if (states_[i].end != column) continue;
        const Key key(states_[i].tokens.rbegin(), states_[i].tokens.rend());
        for (const auto& item : model_->entries_) {
          const bool exact = item.first == key;
          if (!exact && !(prefix_ && EndsWith(item.first, key))) continue;
          for (const TestEntry& e : item.second) {
            GenerationEntry entry = e.entry;
            entry.state_id = i;
            entry.exact_match = exact ? 1 : 0;
            rows_.push_back({entry, 0});
          }
        }
      }
    }
    void TruncateColumns(int column) override {
      states_.erase(std::remove_if(states_.begin(), states_.end(),
                                   [column](const State& s) { return s.end >= column; }),
                    states_.end());
      rows_.clear();
    }
    bool GetStatePath(uint64_t state, std::vector<PathElement>* out) const override {
      if (state >= states_.size() || broken_states.count(state) != 0) return false;
      out->assign(states_[state].path.rbegin(), states_[state].path.rend());
      return true;
    }
    bool GetStateScore(uint64_t state, float* out) const override {
      if (state >= states_.size()) return false;
      *out = states_[state].score;
      return true;
    }
    bool GetEntry(GenerationEntry* out) const override {
      if (IsEnd()) return false;
      *out = rows_[cursor_].entry;
      return true;
    }
    // Only with the model's `bfs_in_place`; the rows lie wider apart than entries.
    size_t TakeEntries(const GenerationEntry** first, size_t* stride) override {
      if (!model_->bfs_in_place || IsEnd()) return 0;
      const size_t count = rows_.size() - cursor_;
      *first = &rows_[cursor_].entry;
      *stride = sizeof(Row);
      cursor_ = rows_.size();
      return count;
    }
    bool IsEnd() const override { return cursor_ >= rows_.size(); }
    void Next() override { ++cursor_; }
    void SetPruner(BFSPrunerInterface* pruner) override { pruner_ = pruner; }
    void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) override { arbiter_ = arbiter; }

    BFSPrunerInterface* pruner() const { return pruner_; }
    BFSPrefixArbiterInterface* arbiter() const { return arbiter_; }
    // Every input handed over, in order.
    std::vector<BFSColumnInput> inputs;
    // States whose path cannot be read.
    std::set<uint64_t> broken_states;

   private:
    struct State {
      int start = 0;
      int end = 0;
      // In input order.
      std::vector<std::string> tokens;
      std::vector<PathElement> path;
      float score = 0.0f;
      bool extendable = false;
    };

    static bool EndsWith(const Key& key, const Key& tail) {
      return key.size() > tail.size() &&
             std::equal(tail.begin(), tail.end(), key.end() - static_cast<long>(tail.size()));
    }
    void Extend(const State& from, const BFSColumnInput& input, const std::string& text,
                std::vector<State>* added) {
      State next = from;
      next.end = input.target_column;
      next.tokens.push_back(text);
      next.path.emplace_back(static_cast<int16_t>(input.target_column), input.tag);
      next.score += input.score;
      next.extendable = input.extendable;
      const Key key(next.tokens.rbegin(), next.tokens.rend());
      for (const auto& item : model_->entries_) {
        if (item.first == key || EndsWith(item.first, key)) {
          added->push_back(next);
          return;
        }
      }
    }

    const MapGenerationModel* model_;
    const bool prefix_;
    std::vector<State> states_;
    struct Row {
      GenerationEntry entry;
      uint64_t padding;
    };
    std::vector<Row> rows_;
    size_t cursor_ = 0;
    BFSPrunerInterface* pruner_ = nullptr;
    BFSPrefixArbiterInterface* arbiter_ = nullptr;
  };

  TokenIterator* CreateTokenIterator(int32_t) override { return new Iterator(this); }
  WordIterator* CreateWordIterator(bool) override { return nullptr; }
  BFSIterator* CreateBFSKeyIterator(const BFSIteratorOptions& options) override {
    last_bfs = new ColumnIterator(this, options);
    return last_bfs;
  }
  BFSIterator* CreateBFSValueIterator(const BFSIteratorOptions& options) override {
    return CreateBFSKeyIterator(options);
  }
  // Breadth-first iterators give their entries in place too, not only as copies.
  bool bfs_in_place = false;
  // The newest breadth-first iterator handed out (owned by its caller).
  ColumnIterator* last_bfs = nullptr;
  bool GetKeyTokenIds(uint64_t, std::vector<uint32_t>*) override { return false; }
  bool GetValueString(uint64_t id, std::string* out) override {
    auto it = values_.find(id);
    if (it == values_.end()) return false;
    *out = it->second;
    return true;
  }
  bool GetValueAttribute(uint64_t, int16_t*) override { return false; }

  const std::map<Key, std::vector<TestEntry>>& entries() const { return entries_; }

 private:
  std::map<Key, std::vector<TestEntry>> entries_;
  std::map<uint64_t, std::string> values_;
  uint64_t count_ = 0;
  std::shared_ptr<const KeyScoreBound> key_bound_;
};

}  // namespace state_decoder_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_DECODER_TESTING_H_
