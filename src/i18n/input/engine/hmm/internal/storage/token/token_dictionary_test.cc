/*
 * Checks a trie-backed token dictionary through its whole life: entries are built into a
 * dictionary, saved, loaded again, and queried by token id, by key and through an iterator. The
 * builder writes an id into the entries it is given, and the tests use those ids as expected
 * answers. An id holds the category from bit 28, attributes from bit 21 and the index in the low
 * 21 bits; bit 24 marks a token that stands directly for a code point. A key is a chain of
 * varints: twice the index for a stored token, twice the code point plus one for a direct one, and
 * nothing for "%". Load returns the number of bytes it consumed, or 0 when it refuses the image.
 */
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary.h"

#include <marisa.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_builder.h"
#include "i18n/input/engine/storage/memory_chunk.h"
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
using Options = TokenDictionaryBuilderInterface::Options;
using image_writer::FlatVector32Image;
using image_writer::ImageWriter;
using image_writer::MarisaTrieBlock;
using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;

// Leaves `id` alone: it has its final value only after the entry has gone through a successful
// Build.
Entry MakeEntry(const std::string& text, uint32_t index, std::vector<uint32_t> attributes = {}) {
  Entry entry;
  entry.text = text;
  entry.index = index;
  entry.attributes = std::move(attributes);
  return entry;
}

Options MakeOptions(int category, bool case_sensitive, int language) {
  Options options;
  options.category = category;
  options.case_sensitive = case_sensitive;
  options.language = language;
  return options;
}

// Takes ownership of the builder's raw pointer; a failed build stays a null pointer, so callers
// check for that first. The downcast is unchecked and relies on TokenDictionaryBuilder producing a
// TokenDictionary.
std::unique_ptr<TokenDictionary> Build(const Options& options, std::vector<Entry>* entries) {
  TokenDictionaryInterface* built = TokenDictionaryBuilder().Build(options, entries);
  return std::unique_ptr<TokenDictionary>(static_cast<TokenDictionary*>(built));
}

using storage_testing::ExpectSaved;

// Entries with distinct texts of mixed case (distinct after folding too), indexes from 1 in a
// random order and attributes 0-7.
std::vector<Entry> RandomEntries(uint32_t seed, size_t count) {
  // The fixed seed makes a failure repeatable; each caller passes its own seed.
  std::mt19937 rng(seed);
  std::set<std::string> folded;
  std::vector<uint32_t> indexes(count);
  // Each i draws from its own range of three, 1-3 for i = 0, 4-6 for i = 1 and so on, so the
  // indexes are unique but have gaps. With 1000 entries the largest possible is 3000, well within
  // 21 bits.
  for (size_t i = 0; i < count; ++i) indexes[i] = static_cast<uint32_t>(1 + i * 3 + rng() % 3);
  std::shuffle(indexes.begin(), indexes.end(), rng);
  std::vector<Entry> entries;
  while (entries.size() < count) {
    std::string text(1 + rng() % 8, 'a');
    for (char& c : text) c = static_cast<char>((rng() % 2 ? 'a' : 'A') + rng() % 26);
    if (rng() % 10 == 0) text += "\xC3\xA9";  // a non-ASCII character
    std::string key = text;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Uniqueness is judged on the folded text, so the same list can also be built without case
    // sensitivity, where "Ab" and "aB" would collide. A rejected text uses up no index, because
    // the index is picked by entries.size().
    if (!folded.insert(key).second) continue;
    std::vector<uint32_t> attributes;
    // Zero to two attributes, which may repeat or be 0.
    for (size_t a = rng() % 3; a > 0; --a) attributes.push_back(rng() % 8);
    entries.push_back(MakeEntry(text, indexes[entries.size()], attributes));
  }
  return entries;
}

