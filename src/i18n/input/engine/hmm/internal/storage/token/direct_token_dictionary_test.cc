/*
 * Exercises the direct token dictionary, which stores a set of accepted characters as runs and
 * makes token ids straight from code points. Most tests call Build to get a dictionary in memory,
 * then drive it through its one-piece iterator, its breadth-first iterator or its own lookups, and
 * compare exact ids, texts and scores. Some also save the dictionary, check the size and the run
 * count of the stored bytes, and load them back or refuse cut copies. Breadth-first tests feed
 * their columns through Piece, then select a column before they read any state.
 */
#include "i18n/input/engine/hmm/internal/storage/token/direct_token_dictionary.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/token/direct_token_dictionary_builder.h"
#include "i18n/input/engine/storage/saved_testing.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "testing/utf8_testing.h"
#include "util/registration/registerer.h"
#include "util/utf8/rune.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using Entry = TokenDictionaryBuilderInterface::Entry;
using Options = TokenDictionaryBuilderInterface::Options;
using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;

// Wraps each text in an entry that sets nothing but its text, so one text stands for one accepted
// character. The caller owns the result. The defaults give category 2, case-sensitive matching and
// no particular language.
std::unique_ptr<DirectTokenDictionary> Build(const std::vector<std::string>& texts,
                                             int category = 2, bool case_sensitive = true,
                                             int language = kUnknownLanguageId,
                                             bool reversed = false) {
  std::vector<Entry> entries;
  for (const std::string& text : texts) {
    Entry entry;
    entry.text = text;
    entries.push_back(entry);
  }
  Options options;
  options.category = category;
  options.case_sensitive = case_sensitive;
  options.language = language;
  options.reversed_token = reversed;
  // The builder hands back an interface pointer. The cast is unchecked and relies on this builder
  // making DirectTokenDictionary objects.
  return std::unique_ptr<DirectTokenDictionary>(
      static_cast<DirectTokenDictionary*>(DirectTokenDictionaryBuilder().Build(options, &entries)));
}

using hmm_testing::Utf8;
using storage_testing::ExpectSaved;

// The text pointer is stored, not copied, so the string must outlive the AddColumn call; the tests
// pass literals. The length comes from strlen, and category and language keep the defaults of
// BFSColumnInput.
BFSColumnInput Piece(int start, int end, const char* text, float score, int tag = 0,
                     int input_type = 0) {
  BFSColumnInput piece;
  piece.source_column = start;
  piece.target_column = end;
  piece.text = text;
  piece.text_length = static_cast<int32_t>(std::strlen(text));
  piece.score = score;
  piece.tag = tag;
  piece.input_type = input_type;
  return piece;
}

// Probes both sides of each run: the backquote (0x60) and 'd' border a-c, and 'w' lies just below
// the one-character run 'x'. An off-by-one in a run's start or length would show here.
TEST(DirectTokenDictionaryTest, RunsAndAcceptance) {
  auto dict = Build({"a", "b", "c", "x"});
  ASSERT_NE(dict, nullptr);
  EXPECT_TRUE(dict->IsAcceptedCodePoint('b'));
  EXPECT_FALSE(dict->IsAcceptedCodePoint('d'));
  EXPECT_FALSE(dict->IsAcceptedCodePoint('w'));
  EXPECT_TRUE(dict->IsAcceptedCodePoint('x'));
  EXPECT_FALSE(dict->IsAcceptedCodePoint('`'));
  // The stored runs: (0x61, 3) and (0x78, 1).
  const std::string saved = ExpectSaved(*dict);
  // Load must consume exactly the saved bytes, and saving again must give the same bytes, so the
  // stored form survives a round trip unchanged.
  DirectTokenDictionary loaded;
  ASSERT_EQ(static_cast<size_t>(loaded.Load(ChunkFromString(saved))), saved.size());
  EXPECT_EQ(ExpectSaved(loaded), saved);
  EXPECT_EQ(static_cast<size_t>(loaded.GetSerializedSize()), saved.size());
  EXPECT_EQ(saved.size(), 16u + 16u + 16u);
}

