#include "i18n/input/engine/hmm/internal/storage/trie/bfs_trie_iterator.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// The column machinery over a plain key set: a position is the text walked so far, and a step
// succeeds while some key starts with it. Matches are exact only.
class SetBFSIterator : public BFSTrieIteratorBase<std::string> {
 public:
  SetBFSIterator(const std::set<std::string>& keys,
                 const TrieInterface::BFSIteratorOptions& options)
      : BFSTrieIteratorBase<std::string>(options), keys_(keys) {}

  std::string match;
  bool matched = false;

 protected:
  bool Extend(const char* text, int32_t length, const State& state, int32_t, int32_t,
              std::string* node) override {
    return Step(state.node + std::string(text, length), node);
  }
  bool ExtendFromRoot(const char* text, int32_t length, std::string* node) override {
    return Step(std::string(text, length), node);
  }
  bool Locate(const State& state, bool, int32_t, int32_t) override {
    matched = keys_.count(state.node) > 0;
    match = state.node;
    return matched;
  }
  void NextMatch() override { matched = false; }
  bool AtEnd() const override { return !matched; }
  bool MatchKeyId(uint32_t* key_id) const override {
    if (matched && key_id != nullptr) *key_id = 1;
    return matched;
  }
  bool MatchValue(MemoryChunk*) const override { return false; }
  bool MatchValueIndex(int32_t* index) const override {
    if (matched && index != nullptr) *index = 0;
    return matched;
  }
  bool MatchKey(std::string* key) const override {
    if (matched && key != nullptr) *key = match;
    return matched;
  }
  bool MatchIsExact() const override { return matched; }

 public:
  using BFSTrieIteratorBase<std::string>::FindState;
  std::string Text(uint32_t state_id) const {
    std::string text;
    RebuildText(*FindState(state_id & 0xFFFF, state_id >> 16), state_id & 0xFFFF, &text);
    return text;
  }

 private:
  bool Step(const std::string& walked, std::string* node) const {
    auto it = keys_.lower_bound(walked);
    if (it == keys_.end() || it->compare(0, walked.size(), walked) != 0) return false;
    *node = walked;
    return true;
  }

  std::set<std::string> keys_;
};

BFSColumnInput Piece(int32_t source, int32_t target, const char* text, float score, int32_t tag,
                     bool from_root, bool extend, bool extendable = true, int32_t units = 1) {
  BFSColumnInput input;
  input.source_column = source;
  input.target_column = target;
  input.score = score;
  input.text = text;
  input.text_length = static_cast<int32_t>(std::string(text).size());
  input.unit_count = units;
  input.tag = tag;
  input.start_from_root = from_root;
  input.extend_states = extend;
  input.extendable = extendable;
  return input;
}

std::vector<std::string> Matches(SetBFSIterator* it, int32_t column) {
  std::vector<std::string> out;
  for (it->SelectColumn(column); !it->IsEnd(); it->Next()) {
    std::string key;
    EXPECT_TRUE(it->GetKey(&key));
    out.push_back(key);
  }
  return out;
}

TEST(BFSTrieIteratorTest, RootStartThenExtension) {
  SetBFSIterator it({"ab", "abc"}, {});
  it.AddColumn(Piece(0, 2, "ab", 0.5f, 7, true, false));
  it.AddColumn(Piece(2, 3, "c", 0.25f, 9, false, true));
  const uint32_t id = SetBFSIterator::MakeStateId(3, 0);
  const auto* state = it.FindState(3, 0);
  ASSERT_NE(nullptr, state);
  EXPECT_EQ(3, state->length);
  EXPECT_EQ(2, state->steps);
  EXPECT_EQ(2, state->back_column);
  EXPECT_EQ(0, state->back_index);
  EXPECT_EQ(2, state->unit_count);
  std::vector<std::pair<int32_t, int32_t>> path;
  ASSERT_TRUE(it.GetStatePath(id, &path));
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{3, 9}, {2, 7}}), path);
  int32_t start = -5, column = -5;
  ASSERT_TRUE(it.GetStateBackPointer(id, &start, &column));
  EXPECT_EQ(0, start);
  EXPECT_EQ(3, column);
  float score = 0;
  ASSERT_TRUE(it.GetStateScore(id, &score));
  EXPECT_FLOAT_EQ(0.75f, score);
  EXPECT_EQ("abc", it.Text(id));
  EXPECT_EQ(std::vector<std::string>{"abc"}, Matches(&it, 3));
  EXPECT_EQ(std::vector<std::string>{"ab"}, Matches(&it, 2));
}