// Expected text of a dictionary that is not case sensitive. Only A-Z change; the bytes of a
// multi-byte character stay as they are, so "Ab\xC3\xA9" becomes "ab\xC3\xA9".
std::string Fold(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The elements of a FlatVector image at `offset`, read bit by bit; advances past it.
std::vector<uint32_t> ReadFlatVector(const std::string& bytes, size_t* offset) {
  // Puts the four bytes together lowest first, so the result does not depend on the byte order of
  // the host.
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b) v |= uint32_t{static_cast<uint8_t>(bytes[at + b])} << (8 * b);
    return v;
  };
  // The header is two 32-bit numbers, the element count and the bits per element; the packed
  // elements start at byte 8.
  const uint32_t count = u32(*offset);
  const uint32_t width = u32(*offset + 4);
  std::vector<uint32_t> values(count, 0);
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t b = 0; b < width; ++b) {
      // Elements lie back to back from the lowest bit up and may cross byte borders. The 64-bit
      // product keeps a large count times width from wrapping. With width 2, the values 1, 2, 3
      // take bits 0-5 and give the byte 0x39.
      const uint64_t bit = uint64_t{i} * width + b;
      if ((static_cast<uint8_t>(bytes[*offset + 8 + bit / 8]) >> (bit % 8)) & 1) {
        values[i] |= 1u << b;
      }
    }
  }
  // The packed bits fill whole 32-bit words, and that block is then padded to 8 bytes. Three
  // elements of width 2 are 6 bits, so one word of 4 bytes, padded to 8; with the header the
  // offset moves on by 16.
  const uint64_t packed = (uint64_t{count} * width + 31) / 32 * 4;
  *offset += 8 + (packed + 7) / 8 * 8;
  return values;
}

TEST(TokenDictionaryTest, BuildSaveLoadSaveIsByteIdentical) {
  for (bool case_sensitive : {true, false}) {
    SCOPED_TRACE(case_sensitive);
    std::vector<Entry> entries = RandomEntries(case_sensitive ? 1 : 2, 1000);
    std::unique_ptr<TokenDictionary> built = Build(MakeOptions(3, case_sensitive, 7), &entries);
    ASSERT_NE(built, nullptr);
    ASSERT_TRUE(built->loaded());
    const std::string saved = ExpectSaved(*built);
    EXPECT_EQ(static_cast<size_t>(built->GetSerializedSize()), saved.size());

    TokenDictionary loaded;
    // The extra "tail" shows that Load takes the dictionary from the front of a larger chunk and
    // reports only its own length.
    ASSERT_EQ(static_cast<size_t>(loaded.Load(ChunkFromString(saved + "tail"))), saved.size());
    EXPECT_EQ(ExpectSaved(loaded), saved);
    EXPECT_EQ(loaded.GetTokenCategory(), 3);
    EXPECT_EQ(loaded.GetLanguageId(), 7);
    EXPECT_EQ(loaded.case_sensitive(), case_sensitive);
    for (const Entry& entry : entries) {
      TokenValue token;
      token.id = entry.id;
      std::string text;
      ASSERT_TRUE(loaded.GetTokenString(token, &text));
      // Without case sensitivity the folded text is what is stored, so the original spelling
      // cannot be recovered from the dictionary.
      EXPECT_EQ(text, case_sensitive ? entry.text : Fold(entry.text));
    }
  }
}

