/*
 * Tests a dictionary that maps single characters to token indexes, from building through lookup to
 * its saved image. Small dictionaries come from one helper and are queried through a depth-first
 * iterator, a breadth-first iterator, Tokenize() and GetTokenString(). The load tests assemble
 * images by hand from a header and two tables, characters first and ids second, and expect 0 from
 * Load() for a refused image and the image's full size for an accepted one. The last tests load
 * seed images from disk and run the builder into its fatal check.
 */
#include "i18n/input/engine/hmm/internal/storage/token/simple_mapping_token_dictionary.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/token/direct_token_dictionary.h"
#include "i18n/input/engine/storage/saved_testing.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/image_writer.h"
#include "testing/fixtures.h"
#include "testing/log_capture.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using Entry = TokenDictionaryBuilderInterface::Entry;
using image_writer::FlatVector32Image;
using image_writer::ImageWriter;
using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;

// Entries keep the order of `mapping`, which matters when two characters share an index: the later
// one becomes the index's display text. The language is fixed at 4, and the result is null when
// the builder makes no dictionary, as for an empty mapping.
std::unique_ptr<SimpleMappingTokenDictionary> Build(
    const std::vector<std::pair<std::string, uint32_t>>& mapping, int category = 1,
    bool case_sensitive = true) {
  std::vector<Entry> entries;
  for (const auto& m : mapping) {
    Entry entry;
    entry.text = m.first;
    entry.index = m.second;
    entries.push_back(entry);
  }
  TokenDictionaryBuilderInterface::Options options;
  options.category = category;
  options.case_sensitive = case_sensitive;
  options.language = 4;
  return std::unique_ptr<SimpleMappingTokenDictionary>(static_cast<SimpleMappingTokenDictionary*>(
      SimpleMappingTokenDictionaryBuilder().Build(options, &entries)));
}

using storage_testing::ExpectSaved;

TEST(SimpleMappingTokenDictionaryTest, SharedTokensAndKeyTexts) {
  auto dict = Build({{"a", 5}, {"b", 5}});
  ASSERT_NE(dict, nullptr);
  TokenDictionaryIteratorPtr it(dict->CreateIterator());
  TokenValue token;
  for (const char* text : {"a", "b"}) {
    // Category -1 and the unknown language act as wildcards, so the query matches a dictionary of
    // category 1 and language 4.
    ASSERT_TRUE(it->PushSource(-1, kUnknownLanguageId, text, 1));
    ASSERT_TRUE(it->GetToken(&token));
    // The id holds the category in its top four bits and the index below: (1 << 28) | 5. The text
    // is the index doubled, 5 * 2 = 0x0A.
    EXPECT_EQ(token.id, 0x10000005u);
    EXPECT_EQ(token.text, "\x0A");
    EXPECT_EQ(token.language, 4);
    // Without the reset the next text would be pushed as a continuation of this one.
    it->Reset();
  }
  std::string text;
  ASSERT_TRUE(dict->GetTokenString(token, &text));
  EXPECT_EQ(text, "b");  // the entry that came last
  ASSERT_TRUE(it->PushSource(-1, kUnknownLanguageId, "ab", 2));
  ASSERT_TRUE(it->GetToken(&token));
  // Two characters have no single index, so the pair gets an id made up for it, and its text is
  // the two key codes joined.
  EXPECT_EQ(token.id, 0x10800000u | 0xF0000u);
  EXPECT_EQ(token.text, "\x0A\x0A");
  ASSERT_TRUE(dict->GetTokenString(token, &text));
  EXPECT_EQ(text, "bb");
  it->Reset();
  EXPECT_FALSE(it->PushSource(-1, kUnknownLanguageId, "ax", 2));
  // The refused push of "ax" needs no reset before this one. The target side takes a code point
  // that is not in the mapping.
  ASSERT_TRUE(it->PushTarget(-1, 9, "\xC3\xA9", 2));
  ASSERT_TRUE(it->GetToken(&token));
  EXPECT_EQ(token.id, (1u << 28) | 0x10000E9u);
  // A direct code point has the odd key code 0xE9 * 2 + 1 = 467. As a varint that is 0x53 with the
  // continuation bit, 0xD3, then 467 >> 7 = 3.
  EXPECT_EQ(token.text, "\xD3\x03");
  EXPECT_EQ(token.language, 9);
  EXPECT_FALSE(it->PushTarget(-1, 9, "a", 1));  // one piece
  it->Reset();
  EXPECT_FALSE(it->PushTarget(-1, 9, "ab", 2));

  TokenValue fill;
  // A direct code point id can be filled although the mapping holds just "a" and "b". The id 6
  // below has neither category 1 in its top bits nor a mapped index.
  fill.id = (1u << 28) | 0x1000000u | 0x4E2D;
  EXPECT_TRUE(dict->FillTokenText(&fill));
  fill.id = 6;
  EXPECT_FALSE(dict->FillTokenText(&fill));
}

