/*
 * Exercises KoreanTokenDictionary from its jamo tables up to its iterators. The table tests call
 * the static decomposition functions directly and compare them with ICU. The others have
 * KoreanImage build and save a small trie dictionary in memory, load those bytes, then push text
 * through an iterator and read tokens back. Since the images hold a few known keys, the expected
 * ids follow from the category shifted left by 28 plus the entry's index. The tests share no
 * state.
 */
#include "i18n/input/engine/hmm/internal/storage/token/korean_token_dictionary.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/trie/text_helpers.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "testing/log_capture.h"
#include "testing/utf8_testing.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using Entry = TokenDictionaryBuilderInterface::Entry;
using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;

std::string Reversed(const std::string& s) {
  // The reversal works by code point because a jamo takes three bytes in UTF-8, so reversing bytes
  // would leave invalid text.
  return ReverseUtf8ByCodepoints(s.data(), static_cast<int>(s.size()));
}

// A Korean image from the trie token dictionary's builder (the same layout): the last word, its
// case flag, is read as the flags (1: keys stored reversed).
std::string KoreanImage(const std::vector<std::pair<std::string, uint32_t>>& stored_keys,
                        bool reversed_keys, int category = 1, int language = 5) {
  std::vector<Entry> entries;
  for (const auto& key : stored_keys) {
    Entry entry;
    entry.text = key.first;
    entry.index = key.second;
    entries.push_back(entry);
  }
  TokenDictionaryBuilderInterface::Options options;
  options.category = category;
  options.language = language;
  options.case_sensitive = reversed_keys;
  // The builder hands over a raw pointer, which the unique_ptr frees once the image has been
  // saved.
  std::unique_ptr<TokenDictionaryInterface> dict(TokenDictionaryBuilder().Build(options, &entries));
  MemoryChunk chunk;
  MemoryChunkStoragePersister persister(&chunk);
  // EXPECT is needed here because gtest's ASSERT macros return without a value, which a function
  // returning a string cannot do.
  EXPECT_TRUE(dict->Save(&persister));
  return ChunkToString(chunk);
}

using hmm_testing::Utf8;

TEST(KoreanTokenDictionaryTest, Decomposition) {
  // The cases cover a plain syllable, a double tail split in two (갃 is U+AC03, tail index 3,
  // giving ㄱ and ㅅ), a compound vowel split in two (ㅘ gives ㅗ and ㅏ), the last syllable U+D7A3,
  // and two syllables in a row.
  const std::pair<const char*, const char*> cases[] = {
      {"가", "ㄱㅏ"}, {"갃", "ㄱㅏㄱㅅ"}, {"과", "ㄱㅗㅏ"}, {"힣", "ㅎㅣㅎ"}, {"가나", "ㄱㅏㄴㅏ"}};
  for (const auto& c : cases) {
    std::string jamo;
    ASSERT_TRUE(KoreanTokenDictionary::DecomposeHangul(c.first, &jamo)) << c.first;
    EXPECT_EQ(jamo, c.second);
  }
  // A refused text must leave the output as it was. "가a" matters most here, as its first character
  // does decompose before the second one fails, and "\xEA\xB0" is 가 with its last byte cut off.
  std::string jamo = "kept";
  for (const char* text : {"", "ㄱ", "a", "%", "가a", "\xEA\xB0"}) {
    EXPECT_FALSE(KoreanTokenDictionary::DecomposeHangul(text, &jamo)) << text;
    EXPECT_EQ(jamo, "kept");
  }
}