// libmarisa reads the trie image inside the saved bytes: the key ids and values it finds are
// those of the two vectors.
TEST(TokenDictionaryTest, SavedTablesAgreeWithLibmarisa) {
  std::vector<Entry> entries = RandomEntries(5, 1000);
  std::unique_ptr<TokenDictionary> built =
      Build(MakeOptions(1, true, kUnknownLanguageId), &entries);
  ASSERT_NE(built, nullptr);
  const std::string saved = ExpectSaved(*built);
  uint64_t image_size = 0;
  uint64_t value_size = 0;
  // The image opens with two 64-bit sizes, that of the trie image and that of one value; the trie
  // itself starts at byte 16.
  std::memcpy(&image_size, saved.data(), 8);
  std::memcpy(&value_size, saved.data() + 8, 8);
  ASSERT_EQ(value_size, 4u);
  marisa::Trie trie;
  // map() makes the trie refer to these bytes without copying them, so `saved` has to outlive
  // `trie` and stay unchanged.
  trie.map(saved.data() + 16, image_size);
  ASSERT_EQ(trie.num_keys(), entries.size());
  // The trie image is padded to 8 bytes, then comes the value table with 4 bytes per key, padded
  // likewise. Both vectors follow; each read moves `offset` on, so the order of the two
  // ReadFlatVector calls matters.
  size_t offset = 16 + (image_size + 7) / 8 * 8;
  const size_t values_at = offset;
  offset += (entries.size() * 4 + 7) / 8 * 8;
  const std::vector<uint32_t> indexes = ReadFlatVector(saved, &offset);
  const std::vector<uint32_t> key_ids = ReadFlatVector(saved, &offset);
  // The binary search below depends on this order.
  ASSERT_TRUE(std::is_sorted(indexes.begin(), indexes.end()));
  // After the second vector exactly 12 bytes remain, three 32-bit fields.
  ASSERT_EQ(offset + 12, saved.size());
  for (const Entry& entry : entries) {
    marisa::Agent agent;
    agent.set_query(entry.text.data(), entry.text.size());
    ASSERT_TRUE(trie.lookup(agent));
    const uint32_t key_id = static_cast<uint32_t>(agent.key().id());
    // The vectors run in parallel: the position of an index in the first gives the trie key id in
    // the second. That key id also selects the 4-byte slot in the value table, which holds the
    // full token id.
    const size_t position =
        std::lower_bound(indexes.begin(), indexes.end(), entry.index) - indexes.begin();
    ASSERT_LT(position, indexes.size());
    EXPECT_EQ(indexes[position], entry.index);
    EXPECT_EQ(key_ids[position], key_id);
    uint32_t value = 0;
    std::memcpy(&value, saved.data() + values_at + 4 * key_id, 4);
    EXPECT_EQ(value, entry.id);
  }
}

TEST(TokenDictionaryTest, TruncatedAndInconsistentFilesAreRefused) {
  std::vector<Entry> entries = RandomEntries(9, 40);
  std::unique_ptr<TokenDictionary> built = Build(MakeOptions(2, true, 5), &entries);
  ASSERT_NE(built, nullptr);
  const std::string saved = ExpectSaved(*built);
  std::vector<Entry> other = {MakeEntry("keep", 9)};
  std::unique_ptr<TokenDictionary> previous = Build(MakeOptions(4, true, 6), &other);
  // The dictionary is first loaded with other contents, so that a refused load can be seen to
  // leave them in place.
  const std::string previous_bytes = ExpectSaved(*previous);
  TokenDictionary dict;
  ASSERT_NE(dict.Load(ChunkFromString(previous_bytes)), 0);
  // Covers every proper prefix of the image, the empty one included.
  for (size_t length = 0; length < saved.size(); ++length) {
    ASSERT_EQ(dict.Load(ChunkFromString(saved.substr(0, length))), 0) << length;
  }
  EXPECT_EQ(ExpectSaved(dict), previous_bytes);
  EXPECT_EQ(dict.GetTokenCategory(), 4);

  // Vectors with one element fewer than the trie has keys.
  const std::vector<std::string> keys = {"a", "b", "c"};
  const std::string trie = MarisaTrieBlock(
      keys, {ImageWriter().U32(1).str(), ImageWriter().U32(2).str(), ImageWriter().U32(3).str()},
      4);
  const std::string tail = ImageWriter().U32(0).U32(26).U32(1).str();
  const std::string full = FlatVector32Image({1, 2, 3});
  const std::string short_vector = FlatVector32Image({1, 2});
  // The consistent image must load first: it shows that the two refusals below come from the short
  // vector and not from the hand-made trie or tail.
  EXPECT_NE(dict.Load(ChunkFromString(trie + full + full + tail)), 0);
  // Two indexes for three keys.
  EXPECT_EQ(dict.Load(ChunkFromString(trie + short_vector + full + tail)), 0);
  // Two key ids for three keys.
  EXPECT_EQ(dict.Load(ChunkFromString(trie + full + short_vector + tail)), 0);
}