TEST(SimpleMappingTokenDictionaryTest, Tokenize) {
  auto dict = Build({{"a", 5}, {"b", 5}});
  struct Case {
    std::string key;
    bool ok;
    int end;
    size_t count;
  };
  // The offset ends after the last whole token. In the second case 0x0A is index 5, but 0x0C is
  // index 6, which is unmapped, so reading stops at 1. In the third, 0x80 announces another varint
  // byte that never comes. An empty key counts as read to its end.
  const Case cases[] = {
      {"\x0A\x0A", true, 2, 2}, {"\x0A\x0C", false, 1, 1}, {"\x0A\x80", false, 1, 1},
      {"\xD3\x03", true, 2, 1}, {"", true, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> strings;
    std::vector<int> languages;
    int offset = 0;
    EXPECT_EQ(dict->Tokenize(0, c.key, &offset, &strings, &languages), c.ok);
    EXPECT_EQ(offset, c.end);
    EXPECT_EQ(strings.size(), c.count);
  }
}

TEST(SimpleMappingTokenDictionaryTest, CaseFoldingAndBreadthFirst) {
  auto dict = Build({{"a", 1}, {"b", 2}}, 1, false);
  TokenDictionaryIteratorPtr it(dict->CreateIterator());
  TokenValue token;
  // The dictionary is built without case sensitivity, so the depth-first iterator folds "A" to "a"
  // and finds index 1.
  ASSERT_TRUE(it->PushSource(-1, kUnknownLanguageId, "A", 1));
  ASSERT_TRUE(it->GetToken(&token));
  EXPECT_EQ(token.id, 0x10000001u);

  TokenDictionaryBFSIteratorPtr bfs(dict->CreateBFSIterator());
  BFSColumnInput piece;
  piece.source_column = 0;
  piece.target_column = 1;
  // The four pieces all run from column 0 to column 1, so they are alternatives for the same step
  // and not a sequence.
  for (const char* text : {"A", "a", "ab", "x"}) {
    piece.text = text;
    piece.text_length = static_cast<int32_t>(std::strlen(text));
    piece.score = -1.5f;
    bfs->AddColumn(piece);
  }
  {
    hmm_testing::ScopedLogCapture log;
    // Input type 2 marks a target piece. It must add no state, which the count of ids after the
    // loop confirms.
    piece.input_type = 2;
    piece.text = "a";
    piece.text_length = 1;
    bfs->AddColumn(piece);
    EXPECT_TRUE(log.Contains("TargetToken is not supported in BFS iterator by now."));
  }
  bfs->SelectColumn(1);
  std::vector<uint32_t> ids;
  TokenDictionaryBFSIterator::StateId state;
  for (; !bfs->IsEnd(); bfs->Next()) {
    ASSERT_TRUE(bfs->GetToken(&token));
    ids.push_back(token.id);
    EXPECT_EQ(bfs->GetScore(), -1.5f);
    ASSERT_TRUE(bfs->GetCurrentStateId(&state));
  }
  ASSERT_EQ(ids.size(), 2u);  // "A" is not kept, nor "x", nor the target
  EXPECT_EQ(ids[0], 0x10000001u);
  EXPECT_EQ(ids[1], 0x10800000u | 0xF0000u);  // "ab": the first private id
  // After the loop `state` is that of "ab", the second state of column 1: the column is in the low
  // 16 bits, the position within the column above them.
  EXPECT_EQ(state.first, 1 | (1 << 16));
  std::vector<std::pair<int32_t, int32_t>> path;
  EXPECT_TRUE(bfs->GetStatePath(state, &path));
  // Position 2 is past the two states of column 1. The next two queries fail on a nonzero second
  // part and on a column that was never added.
  EXPECT_FALSE(bfs->GetStatePath({1 | (2 << 16), 0}, &path));
  EXPECT_FALSE(bfs->GetStatePath({1, 1}, &path));
  float score;
  EXPECT_FALSE(bfs->GetStateScore({7, 0}, &score));
}

TEST(SimpleMappingTokenDictionaryTest, SaveLoadAndMismatchedTables) {
  auto dict = Build({{"a", 5}, {"\xC3\xA9", 7}});
  const std::string saved = ExpectSaved(*dict);
  EXPECT_EQ(static_cast<size_t>(dict->GetSerializedSize()), saved.size());
  SimpleMappingTokenDictionary loaded;
  ASSERT_EQ(static_cast<size_t>(loaded.Load(ChunkFromString(saved))), saved.size());
  EXPECT_EQ(ExpectSaved(loaded), saved);
  const std::string header = ImageWriter().U32(3).U32(26).U32(1).U32(0).str();
  // The first image has two characters for one id, the second has two empty tables. Both must be
  // refused without touching what `loaded` already holds, hence the comparison with `saved` and
  // the lookup of index 7 after each.
  for (const std::string& bad : {header + FlatVector32Image({'x', 'y'}) + FlatVector32Image({1}),
                                 header + FlatVector32Image({}) + FlatVector32Image({})}) {
    EXPECT_EQ(loaded.Load(ChunkFromString(bad)), 0);
    EXPECT_EQ(ExpectSaved(loaded), saved);
    TokenValue token;
    token.id = (1u << 28) | 7;
    std::string text;
    EXPECT_TRUE(loaded.GetTokenString(token, &text));
    EXPECT_EQ(text, "\xC3\xA9");
  }
  // Cuts the image at every length from 0 to one byte short; no prefix may load.
  for (size_t length = 0; length < saved.size(); ++length) {
    EXPECT_EQ(loaded.Load(ChunkFromString(saved.substr(0, length))), 0);
  }
  EXPECT_EQ(Build({}), nullptr);
  // The dictionary and its builder are registered under the same name, each in the registry of its
  // own interface.
  EXPECT_TRUE(Registerer<TokenDictionaryInterface>::HasAlias("SimpleMappingTokenDictionary"));
  EXPECT_TRUE(
      Registerer<TokenDictionaryBuilderInterface>::HasAlias("SimpleMappingTokenDictionary"));
}

// Counts that no byte holds: a zero-width character table claims any number of NUL characters.
// Refused with one line before any map is built; a one-element zero-width table still loads.
TEST(SimpleMappingTokenDictionaryTest, CountsNotHeldByBytesAreRefused) {
  const std::string header = ImageWriter().U32(3).U32(26).U32(1).U32(0).str();
  // A table that is just a count and a width of 0, with no element bytes after them, so the image
  // stays tiny whatever the count says.
  const auto zero_width = [](uint32_t count) { return ImageWriter().U32(count).U32(0).str(); };
  // The counts run from the largest 32-bit value down to 2, the smallest that is refused.
  for (uint32_t count : {0xFFFFFFFFu, 16u << 20, 2u}) {
    SCOPED_TRACE(count);
    hmm_testing::ScopedLogCapture log;
    SimpleMappingTokenDictionary dict;
    EXPECT_EQ(dict.Load(ChunkFromString(header + zero_width(count) + zero_width(count))), 0);
    EXPECT_FALSE(dict.loaded());
    // Exactly one line means that loading stopped at the first bad table and did not go on to
    // report the second.
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_TRUE(log.Contains("width 0"));
  }
  SimpleMappingTokenDictionary one;
  const std::string single = header + zero_width(1) + FlatVector32Image({5});
  EXPECT_EQ(static_cast<size_t>(one.Load(ChunkFromString(single))), single.size());
  EXPECT_TRUE(one.loaded());
}

// Characters without an interchange text (controls, surrogates, values past Unicode) load with
// the text " " and one warning for all of them, not a line per character.
TEST(SimpleMappingTokenDictionaryTest, InvalidCharactersLogOneLine) {
  const std::string header = ImageWriter().U32(3).U32(26).U32(1).U32(0).str();
  std::vector<uint32_t> characters, ids;
  for (uint32_t i = 0; i < 300; ++i) {
    // Over 300 values, 100 are surrogates (0xD800 to 0xD929), 100 lie past 0x10FFFF and 100 are
    // 'a', which gives the 200 in the warning.
    characters.push_back(i % 3 == 0 ? 0xD800 + i : i % 3 == 1 ? 0x110000 + i : 'a');
    ids.push_back((3u << 28) | (i + 1));
  }
  // The last index, 299, leaves remainder 2 and so held an 'a'. Replacing it with a valid
  // character keeps the invalid count at 200.
  characters.back() = 0xE9;
  const std::string image = header + FlatVector32Image(characters) + FlatVector32Image(ids);
  hmm_testing::ScopedLogCapture log;
  SimpleMappingTokenDictionary dict;
  ASSERT_EQ(static_cast<size_t>(dict.Load(ChunkFromString(image))), image.size());
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_TRUE(log.Contains("200 characters are not valid for interchange (the first 0xd800)"));
  std::string text;
  TokenValue token;
  // Ids were numbered from 1, so index 1 belongs to the surrogate 0xD800 and index 300 to the
  // replaced last character.
  token.id = (3u << 28) | 1;
  ASSERT_TRUE(dict.GetTokenString(token, &text));
  EXPECT_EQ(text, " ");
  token.id = (3u << 28) | 300;
  ASSERT_TRUE(dict.GetTokenString(token, &text));
  EXPECT_EQ(text, "\xC3\xA9");
}

// The fuzzer's seeds, written by a script from the layout: each loads and saves back whole.
TEST(CharacterTokenDictionariesTest, SeedImagesLoad) {
  const std::string dir = std::string(HMM_SOURCE_DIR) +
                          "/src/i18n/input/engine/hmm/internal/storage/token/"
                          "token_dictionaries_fuzzer_corpus/";
  const std::string direct_bytes = hmm_testing::ReadFileOrDie(dir + "direct");
  DirectTokenDictionary direct;
  ASSERT_EQ(static_cast<size_t>(direct.Load(ChunkFromString(direct_bytes))), direct_bytes.size());
  // Saving must give back the same bytes, so a seed that loads but is laid out differently would
  // fail here.
  EXPECT_EQ(ExpectSaved(direct), direct_bytes);
  EXPECT_TRUE(direct.IsAcceptedCodePoint('c'));
  EXPECT_FALSE(direct.IsAcceptedCodePoint('d'));
  EXPECT_TRUE(direct.IsAcceptedCodePoint(0xE9));
  const std::string mapping_bytes = hmm_testing::ReadFileOrDie(dir + "simple_mapping");
  SimpleMappingTokenDictionary mapping;
  ASSERT_EQ(static_cast<size_t>(mapping.Load(ChunkFromString(mapping_bytes))),
            mapping_bytes.size());
  EXPECT_EQ(ExpectSaved(mapping), mapping_bytes);
  TokenValue token;
  token.id = 0x10000006;
  std::string text;
  ASSERT_TRUE(mapping.GetTokenString(token, &text));
  EXPECT_EQ(text, "c");
}

TEST(SimpleMappingTokenDictionaryBuilderDeathTest, EntriesMustBeOneCharacter) {
  // "ab" has two characters where an entry must have one. The pattern is a regular expression,
  // which is why the parentheses are escaped.
  EXPECT_DEATH(Build({{"ab", 1}}), "Check failed: 1 == ut.size\\(\\) ");
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