// ICU's NFD gives each syllable's (L, V, T); our jamo are the table entries at those indexes,
// and NFKC of each lead and one-jamo vowel entry is the conjoining jamo of its index.
TEST(KoreanTokenDictionaryTest, DecompositionAgreesWithIcu) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  ASSERT_TRUE(U_SUCCESS(status));
  // The range holds 11,172 syllables, which is 19 leads times 21 vowels times 28 tails, counting
  // no tail as one of the 28.
  for (UChar32 syllable = 0xAC00; syllable <= 0xD7A3; ++syllable) {
    const icu::UnicodeString decomposed = nfd->normalize(icu::UnicodeString(syllable), status);
    ASSERT_TRUE(U_SUCCESS(status));
    ASSERT_TRUE(decomposed.length() == 2 || decomposed.length() == 3);
    const int lead = decomposed.charAt(0) - 0x1100;
    const int vowel = decomposed.charAt(1) - 0x1161;
    // The tail base 0x11A7 lies one below the first trailing consonant, so index 0 is free to mean
    // no tail. U+AC01, for example, decomposes to 1100 1161 11A8 and gives the indexes 0, 0 and 1.
    const int tail = decomposed.length() == 3 ? decomposed.charAt(2) - 0x11A7 : 0;
    std::string jamo;
    ASSERT_TRUE(KoreanTokenDictionary::DecomposeHangul(Utf8(icu::UnicodeString(syllable)), &jamo));
    ASSERT_EQ(jamo, std::string(KoreanTokenDictionary::LeadJamo(lead)) +
                        KoreanTokenDictionary::VowelJamo(vowel) +
                        KoreanTokenDictionary::TailJamo(tail))
        << std::hex << syllable;
  }
  // Compatibility jamo become conjoining ones under NFKC, so U+3131 must give U+1100. Tails cannot
  // be checked the same way, since that same ㄱ yields the lead and not the tail U+11A8.
  for (int i = 0; i < 19; ++i) {
    const icu::UnicodeString lead =
        nfkc->normalize(icu::UnicodeString::fromUTF8(KoreanTokenDictionary::LeadJamo(i)), status);
    EXPECT_EQ(lead, icu::UnicodeString(static_cast<UChar32>(0x1100 + i))) << i;
  }
  for (int i = 0; i < 21; ++i) {
    const icu::UnicodeString entry =
        icu::UnicodeString::fromUTF8(KoreanTokenDictionary::VowelJamo(i));
    // Compound vowels that the table spells as two jamo, such as ㅗㅏ, have no single conjoining
    // character to compare with.
    if (entry.length() != 1) continue;
    EXPECT_EQ(nfkc->normalize(entry, status), icu::UnicodeString(static_cast<UChar32>(0x1161 + i)))
        << i;
  }
}