// The fuzzer's seeds were written by a script from images of libmarisa's command-line tools:
// each loads whole, saves back byte for byte and answers its tokens.
TEST(TokenDictionaryTest, LoadsImagesWrittenByOtherTools) {
  const std::string dir = std::string(HMM_SOURCE_DIR) +
                          "/src/i18n/input/engine/hmm/internal/storage/token/"
                          "token_dictionary_fuzzer_corpus/";
  for (const char* name : {"small", "folded", "words"}) {
    SCOPED_TRACE(name);
    const std::string bytes = hmm_testing::ReadFileOrDie(dir + name);
    TokenDictionary dict;
    ASSERT_EQ(static_cast<size_t>(dict.Load(ChunkFromString(bytes))), bytes.size());
    EXPECT_EQ(ExpectSaved(dict), bytes);
  }
  TokenDictionary dict;
  ASSERT_NE(dict.Load(ChunkFromString(hmm_testing::ReadFileOrDie(dir + "small"))), 0);
  EXPECT_EQ(dict.GetTokenCategory(), 1);
  EXPECT_EQ(dict.GetLanguageId(), 3);
  // Category 1 and index 3, the same token that is looked up as "%" below.
  EXPECT_EQ(dict.percent_token_id(), (1u << 28) | 3u);
  // Bare indexes without category bits are enough here, as GetTokenString finds a stored token by
  // its index.
  const std::pair<uint32_t, const char*> tokens[] = {{1, "a"}, {2, "ab"}, {3, "%"}, {4, "cba"}};
  for (const auto& token : tokens) {
    TokenValue value;
    value.id = token.first;
    std::string text;
    ASSERT_TRUE(dict.GetTokenString(value, &text));
    EXPECT_EQ(text, token.second);
  }
  TokenDictionary folded;
  ASSERT_NE(folded.Load(ChunkFromString(hmm_testing::ReadFileOrDie(dir + "folded"))), 0);
  EXPECT_FALSE(folded.case_sensitive());
  TokenDictionaryIteratorPtr it(folded.CreateIterator());
  // The upper-case query has to be folded before it can match. A category of -1 and the unknown
  // language place no restriction on the push.
  EXPECT_TRUE(it->PushSource(-1, kUnknownLanguageId, "YZ", 2));
  TokenValue value;
  ASSERT_TRUE(it->GetToken(&value));
  EXPECT_EQ(value.id, (2u << 28) | 9u);
}

// What loads saves back byte for byte, also after any one byte of a valid image was changed: a
// padding byte that is not zero (the fuzzer's seeds small_vector_padding and
// folded_value_padding have one after the first packed vector and after the trie's value table)
// is refused rather than saved as zero.
TEST(TokenDictionaryTest, EveryImageThatLoadsSavesBackWhole) {
  const std::string dir = std::string(HMM_SOURCE_DIR) +
                          "/src/i18n/input/engine/hmm/internal/storage/token/"
                          "token_dictionary_fuzzer_corpus/";
  for (const char* seed : {"small_vector_padding", "folded_value_padding"}) {
    TokenDictionary refused;
    EXPECT_EQ(refused.Load(ChunkFromString(hmm_testing::ReadFileOrDie(dir + seed))), 0) << seed;
  }
  for (const char* name : {"small", "folded"}) {
    SCOPED_TRACE(name);
    const std::string bytes = hmm_testing::ReadFileOrDie(dir + name);
    for (size_t i = 0; i < bytes.size(); ++i) {
      // Flips the lowest and then the highest bit of each byte, one change at a time.
      for (const char value : {'\x01', '\x80'}) {
        std::string changed = bytes;
        changed[i] = static_cast<char>(changed[i] ^ value);
        TokenDictionary dict;
        const int consumed = dict.Load(ChunkFromString(changed));
        // A refusal is a valid outcome; only images that are accepted have to survive the round
        // trip.
        if (consumed == 0) continue;
        // Compares just the consumed part, since a changed size field may make Load stop before
        // the end of the chunk.
        ASSERT_EQ(ExpectSaved(dict), changed.substr(0, static_cast<size_t>(consumed)))
            << "byte " << i;
      }
    }
  }
}

TEST(TokenDictionaryTest, SaveStopsAtTheFirstFailedWrite) {
  std::vector<Entry> entries = RandomEntries(3, 20);
  std::unique_ptr<TokenDictionary> dict = Build(MakeOptions(1, true, 2), &entries);
  ASSERT_NE(dict, nullptr);
  // With -1 no write fails, so this run only counts how many writes a full save makes.
  storage_testing::FailingPersister counting(-1);
  ASSERT_TRUE(dict->Save(&counting));
  for (int fail_at = 0; fail_at < counting.calls(); ++fail_at) {
    storage_testing::FailingPersister out(fail_at);
    EXPECT_FALSE(dict->Save(&out)) << fail_at;
    // The failing write must also be the last: if call 2 (counted from 0) fails, exactly 3 calls
    // have been made.
    EXPECT_EQ(out.calls(), fail_at + 1);
  }
  EXPECT_FALSE(dict->Save(nullptr));
}

