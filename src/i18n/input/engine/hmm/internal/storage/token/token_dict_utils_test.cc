/*
 * Tests the token lookups and key tokenizing against real dictionaries built from a few texts, and
 * against fakes where the exact calls matter. One fake iterator writes each call it gets as a line
 * of text into a list owned by the test, and a fake dictionary hands out that iterator alone to
 * force the breadth-first path. A second fake iterator refuses to pop, to reach the fatal check.
 * Log captures confirm that a miss reports the length of the text and not the text itself. The
 * layout of token ids and key codes, on which the expected numbers rest, has its own test.
 */
#include "i18n/input/engine/hmm/internal/storage/token/token_dict_utils.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_builder.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using Entry = TokenDictionaryBuilderInterface::Entry;

// A dictionary of category 1, language 3, storing the texts as given.
std::unique_ptr<TokenDictionaryInterface> BuildDictionary(
    const std::vector<std::pair<std::string, uint32_t>>& tokens) {
  std::vector<Entry> entries;
  for (const auto& token : tokens) {
    Entry entry;
    entry.text = token.first;
    entry.index = token.second;
    entries.push_back(entry);
  }
  TokenDictionaryBuilderInterface::Options options;
  options.category = 1;
  options.language = 3;
  return std::unique_ptr<TokenDictionaryInterface>(
      TokenDictionaryBuilder().Build(options, &entries));
}

// A breadth-first iterator that records its calls and answers one token for every column.
class RecordingBFSIterator : public TokenDictionaryBFSIterator {
 public:
  // `calls` is not owned and must outlive the iterator, which writes to it even while being
  // released.
  explicit RecordingBFSIterator(std::vector<std::string>* calls) : calls_(calls) {}
  void AddColumn(const BFSColumnInput& piece) override {
    // The three digits after "flags" are start_from_root, extend_states and extendable, in that
    // order, so LookupToken() should give 011.
    calls_->push_back(
        "add " + std::to_string(piece.source_column) + "-" + std::to_string(piece.target_column) +
        " " + std::string(piece.text, piece.text_length) + " units " +
        std::to_string(piece.unit_count) + " tag " + std::to_string(piece.tag) + " flags " +
        std::to_string(piece.start_from_root) + std::to_string(piece.extend_states) +
        std::to_string(piece.extendable) + " type " + std::to_string(piece.input_type) +
        " category " + std::to_string(piece.category) + " language " +
        std::to_string(piece.language) + " score " + std::to_string(piece.score));
    // Remembers how far the pieces reach, so that IsEnd() can tell a selected column with a state
    // from one that was never filled.
    columns_ = piece.target_column;
  }
  void SelectColumn(int column) override {
    calls_->push_back("select " + std::to_string(column));
    selected_ = column;
  }
  int TruncateColumns(int column) override {
    calls_->push_back("truncate " + std::to_string(column));
    // Forgets every column whatever the argument; the lookups under test only truncate to 0.
    columns_ = 0;
    return 0;
  }
  bool GetCurrentStateId(StateId*) const override { return false; }
  bool GetStatePath(StateId, std::vector<std::pair<int32_t, int32_t>>*) const override {
    return false;
  }
  bool GetStateBackPointer(StateId, StateId*) const override { return false; }
  bool GetStateScore(StateId, float*) const override { return false; }
  bool GetToken(TokenValue* out) const override {
    if (out == nullptr || IsEnd()) return false;
    // The id shows which column was selected, and so how many characters the lookup added: three
    // characters give 103.
    out->id = 100 + static_cast<uint32_t>(selected_);
    return true;
  }
  float GetScore() const override { return 0.0f; }
  // -1 makes IsEnd() true, so a column holds a single state.
  void Next() override { selected_ = -1; }
  // A selected column holds one state when pieces reached it, none when told to fail.
  bool IsEnd() const override { return selected_ <= 0 || selected_ > columns_ || fail_; }
  void SetPruner(BFSPrunerInterface*) override {}
  void Release() override {
    calls_->push_back("release");
    // The object deletes itself, so it must come from new and must not be used after this call.
    delete this;
  }
  // Set by a test to make the next lookup miss although its columns were added.
  bool fail_ = false;