// Random code point sets, with repeats and across planes: acceptance is set membership and the
// runs are minimal (no two runs touch).
TEST(DirectTokenDictionaryTest, RandomSetsAcceptExactlyTheirCharacters) {
  // The fixed seed makes each round draw the same sets on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::set<uint32_t> set;
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) {
      // Picks base 0, 0x10000 or 0x20000, then one of 200 offsets from 0x20 to 0xE7. With 300
      // draws over 600 possible values, the sets hold repeats, neighbours and gaps.
      const uint32_t plane_base = (rng() % 3) * 0x10000;
      uint32_t c = plane_base + 0x20 + rng() % 200;
      if (c >= 0xD800 && c < 0xE000) c = 0x41;
      set.insert(c);
      texts.push_back(Utf8(c));
      if (rng() % 5 == 0) texts.push_back(texts.back());  // a repeat
    }
    auto dict = Build(texts);
    ASSERT_NE(dict, nullptr);
    for (uint32_t c = 0; c < 0x30000; ++c) {
      // Everything below 0x100 and from 0x10000 up is checked; in between, where no member can
      // lie, one value in 97 is enough and keeps the test quick.
      if (c >= 0x100 && c < 0x10000 && c % 97 != 0) continue;  // sample the gaps
      ASSERT_EQ(dict->IsAcceptedCodePoint(c), set.count(c) == 1) << std::hex << c;
    }
    // Minimal runs: one per maximal range of consecutive members.
    size_t ranges = 0;
    // A member whose predecessor is absent starts a new range. For {0x61, 0x62, 0x64} that counts
    // 0x61 and 0x64, so two runs are expected.
    for (uint32_t c : set) ranges += set.count(c - 1) == 0 ? 1 : 0;
    const std::string saved = ExpectSaved(*dict);
    uint32_t run_count = 0;
    // The run count is the four bytes at offset 16 of the saved form. Copying them out avoids
    // reading an integer through a possibly misaligned pointer.
    std::memcpy(&run_count, saved.data() + 16, 4);
    EXPECT_EQ(run_count, ranges);
  }
}

// Pins the id layout for category 2, which contributes 0x20000000. A source adds 0x800000 and a
// target 0x1000000; a single character then puts its code point in the low bits. A longer text has
// no single code point, so it gets a private number counted up from 0xF0000.
TEST(DirectTokenDictionaryTest, TokenIds) {
  auto dict = Build({"a", "b"}, 2);
  TokenDictionaryIteratorPtr it(dict->CreateIterator());
  TokenValue token;
  ASSERT_TRUE(it->PushSource(-1, kUnknownLanguageId, "a", 1));
  ASSERT_TRUE(it->GetToken(&token));
  // 0x20000000 for the category, 0x800000 for a source and 0x61 for 'a' add up to 0x20800061.
  EXPECT_EQ(token.id, 0x20800061u);
  EXPECT_EQ(token.text, "a");
  it->Reset();
  // The character é is not in the dictionary, yet a target push takes it, and the token carries
  // the pushed language, 7.
  ASSERT_TRUE(it->PushTarget(-1, 7, "\xC3\xA9", 2));
  ASSERT_TRUE(it->GetToken(&token));
  EXPECT_EQ(token.id, 0x210000E9u);
  EXPECT_EQ(token.language, 7);
  it->Reset();
  ASSERT_TRUE(it->PushTarget(-1, kUnknownLanguageId, "ab", 2));
  ASSERT_TRUE(it->GetToken(&token));
  EXPECT_EQ(token.id, 0x210F0000u);
  it->Reset();
  // The same text pushed again gets the next number, 0xF0001: private ids belong to a push, not to
  // a text.
  ASSERT_TRUE(it->PushTarget(-1, kUnknownLanguageId, "ab", 2));
  ASSERT_TRUE(it->GetToken(&token));
  EXPECT_EQ(token.id, 0x210F0001u);
  it->Reset();
  // Refused pushes leave the iterator empty, which is why the accepted push below needs no Reset.
  // The causes are an unaccepted character, an empty text and category 3 against the dictionary's
  // 2; -1 matches whatever the category is.
  EXPECT_FALSE(it->PushSource(-1, kUnknownLanguageId, "d", 1));
  EXPECT_FALSE(it->PushSource(-1, kUnknownLanguageId, "", 0));
  EXPECT_FALSE(it->PushSource(3, kUnknownLanguageId, "a", 1));
  EXPECT_TRUE(it->PushSource(2, kUnknownLanguageId, "ab", 2));  // a private source id
  ASSERT_TRUE(it->GetToken(&token));
  // Sources and targets draw from one counter: after target numbers 0 and 1, this source gets 2.
  EXPECT_EQ(token.id, 0x208F0002u);
}

