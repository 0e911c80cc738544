#include "i18n/input/engine/hmm/internal/storage/lm/key_score_bound.h"

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// A token iterator over byte keys: a push appends the token's bytes while some key begins with
// them. It tells no next bytes unless asked to.
class ByteKeyIterator : public GenerationModelInterface::TokenIterator {
 public:
  ByteKeyIterator(const std::multimap<std::string, GenerationEntry>* entries, bool tells)
      : entries_(entries), tells_(tells) {}
  bool Push(int, const char* token, int length) override {
    const std::string next = key_ + std::string(token, static_cast<size_t>(length));
    auto it = entries_->lower_bound(next);
    if (it == entries_->end() || it->first.compare(0, next.size(), next) != 0) return false;
    lengths_.push_back(key_.size());
    key_ = next;
    Rewind();
    return true;
  }
  bool Pop() override {
    if (lengths_.empty()) return false;
    key_.resize(lengths_.back());
    lengths_.pop_back();
    Rewind();
    return true;
  }
  bool IsEnd() const override {
    return key_.empty() || cursor_ == entries_->end() || cursor_->first != key_;
  }
  bool GetEntry(GenerationEntry* out) const override {
    if (IsEnd()) return false;
    *out = cursor_->second;
    return true;
  }
  bool GetValueString(std::string*) const override { return false; }
  void Next() override { ++cursor_; }
  void Reset() override {
    key_.clear();
    lengths_.clear();
    Rewind();
  }
  bool GetNextBytes(const char*, int, uint64_t* out) const override {
    if (!tells_ || key_.empty()) return false;
    std::fill(out, out + 4, 0);
    for (auto it = entries_->lower_bound(key_);
         it != entries_->end() && it->first.compare(0, key_.size(), key_) == 0; ++it) {
      if (it->first.size() == key_.size()) continue;
      const uint8_t b = static_cast<uint8_t>(it->first[key_.size()]);
      out[b >> 6] |= uint64_t{1} << (b & 63);
    }
    return true;
  }

 private:
  void Rewind() { cursor_ = entries_->lower_bound(key_); }

  const std::multimap<std::string, GenerationEntry>* entries_;
  const bool tells_;
  std::string key_;
  std::vector<size_t> lengths_;
  std::multimap<std::string, GenerationEntry>::const_iterator cursor_;
};

GenerationEntry Entry(float score, float payload) {
  GenerationEntry e;
  e.score = score;
  e.payload_score = payload;
  return e;
}

uint64_t Hash(const std::string& s) {
  return KeyScoreBound::Extend(KeyScoreBound::kEmptyHash, s.data(), s.size());
}

TEST(KeyScoreBoundTest, HashExtendsByteByByte) {
  // FNV-1a 64 of "a" and of "foobar", the published check values.
  EXPECT_EQ(Hash("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(Hash("foobar"), 0x85944171f73967e8ull);
  EXPECT_EQ(KeyScoreBound::Extend(Hash("foo"), "bar", 3), Hash("foobar"));
}

// Every prefix of every key is bounded by the best entry at or below it, whether the iterator
// tells its next bytes or not; a string that begins no key reads no bound.
TEST(KeyScoreBoundTest, EveryPrefixHoldsTheBestEntryBelowIt) {
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::multimap<std::string, GenerationEntry> entries;
    const int count = 1 + static_cast<int>(rng() % 60);
    for (int i = 0; i < count; ++i) {
      std::string key(1 + rng() % 6, 'a');
      for (char& c : key) c = static_cast<char>("abc\xe4\x80"[rng() % 5]);
      // Quarter steps: ties between entries and between score and payload splits.
      entries.emplace(key, Entry(-static_cast<float>(rng() % 40) / 4.0f,
                                 -static_cast<float>(rng() % 8) / 4.0f));
    }
    std::map<std::string, float> expected;
    for (const auto& item : entries) {
      const float score = item.second.score + item.second.payload_score;
      for (size_t n = 1; n <= item.first.size(); ++n) {
        auto it = expected.emplace(item.first.substr(0, n), score).first;
        it->second = std::max(it->second, score);
      }
    }
    for (const bool tells : {false, true}) {
      ByteKeyIterator it(&entries, tells);
      std::shared_ptr<const KeyScoreBound> bound = KeyScoreBound::Build(&it);
      ASSERT_NE(bound, nullptr);
      EXPECT_EQ(bound->size(), expected.size());
      for (const auto& item : expected)
        EXPECT_EQ(bound->Get(Hash(item.first)), item.second) << item.first;
      EXPECT_EQ(bound->Get(Hash("d")), KeyScoreBound::kNoBound);
      EXPECT_EQ(bound->Get(KeyScoreBound::kEmptyHash), KeyScoreBound::kNoBound);
    }
  }
}

TEST(KeyScoreBoundTest, ScoresThatAreNotFiniteBuildNoBound) {
  const float inf = std::numeric_limits<float>::infinity();
  for (const GenerationEntry& bad :
       {Entry(std::nanf(""), 0.0f), Entry(-1.0f, -inf), Entry(inf, 0.0f), Entry(-3e38f, -3e38f)}) {
    std::multimap<std::string, GenerationEntry> entries = {{"ab", Entry(-1.0f, 0.0f)},
                                                           {"abc", bad}};
    ByteKeyIterator it(&entries, true);
    EXPECT_EQ(KeyScoreBound::Build(&it), nullptr);
  }
  EXPECT_EQ(KeyScoreBound::Build(nullptr), nullptr);
}

// A key of a hostile file may be as long as the trie takes: past the walk's depth no bound is
// built (the walk prunes nothing then), instead of the stack running out.
TEST(KeyScoreBoundTest, KeysLongerThanTheWalkBuildNoBound) {
  for (const size_t length : {KeyScoreBound::kMaxKeyBytes, KeyScoreBound::kMaxKeyBytes + 1}) {
    std::multimap<std::string, GenerationEntry> entries = {
        {std::string(length, 'a'), Entry(-2.0f, 0.0f)}, {"b", Entry(-1.0f, 0.0f)}};
    ByteKeyIterator it(&entries, true);
    std::shared_ptr<const KeyScoreBound> bound = KeyScoreBound::Build(&it);
    if (length > KeyScoreBound::kMaxKeyBytes) {
      EXPECT_EQ(bound, nullptr);
    } else {
      ASSERT_NE(bound, nullptr);
      EXPECT_EQ(bound->Get(Hash(std::string(length, 'a'))), -2.0f);
    }
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