 private:
  std::vector<std::string>* calls_;
  int columns_ = 0;
  int selected_ = -1;
};

// A dictionary with a breadth-first iterator only.
class BFSOnlyDictionary : public TokenDictionaryInterface {
 public:
  std::string GetName() const override { return "BFSOnly"; }
  int Load(const MemoryChunk&) override { return 0; }
  bool Save(StoragePersisterInterface*) const override { return false; }
  int GetSerializedSize() const override { return 0; }
  int GetTokenCategory() const override { return 0; }
  int GetLanguageId() const override { return kUnknownLanguageId; }
  // Null here is what makes the sequence lookups turn to CreateBFSIterator().
  TokenDictionaryIterator* CreateIterator() const override { return nullptr; }
  TokenDictionaryBFSIterator* CreateBFSIterator() const override {
    return new RecordingBFSIterator(&calls);
  }
  bool FillTokenText(TokenValue*) const override { return false; }
  bool GetTokenString(const TokenValue&, std::string*) const override { return false; }
  bool Tokenize(int, const std::string&, int*, std::vector<std::string>*,
                std::vector<int>*) const override {
    return false;
  }
  bool IsUsingReversedToken() const override { return false; }

  // Mutable because the const CreateBFSIterator() passes its address to the iterator. It lives in
  // the dictionary, so the calls can still be read after the iterator is gone.
  mutable std::vector<std::string> calls;
};

// A depth-first iterator that finds everything and cannot pop.
class UnpoppableIterator : public TokenDictionaryIterator {
 public:
  bool PushSource(int, int, const char*, int) override { return true; }
  bool PushTarget(int, int, const char*, int) override { return true; }
  bool Start() override { return true; }
  // Start() and IsEnd() report a hit, so a lookup gets as far as Pop() and fails only there.
  bool Pop() override { return false; }
  int GetDepth() const override { return 1; }
  bool GetToken(TokenValue*) const override { return true; }
  float GetScore() const override { return 0.0f; }
  bool IsEnd() const override { return false; }
  void Next() override {}
  void Reset() override {}
};

TEST(TokenValueTest, Defaults) {
  const TokenValue token;
  EXPECT_EQ(token.text, "");
  EXPECT_EQ(token.id, 0u);
  EXPECT_EQ(token.language, kUnknownLanguageId);
  EXPECT_FALSE(token.flag);
  std::vector<TokenValue> tokens(3);
  // Elements made by resizing a vector equal a default token, which the lookups rely on for
  // entries they did not reach.
  EXPECT_EQ(tokens[2], token);
}

TEST(TokenIdTest, Layout) {
  EXPECT_EQ(DirectCodePointTokenId(3, 0xE9), (3u << 28) | 0x1000000u | 0xE9u);
  // An odd key code marks a direct code point: 0xE9 * 2 + 1 = 467.
  EXPECT_EQ(TokenKeyCode(DirectCodePointTokenId(3, 0xE9)), 0xE9u * 2 + 1);
  // Neither the category nor bits 21 to 23 enter the key code; only the index 9 does, doubled to
  // 18.
  EXPECT_EQ(TokenKeyCode((5u << 28) | (7u << 21) | 9u), 18u);
  EXPECT_EQ(TokenIdFromKeyCode(3, 0xE9 * 2 + 1), DirectCodePointTokenId(3, 0xE9));
  // Only the low four bits of the category fit in the id: -2 ends in 1110, which gives 0xE at the
  // top. Code 18 is halved back to 9.
  EXPECT_EQ(TokenIdFromKeyCode(-2, 18), 0xE0000009u);
  struct Case {
    int category, language, dict_category, dict_language;
    bool matches;
  };
  // Category -1 and the unknown language match anything, on the side of the query or of the
  // dictionary. Category and language must both match: the third row fails on the category alone,
  // the fourth on the language alone.
  const Case cases[] = {
      {-1, kUnknownLanguageId, 4, 5, true},
      {4, 5, 4, 5, true},
      {3, 5, 4, 5, false},
      {4, 6, 4, 5, false},
      {3, 6, -1, kUnknownLanguageId, true},
      {-1, 6, 4, kUnknownLanguageId, true},
      {3, kUnknownLanguageId, -1, 5, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TokenQueryMatches(c.category, c.language, c.dict_category, c.dict_language),
              c.matches)
        << c.category << " " << c.language << " " << c.dict_category << " " << c.dict_language;
  }
}