// Checks both ways from a token to text: FillTokenText works from the id, while GetTokenString
// prefers the token's text and falls back to the id when that text is empty.
TEST(DirectTokenDictionaryTest, FillTokenTextAndStrings) {
  auto dict = Build({"a", "b"}, 2, true, kUnknownLanguageId, true);
  struct Case {
    uint32_t id;
    bool ok;
    std::string text;
  };
  const Case cases[] = {
      {0x21000000 | 0xE9, true, "\xC3\xA9"},  // a target outside the runs
      {0x20800000 | 0xE9, false, ""},         // a source outside the runs
      {0x20800061, true, "a"},
      {0x20800000, true, ""},  // code 0
      {0x21000000, true, ""},
  };
  for (const Case& c : cases) {
    TokenValue token;
    token.id = c.id;
    // The leftover text shows that a successful call replaces it, even when the right answer is an
    // empty text, as for code 0.
    token.text = "x";
    EXPECT_EQ(dict->FillTokenText(&token), c.ok) << std::hex << c.id;
    if (c.ok) {
      EXPECT_EQ(token.text, c.text);
    }
  }
  TokenValue token;
  // Reversal goes by character, not by byte: the two bytes of é keep their order while the three
  // characters are turned round.
  token.text = "ab\xC3\xA9";
  std::string out;
  ASSERT_TRUE(dict->GetTokenString(token, &out));
  EXPECT_EQ(out,
            "\xC3\xA9"
            "ba");  // reversed_token
  token.text.clear();
  token.id = 0x20800062;
  ASSERT_TRUE(dict->GetTokenString(token, &out));
  EXPECT_EQ(out, "b");
  // 0x63 is 'c', a source outside the runs {a, b}, so the id names no string.
  token.id = 0x20800063;
  EXPECT_FALSE(dict->GetTokenString(token, &out));
}

// Folding applies to sources and not to targets: 'A' becomes 'a' (0x61) when pushed as a source
// but keeps 0x41 as a target.
TEST(DirectTokenDictionaryTest, CaseFoldingAndPushRules) {
  auto dict = Build({"a"}, 0, false);
  TokenDictionaryIteratorPtr it(dict->CreateIterator());
  TokenValue token;
  ASSERT_TRUE(it->PushSource(-1, kUnknownLanguageId, "A", 1));
  ASSERT_TRUE(it->GetToken(&token));
  EXPECT_EQ(token.text, "a");
  EXPECT_EQ(token.id, 0x800061u);
  // The iterator holds one piece, so a second push fails and leaves the depth at 1. Pop frees the
  // place, and a second Pop finds nothing to remove.
  EXPECT_FALSE(it->PushSource(-1, kUnknownLanguageId, "a", 1));  // one piece at a time
  EXPECT_EQ(it->GetDepth(), 1);
  EXPECT_FALSE(it->Start());
  EXPECT_TRUE(it->Pop());
  EXPECT_FALSE(it->Pop());
  EXPECT_TRUE(it->IsEnd());
  ASSERT_TRUE(it->PushTarget(-1, kUnknownLanguageId, "A", 1));
  ASSERT_TRUE(it->GetToken(&token));
  EXPECT_EQ(token.id, 0x1000041u);
  EXPECT_EQ(token.text, "A");
  it->Next();
  EXPECT_TRUE(it->IsEnd());
  EXPECT_FALSE(it->GetToken(&token));
}