TEST(TokenDictionaryTest, NotLoadedAnswersNothing) {
  TokenDictionary dict;
  EXPECT_EQ(dict.GetName(), "TrieTokenDictionary");
  EXPECT_EQ(dict.GetTokenCategory(), -2);
  EXPECT_EQ(dict.GetLanguageId(), kUnknownLanguageId);
  EXPECT_EQ(dict.GetSerializedSize(), 0);
  EXPECT_EQ(dict.CreateIterator(), nullptr);
  EXPECT_EQ(dict.CreateBFSIterator(), nullptr);
  EXPECT_EQ(dict.CreateTraversableLexicon(), nullptr);
  EXPECT_EQ(dict.ReservedQuery(), 0);
  EXPECT_TRUE(dict.IsUsingReversedToken());
  EXPECT_EQ(dict.percent_token_id(), 0u);
  MemoryChunk chunk;
  MemoryChunkStoragePersister persister(&chunk);
  EXPECT_FALSE(dict.Save(&persister));
  TokenValue token;
  // The direct token of 'a' (0x61). It needs no stored entry, yet a dictionary that is not loaded
  // still refuses it.
  token.id = 0x1000061;
  EXPECT_FALSE(dict.GetTokenString(token, nullptr));
  // Ids formed with category -2.
  std::vector<std::string> strings;
  std::vector<int> languages;
  int offset = 0;
  // "\xC3\x01" is the varint of 0x61 * 2 + 1, the key of that same direct token.
  EXPECT_FALSE(dict.Tokenize(0, "\xC3\x01", &offset, &strings, &languages));
  EXPECT_TRUE(strings.empty());
}

TEST(TokenDictionaryTest, KeyTextsAndIds) {
  std::vector<Entry> entries = {MakeEntry("x", 5), MakeEntry("%", 6), MakeEntry("y", 7, {1, 2})};
  std::unique_ptr<TokenDictionary> dict = Build(MakeOptions(1, true, kUnknownLanguageId), &entries);
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(entries[0].id, 0x10000005u);
  // Category 1, attributes 1 and 2 combined to 3 from bit 21, and index 7.
  EXPECT_EQ(entries[2].id, (1u << 28) | (3u << 21) | 7u);
  EXPECT_EQ(dict->percent_token_id(), entries[1].id);

  struct Case {
    uint32_t id;
    std::string text;
  };
  // FillTokenText works from the id alone: category 3 is not this dictionary's, and index 0x1FFFFF
  // is not stored, yet both get a text. For the first case 5 * 2 = 10 = 0x0A. For 0xE9 the code is
  // 0x1D3, whose low 7 bits with the continuation bit give 0xD3, leaving 3.
  const Case cases[] = {
      {0x10000005, "\x0A"},
      {0x10000000 | 0x1000000 | 'a', "\xC3\x01"},   // key code 0xC3
      {entries[1].id, ""},                          // the token of "%"
      {(3u << 28) | 0x1000000 | 0xE9, "\xD3\x03"},  // key code 0xE9 * 2 + 1
      {entries[2].id, "\x0E"},                      // attributes are not in the key code
      {0x1FFFFF, "\xFE\xFF\xFF\x01"},               // the largest index: 4 bytes
  };
  for (const Case& c : cases) {
    TokenValue token;
    token.id = c.id;
    // Old text must be replaced, also where the new text is empty as for "%".
    token.text = "stale";
    ASSERT_TRUE(dict->FillTokenText(&token));
    EXPECT_EQ(token.text, c.text) << std::hex << c.id;
  }
}