TEST(BFSTrieIteratorTest, EmptyTextCarriesEveryStateOver) {
  SetBFSIterator it({"a", "b", "bc"}, {});
  it.AddColumn(Piece(0, 1, "a", 1.0f, 1, true, false));
  it.AddColumn(Piece(0, 1, "b", 2.0f, 2, true, false, /*extendable=*/false));
  it.AddColumn(Piece(1, 2, "", 0.5f, 3, /*from_root=*/true, true));
  ASSERT_NE(nullptr, it.FindState(2, 1));
  EXPECT_EQ(nullptr, it.FindState(2, 2));  // No root start with an empty text.
  for (int i = 0; i < 2; ++i) {
    const auto* from = it.FindState(1, i);
    const auto* to = it.FindState(2, i);
    EXPECT_EQ(from->node, to->node);
    EXPECT_FLOAT_EQ(from->score + 0.5f, to->score);
    EXPECT_EQ(from->steps + 1, to->steps);
    EXPECT_EQ(from->extendable, to->extendable);
  }
  // The non-extendable "b" is carried by the empty text but never extended by "c".
  it.AddColumn(Piece(2, 3, "c", 0.0f, 4, false, true));
  EXPECT_EQ(nullptr, it.FindState(3, 0));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), Matches(&it, 2));
}

// Refuses every score above a threshold.
class ThresholdPruner : public BFSPrunerInterface {
 public:
  explicit ThresholdPruner(float limit) : limit_(limit) {}
  using BFSPrunerInterface::ShouldPrune;
  bool ShouldPrune(int32_t, int32_t, float score) override { return score > limit_; }

 private:
  float limit_;
};

TEST(BFSTrieIteratorTest, PrunerDropsStatesAndTheTextEntryOnlyWhenNoneSurvives) {
  SetBFSIterator it({"a", "ab", "b"}, {});
  ThresholdPruner pruner(1.0f);
  it.SetPruner(&pruner);
  it.AddColumn(Piece(0, 1, "a", 0.5f, 1, true, false));
  it.AddColumn(Piece(0, 1, "b", 1.5f, 2, true, false));  // Pruned: no text entry either.
  it.AddColumn(Piece(1, 2, "b", 0.75f, 3, true, true));  // Extension pruned, root start kept.
  EXPECT_NE(nullptr, it.FindState(1, 0));
  EXPECT_EQ(nullptr, it.FindState(1, 1));
  ASSERT_NE(nullptr, it.FindState(2, 0));
  EXPECT_EQ(nullptr, it.FindState(2, 1));
  EXPECT_EQ(-1, it.FindState(2, 0)->back_column);
  EXPECT_EQ(0, it.FindState(2, 0)->text_index);
  std::vector<std::pair<int32_t, int32_t>> path;
  ASSERT_TRUE(it.GetStatePath(SetBFSIterator::MakeStateId(2, 0), &path));
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{2, 3}}), path);
  it.SetPruner(nullptr);
  it.AddColumn(Piece(1, 3, "b", 5.0f, 4, false, true));
  EXPECT_NE(nullptr, it.FindState(3, 0));
}

TEST(BFSTrieIteratorTest, ClosedColumnMakesOnlyRootStarts) {
  SetBFSIterator it({"a", "aa"}, {});
  it.AddColumn(Piece(0, 1, "a", 0.0f, 1, true, false));
  it.CloseColumn(1);
  it.AddColumn(Piece(1, 2, "a", 0.0f, 2, true, true));
  ASSERT_NE(nullptr, it.FindState(2, 0));
  EXPECT_EQ(nullptr, it.FindState(2, 1));
  EXPECT_EQ(-1, it.FindState(2, 0)->back_column);
  EXPECT_EQ(1, it.FindState(2, 0)->start_column);
}