// Tokenize cuts the key into characters and stops at the first it can't take. In "axb" the 'x'
// stops it at offset 1 with "a" already appended; in the third failing case the start, 3, is past
// the key and the offset stays as given.
TEST(DirectTokenDictionaryTest, Tokenize) {
  auto dict = Build({"a", "b", "\xC3\xA9"}, 0, true, 4);
  struct Case {
    std::string key;
    int start;
    bool ok;
    int end;
    size_t count;
  };
  const Case cases[] = {
      {"ab", 0, true, 2, 2},     {"a\xC3\xA9", 0, true, 3, 2}, {"axb", 0, false, 1, 1},
      {"a\xC3", 0, false, 1, 1}, {"", 0, true, 0, 0},          {"ab", 3, false, 3, 0},
      {"ab", 1, true, 2, 1},
  };
  for (const Case& c : cases) {
    // Fresh lists for each case make the sizes count the output of one call.
    std::vector<std::string> strings;
    std::vector<int> languages;
    int offset = c.start;
    EXPECT_EQ(dict->Tokenize(0, c.key, &offset, &strings, &languages), c.ok) << c.key;
    EXPECT_EQ(offset, c.end) << c.key;
    EXPECT_EQ(strings.size(), c.count) << c.key;
    EXPECT_EQ(languages, std::vector<int>(c.count, 4));
  }
}

// A dictionary without data must answer each query with a neutral value or a refusal, and never
// hand out an iterator.
TEST(DirectTokenDictionaryTest, NotLoaded) {
  DirectTokenDictionary dict;
  EXPECT_EQ(dict.GetName(), "DirectTokenDictionary");
  EXPECT_EQ(dict.GetTokenCategory(), -2);
  EXPECT_EQ(dict.GetLanguageId(), kUnknownLanguageId);
  EXPECT_EQ(dict.GetSerializedSize(), 0);
  EXPECT_EQ(dict.CreateIterator(), nullptr);
  EXPECT_EQ(dict.CreateBFSIterator(), nullptr);
  EXPECT_TRUE(dict.IsUsingReversedToken());
  TokenValue token;
  EXPECT_FALSE(dict.FillTokenText(&token));
  storage_testing::FailingPersister out(-1);
  EXPECT_FALSE(dict.Save(&out));
  // Each prefix shorter than 48 bytes must be refused with 0, wherever the cut falls.
  for (size_t length = 0; length < 48; ++length) {
    EXPECT_EQ(dict.Load(ChunkFromString(ExpectSaved(*Build({"a"})).substr(0, length))), 0);
  }
  EXPECT_TRUE(Registerer<TokenDictionaryInterface>::HasAlias("DirectTokenDictionary"));
  EXPECT_TRUE(Registerer<TokenDictionaryBuilderInterface>::HasAlias("DirectTokenDictionary"));
}