TEST(TokenDictionaryTest, TokenizeSplitsKeysBackIntoStrings) {
  std::vector<Entry> entries = RandomEntries(11, 300);
  std::unique_ptr<TokenDictionary> dict = Build(MakeOptions(2, true, 9), &entries);
  ASSERT_NE(dict, nullptr);
  std::string key;
  std::vector<std::string> expected;
  // Every seventh entry is plenty for a key of many tokens. The random texts hold no "%", which
  // would add nothing to the key and so could not be split out again.
  for (size_t i = 0; i < entries.size(); i += 7) {
    TokenValue token;
    token.id = entries[i].id;
    ASSERT_TRUE(dict->FillTokenText(&token));
    key += token.text;
    expected.push_back(entries[i].text);
  }
  TokenValue direct;
  // U+4E2D is not in the dictionary; its token carries the code point itself, and Tokenize has to
  // turn it back into three bytes of UTF-8.
  direct.id = DirectCodePointTokenId(2, 0x4E2D);
  dict->FillTokenText(&direct);
  key += direct.text;
  expected.push_back("\xE4\xB8\xAD");
  std::vector<std::string> strings;
  std::vector<int> languages;
  int offset = 0;
  EXPECT_TRUE(dict->Tokenize(-1, key, &offset, &strings, &languages));
  EXPECT_EQ(offset, static_cast<int>(key.size()));
  EXPECT_EQ(strings, expected);
  // The direct token is also reported with the dictionary's language, 9.
  EXPECT_EQ(languages, std::vector<int>(expected.size(), 9));
}