TEST(LookupTokenTest, DepthFirstLookupLeavesTheIteratorEmpty) {
  auto dict = BuildDictionary({{"ab", 1}, {"cba", 2}});
  ASSERT_NE(dict, nullptr);
  // Iterators are given back through Release(), so the pointer needs a deleter that calls it
  // instead of delete.
  std::unique_ptr<TokenDictionaryIterator, void (*)(TokenDictionaryIterator*)> it(
      dict->CreateIterator(), [](TokenDictionaryIterator* i) { i->Release(); });
  TokenValue token;
  EXPECT_TRUE(LookupToken(it.get(), "ab", false, kUnknownLanguageId, true, &token));
  EXPECT_EQ(token.id, (1u << 28) | 1u);
  EXPECT_EQ(token.language, 3);
  // The text of index 1 is its key code, 1 * 2.
  EXPECT_EQ(token.text, "\x02");
  EXPECT_EQ(it->GetDepth(), 0);
  EXPECT_TRUE(
      LookupToken(it.get(), "abc", true, kUnknownLanguageId, true, &token));  // looks up "cba"
  EXPECT_EQ(token.id, (1u << 28) | 2u);
  // This character is in no entry; on the target side it is found as a direct code point.
  EXPECT_TRUE(LookupToken(it.get(), "\xC3\xA9", false, kUnknownLanguageId, false, &token));
  EXPECT_EQ(token.id, DirectCodePointTokenId(1, 0xE9));
  EXPECT_TRUE(LookupToken(it.get(), "ab", false, 3, true, nullptr));
  // The cast selects the depth-first overload, since a bare nullptr would fit both.
  EXPECT_FALSE(LookupToken(static_cast<TokenDictionaryIterator*>(nullptr), "ab", false,
                           kUnknownLanguageId, true, &token));
}

// A miss logs the text's length, never the text, and resets the iterator.
TEST(LookupTokenTest, MissLogsTheLengthOnly) {
  auto dict = BuildDictionary({{"ab", 1}});
  std::unique_ptr<TokenDictionaryIterator, void (*)(TokenDictionaryIterator*)> it(
      dict->CreateIterator(), [](TokenDictionaryIterator* i) { i->Release(); });
  // Leaves a piece in the iterator so that the depth of 0 checked below proves the reset.
  ASSERT_TRUE(it->PushSource(-1, kUnknownLanguageId, "a", 1));
  {
    hmm_testing::ScopedLogCapture log;
    // Asks for a reversed lookup, so neither the text nor its reversal "terces" may show up in the
    // log.
    EXPECT_FALSE(LookupToken(it.get(), "secret", true, 3, true, nullptr));
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].priority, 5);  // WARNING
    EXPECT_NE(log.text().find("Failed to look up token: [6 bytes], language: 3, is_source: 1"),
              std::string::npos)
        << log.text();
    EXPECT_EQ(log.text().find("secret"), std::string::npos);
    EXPECT_EQ(log.text().find("terces"), std::string::npos);
  }
  EXPECT_EQ(it->GetDepth(), 0);
  hmm_testing::ScopedLogCapture log;
  EXPECT_FALSE(
      LookupToken(it.get(), "xy", false, kUnknownLanguageId, false, nullptr));  // two characters
  // 26 is the numeric value of kUnknownLanguageId as it appears in the log.
  EXPECT_TRUE(log.Contains("[2 bytes], language: 26, is_source: 0")) << log.text();
}