// Accepted pieces end at columns 2 and 3. An empty piece starts no text of its own but extends the
// states at its source column, adding its score; input type 2 marks a target.
TEST(DirectTokenDictionaryTest, BreadthFirstContinuations) {
  auto dict = Build({"a", "b", "c"}, 0, true, kUnknownLanguageId);
  TokenDictionaryBFSIteratorPtr it(dict->CreateBFSIterator());
  it->AddColumn(Piece(0, 1, "a", -1.0f, 10));
  it->AddColumn(Piece(1, 2, "b", -2.0f, 11));
  it->AddColumn(Piece(0, 2, "c", -3.0f, 12));
  it->AddColumn(Piece(0, 2, "bc", -4.0f, 13));
  it->AddColumn(Piece(0, 2, "d", -5.0f, 14));            // not accepted
  it->AddColumn(Piece(1, 2, "ab", -5.0f, 15, 2));        // a two-character target
  it->AddColumn(Piece(1, 2, "\xC3\xA9", -0.5f, 16, 2));  // a target: any one character
  it->AddColumn(Piece(2, 3, "", -0.25f, 20));            // continues column 2
  it->AddColumn(Piece(0, 3, "", -0.25f, 21));            // continues column 0: nothing
  it->SelectColumn(3);
  std::vector<std::string> texts;
  std::vector<float> scores;
  std::vector<TokenDictionaryBFSIterator::StateId> ids;
  for (; !it->IsEnd(); it->Next()) {
    TokenValue token;
    ASSERT_TRUE(it->GetToken(&token));
    texts.push_back(token.text);
    scores.push_back(it->GetScore());
    TokenDictionaryBFSIterator::StateId id;
    ASSERT_TRUE(it->GetCurrentStateId(&id));
    ids.push_back(id);
  }
  // Column 3 holds the four states of column 2 carried on by tag 20: "d" was not accepted, the
  // two-character target was dropped, and column 0 had no state to extend.
  EXPECT_EQ(texts, (std::vector<std::string>{"b", "c", "bc", "\xC3\xA9"}));
  // Each score is the piece's own plus -0.25, as in -2 - 0.25 = -2.25. These values are exact in
  // binary, so plain equality is enough.
  EXPECT_EQ(scores, (std::vector<float>{-2.25f, -3.25f, -4.25f, -0.75f}));
  std::vector<std::pair<int32_t, int32_t>> path;
  ASSERT_TRUE(it->GetStatePath(ids[1], &path));
  // The path runs from the last piece to the first: the continuation with tag 20 ending at 3, then
  // "c" with tag 12 ending at 2.
  EXPECT_EQ(path, (std::vector<std::pair<int32_t, int32_t>>{{3, 20}, {2, 12}}));
  TokenDictionaryBFSIterator::StateId back;
  ASSERT_TRUE(it->GetStateBackPointer(ids[0], &back));
  // The back pointer spans the whole chain: "b" starts at column 1, and its continuation ends at
  // 3.
  EXPECT_EQ(back.first, 1);
  EXPECT_EQ(back.second, 3);
  float score = 0;
  ASSERT_TRUE(it->GetStateScore(ids[3], &score));
  EXPECT_EQ(score, -0.75f);
  // The target piece's own token.
  it->SelectColumn(2);
  int targets = 0;
  for (; !it->IsEnd(); it->Next()) {
    TokenValue token;
    it->GetToken(&token);
    if ((token.id & 0x1000000) != 0) {
      EXPECT_EQ(token.id, 0x10000E9u);
      ++targets;
    }
  }
  EXPECT_EQ(targets, 1);
  // Invented ids name nothing.
  for (TokenDictionaryBFSIterator::StateId invented :
       {TokenDictionaryBFSIterator::StateId{(3 << 18) | 9, 0},
        TokenDictionaryBFSIterator::StateId{(3 << 18) | (4 << 9), 0},
        TokenDictionaryBFSIterator::StateId{(9 << 18), 0},
        TokenDictionaryBFSIterator::StateId{(1 << 18), 1},
        TokenDictionaryBFSIterator::StateId{-1, 0}}) {
    EXPECT_FALSE(it->GetStatePath(invented, &path));
    EXPECT_FALSE(it->GetStateBackPointer(invented, &back));
    EXPECT_FALSE(it->GetStateScore(invented, &score));
  }
  EXPECT_EQ(it->TruncateColumns(2), 2);
  // Column 2 was selected and is now cut off, so no state is left; selecting the removed column 3
  // finds none either.
  EXPECT_TRUE(it->IsEnd());
  it->SelectColumn(3);
  EXPECT_TRUE(it->IsEnd());
}

