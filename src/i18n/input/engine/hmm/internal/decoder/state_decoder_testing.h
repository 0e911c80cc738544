// Test support for the state decoders: a generation model over a std::map of keys (token texts
// from a path's last token to its first) to entries.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_DECODER_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_DECODER_TESTING_H_

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/lm/generation_model_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace state_decoder_testing {

using Key = std::vector<std::string>;

struct TestEntry {
  GenerationEntry entry;
  std::string value;
};

class MapGenerationModel : public GenerationModelInterface {
 public:
  class Iterator : public TokenIterator {
   public:
    explicit Iterator(const MapGenerationModel* model) : model_(model) {}
    bool Push(int, const char* token, int length) override {
      Key next = pushed_;
      next.emplace_back(token, static_cast<size_t>(length));
      auto it = model_->entries_.lower_bound(next);
      if (it == model_->entries_.end() || it->first.size() < next.size() ||
          !std::equal(next.begin(), next.end(), it->first.begin())) {
        return false;
      }
      pushed_ = next;
      index_ = 0;
      return true;
    }
    void Pop() override {
      if (!pushed_.empty()) pushed_.pop_back();
      index_ = 0;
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
    Key pushed_;
    size_t index_ = 0;
  };

  // Adds an entry for the key; its id is the running count.
  GenerationEntry* Add(const Key& key, float score, float payload_score = 0.0f,
                       const std::string& value = "") {
    TestEntry e;
    e.entry.entry_id = ++count_;
    e.entry.score = score;
    e.entry.payload_score = payload_score;
    e.value = value;
    entries_[key].push_back(e);
    values_[e.entry.entry_id] = value;
    return &entries_[key].back().entry;
  }

  TokenIterator* CreateTokenIterator(int32_t) override { return new Iterator(this); }
  WordIterator* CreateWordIterator(bool) override { return nullptr; }
  BFSIterator* CreateBFSKeyIterator(const BFSIteratorOptions&) override { return nullptr; }
  BFSIterator* CreateBFSValueIterator(const BFSIteratorOptions&) override { return nullptr; }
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
};

}  // namespace state_decoder_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_DECODER_TESTING_H_