// Follows one dictionary with reversed keys through source pushes, token texts, target pushes and
// saving. The steps share one iterator, so the Reset calls between them matter.
TEST(KoreanTokenDictionaryTest, ReversedKeysAndTokens) {
  const std::string image =
      KoreanImage({{Reversed("ㄱㅏㄴㅏ"), 1}, {"ㅏㄱ", 2}, {"%", 3}, {"ab", 4}}, true);
  KoreanTokenDictionary dict;
  ASSERT_EQ(static_cast<size_t>(dict.Load(ChunkFromString(image))), image.size());
  EXPECT_EQ(dict.flags(), 1u);
  // The special token is the one stored under "%", here index 3 in category 1.
  EXPECT_EQ(dict.special_token_id(), (1u << 28) | 3u);
  TokenDictionaryIteratorPtr it(dict.CreateIterator());
  TokenValue token;
  ASSERT_TRUE(it->PushSource(-1, kUnknownLanguageId, "가나", 6));  // looks up ㅏㄴㅏㄱ
  // The token text comes out in reading order after a space, although the stored key is reversed.
  ASSERT_TRUE(it->GetToken(&token));
  EXPECT_EQ(token.id, (1u << 28) | 1u);
  EXPECT_EQ(token.language, 5);
  EXPECT_EQ(token.text, " ㄱㅏㄴㅏ");
  EXPECT_FALSE(it->Start());
  EXPECT_EQ(it->GetScore(), 0.0f);
  it->Reset();
  // A text that is not all syllables goes in unchanged, not reversed.
  ASSERT_TRUE(it->PushSource(-1, kUnknownLanguageId, "ㅏㄱ", 6));
  ASSERT_TRUE(it->GetToken(&token));
  EXPECT_EQ(token.text, " ㄱㅏ");
  std::string text;
  // The string is the token text without its space and in reverse order: " ㄱㅏ" gives ㅏㄱ.
  // NaturalOrderKeys expects the same from an unreversed key.
  ASSERT_TRUE(dict.GetTokenString(token, &text));
  EXPECT_EQ(text, "ㅏㄱ");
  it->Reset();
  EXPECT_TRUE(it->PushSource(-1, kUnknownLanguageId, "ab", 2));
  EXPECT_FALSE(it->PushSource(-1, 6, "ab", 2));  // another language
  it->Reset();
  // The token of "%" has an empty key text; FillTokenText of others is a space and the key.
  TokenValue special;
  special.id = dict.special_token_id();
  // The preset text shows that filling replaces what was there, even when the result is empty.
  special.text = "x";
  ASSERT_TRUE(dict.FillTokenText(&special));
  EXPECT_EQ(special.text, "");
  TokenValue other;
  // This id carries no category bits, so the lookup must go by the index alone. Index 9 below is
  // not stored and fails.
  other.id = 2;
  ASSERT_TRUE(dict.FillTokenText(&other));
  EXPECT_EQ(other.text, " ㄱㅏ");
  other.id = 9;
  EXPECT_FALSE(dict.FillTokenText(&other));
  // Targets.
  EXPECT_FALSE(it->PushTarget(-1, kUnknownLanguageId, "가나", 6));
  // A target must be one character, and it needs no entry in the trie: its id is built from the
  // code point, 0x10000000 + 0x1000000 + 0xAC00 = 0x1100AC00.
  ASSERT_TRUE(it->PushTarget(-1, kUnknownLanguageId, "가", 3));
  // The marker text must survive GetToken, because a target token does not write the text field.
  token.text = "caller";
  ASSERT_TRUE(it->GetToken(&token));
  EXPECT_EQ(token.id, (1u << 28) | 0x1000000u | 0xAC00u);
  EXPECT_EQ(token.language, kUnknownLanguageId);  // the query's language
  EXPECT_EQ(token.text, "caller");
  // While a target is held, a source push is refused, even for a stored key.
  EXPECT_FALSE(it->PushSource(-1, kUnknownLanguageId, "ab", 2));
  EXPECT_FALSE(it->IsEnd());
  it->Next();
  EXPECT_TRUE(it->IsEnd());
  EXPECT_TRUE(it->Pop());
  // The text still says "caller", so the result 가 can come only from the code point inside the id.
  ASSERT_TRUE(dict.GetTokenString(token, &text));
  EXPECT_EQ(text, "가");
  // Save gives the bytes back.
  MemoryChunk saved;
  MemoryChunkStoragePersister persister(&saved);
  ASSERT_TRUE(dict.Save(&persister));
  EXPECT_EQ(ChunkToString(saved), image);
  EXPECT_EQ(static_cast<size_t>(dict.GetSerializedSize()), image.size());
}

TEST(KoreanTokenDictionaryTest, NaturalOrderKeys) {
  const std::string image = KoreanImage({{"ㄱㅏ", 1}}, false);
  KoreanTokenDictionary dict;
  ASSERT_NE(dict.Load(ChunkFromString(image)), 0);
  EXPECT_EQ(dict.flags(), 0u);
  TokenDictionaryIteratorPtr it(dict.CreateIterator());
  TokenValue token;
  // With flags 0 the jamo are looked up as ㄱㅏ, without the reversal used above.
  ASSERT_TRUE(it->PushSource(-1, kUnknownLanguageId, "가", 3));
  ASSERT_TRUE(it->GetToken(&token));
  EXPECT_EQ(token.text, " ㄱㅏ");
  std::string text;
  ASSERT_TRUE(dict.GetTokenString(token, &text));
  EXPECT_EQ(text, "ㅏㄱ");
}

