/*
 * Checks how lexicon nodes are expanded into children labelled by whole code points, and how text
 * is converted between UTF-8 and code points. Walk follows ExpandChildren down from a root and
 * records each word with its path and scores, so that two walks compare as plain vectors. The
 * randomized tests draw their words from RandomUtf8Word with fixed seeds and so repeat exactly.
 * The other tests use small hand-made lexicons whose child order, inherited scores and broken byte
 * sequences are known in advance.
 */
#include "inputmethod/keyboard/decoder/internal/codepoint-node.h"

#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/decoder_testing.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace {

using decoder_testing::TestLexicon;

struct Walked {
  std::vector<int32_t> codepoints;
  float word_score;
  float prefix_score;
  bool operator==(const Walked& o) const {
    return codepoints == o.codepoints && word_score == o.word_score &&
           prefix_score == o.prefix_score;
  }
};

// Every word below `node`, depth first in ExpandChildren's order.
void Walk(const CodepointNode& node, std::vector<int32_t>* path, std::vector<Walked>* out) {
  // Read only when WordScore returns true; for a node that ends no word it stays unset.
  float score;
  if (node.lexicon->WordScore(node.node, &score)) out->push_back({*path, score, node.score});
  std::vector<CodepointNode> children;
  ExpandChildren(node, &children);
  for (const CodepointNode& child : children) {
    // The path is shared by the whole recursion, so each push needs its pop before the next
    // sibling is visited.
    path->push_back(child.codepoint);
    Walk(child, path, out);
    path->pop_back();
  }
}

std::vector<Walked> WalkAll(TestLexicon* lexicon) {
  std::vector<int32_t> path;
  std::vector<Walked> out;
  Walk(CodepointNode::Root(lexicon), &path, &out);
  return out;
}

std::string RandomUtf8Word(std::mt19937* random) {
  // The ranges leave out 0xD800 to 0xDFFF, the surrogates, which UTF-8 can't encode and which
  // would come back as a different character.
  static const std::vector<std::pair<int32_t, int32_t>> ranges = {
      {'a', 'z'},      {0xC0, 0x24F},    {0x400, 0x4FF},
      {0x800, 0xD7FF}, {0xE000, 0xFFFD}, {0x10000, 0x10FFFF}};
  std::string word;
  const int length = 1 + (*random)() % 5;
  for (int i = 0; i < length; ++i) {
    const auto& range = ranges[(*random)() % ranges.size()];
    // Few distinct values per range so that words share prefixes and lead bytes.
    const int32_t c =
        range.first + static_cast<int32_t>((*random)() % 4) * ((range.second - range.first) / 3);
    // Four bytes hold the longest encoding. For 'a' to 'z' the step is 25 / 3 = 8, so the letters
    // drawn are a, i, q and y.
    char buffer[4];
    word.append(buffer, EncodeCodepointUtf8(c, buffer));
  }
  return word;
}

TEST(CodepointNodeTest, ByteLabelledLexiconYieldsTheCodePointLexiconsPaths) {
  std::mt19937 random(7);
  std::vector<std::pair<std::string, float>> words;
  words.reserve(400);
  for (int i = 0; i < 400; ++i) words.emplace_back(RandomUtf8Word(&random), -0.01f * i);
  TestLexicon bytes(words, /*codepoint_labeled=*/false, /*prefix_scores=*/true);
  TestLexicon codepoints(words, /*codepoint_labeled=*/true, /*prefix_scores=*/true);
  std::vector<Walked> from_bytes = WalkAll(&bytes);
  std::vector<Walked> from_codepoints = WalkAll(&codepoints);
  // Without this floor two empty walks would compare equal and the test would pass without
  // checking anything.
  ASSERT_GT(from_bytes.size(), 300u);
  EXPECT_EQ(from_bytes, from_codepoints);
  // The walk finds every word once.
  std::set<std::string> distinct;
  for (const auto& w : words) distinct.insert(w.first);
  EXPECT_EQ(from_bytes.size(), distinct.size());
  // Each path is ICU's decoding of a word of the list.
  for (const Walked& w : from_bytes) {
    std::string text;
    for (int32_t c : w.codepoints) {
      uint8_t buffer[4];
      int32_t length = 0;
      UBool error = false;
      U8_APPEND(buffer, length, 4, c, error);
      ASSERT_FALSE(error);
      text.append(reinterpret_cast<char*>(buffer), length);
    }
    std::vector<int32_t> icu;
    // U8_NEXT moves i past the character it reads, so the loop header has no increment.
    for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
      UChar32 c;
      U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
      icu.push_back(c);
    }
    EXPECT_EQ(icu, w.codepoints);
    EXPECT_EQ(distinct.count(text), 1u);
    EXPECT_EQ(CodepointsToUtf8(w.codepoints.data(), static_cast<int>(w.codepoints.size())), text);
  }
}