TEST(LookupTokenDeathTest, AnIteratorThatCannotPopIsFatal) {
  // A stack object will do, because LookupToken() does not take over or release the iterator.
  UnpoppableIterator it;
  EXPECT_DEATH(LookupToken(&it, "a", false, kUnknownLanguageId, true, nullptr),
               "Check failed: token_iter->Pop\\(\\) ");
}

TEST(LookupTokenTest, BreadthFirstLookupAddsOneColumnPerCharacter) {
  std::vector<std::string> calls;
  RecordingBFSIterator* it = new RecordingBFSIterator(&calls);
  TokenValue token;
  EXPECT_TRUE(LookupToken(it, "ab\xC3\xA9", true, 7, false, &token));
  EXPECT_EQ(token.id, 103u);
  // The reversed text starts with the two-byte character, which still takes one column. No release
  // is listed, because the iterator stays with the caller.
  const std::vector<std::string> expected = {
      "add 0-1 \xC3\xA9 units 1 tag 0 flags 011 type 2 category -1 language 7 score 0.000000",
      "add 1-2 b units 1 tag 0 flags 011 type 2 category -1 language 7 score 0.000000",
      "add 2-3 a units 1 tag 0 flags 011 type 2 category -1 language 7 score 0.000000",
      "select 3",
      "truncate 0",
  };
  EXPECT_EQ(calls, expected);
  calls.clear();
  // Forces a miss, after which the columns must be truncated just as after a hit.
  it->fail_ = true;
  hmm_testing::ScopedLogCapture log;
  EXPECT_FALSE(LookupToken(it, "pq", false, 4, true, &token));
  EXPECT_TRUE(log.Contains("Failed to look up token: [2 bytes], language: 4, is_source: 1"));
  EXPECT_FALSE(log.Contains("pq"));
  EXPECT_EQ(calls.back(), "truncate 0");
  // A source lookup sends input type 0, where the target lookup above sent 2.
  EXPECT_NE(calls[0].find(" type 0 "), std::string::npos);
  it->Release();
}

TEST(LookupTokensTest, FillsFromTheLastSourceText) {
  auto dict = BuildDictionary({{"a", 1}, {"b", 2}});
  // Starts with more entries than there are texts, to show that the list is cut to size as well as
  // filled.
  std::vector<TokenValue> out(5);
  EXPECT_TRUE(LookupTokens(*dict, false, {"a", "b"}, {kUnknownLanguageId, 3}, &out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].id, (1u << 28) | 2u);
  EXPECT_EQ(out[1].id, (1u << 28) | 1u);
  // "b" has index 2, so its text is the key code 4.
  EXPECT_EQ(out[0].text, "\x04");

  EXPECT_TRUE(LookupTokens(*dict, false, {}, {}, &out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(LookupTokens(*dict, false, {"a"}, {kUnknownLanguageId}, nullptr));
  // Two texts with one language are refused before any lookup.
  EXPECT_FALSE(LookupTokens(*dict, false, {"a", "b"}, {kUnknownLanguageId}, &out));
  hmm_testing::ScopedLogCapture log;
  EXPECT_FALSE(LookupTokens(*dict, false, {"a", "zz", "b"},
                            {kUnknownLanguageId, kUnknownLanguageId, kUnknownLanguageId}, &out));
  // The list has its full size even on failure: "b" was found first, "zz" missed, and "a" was
  // never tried.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].id, (1u << 28) | 2u);
  EXPECT_EQ(out[1].id, 0u);  // the walk stopped at "zz"

  TokenDictionary not_loaded;
  // With empty lists there is nothing to miss, so false can come only from the dictionary having
  // no iterator.
  EXPECT_FALSE(LookupTokens(not_loaded, false, {}, {}, &out));
}

TEST(LookupTokensTest, UsesABreadthFirstIteratorWhenThereIsNoOther) {
  BFSOnlyDictionary dict;
  std::vector<TokenValue> out;
  EXPECT_TRUE(
      LookupTokens(dict, false, {"x", "yz"}, {kUnknownLanguageId, kUnknownLanguageId}, &out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].id, 102u);  // "yz": two columns
  EXPECT_EQ(out[1].id, 101u);
  // The iterator is cleared before the first lookup, and released when the wrapper that holds it
  // goes out of scope.
  EXPECT_EQ(dict.calls.front(), "truncate 0");
  EXPECT_EQ(dict.calls.back(), "release");
}

TEST(LookupScoredKeyTokensTest, OneDirectTokenPerCharacterLastFirst) {
  auto dict = BuildDictionary({{"a", 1}});
  std::vector<TokenValue> tokens(7);
  EXPECT_TRUE(LookupScoredKeyTokens(*dict, "a\xC3\xA9\xE4\xB8\xAD", &tokens));
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0].id, DirectCodePointTokenId(1, 0x4E2D));
  EXPECT_EQ(tokens[1].id, DirectCodePointTokenId(1, 0xE9));
  // "a" is also entry 1 of the dictionary, but the target side gives the direct code point id and
  // not the index.
  EXPECT_EQ(tokens[2].id, DirectCodePointTokenId(1, 'a'));
  // The token takes the unknown language of the query, not the dictionary's language 3.
  EXPECT_EQ(tokens[2].language, kUnknownLanguageId);
  EXPECT_TRUE(LookupScoredKeyTokens(*dict, "", &tokens));
  EXPECT_TRUE(tokens.empty());
  EXPECT_FALSE(LookupScoredKeyTokens(*dict, "a", nullptr));
  TokenDictionary not_loaded;
  EXPECT_FALSE(LookupScoredKeyTokens(not_loaded, "a", &tokens));
}