TEST(BFSTrieIteratorTest, SelectionOfMissingColumnsAndBadIds) {
  SetBFSIterator it({"a"}, {});
  for (int32_t column : {-1, 0, 5}) {
    it.SelectColumn(column);
    EXPECT_TRUE(it.IsEnd());
  }
  it.AddColumn(Piece(0, 3, "a", 0.0f, 1, true, false));
  it.AddColumn(Piece(0, 2, "x", 0.0f, 1, true, false));  // Leaves the key set: column 2 empty.
  it.SelectColumn(2);
  EXPECT_TRUE(it.IsEnd());
  uint32_t id = 0;
  EXPECT_FALSE(it.GetCurrentStateId(&id));
  EXPECT_FALSE(it.GetKeyId(&id));
  std::vector<std::pair<int32_t, int32_t>> path = {{1, 1}};
  EXPECT_FALSE(it.GetStatePath(SetBFSIterator::MakeStateId(3, 1), &path));
  EXPECT_TRUE(path.empty());
  float score;
  EXPECT_FALSE(it.GetStateScore(SetBFSIterator::MakeStateId(9, 0), &score));
  it.SelectColumn(3);
  ASSERT_FALSE(it.IsEnd());
  ASSERT_TRUE(it.GetCurrentStateId(&id));
  EXPECT_EQ(3u, id);
  it.TruncateColumns(3);
  EXPECT_TRUE(it.IsEnd());
  EXPECT_EQ(nullptr, it.FindState(3, 0));
  it.AddColumn(Piece(0, -1, "a", 0.0f, 1, true, false));  // Refused, not written anywhere.
  it.AddColumn(Piece(0, 40000, "a", 0.0f, 1, true, false));
  EXPECT_EQ(nullptr, it.FindState(0, 0));
}

TEST(BFSTrieIteratorTest, StatesWhose16BitFieldsWouldOverflowAreDropped) {
  const std::string long_text(20000, 'a');
  SetBFSIterator it({long_text + long_text}, {});
  it.AddColumn(Piece(0, 1, long_text.c_str(), 0.0f, 1, true, false));
  ASSERT_NE(nullptr, it.FindState(1, 0));
  EXPECT_EQ(20000, it.FindState(1, 0)->length);
  it.AddColumn(Piece(1, 2, long_text.c_str(), 0.0f, 2, false, true));
  EXPECT_EQ(nullptr, it.FindState(2, 0));  // 40000 bytes would pass the 16-bit length.

  SetBFSIterator units({"a", "aa"}, {});
  units.AddColumn(Piece(0, 1, "a", 0.0f, 1, true, false, true, 30000));
  units.AddColumn(Piece(1, 2, "a", 0.0f, 1, false, true, true, 30000));
  EXPECT_EQ(nullptr, units.FindState(2, 0));
  units.AddColumn(Piece(1, 3, "a", 0.0f, 1, false, true, true, 2767));
  ASSERT_NE(nullptr, units.FindState(3, 0));
  EXPECT_EQ(32767, units.FindState(3, 0)->unit_count);
}

// The step count is 8 bits: a path of 255 pieces is kept, one more piece is dropped rather than
// wrapping the count to 0.
TEST(BFSTrieIteratorTest, PathsOfMoreThan255PiecesAreDropped) {
  SetBFSIterator it({"a"}, {});
  it.AddColumn(Piece(0, 1, "a", 0.0f, 1, true, false));
  for (int32_t column = 1; column < 255; ++column) {
    it.AddColumn(Piece(column, column + 1, "", 0.0f, 1, false, true));
  }
  ASSERT_NE(nullptr, it.FindState(255, 0));
  EXPECT_EQ(255, it.FindState(255, 0)->steps);
  EXPECT_EQ((std::vector<std::string>{"a"}), Matches(&it, 255));
  it.AddColumn(Piece(255, 256, "", 0.0f, 1, false, true));
  EXPECT_EQ(nullptr, it.FindState(256, 0));
  EXPECT_TRUE(Matches(&it, 256).empty());
}

TEST(BFSTrieIteratorTest, ColumnHoldsAtMost32768States) {
  SetBFSIterator it({"a"}, {});
  it.AddColumn(Piece(0, 1, "a", 0.0f, 1, true, false));
  for (int i = 0; i < 16; ++i) it.AddColumn(Piece(1, 1, "", 0.0f, 1, false, true));
  EXPECT_NE(nullptr, it.FindState(1, 32767));
  EXPECT_EQ(nullptr, it.FindState(1, 32768));
  // The text entries of the calls stay addressable by every state.
  EXPECT_EQ("a", it.Text(SetBFSIterator::MakeStateId(1, 32767)));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
