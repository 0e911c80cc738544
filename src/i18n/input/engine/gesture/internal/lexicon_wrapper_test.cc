/*
 * Checks that a wrapped lexicon answers exactly as the one its dictionary makes, and that the
 * wrapper controls how long that dictionary lives. Two tests build a dictionary from the same word
 * list, make a bare lexicon and a wrapped one over the same object, and walk both in step. The
 * other two use reference counts and a log of destructor calls to show who still holds the
 * dictionary, in what order things are destroyed, and that a failed Create leaves no reference
 * behind.
 */
#include "i18n/input/engine/gesture/internal/lexicon_wrapper.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/gesture/internal/gesture_data_testing.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/single_trie_static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/lm/louds_ngram_model_testing.h"
#include "i18n/input/engine/hmm/internal/storage/token/forward_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary.h"
#include "i18n/input/engine/storage/storage_testing.h"

namespace i18n_input {
namespace engine {
namespace gesture {
namespace {

using hmm::DictionaryInterface;
using hmm::RefHolder;
using hmm::RefPtr;
using hmm::TokenDictionaryInterface;
using keyboard::decoder::LexiconInterface;
using keyboard::decoder::LexiconNode;

// Covers words that are prefixes of other words (a, an, and), branches below a shared letter
// (colour, cölor) and multi-byte characters. The entries are distinct, which the word count in the
// single-trie test relies on.
std::vector<std::string> Words() {
  return {"a", "an", "and", "ant", "bee", "been", "colour", "cölor", "zebra", "日本"};
}

// Walks both lexicons breadth first and compares every answer at every node.
void ExpectSameWalk(LexiconInterface* bare, LexiconInterface* wrapped, int* nodes_seen) {
  // Nodes come from the bare lexicon and are handed to both, so the two must be made over the same
  // dictionary object. The walk ends only if the lexicon is a finite tree. A failed ASSERT leaves
  // just this helper, and the caller then goes on with a partial node count.
  EXPECT_EQ(wrapped->HasPrefixScores(), bare->HasPrefixScores());
  EXPECT_EQ(wrapped->IsCodepointLabeled(), bare->IsCodepointLabeled());
  std::deque<LexiconNode> queue = {bare->Root()};
  const LexiconNode root = wrapped->Root();
  EXPECT_EQ(root.label, queue[0].label);
  EXPECT_EQ(root.node, queue[0].node);
  EXPECT_EQ(root.position, queue[0].position);
  *nodes_seen = 0;
  while (!queue.empty()) {
    const LexiconNode node = queue.front();
    queue.pop_front();
    ++*nodes_seen;
    const std::string text = bare->NodeText(node);
    SCOPED_TRACE(text);
    EXPECT_EQ(wrapped->NodeText(node), text);
    // Both scores start at the same 7, so the comparison below also holds when a call returns
    // false and leaves its output alone, and shows a difference if only one side writes to it.
    float bare_score = 7.0f, wrapped_score = 7.0f;
    EXPECT_EQ(wrapped->WordScore(node, &wrapped_score), bare->WordScore(node, &bare_score));
    EXPECT_EQ(wrapped_score, bare_score);
    bare_score = wrapped_score = 7.0f;
    EXPECT_EQ(wrapped->PrefixScore(node, &wrapped_score), bare->PrefixScore(node, &bare_score));
    EXPECT_EQ(wrapped_score, bare_score);
    EXPECT_EQ(wrapped->IsWord(node), bare->IsWord(node));
    // The wrapped vector starts with two stale nodes: Children has to replace what is there, since
    // appending would make the sizes differ.
    std::vector<LexiconNode> bare_children, wrapped_children(2);
    bare->Children(node, &bare_children);
    wrapped->Children(node, &wrapped_children);
    ASSERT_EQ(wrapped_children.size(), bare_children.size());
    for (size_t i = 0; i < bare_children.size(); ++i) {
      EXPECT_EQ(wrapped_children[i].label, bare_children[i].label);
      EXPECT_EQ(wrapped_children[i].node, bare_children[i].node);
      EXPECT_EQ(wrapped_children[i].position, bare_children[i].position);
      queue.push_back(bare_children[i]);
    }
  }
}

TEST(LexiconWrapperTest, ForwardTokenDictionaryWalkEqualsTheBareLexicon) {
  const std::string blob = gesture_testing::ForwardLexiconBlob(Words());
  // The blob is the type name, then the dictionary.
  hmm::DataManager data;
  ASSERT_TRUE(
      data.EnrollData("f", hmm::DataEnrollmentInfo(4, storage_testing::ChunkFromString(blob))));
  RefPtr<TokenDictionaryInterface> holder(data.GetTokenDictionary("f"));
  ASSERT_NE(holder, nullptr);
  // Makes sure the blob produced the forward dictionary, so that the walk exercises that class's
  // lexicon.
  ASSERT_NE(dynamic_cast<hmm::ForwardTokenDictionary*>(holder.object()), nullptr);
  std::unique_ptr<LexiconInterface> bare(holder.object()->CreateTraversableLexicon());
  ASSERT_NE(bare, nullptr);
  std::unique_ptr<LexiconInterface> wrapper =
      LexiconWrapper<TokenDictionaryInterface>::Create(holder);
  ASSERT_NE(wrapper, nullptr);
  int nodes = 0;
  ExpectSameWalk(bare.get(), wrapper.get(), &nodes);
  // As a trie with one node per character, the ten words take 26 nodes with the root. The levels
  // hold 1, 5, 6, 6, 4, 3 and 1, so a count above 20 needs the fourth characters to be reached.
  EXPECT_GT(nodes, 20);
  bare.reset();
}

TEST(LexiconWrapperTest, SingleTrieDictionaryWalkEqualsTheBareLexicon) {
  const std::string image = gesture_testing::SingleTrieLexiconImage(Words());
  auto* dictionary = new hmm::SingleTrieStaticDictionary();
  ASSERT_EQ(dictionary->Load(storage_testing::ChunkFromString(image)),
            static_cast<int32_t>(image.size()));
  std::unique_ptr<LexiconInterface> bare(dictionary->CreateTraversableLexicon());
  // The temporary reference moves into the wrapper, which from here on is the sole owner of the
  // dictionary; the raw pointer must not be used after the wrapper is gone.
  std::unique_ptr<LexiconInterface> wrapper = LexiconWrapper<DictionaryInterface>::Create(
      RefPtr<DictionaryInterface>(new RefHolder<DictionaryInterface>(dictionary)));
  ASSERT_NE(wrapper, nullptr);
  int nodes = 0;
  ExpectSameWalk(bare.get(), wrapper.get(), &nodes);
  EXPECT_GT(nodes, 20);
  // Every word is found with its score.
  int words = 0;
  std::deque<LexiconNode> queue = {wrapper->Root()};
  while (!queue.empty()) {
    const LexiconNode node = queue.front();
    queue.pop_front();
    float score = 0.0f;
    if (wrapper->WordScore(node, &score)) {
      ++words;
      const std::string text = wrapper->NodeText(node);
      // The expected value is computed from the node's text, so this ties each score to its own
      // word instead of just comparing two lexicons with each other.
      EXPECT_FLOAT_EQ(score, -hmm::louds_testing::CodeLevel(gesture_testing::ScoreCode(text)))
          << text;
    }
    std::vector<LexiconNode> children;
    wrapper->Children(node, &children);
    queue.insert(queue.end(), children.begin(), children.end());
  }
  // Each node that has a score counts once, so a missing word or a scored prefix such as "colo"
  // changes the total from 10.
  EXPECT_EQ(words, static_cast<int>(Words().size()));
  // Locals are destroyed in reverse order, so the wrapper would go first and take the dictionary
  // with it. Without this reset the bare lexicon would outlive the object it walks.
  bare.reset();
}

// A dictionary whose lexicon and destructor write down the order they are destroyed in.
class RecordingDictionary : public hmm::SingleTrieStaticDictionary {
 public:
  // The event list is borrowed and written to by the destructor, so it has to outlive the
  // dictionary.
  explicit RecordingDictionary(std::vector<std::string>* events) : events_(events) {}
  ~RecordingDictionary() override { events_->push_back("dictionary"); }
  LexiconInterface* CreateTraversableLexicon() const override { return new Lexicon(this, events_); }