TEST(TokenizeWithDictionaryTest, UnreversesAndReordersTheStrings) {
  // A reversed-token dictionary stores "abc" as "cba".
  auto dict = BuildDictionary({{"cba", 1}, {"\xC3\xA9x", 2}});
  // The key is the texts of indexes 1 and 2 joined, the bytes 02 04.
  std::string key;
  for (uint32_t index : {1u, 2u}) {
    TokenValue token;
    token.id = (1u << 28) | index;
    dict->FillTokenText(&token);
    key += token.text;
  }
  // Entries that were there before must survive both the un-reversing and the reordering.
  std::vector<std::string> strings = {"kept"};
  std::vector<int> languages = {-5};
  EXPECT_TRUE(TokenizeWithDictionary(*dict, key, false, &strings, &languages));
  EXPECT_EQ(strings, (std::vector<std::string>{"kept", "abc", "x\xC3\xA9"}));
  EXPECT_EQ(languages, (std::vector<int>{-5, 3, 3}));
  strings.clear();
  languages.clear();
  // Reverse order swaps the tokens, while the characters within each string still read forwards.
  EXPECT_TRUE(TokenizeWithDictionary(*dict, key, true, &strings, &languages));
  EXPECT_EQ(strings, (std::vector<std::string>{"x\xC3\xA9", "abc"}));
  strings.clear();
  languages.clear();
  // 0x06 would be index 3, which has no entry. The two strings read before it stay in the output
  // although the result is false.
  EXPECT_FALSE(TokenizeWithDictionary(*dict, key + "\x06", false, &strings, &languages));
  EXPECT_EQ(strings.size(), 2u);
  EXPECT_FALSE(TokenizeWithDictionary(*dict, key, false, nullptr, &languages));
  EXPECT_FALSE(TokenizeWithDictionary(*dict, key, false, &strings, nullptr));
}

TEST(JoinTokenStringsTest, InAndAgainstOrder) {
  // The old text shows that the output is replaced and not appended to.
  std::string out = "old";
  JoinTokenStrings({"ab", "c"}, true, &out);
  EXPECT_EQ(out, "abc");
  JoinTokenStrings({"ab", "c"}, false, &out);
  // Only the order of the strings changes; "ab" itself is not reversed.
  EXPECT_EQ(out, "cab");
  JoinTokenStrings({}, false, &out);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