TEST(CodepointNodeTest, PrefixScoresAreInheritedWhereTheLexiconDeclines) {
  TestLexicon lexicon({{"ab", -1.0f}, {"ac", -2.0f}, {"b", -3.0f}}, true, true);
  lexicon.DeclinePrefixScore(lexicon.FindNode("a"));
  CodepointNode root = CodepointNode::Root(&lexicon);
  EXPECT_EQ(root.codepoint, 0);
  EXPECT_EQ(root.score, 0.0f);
  // A root score other than 0 shows that the child's score comes from its parent and not from a
  // default.
  root.score = -0.5f;
  std::vector<CodepointNode> children;
  ExpandChildren(root, &children);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0].codepoint, 'a');
  EXPECT_EQ(children[0].score, -0.5f);  // declined: the parent's
  EXPECT_EQ(children[1].score, -3.0f);
  std::vector<CodepointNode> grandchildren;
  ExpandChildren(children[0], &grandchildren);
  ASSERT_EQ(grandchildren.size(), 2u);
  EXPECT_EQ(grandchildren[1].score, -2.0f);

  TestLexicon plain({{"ab", -1.0f}}, true, false);
  std::vector<CodepointNode> plain_children{CodepointNode()};
  ExpandChildren(CodepointNode::Root(&plain), &plain_children);
  ASSERT_EQ(plain_children.size(), 2u);  // what was in out stays
  EXPECT_EQ(plain_children[1].score, 0.0f);
}

TEST(CodepointNodeTest, Utf8Children) {
  TestLexicon lexicon({{"\xc3\xa9", 0}, {"\xc3\xa8", 0}, {"\xf0\x9f\x98\x80", 0}, {"z", 0}}, false,
                      false);
  std::vector<CodepointNode> children;
  ExpandChildren(CodepointNode::Root(&lexicon), &children);
  ASSERT_EQ(children.size(), 4u);
  EXPECT_EQ(children[0].codepoint, 'z');
  EXPECT_EQ(children[1].codepoint, 0xE8);  // lexicon order: A8 before A9
  EXPECT_EQ(children[2].codepoint, 0xE9);
  // The child's node is the one reached by the last byte of the character, so its label is 0xA9
  // and not the lead byte 0xC3.
  EXPECT_EQ(children[2].node.label, 0xA9);
  EXPECT_EQ(children[2].node.node, lexicon.FindNode("\xc3\xa9"));
  EXPECT_EQ(children[3].codepoint, 0x1F600);
  EXPECT_TRUE(lexicon.IsWord(children[3].node));

  // Two equal roots give the same four characters, so there are still four groups, each with one
  // node from either root.
  auto groups =
      GroupChildrenByCodepoint({CodepointNode::Root(&lexicon), CodepointNode::Root(&lexicon)});
  ASSERT_EQ(groups->size(), 4u);
  EXPECT_EQ(groups->begin()->first, 'z');
  EXPECT_EQ(groups->at(0xE9).size(), 2u);
}