TEST(KoreanTokenDictionaryTest, TokenizeAtSpaces) {
  KoreanTokenDictionary dict;
  std::vector<std::string> strings;
  std::vector<int> languages;
  // The starting offset has no effect on the split: "a" at position 0 is still returned, and the
  // offset ends at the key's length, 6. The double space yields no empty piece, the pieces come
  // last first, and no loaded image is needed.
  int offset = 3;
  EXPECT_TRUE(dict.Tokenize(0, "a  b c", &offset, &strings, &languages));
  EXPECT_EQ(strings, (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(languages,
            (std::vector<int>{kUnknownLanguageId, kUnknownLanguageId, kUnknownLanguageId}));
  EXPECT_EQ(offset, 6);
  EXPECT_FALSE(dict.Tokenize(0, "a", nullptr, &strings, &languages));
}

TEST(KoreanTokenDictionaryTest, NotLoadedAndMalformed) {
  KoreanTokenDictionary dict;
  EXPECT_EQ(dict.GetTokenCategory(), -2);
  EXPECT_EQ(dict.GetLanguageId(), kUnknownLanguageId);
  EXPECT_EQ(dict.special_token_id(), 0u);
  // Before loading, the flags default to reversed keys, which is why IsUsingReversedToken is true
  // below.
  EXPECT_EQ(dict.flags(), 1u);
  EXPECT_EQ(dict.CreateIterator(), nullptr);
  EXPECT_EQ(dict.CreateBFSIterator(), nullptr);
  EXPECT_EQ(dict.GetSerializedSize(), 0);
  EXPECT_TRUE(dict.IsUsingReversedToken());
  const std::string image = KoreanImage({{"ㄱ", 1}, {"ㄴ", 2}}, true);
  // Cuts the image at each length short of the full one, so a truncation inside the header or
  // inside the trie data must be refused alike.
  for (size_t length = 0; length < image.size(); ++length) {
    EXPECT_EQ(dict.Load(ChunkFromString(image.substr(0, length))), 0);
  }
  EXPECT_TRUE(Registerer<TokenDictionaryInterface>::HasAlias("KoreanTokenDictionary"));
}

TEST(KoreanTokenDictionaryTest, BreadthFirstOverTheTrie) {
  const std::string image = KoreanImage({{"ㄱㅏ", 1}, {"ㄱ", 2}}, false);
  KoreanTokenDictionary dict;
  ASSERT_NE(dict.Load(ChunkFromString(image)), 0);
  TokenDictionaryBFSIteratorPtr bfs(dict.CreateBFSIterator());
  ASSERT_NE(bfs, nullptr);
  // The same struct is reused for the later pieces, so a field not set again, such as the score or
  // the extend flags, carries over.
  BFSColumnInput piece;
  piece.source_column = 0;
  piece.target_column = 1;
  piece.text = "ㄱ";
  piece.text_length = 3;
  piece.start_from_root = true;
  piece.extend_states = true;
  piece.extendable = true;
  piece.score = -0.5f;
  bfs->AddColumn(piece);
  piece.source_column = 1;
  piece.target_column = 2;
  piece.text = "ㅏ";
  // This piece may not begin a new key, so it has to continue the state that ㄱ left in column 1.
  // The length 3 still fits, as ㅏ also takes three bytes.
  piece.start_from_root = false;
  bfs->AddColumn(piece);
  {
    hmm_testing::ScopedLogCapture log;
    piece.input_type = 2;
    bfs->AddColumn(piece);
    EXPECT_TRUE(log.Contains("TargetToken is not supported in BFS iterator by now."));
  }
  bfs->SelectColumn(2);
  ASSERT_FALSE(bfs->IsEnd());
  TokenValue token;
  ASSERT_TRUE(bfs->GetToken(&token));
  EXPECT_EQ(token.id, (1u << 28) | 1u);
  EXPECT_EQ(token.text, " ㄱㅏ");
  // Scores add up along the path: -0.5 for each of the two pieces.
  EXPECT_EQ(bfs->GetScore(), -1.0f);
  TokenDictionaryBFSIterator::StateId state;
  ASSERT_TRUE(bfs->GetCurrentStateId(&state));
  EXPECT_EQ(state.second, 0);
  std::vector<std::pair<int32_t, int32_t>> path;
  EXPECT_TRUE(bfs->GetStatePath(state, &path));
  EXPECT_EQ(path.size(), 2u);
  // The second half of a valid state id is 0 here, so changing it must make the lookup fail.
  state.second = 1;
  EXPECT_FALSE(bfs->GetStatePath(state, &path));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
