/*
 * Checks the arbiter's rules for accepting and ending a path against a fake dictionary whose
 * iterator accepts every text. The iterator writes its calls to a list that the dictionary holds,
 * so the tests can compare both the arbiter's answers and the exact order of what reached the
 * iterator. A refused edge leaves no entry in that list, which shows that the arbiter refused it
 * without asking the iterator.
 */
#include "i18n/input/engine/hmm/internal/decoder/token_arbiter.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder_testing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using token_decoder_testing::Input;

// Records every call; takes every push.
class RecordingIterator : public TokenDictionaryIterator {
 public:
  explicit RecordingIterator(std::vector<std::string>* calls) : calls_(calls) {}
  bool PushSource(int category, int language, const char* text, int length) override {
    // Category and language go into the entry, so a test can see which values came through from
    // the edge.
    calls_->push_back("source " + std::to_string(category) + " " + std::to_string(language) + " " +
                      std::string(text, length));
    ++depth_;
    return true;
  }
  bool PushTarget(int, int, const char* text, int length) override {
    calls_->push_back("target " + std::string(text, length));
    ++depth_;
    return true;
  }
  bool Start() override {
    calls_->push_back("start");
    return true;
  }
  bool Pop() override {
    calls_->push_back("pop");
    --depth_;
    return true;
  }
  int GetDepth() const override { return depth_; }
  bool GetToken(TokenValue*) const override { return false; }
  float GetScore() const override { return 0.0f; }
  // Any depth above 0 counts as a match, so GetMatch succeeds as soon as one text is in.
  bool IsEnd() const override { return depth_ == 0; }
  void Next() override {}
  void Reset() override {
    calls_->push_back("reset");
    depth_ = 0;
  }

 private:
  std::vector<std::string>* calls_;
  int depth_ = 0;
};

class RecordingDictionary : public TokenDictionaryInterface {
 public:
  std::string GetName() const override { return "RecordingDictionary"; }
  int Load(const MemoryChunk&) override { return 0; }
  bool Save(StoragePersisterInterface*) const override { return false; }
  int GetSerializedSize() const override { return 0; }
  int GetTokenCategory() const override { return -1; }
  int GetLanguageId() const override { return kUnknownLanguageId; }
  TokenDictionaryIterator* CreateIterator() const override {
    ++created;
    // The iterator writes into this dictionary's list, so the dictionary must outlive the arbiter
    // that owns the iterator; the tests declare it first.
    return new RecordingIterator(&calls);
  }
  TokenDictionaryBFSIterator* CreateBFSIterator() const override { return nullptr; }
  bool FillTokenText(TokenValue*) const override { return false; }
  bool GetTokenString(const TokenValue&, std::string*) const override { return false; }
  bool Tokenize(int, const std::string&, int*, std::vector<std::string>*,
                std::vector<int>*) const override {
    return false;
  }
  bool IsUsingReversedToken() const override { return true; }

  // Mutable because the const CreateIterator hands out a writable pointer to the list and counts
  // its own calls.
  mutable std::vector<std::string> calls;
  mutable int created = 0;
};

TEST(TokenArbiterTest, EmptyTextOnlyAsTheLatestEdge) {
  RecordingDictionary dictionary;
  SeparatorManager separators;
  TokenArbiter arbiter(&dictionary, &separators);
  EXPECT_TRUE(arbiter.Push(Input(2, 3, "")));
  // A second empty edge right behind it is refused; a text is taken.
  EXPECT_FALSE(arbiter.Push(Input(1, 2, "")));
  EXPECT_TRUE(arbiter.Push(Input(1, 2, "xy")));
  // The depth is 1 by now, so the edge is refused before its start at vertex 0 is looked at, and
  // no "start" is recorded.
  EXPECT_FALSE(arbiter.Push(Input(0, 1, "")));
  TokenDictionaryIterator* match = nullptr;
  EXPECT_TRUE(arbiter.GetMatch(&match));
  EXPECT_NE(nullptr, match);
  // The first Pop takes back the text, the second the empty edge.
  EXPECT_TRUE(arbiter.Pop());
  // False does not mean that nothing happened: at depth 0 this call clears the empty-edge flag,
  // which lets the empty push below succeed again.
  EXPECT_FALSE(arbiter.Pop());
  EXPECT_FALSE(arbiter.GetMatch(&match));
  EXPECT_TRUE(arbiter.Push(Input(2, 3, "")));
  // The text "xy" arrives reversed as "yx"; the empty edges never reach the iterator.
  EXPECT_EQ(std::vector<std::string>({"source -1 26 yx", "pop"}), dictionary.calls);
}