TEST(CodepointNodeTest, BadChildrenAreSkippedWithAnError) {
  TestLexicon lexicon({{"a", 0}, {"\xc3\xa9", 0}}, false, false);
  // The log prints bytes in decimal: 0x80 is 128, 0xC4 is 196 and 0xE2 is 226.
  lexicon.AddRawChild(0, 0x80);                         // a continuation byte as lead
  lexicon.AddRawChild(0, 0xC4);                         // cut off after the lead byte
  // C3 BF decodes to (0x03 << 6) | 0x3F = 0xFF, the third good child expected below.
  lexicon.AddRawChild(lexicon.FindNode("\xc3"), 0xBF);  // a second, complete child
  lexicon.AddRawChild(0, 0xE2);
  lexicon.AddRawChild(lexicon.FindNode("\xe2"), 0x82);  // cut off after two bytes
  hmm_testing::ScopedLogCapture log;
  std::vector<CodepointNode> children;
  ExpandChildren(CodepointNode::Root(&lexicon), &children);
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[0].codepoint, 'a');
  EXPECT_EQ(children[1].codepoint, 0xE9);
  EXPECT_EQ(children[2].codepoint, 0xFF);
  EXPECT_TRUE(log.Contains("byte 128 cannot start a character"));
  EXPECT_TRUE(log.Contains("after byte 196 is cut off"));
  EXPECT_TRUE(log.Contains("after byte 226 is cut off"));
}

TEST(CodepointNodeTest, Utf8Conversions) {
  struct Case {
    std::string bytes;
    std::vector<int32_t> codepoints;
  };
  // A broken sequence yields one U+FFFD for each of its bytes, so E2 82 gives two. In C3 41 only
  // the lead byte is replaced and 'A' survives.
  const std::vector<Case> cases = {
      {"", {}},
      {"\xc3", {0xFFFD}},
      {"\xc3\x41", {0xFFFD, 'A'}},
      {"\xef\xbf\xbd", {0xFFFD}},
      {"a\xe2\x82\xac", {'a', 0x20AC}},
      {"\xf0\x9f\x98\x80z", {0x1F600, 'z'}},
      {"\x80\x80", {0xFFFD, 0xFFFD}},
      {"\xe2\x82", {0xFFFD, 0xFFFD}},
  };
  for (const Case& c : cases) {
    // The 42 must be gone afterwards: this conversion replaces the contents of out, whereas
    // ExpandChildren appends.
    std::vector<int32_t> out{42};
    Utf8ToCodepoints(c.bytes.data(), static_cast<int>(c.bytes.size()), &out);
    EXPECT_EQ(out, c.codepoints) << ::testing::PrintToString(c.bytes);
  }
  char buffer[4];
  // A surrogate, a negative value and a value above 0x10FFFF are each written as the three bytes
  // of U+FFFD; 0x10FFFF itself is still valid and takes four.
  EXPECT_EQ(EncodeCodepointUtf8(0xD800, buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), "\xef\xbf\xbd");
  EXPECT_EQ(EncodeCodepointUtf8(-1, buffer), 3);
  EXPECT_EQ(EncodeCodepointUtf8(0x110000, buffer), 3);
  EXPECT_EQ(EncodeCodepointUtf8(0x10FFFF, buffer), 4);
  const int32_t word[] = {'n', 0xE9, 0x1F600};
  EXPECT_EQ(CodepointsToUtf8(word, 3), "n\xc3\xa9\xf0\x9f\x98\x80");
}

TEST(CodepointNodeTest, ThreadsExpandAtOnce) {
  std::mt19937 random(3);
  std::vector<std::pair<std::string, float>> words;
  words.reserve(200);
  for (int i = 0; i < 200; ++i) words.emplace_back(RandomUtf8Word(&random), -1.0f * i);
  TestLexicon lexicon(words, false, true);
  const std::vector<Walked> expected = WalkAll(&lexicon);
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so the counters need no lock. A matching walk adds 1,
  // which makes 5 after five rounds.
  std::vector<int> same(4, 0);
  threads.reserve(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) same[t] += WalkAll(&lexicon) == expected;
    });
  }
  // The joins must come before same is read, since only then are all the writes finished and
  // visible here.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(same, std::vector<int>(4, 5));
}

}  // namespace
}  // namespace decoder
}  // namespace keyboard