// A continuation whose continued column lies after its own: cutting that column off leaves the
// selected state without the piece it continued, so the iterator is at its end.
TEST(DirectTokenDictionaryTest, ContinuationOfATruncatedColumnIsGone) {
  auto dict = Build({"a"});
  TokenDictionaryBFSIteratorPtr it(dict->CreateBFSIterator());
  it->AddColumn(Piece(0, 3, "a", -1.0f, 1));
  // This piece goes backwards, from column 3 to column 1. Column 1 therefore survives a cut at 2,
  // while the "a" it extends, stored at column 3, does not.
  it->AddColumn(Piece(3, 1, "", -0.5f, 2));
  it->SelectColumn(1);
  ASSERT_FALSE(it->IsEnd());
  TokenValue token;
  ASSERT_TRUE(it->GetToken(&token));
  EXPECT_EQ(token.text, "a");
  EXPECT_EQ(it->TruncateColumns(2), 1);
  EXPECT_TRUE(it->IsEnd());
  EXPECT_FALSE(it->GetToken(&token));
  EXPECT_EQ(it->GetScore(), 0.0f);
  TokenDictionaryBFSIterator::StateId id;
  EXPECT_FALSE(it->GetCurrentStateId(&id));
  it->Next();
  EXPECT_TRUE(it->IsEnd());
}

// Two limits are tested: a column keeps kMaxPiecesPerColumn of the 600 pieces offered, and a
// target column equal to kMaxColumns is already out of range.
TEST(DirectTokenDictionaryTest, PiecesPastTheCapAreDropped) {
  auto dict = Build({"a"});
  TokenDictionaryBFSIteratorPtr it(dict->CreateBFSIterator());
  for (int i = 0; i < 600; ++i) it->AddColumn(Piece(0, 1, "a", 0.0f, i));
  it->AddColumn(Piece(0, DirectTokenDictionary::kMaxColumns, "a", 0.0f));
  it->SelectColumn(1);
  int states = 0;
  for (; !it->IsEnd(); it->Next()) ++states;
  EXPECT_EQ(states, DirectTokenDictionary::kMaxPiecesPerColumn);
  it->SelectColumn(DirectTokenDictionary::kMaxColumns);
  EXPECT_TRUE(it->IsEnd());
}

TEST(DirectTokenDictionaryTest, PrivateIdsAreDistinctAcrossThreads) {
  auto dict = Build({"a"});
  // Sized before the threads start, so each thread appends to its own inner list and no list moves
  // under another.
  std::vector<std::vector<uint32_t>> ids(8);
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    // The index is captured by value, since the loop changes t while the threads run. Each thread
    // has its own iterator, which leaves the dictionary as the object they share.
    threads.emplace_back([&, t] {
      TokenDictionaryIteratorPtr it(dict->CreateIterator());
      for (int i = 0; i < 500; ++i) {
        TokenValue token;
        it->PushTarget(-1, kUnknownLanguageId, "xy", 2);
        it->GetToken(&token);
        ids[t].push_back(token.id);
        it->Reset();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<uint32_t> all;
  for (const auto& list : ids) all.insert(list.begin(), list.end());
  // 8 threads times 500 pushes give 4000 ids; a smaller set would mean that two pushes got the
  // same private number.
  EXPECT_EQ(all.size(), 4000u);
}

// Both a text of two characters and an empty one must stop the builder at its size check. The
// backslashes are there because the expected message is a regular expression.
TEST(DirectTokenDictionaryBuilderDeathTest, EntriesMustBeOneCharacter) {
  EXPECT_DEATH(Build({"ab"}), "Check failed: 1 == ut.size\\(\\) ");
  EXPECT_DEATH(Build({""}), "Check failed: 1 == ut.size\\(\\) ");
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