TEST(TokenArbiterTest, PathEndsAtVertexZeroSeparatorsAndOtherTypes) {
  RecordingDictionary dictionary;
  SeparatorManager separators;
  separators.SetSeparator(2, 1);
  TokenArbiter arbiter(&dictionary, &separators);
  EXPECT_TRUE(arbiter.Push(Input(3, 4, "a")));
  // Starts at a separator: taken, and nothing more until it is popped.
  EXPECT_TRUE(arbiter.Push(Input(2, 3, "b")));
  EXPECT_FALSE(arbiter.Push(Input(1, 2, "c")));
  // Taking back "b" also lifts the stop, but "a" is still in, so the depth stays at 1.
  EXPECT_TRUE(arbiter.Pop());
  // After something was pushed, an edge of another input type is refused.
  EXPECT_FALSE(arbiter.Push(Input(2, 3, "b", 0.0f, 1)));
  // An empty iterator would get this text on its target side; at depth 1 the edge is refused
  // first.
  EXPECT_FALSE(arbiter.Push(Input(2, 3, "b", 0.0f, 2)));
  arbiter.Reset();
  // Type 2 goes to the target side, type 1 to the source side; both end the path at once.
  EXPECT_TRUE(arbiter.Push(Input(3, 4, "pq", 0.0f, 2)));
  EXPECT_FALSE(arbiter.Push(Input(2, 3, "a")));
  arbiter.Reset();
  InputEdge typed = Input(3, 4, "pq", 0.0f, 1);
  // These values differ from the -1 and 26 of the plain edges, so a mix-up would show in the entry
  // "source 5 0 qp".
  typed.category = 5;
  typed.language_id = 0;
  EXPECT_TRUE(arbiter.Push(typed));
  EXPECT_FALSE(arbiter.Push(Input(2, 3, "a")));
  arbiter.Reset();
  EXPECT_TRUE(arbiter.Push(Input(0, 1, "z")));
  // The first "z" began at vertex 0 and stopped the path, so the same edge is now refused.
  EXPECT_FALSE(arbiter.Push(Input(0, 1, "z")));
  // An edge that ends a path gives its push and then "start"; "a" gives no "start", as its vertex
  // 3 is neither 0 nor a separator.
  EXPECT_EQ(std::vector<std::string>({"source -1 26 a", "source -1 26 b", "start", "pop", "reset",
                                      "target qp", "start", "reset", "source 5 0 qp", "start",
                                      "reset", "source -1 26 z", "start"}),
            dictionary.calls);
}

TEST(TokenArbiterTest, NewDictionaryReplacesTheIterator) {
  RecordingDictionary first;
  RecordingDictionary second;
  SeparatorManager separators;
  TokenArbiter arbiter(&first, &separators);
  EXPECT_TRUE(arbiter.Push(Input(2, 3, "")));
  arbiter.SetTokenDictionary(&second);
  EXPECT_EQ(1, second.created);
  // The flags stay: the empty edge still blocks a second one.
  EXPECT_FALSE(arbiter.Push(Input(1, 2, "")));
  // Without a dictionary nothing is taken.
  arbiter.SetTokenDictionary(nullptr);
  EXPECT_FALSE(arbiter.has_iterator());
  // Clears the empty-edge flag, so the refusal below can come only from the missing iterator.
  arbiter.Reset();
  EXPECT_FALSE(arbiter.Push(Input(1, 2, "a")));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