 private:
  // Holds a plain pointer to its dictionary and keeps no reference. The dictionary is never loaded
  // in these tests, so the destructor logs "lexicon".
  class Lexicon : public LexiconInterface {
   public:
    Lexicon(const RecordingDictionary* dictionary, std::vector<std::string>* events)
        : dictionary_(dictionary), events_(events) {}
    // Reads the dictionary: ASan reports it if the dictionary went first.
    ~Lexicon() override { events_->push_back(dictionary_->loaded() ? "?" : "lexicon"); }
    LexiconNode Root() override { return LexiconNode(); }
    std::string NodeText(const LexiconNode&) override { return "root"; }
    // Gives one default node below any node, so a full walk such as ExpectSameWalk would never
    // finish on this lexicon.
    void Children(const LexiconNode&, std::vector<LexiconNode>* children) override {
      children->assign(1, LexiconNode());
    }
    bool WordScore(const LexiconNode&, float* score) override {
      *score = -2.0f;
      return true;
    }
    bool PrefixScore(const LexiconNode&, float*) override { return false; }
    bool IsWord(const LexiconNode&) override { return true; }
    bool HasPrefixScores() override { return false; }
    bool IsCodepointLabeled() override { return true; }

   private:
    const RecordingDictionary* dictionary_;
    std::vector<std::string>* events_;
  };