TEST(TokenDictionaryTest, TokenizeStopsAtTheFirstPieceThatIsNoToken) {
  std::vector<Entry> entries = {MakeEntry("a", 1), MakeEntry("b", 2)};
  std::unique_ptr<TokenDictionary> dict = Build(MakeOptions(0, true, 3), &entries);
  ASSERT_NE(dict, nullptr);
  struct Case {
    const char* name;
    std::string key;
    int start;
    bool ok;
    int end;
    size_t tokens;
  };
  // Bytes 0x02 and 0x04 are indexes 1 and 2; 0x06 would be index 3, which is not stored. On
  // failure the offset stays behind the last good token and the strings found so far are kept. An
  // offset equal to the key length is a success with no tokens, while one outside the key fails
  // and is left unchanged.
  const Case cases[] = {
      {"empty key", "", 0, true, 0, 0},
      {"two tokens", "\x02\x04", 0, true, 2, 2},
      {"unknown index third", "\x02\x04\x06", 0, false, 2, 2},
      {"truncated varint", "\x02\x04\x80", 0, false, 2, 2},
      {"five-byte varint with bit 7", std::string("\x02\x80\x80\x80\x80\x80", 6), 0, false, 1, 1},
      {"from an offset", "\x02\x04", 1, true, 2, 1},
      {"offset at the end", "\x02", 1, true, 1, 0},
      {"offset past the end", "\x02", 2, false, 2, 0},
      {"negative offset", "\x02", -1, false, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> strings;
    std::vector<int> languages;
    int offset = c.start;
    EXPECT_EQ(dict->Tokenize(0, c.key, &offset, &strings, &languages), c.ok);
    EXPECT_EQ(offset, c.end);
    EXPECT_EQ(strings.size(), c.tokens);
    EXPECT_EQ(languages.size(), c.tokens);
  }
}

TEST(TokenDictionaryTest, IteratorPushRules) {
  std::vector<Entry> entries = {MakeEntry("ab", 1), MakeEntry("abc", 2), MakeEntry("b", 3)};
  std::unique_ptr<TokenDictionary> dict = Build(MakeOptions(2, false, 4), &entries);
  ASSERT_NE(dict, nullptr);
  TokenDictionaryIteratorPtr it(dict->CreateIterator());
  ASSERT_NE(it, nullptr);
  TokenValue token;

  // Folding: "AB" finds "ab".
  EXPECT_TRUE(it->PushSource(-1, kUnknownLanguageId, "AB", 2));
  // Start returns false here, but the token reached by the push is still available.
  EXPECT_FALSE(it->Start());
  ASSERT_FALSE(it->IsEnd());
  ASSERT_TRUE(it->GetToken(&token));
  EXPECT_EQ(token.id, (2u << 28) | 1u);
  EXPECT_EQ(token.language, 4);
  std::string text;
  EXPECT_TRUE(dict->GetTokenString(token, &text));
  EXPECT_EQ(text, "ab");
  EXPECT_EQ(it->GetScore(), 0.0f);
  // A direct token only at depth 0.
  EXPECT_FALSE(it->PushTarget(-1, kUnknownLanguageId, "a", 1));
  EXPECT_TRUE(it->PushSource(-1, kUnknownLanguageId, "C", 1));
  // Depth counts pushes, not characters: "AB" was one level and "C" is the second. A failed push
  // adds no level, so the Pops below match the successful pushes only.
  EXPECT_EQ(it->GetDepth(), 2);
  EXPECT_FALSE(it->PushSource(-1, kUnknownLanguageId, "x", 1));  // no key continues
  EXPECT_EQ(it->GetDepth(), 2);
  EXPECT_TRUE(it->Pop());
  EXPECT_TRUE(it->Pop());
  EXPECT_FALSE(it->Pop());
  // A prefix of a key: no token yet.
  EXPECT_TRUE(it->PushSource(-1, kUnknownLanguageId, "a", 1));
  // "a" leads on to "ab" and "abc" but is no key itself, so the push succeeds without yielding a
  // token.
  EXPECT_TRUE(it->IsEnd());
  EXPECT_FALSE(it->GetToken(&token));
  it->Reset();
  EXPECT_EQ(it->GetDepth(), 0);

  // Category and language must match.
  EXPECT_FALSE(it->PushSource(1, kUnknownLanguageId, "b", 1));
  // The dictionary has category 2 and language 4; an explicit value has to equal its own.
  EXPECT_FALSE(it->PushSource(-1, 5, "b", 1));
  EXPECT_TRUE(it->PushSource(2, 4, "b", 1));
  it->Reset();

  // Direct code point tokens.
  EXPECT_FALSE(it->PushTarget(-1, kUnknownLanguageId, "ab", 2));
  EXPECT_FALSE(it->PushTarget(-1, kUnknownLanguageId, "\xC3", 1));  // cut character
  EXPECT_TRUE(it->PushTarget(-1, kUnknownLanguageId, "\xC3\xA9", 2));
  EXPECT_EQ(it->GetDepth(), 1);
  // A direct token is a dead end: neither a source nor a target push may follow it until it is
  // popped or reset.
  EXPECT_FALSE(it->PushSource(-1, kUnknownLanguageId, "b", 1));
  EXPECT_FALSE(it->PushTarget(-1, kUnknownLanguageId, "a", 1));
  ASSERT_TRUE(it->GetToken(&token));
  EXPECT_EQ(token.id, (2u << 28) | 0x1000000u | 0xE9u);
  // A direct token takes the language of the query, unlike a stored token, which had the
  // dictionary's language 4 above.
  EXPECT_EQ(token.language, kUnknownLanguageId);
  EXPECT_EQ(token.text, "\xD3\x03");
  EXPECT_TRUE(dict->GetTokenString(token, &text));
  EXPECT_EQ(text, "\xC3\xA9");
  // There is just one token at this position, so Next uses it up; the level itself stays until
  // Pop.
  it->Next();
  EXPECT_TRUE(it->IsEnd());
  EXPECT_TRUE(it->Pop());
  EXPECT_EQ(it->GetDepth(), 0);
  // After Reset a direct token is accepted again, with the query's language.
  EXPECT_TRUE(it->PushSource(-1, kUnknownLanguageId, "b", 1));
  it->Reset();
  EXPECT_TRUE(it->PushTarget(-1, 4, "a", 1));
  ASSERT_TRUE(it->GetToken(&token));
  EXPECT_EQ(token.language, 4);
  EXPECT_FALSE(it->GetToken(nullptr));
}

TEST(TokenDictionaryTest, CaseModes) {
  std::vector<Entry> entries = {MakeEntry("Ab", 1), MakeEntry("aB", 2)};
  // Both texts fold to "ab", so the build fails; with case sensitivity the same two entries are
  // distinct keys.
  EXPECT_EQ(Build(MakeOptions(0, false, kUnknownLanguageId), &entries), nullptr);
  std::unique_ptr<TokenDictionary> dict = Build(MakeOptions(0, true, kUnknownLanguageId), &entries);
  ASSERT_NE(dict, nullptr);
  TokenDictionaryIteratorPtr it(dict->CreateIterator());
  // Neither "Ab" nor "aB" matches "ab" exactly, so there is no path for it.
  EXPECT_FALSE(it->PushSource(-1, kUnknownLanguageId, "ab", 2));
  EXPECT_TRUE(it->PushSource(-1, kUnknownLanguageId, "aB", 2));
  TokenValue token;
  ASSERT_TRUE(it->GetToken(&token));
  EXPECT_EQ(token.id, 2u);
}

TEST(TokenDictionaryBuilderTest, CollisionsAndEmptyListsGiveNull) {
  std::vector<Entry> none;
  EXPECT_EQ(Build(MakeOptions(0, true, kUnknownLanguageId), &none), nullptr);
  EXPECT_EQ(TokenDictionaryBuilder().Build(MakeOptions(0, true, kUnknownLanguageId), nullptr),
            nullptr);
  std::vector<Entry> duplicates = {MakeEntry("a", 1), MakeEntry("a", 2)};
  // The capture has to exist before the Build whose message it is to hold.
  hmm_testing::ScopedLogCapture log;
  EXPECT_EQ(Build(MakeOptions(0, true, kUnknownLanguageId), &duplicates), nullptr);
  // Two entries went in, but only one distinct key came out.
  EXPECT_TRUE(log.Contains("The key set may contain duplicated entries: input 2 vs. output 1"))
      << log.text();
}

TEST(TokenDictionaryBuilderTest, AnyIndexOrderFindsEveryIndex) {
  // The indexes are neither sorted nor dense and include the largest 21-bit value, while the saved
  // index vector is sorted, so the key ids have to be reordered along with it.
  std::vector<Entry> entries = {MakeEntry("c", 30), MakeEntry("a", 1), MakeEntry("b", 0x1FFFFF),
                                MakeEntry("d", 2)};
  std::unique_ptr<TokenDictionary> dict = Build(MakeOptions(6, true, kUnknownLanguageId), &entries);
  ASSERT_NE(dict, nullptr);
  for (const Entry& entry : entries) {
    TokenValue token;
    token.id = entry.index | (7u << 21);  // neither category nor attributes are checked
    std::string text;
    ASSERT_TRUE(dict->GetTokenString(token, &text));
    EXPECT_EQ(text, entry.text);
  }
  TokenValue unknown;
  // 3 lies between the stored 2 and 30, and 0x1FFFFE just below the largest index; the next
  // greater index must not be taken for a match.
  unknown.id = 3;
  EXPECT_FALSE(dict->GetTokenString(unknown, nullptr));
  unknown.id = 0x1FFFFE;
  EXPECT_FALSE(dict->GetTokenString(unknown, nullptr));
}

TEST(TokenDictionaryTest, RegisteredUnderItsNameAndAlias) {
  ASSERT_TRUE(Registerer<TokenDictionaryInterface>::HasName("TokenDictionary"));
  // Dictionaries and builders are registered separately, so the same alias can name one of each.
  ASSERT_TRUE(Registerer<TokenDictionaryInterface>::HasAlias("TrieTokenDictionary"));
  std::unique_ptr<TokenDictionaryInterface> dict(
      Registerer<TokenDictionaryInterface>::CreateByAlias("TrieTokenDictionary"));
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(dict->GetName(), "TrieTokenDictionary");
  ASSERT_TRUE(Registerer<TokenDictionaryBuilderInterface>::HasName("TokenDictionaryBuilder"));
  ASSERT_TRUE(Registerer<TokenDictionaryBuilderInterface>::HasAlias("TrieTokenDictionary"));
  std::unique_ptr<TokenDictionaryBuilderInterface> builder(
      Registerer<TokenDictionaryBuilderInterface>::CreateByAlias("TrieTokenDictionary"));
  ASSERT_NE(builder, nullptr);
  std::vector<Entry> entries = {MakeEntry("z", 4)};
  std::unique_ptr<TokenDictionaryInterface> built(
      builder->Build(MakeOptions(1, true, 2), &entries));
  ASSERT_NE(built, nullptr);
  // The instance made by the registry starts empty and becomes usable through Load, which must
  // consume exactly the size the built dictionary reports.
  EXPECT_EQ(dict->Load(ChunkFromString(ExpectSaved(*built))), built->GetSerializedSize());
  EXPECT_EQ(dict->GetTokenCategory(), 1);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