  std::vector<std::string>* events_;
};

TEST(LexiconWrapperTest, KeepsTheObjectAliveAndDeletesTheLexiconFirst) {
  std::vector<std::string> events;
  RefPtr<DictionaryInterface> manager_reference(
      new RefHolder<DictionaryInterface>(new RecordingDictionary(&events)));
  // Plain pointer for reading the count; once the test drops its own reference, it stays valid
  // only as long as the wrapper does.
  RefHolder<DictionaryInterface>* holder = manager_reference.get();
  std::unique_ptr<LexiconWrapper<DictionaryInterface>> wrapper =
      LexiconWrapper<DictionaryInterface>::Create(manager_reference);
  ASSERT_NE(wrapper, nullptr);
  // One reference is the test's, the other the copy kept by the wrapper.
  EXPECT_EQ(holder->ref_count.load(), 2);
  // The data manager lets go (the data was withdrawn): the wrapper still works.
  holder->MarkStale();
  manager_reference.reset();
  EXPECT_EQ(holder->ref_count.load(), 1);
  EXPECT_EQ(wrapper->NodeText(wrapper->Root()), "root");
  float score = 0.0f;
  EXPECT_TRUE(wrapper->WordScore(LexiconNode(), &score));
  EXPECT_EQ(score, -2.0f);
  EXPECT_TRUE(events.empty());
  wrapper.reset();
  // The wrapper held the last reference. Its members are destroyed in reverse order of
  // declaration, so the lexicon goes first, and releasing the holder then deletes the dictionary.
  EXPECT_EQ(events, (std::vector<std::string>{"lexicon", "dictionary"}));
}

TEST(LexiconWrapperTest, NoWrapperWithoutATraversableLexicon) {
  // The trie token dictionary has none: the reference handed in goes back.
  RefPtr<TokenDictionaryInterface> holder(
      new RefHolder<TokenDictionaryInterface>(new hmm::TokenDictionary()));
  // Create gets its own copy of the reference and builds a wrapper before it finds the lexicon
  // null; discarding that wrapper brings the count back to 1.
  EXPECT_EQ(LexiconWrapper<TokenDictionaryInterface>::Create(holder), nullptr);
  EXPECT_EQ(holder->ref_count.load(), 1);
  // A holder without an object is released too; no holder gives nothing.
  RefPtr<DictionaryInterface> empty(new RefHolder<DictionaryInterface>(nullptr));
  // Here Create returns before building a wrapper, as the constructor would dereference the
  // missing object.
  EXPECT_EQ(LexiconWrapper<DictionaryInterface>::Create(empty), nullptr);
  EXPECT_EQ(empty->ref_count.load(), 1);
  EXPECT_EQ(LexiconWrapper<DictionaryInterface>::Create(RefPtr<DictionaryInterface>()), nullptr);
}

}  // namespace
}  // namespace gesture
}  // namespace engine
}  // namespace i18n_input
