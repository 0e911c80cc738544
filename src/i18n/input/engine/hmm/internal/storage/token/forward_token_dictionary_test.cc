/*
 * Builds dictionary images in memory from small key lists, loads them into a
 * ForwardTokenDictionary and checks what comes back. Most tests take the same path: Basic fills a
 * Spec, Loaded writes its image and loads it, and Lookup pushes one query into a fresh iterator
 * that Walk drains into Found records. The rest drive the depth-first and breadth-first iterators
 * by hand, since their protocols depend on the order of pushes, starts, pops and column
 * selections. Saving is compared byte for byte with the written image, which also shows that a
 * refused load leaves the earlier state in place.
 */
#include "i18n/input/engine/hmm/internal/storage/token/forward_token_dictionary.h"

#include <marisa.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/trie/lexicon_interface.h"
#include "i18n/input/engine/hmm/proto/wire_test_util.h"
#include "i18n/input/engine/storage/saved_testing.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/forward_token_dictionary_writer.h"
#include "kit/writers/image_writer.h"
#include "strings/varint.h"
#include "testing/log_capture.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using forward_writer::Candidate;
using forward_writer::Key;
using forward_writer::Spec;
using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;

// Natural logarithms of 0.9 and 0.1: the scores the iterators report for a complete and for a
// partial candidate.
constexpr float kLn09 = -0.10536052f;
constexpr float kLn01 = -2.3025851f;
constexpr uint32_t kCategory = 1;

// The category sits from bit 28 upwards and the token index below it, so Id(1) is 0x10000001. An
// index must stay below 2^28 or it would run into the category.
uint32_t Id(uint32_t index) { return (kCategory << 28) | index; }
// Maps a stored score level of 0 to 255 linearly onto a cost of 0 to 20; level 51 costs about 4
// and level 102 about 8.
float Cost(uint32_t level) { return static_cast<float>(level) * (20.0f / 255.0f); }

using storage_testing::Saved;

// A spec of category 1, language 4 with the given keys.
Spec Basic(std::vector<Key> keys, bool scores = true) {
  Spec spec;
  spec.keys = std::move(keys);
  spec.metadata.set_token_category(kCategory);
  spec.metadata.set_language_id(4);
  spec.metadata.set_has_word_scores(scores);
  return spec;
}

// The dictionary loaded from the image written for these keys; the whole image must be consumed.
std::unique_ptr<ForwardTokenDictionary> Loaded(const Spec& spec) {
  const std::string image = forward_writer::Image(spec);
  std::unique_ptr<ForwardTokenDictionary> dict(new ForwardTokenDictionary());
  // EXPECT, not ASSERT, because gtest's fatal assertions can only be used in functions returning
  // void. A failed load is therefore reported here, and the test still goes on with the returned
  // dictionary.
  EXPECT_EQ(dict->Load(ChunkFromString(image)), static_cast<int>(image.size()));
  return dict;
}

// Scores are compared exactly, which works where the iterator hands back the same float constant
// that the test names. Computed scores need EXPECT_FLOAT_EQ on the single field instead.
struct Found {
  uint32_t id;
  bool flag;
  float score;
  std::string text;
  bool operator==(const Found& o) const {
    return id == o.id && flag == o.flag && score == o.score && text == o.text;
  }
};

// Expects a started iterator and leaves it at its end. Token and score are both read before Next,
// since they belong to the current position.
std::vector<Found> Walk(TokenDictionaryIterator* it) {
  std::vector<Found> found;
  for (; !it->IsEnd(); it->Next()) {
    TokenValue token;
    EXPECT_TRUE(it->GetToken(&token));
    found.push_back({token.id, token.flag, it->GetScore(), token.text});
  }
  return found;
}

// Uses a new iterator for each query, so no state carries over between lookups. Category -1 and
// kUnknownLanguageId match any dictionary, whatever metadata the spec gave it.
std::vector<Found> Lookup(const ForwardTokenDictionary& dict, const std::string& text) {
  std::unique_ptr<TokenDictionaryIterator, ReleaseDeleter> it(dict.CreateIterator());
  EXPECT_NE(it, nullptr);
  // The null check above does not stop the function, so this return keeps a failed creation from
  // becoming a null dereference.
  if (it == nullptr) return {};
  EXPECT_TRUE(it->PushSource(-1, kUnknownLanguageId, text.data(), static_cast<int>(text.size())));
  // The result is not checked: a text that is missing from the trie may make Start fail, and Walk
  // then finds the iterator at its end and returns an empty list.
  it->Start();
  return Walk(it.get());
}

// In encode type 0 a dictionary token's text is the varint of twice its index. Index 1 gives the
// single byte 0x02, while index 200 gives 400, the two bytes 0x90 0x03.
std::string Varint(uint32_t v) {
  std::string out;
  AppendVarint32(&out, v);
  return out;
}

// Three images, one per encode type; each loads whole, saves back to its bytes, gives every
// token its key text in the type's form and its source text back, and tokenizes the joined key
// texts into the source texts.
TEST(ForwardTokenDictionaryTest, EncodeTypesLoadSaveTextsAndTokenize) {
  struct Case {
    int encode_type;
    bool scores;
    bool with_values;
    std::vector<Key> keys;           // one complete candidate each
    std::vector<std::string> texts;  // each key's token text
  };
  // Type 1 texts are the UTF-8 of the token index read as a code point: 0x905 gives E0 A4 85. Type
  // 2 texts use one byte per character, with 0x09 between the characters of one token. The joined
  // text 85 09 AC 95 therefore splits into a token of two characters and a token of one.
  const std::vector<Case> cases = {
      {0,
       true,
       true,
       {{"a", {{Id(1), 5, 0}}}, {"ab", {{Id(2), 0, 0}}}, {"b", {{Id(200), 255, 0}}}},
       {Varint(2), Varint(4), Varint(400)}},
      {0,
       false,
       false,
       {{"a", {{Id(1)}}}, {"ab", {{Id(2)}}}, {"b", {{Id(3)}}}},
       {Varint(2), Varint(4), Varint(6)}},
      {1,
       true,
       true,
       {{"\xE0\xA4\x85", {{Id(0x905), 3, 0}}}, {"\xE0\xA4\xAC", {{Id(0x92C), 9, 0}}}},
       {"\xE0\xA4\x85", "\xE0\xA4\xAC"}},
      {2,
       false,
       true,
       {{"\xE0\xA4\x85\xE0\xA4\xAC", {{Id(7)}}}, {"\xE0\xA4\x95", {{Id(9)}}}},
       {"\x85\x09\xAC", "\x95"}},
      {2,
       true,
       false,
       {{"\xE0\xA4\x85\xE0\xA4\xAC", {{Id(7), 1, 0}}}, {"\xE0\xA4\x95", {{Id(9), 2, 0}}}},
       {"\x85\x09\xAC", "\x95"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "encode type " << c.encode_type << " scores " << c.scores
                                    << " values " << c.with_values);
    Spec spec = Basic(c.keys, c.scores);
    spec.with_values = c.with_values;
    spec.metadata.set_encode_type(static_cast<proto::EncodeType>(c.encode_type));
    spec.metadata.set_language_id(35);
    // Type 2 texts need the encoding object stored in the image; its body carries the same
    // language number as the metadata.
    if (c.encode_type == 2) spec.encoding_body = forward_writer::EncodingBody(35);
    // Gives the root node, whose text is empty, level 1 and the first key's node level 7. This
    // puts real bytes into the prefix-score block that the round trip has to preserve.
    spec.prefix_scores = {{"", 1}, {c.keys[0].text, 7}};
    const std::string image = forward_writer::Image(spec);
    ForwardTokenDictionary dict;
    ASSERT_EQ(dict.Load(ChunkFromString(image)), static_cast<int>(image.size()));
    EXPECT_EQ(Saved(dict), image);
    EXPECT_EQ(dict.GetSerializedSize(), static_cast<int>(image.size()));
    EXPECT_EQ(dict.GetTokenCategory(), 1);
    EXPECT_EQ(dict.GetLanguageId(), 35);
    std::string joined;
    std::vector<std::string> sources;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      const Key& key = c.keys[i];
      const std::vector<Found> found = Lookup(dict, key.text);
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].id, key.candidates[0].id);
      EXPECT_FALSE(found[0].flag);
      // A complete candidate scores ln 0.9 whatever its stored level is; the cases use levels from
      // 0 to 255, and some store no scores at all.
      EXPECT_FLOAT_EQ(found[0].score, kLn09);
      EXPECT_EQ(found[0].text, c.texts[i]);
      // Only the id is set, so the source text has to be found through the reverse lookup from
      // token to key, not from the token's own text.
      TokenValue token;
      token.id = key.candidates[0].id;
      std::string source;
      ASSERT_TRUE(dict.GetTokenString(token, &source));
      EXPECT_EQ(source, key.text);
      joined += c.texts[i];
      sources.push_back(key.text);
    }
    std::vector<std::string> strings;
    // Starts one entry longer than the empty string list, which is what makes appending and
    // resizing give different results below.
    std::vector<int> languages = {99};
    int offset = 0;
    EXPECT_TRUE(dict.Tokenize(0, joined, &offset, &strings, &languages));
    EXPECT_EQ(strings, sources);
    // Types 0 and 1 append a language per token; type 2 sizes the list to the strings.
    std::vector<int> expected = {99};
    // With two tokens, type 1 ends as {99, 35, 35}, while type 2 ends as {99, 35}: the old entry
    // counts towards the size and is not overwritten.
    expected.resize(c.encode_type == 2 ? sources.size() : 1 + sources.size(), 35);
    EXPECT_EQ(languages, expected);
    EXPECT_EQ(offset, static_cast<int>(joined.size()));
  }
}

TEST(ForwardTokenDictionaryTest, StateBeforeLoading) {
  ForwardTokenDictionary dict;
  EXPECT_EQ(dict.GetName(), "ForwardTokenDictionary");
  // The unloaded category is -2, which differs from the -1 that callers pass to mean any category.
  EXPECT_EQ(dict.GetTokenCategory(), -2);
  EXPECT_EQ(dict.GetLanguageId(), kUnknownLanguageId);
  EXPECT_EQ(dict.GetSerializedSize(), 0);
  EXPECT_EQ(dict.CreateIterator(), nullptr);
  EXPECT_EQ(dict.CreateBFSIterator(), nullptr);
  EXPECT_EQ(dict.CreateTraversableLexicon(), nullptr);
  EXPECT_FALSE(dict.IsUsingReversedToken());
  EXPECT_EQ(dict.ReservedQuery(), 0);
  TokenValue token;
  token.id = 5;
  std::string text;
  EXPECT_FALSE(dict.GetTokenString(token, &text));
  EXPECT_EQ(Saved(dict), "");
  ASSERT_TRUE(Registerer<TokenDictionaryInterface>::HasName("ForwardTokenDictionary"));
  ASSERT_TRUE(Registerer<TokenDictionaryInterface>::HasAlias("ForwardTokenDictionary"));
  // Creation by name hands back a new object that the caller owns, hence the unique_ptr.
  std::unique_ptr<TokenDictionaryInterface> created(
      Registerer<TokenDictionaryInterface>::CreateByAlias("ForwardTokenDictionary"));
  EXPECT_EQ(created->GetName(), "ForwardTokenDictionary");
}

// Complete and partial matches: scores, flags and ranking.
TEST(ForwardTokenDictionaryTest, CompleteAndPartialCandidates) {
  // Key "ab" holds the token of "ab" and, as a forward match, the token of "abcde".
  const Spec spec =
      Basic({{"ab", {{Id(1), 51, 0}, {Id(2), 102, 5}}}, {"abcde", {{Id(2), 102, 0}}}});
  // Id(2) under "ab" has source length 5 against a key of 2 bytes, which makes it partial there.
  // Under "abcde" its length equals the key's, so the same token is complete.
  std::unique_ptr<ForwardTokenDictionary> dict = Loaded(spec);
  const std::vector<Found> found = Lookup(*dict, "ab");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], (Found{Id(1), false, kLn09, Varint(2)}));
  // The stored level 102 affects ranking only: the reported score is plain ln 0.1, without the
  // cost of about 8.
  EXPECT_EQ(found[1], (Found{Id(2), true, kLn01, Varint(4)}));
  EXPECT_EQ(Lookup(*dict, "abcde"), std::vector<Found>({{Id(2), false, kLn09, Varint(4)}}));
  // "abc" lies on the trie path to "abcde" but is not a key itself, so it yields nothing.
  EXPECT_TRUE(Lookup(*dict, "abc").empty());
}

// 200 candidates under one key: the 128 of the highest ranking score (complete 0, partial
// -cost + ln 0.1), ties in candidate order.
TEST(ForwardTokenDictionaryTest, KeepsTheBest128Candidates) {
  std::vector<Candidate> candidates;
  std::vector<std::pair<float, uint32_t>> ranked;
  for (uint32_t i = 0; i < 200; ++i) {
    // Levels run from 0 to 100 and repeat after 101 candidates: i = 1 and i = 102 both get level
    // 37. That provides the ties the test needs.
    const uint32_t level = (i * 37) % 101;
    const bool complete = i % 9 == 0;
    // Source length 0 stands for the key's own length, so the candidate is complete. The others
    // get 3 to 6, always longer than the 2 bytes of "ab", and are partial.
    candidates.push_back({Id(i + 1), level, complete ? 0u : 3u + i % 4});
    // For i = 1, level 37 costs about 2.90, so the ranking score is about -5.20. The 23 complete
    // candidates all rank at 0 and come first.
    ranked.emplace_back(complete ? 0.0f : -Cost(level) + kLn01, Id(i + 1));
  }
  std::unique_ptr<ForwardTokenDictionary> dict = Loaded(Basic({{"ab", candidates}}));
  // The sort must be stable: equal scores have to stay in candidate order, and std::sort would not
  // promise that.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const std::pair<float, uint32_t>& a, const std::pair<float, uint32_t>& b) {
                     return a.first > b.first;
                   });
  const std::vector<Found> found = Lookup(*dict, "ab");
  ASSERT_EQ(found.size(), 128u);
  for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].id, ranked[i].second) << i;
}

// Without values, key id k (libmarisa's) has exactly candidate k.
TEST(ForwardTokenDictionaryTest, TrieWithoutValuesGivesKeyIdsCandidates) {
  std::vector<Key> keys;
  for (const char* text : {"dog", "do", "cat", "c", "zebra"}) keys.push_back({text, {}});
  // Each key's candidate index is its key id; the writer stores them there.
  for (size_t i = 0; i < keys.size(); ++i) keys[i].candidates = {{Id(10 + i), 0, 0}};
  Spec spec = Basic(keys, false);
  // With no stored ranges, the key id itself is the candidate index, so each key can have just one
  // candidate. The keys are not listed in sorted order, so a mix-up of list position and key id
  // would return another key's token.
  spec.with_values = false;
  std::unique_ptr<ForwardTokenDictionary> dict = Loaded(spec);
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(Lookup(*dict, keys[i].text),
              std::vector<Found>({{Id(10 + i), false, kLn09, Varint(2 * (10 + i))}}));
  }
}

// The edge cases of the iterator's protocol, one row each.
TEST(ForwardTokenDictionaryTest, DepthFirstProtocol) {
  Spec spec = Basic({{"abc", {{Id(1)}}}, {"ABC", {{Id(2)}}}, {"%", {{Id(3)}}}, {"x", {{Id(4)}}}});
  spec.metadata.set_hidden_token_text("%");
  std::unique_ptr<ForwardTokenDictionary> dict = Loaded(spec);
  // The hidden text "%" is resolved to the token of that key at load time.
  EXPECT_EQ(dict->special_token_id(), Id(3));
  // Iterators are given back through ReleaseDeleter and not through a plain delete.
  std::unique_ptr<TokenDictionaryIterator, ReleaseDeleter> it(dict->CreateIterator());
  // A new iterator is at its end; Start with nothing pushed stays there.
  EXPECT_TRUE(it->IsEnd());
  // An empty query counts as a successful start, unlike a query that leaves the trie, although
  // both end with nothing to read.
  EXPECT_TRUE(it->Start());
  EXPECT_TRUE(it->IsEnd());
  // The special token's text is empty although its key is "%".
  EXPECT_EQ(Lookup(*dict, "%"), std::vector<Found>({{Id(3), false, kLn09, ""}}));
  // Case-sensitive: ABC is its own key.
  EXPECT_EQ(Lookup(*dict, "ABC")[0].id, Id(2));
  // Pieces are joined last pushed first: "bc" then "a" is "abc".
  ASSERT_TRUE(it->PushSource(-1, kUnknownLanguageId, "bc", 2));
  ASSERT_TRUE(it->PushSource(1, 4, "a", 1));
  // Depth counts pieces, not bytes: "bc" and "a" make 2.
  EXPECT_EQ(it->GetDepth(), 2);
  ASSERT_TRUE(it->Start());
  EXPECT_EQ(Walk(it.get()), std::vector<Found>({{Id(1), false, kLn09, Varint(2)}}));
  // PushSource after Start is refused until Pop or Reset; PushTarget after PushSource too.
  EXPECT_FALSE(it->PushSource(-1, kUnknownLanguageId, "x", 1));
  EXPECT_FALSE(it->PushTarget(-1, kUnknownLanguageId, "x", 1));
  // Popping removes "a" and also ends the started state, so the next push is accepted on top of
  // "bc".
  EXPECT_TRUE(it->Pop());
  EXPECT_TRUE(it->PushSource(-1, kUnknownLanguageId, "x", 1));
  it->Reset();
  EXPECT_EQ(it->GetDepth(), 0);
  EXPECT_FALSE(it->Pop());
  // Category and language must match.
  EXPECT_FALSE(it->PushSource(2, kUnknownLanguageId, "x", 1));
  EXPECT_FALSE(it->PushSource(-1, 5, "x", 1));
  // A target piece of one character: one direct code point token, score 0.
  ASSERT_TRUE(it->PushTarget(-1, kUnknownLanguageId, "\xC3\xA9", 2));
  EXPECT_FALSE(it->PushSource(-1, kUnknownLanguageId, "x", 1));
  EXPECT_TRUE(it->Start());
  TokenValue token;
  ASSERT_TRUE(it->GetToken(&token));
  // Bit 24 marks a direct code point, with the code point in the bits below: C3 A9 is U+00E9, so
  // the id is 0x110000E9. No dictionary key is involved.
  EXPECT_EQ(token.id, (kCategory << 28) | 0x1000000u | 0xE9u);
  EXPECT_EQ(token.language, kUnknownLanguageId);
  EXPECT_EQ(token.text, "\xC3\xA9");
  EXPECT_FALSE(token.flag);
  EXPECT_EQ(it->GetScore(), 0.0f);
  it->Next();
  EXPECT_TRUE(it->IsEnd());
  it->Reset();
  // A target of two code points logs and gives no token.
  ASSERT_TRUE(it->PushTarget(-1, kUnknownLanguageId, "ab", 2));
  {
    // The push itself succeeds; the length is only judged when the token is read. The capture
    // starts here so that the message can only come from that call.
    hmm_testing::ScopedLogCapture log;
    EXPECT_FALSE(it->GetToken(&token));
    EXPECT_TRUE(log.Contains("Only support target token of 1 character"));
  }
  it->Reset();
  // A query that leaves the trie: Start fails and the iterator is at its end.
  ASSERT_TRUE(it->PushSource(-1, kUnknownLanguageId, "q", 1));
  EXPECT_FALSE(it->Start());
  EXPECT_TRUE(it->IsEnd());
}

TEST(ForwardTokenDictionaryTest, CaseInsensitiveLowersThePieces) {
  Spec spec = Basic({{"abc", {{Id(1)}}}});
  // Only the pushed pieces are lowered, so the keys of such a dictionary have to be stored in
  // lower case, as "abc" is here.
  spec.metadata.set_case_sensitive(false);
  std::unique_ptr<ForwardTokenDictionary> dict = Loaded(spec);
  EXPECT_EQ(Lookup(*dict, "ABC").size(), 1u);
  EXPECT_EQ(Lookup(*dict, "aBc").size(), 1u);
  Spec sensitive = Basic({{"abc", {{Id(1)}}}});
  // The temporary dictionary lives until the end of the full expression, and the results hold
  // their own strings.
  EXPECT_TRUE(Lookup(*Loaded(sensitive), "ABC").empty());
}

// Random pushes, pops, resets and starts against a model that looks the joined key up; the
// iterator keeps the trie's path between lookups, so every re-walk is checked.
TEST(ForwardTokenDictionaryTest, RewalksMatchAModel) {
  const std::vector<std::string> words = {"a", "ab", "abc", "abd", "b", "ba", "bab", "c", "cab"};
  std::vector<Key> keys;
  for (size_t i = 0; i < words.size(); ++i) keys.push_back({words[i], {{Id(i + 1)}}});
  std::unique_ptr<ForwardTokenDictionary> dict = Loaded(Basic(keys, false));
  std::map<std::string, uint32_t> model;
  for (size_t i = 0; i < words.size(); ++i) model[words[i]] = Id(i + 1);
  std::unique_ptr<TokenDictionaryIterator, ReleaseDeleter> it(dict->CreateIterator());
  // The fixed seed makes every run perform the same sequence of operations, so a failure can be
  // repeated.
  std::mt19937 rng(7);
  const char* pieces[] = {"a", "b", "c", "ab", "d"};
  std::vector<std::string> pushed;
  for (int step = 0; step < 3000; ++step) {
    const int op = rng() % 6;
    // Half of the draws push. Once four pieces are held, those draws fall through to the final
    // branch and start a lookup instead, which bounds the key length.
    if (op <= 2 && pushed.size() < 4) {
      const std::string piece = pieces[rng() % 5];
      // The model takes a piece only if the iterator accepted it, so a refusal cannot make the two
      // drift apart.
      if (it->PushSource(-1, kUnknownLanguageId, piece.data(), static_cast<int>(piece.size()))) {
        pushed.push_back(piece);
      }
    } else if (op == 3) {
      // The result is compared before the model pops, because Pop reports whether there was a
      // piece to remove.
      EXPECT_EQ(it->Pop(), !pushed.empty());
      if (!pushed.empty()) pushed.pop_back();
    } else if (op == 4) {
      it->Reset();
      pushed.clear();
    } else {
      std::string key;
      // The last pushed piece comes first in the key: pushing "d" and then "ab" looks up "abd".
      for (auto p = pushed.rbegin(); p != pushed.rend(); ++p) key += *p;
      // The result is only checked for an empty query. A text such as "ca" is a prefix of "cab"
      // but not a word, so there the test relies on the list of ids alone.
      const bool started = it->Start();
      const auto found = model.find(key);
      std::vector<uint32_t> ids;
      for (; !it->IsEnd(); it->Next()) {
        TokenValue token;
        ASSERT_TRUE(it->GetToken(&token));
        ids.push_back(token.id);
      }
      if (pushed.empty()) {
        EXPECT_TRUE(started);
        EXPECT_TRUE(ids.empty());
      } else if (found != model.end()) {
        EXPECT_EQ(ids, std::vector<uint32_t>({found->second})) << key;
      } else {
        EXPECT_TRUE(ids.empty()) << key;
      }
      // Pushes are refused after a start; pop to go on.
      if (!pushed.empty()) {
        it->Pop();
        pushed.pop_back();
      }
    }
  }
}

// Key texts in encode type 0: a direct code point 0x41 is v = 0x83, two bytes 0x83 0x01.
// Tokenize stops before the first varint that names no token.
TEST(ForwardTokenDictionaryTest, EncodeTypeZeroTextsAndTokenizeStops) {
  std::unique_ptr<ForwardTokenDictionary> dict =
      Loaded(Basic({{"a", {{Id(1)}}}, {"b", {{Id(2)}}}}, false));
  TokenValue token;
  // Direct code points use odd values, twice the code point plus one: 0x41 gives 0x83. Dictionary
  // tokens use even values, so the two cannot collide. The id carries no category bits here and is
  // still accepted.
  token.id = 0x1000041;
  ASSERT_TRUE(dict->FillTokenText(&token));
  EXPECT_EQ(token.text, "\x83\x01");
  std::string text;
  ASSERT_TRUE(dict->GetTokenString(token, &text));
  EXPECT_EQ(text, "A");
  // Holds "a" in 1 byte, "A" in 2 bytes, index 7, which names no token, and then "b", which is
  // never reached.
  const std::string key = Varint(2) + Varint(0x83) + Varint(7 * 2) + Varint(4);
  std::vector<std::string> strings;
  std::vector<int> languages;
  int offset = 0;
  EXPECT_FALSE(dict->Tokenize(0, key, &offset, &strings, &languages));
  // 1 + 2 bytes were consumed, so the offset stands at the start of the varint that failed.
  EXPECT_EQ(offset, 3);
  EXPECT_EQ(strings, std::vector<std::string>({"a", "A"}));
  // The direct code point also gets the dictionary's language, 4.
  EXPECT_EQ(languages, std::vector<int>({4, 4}));
}

TEST(ForwardTokenDictionaryTest, TokenizeTypesOneAndTwoFailures) {
  Spec one = Basic({{"\xE0\xA4\x85", {{Id(0x905)}}}}, false);
  one.metadata.set_encode_type(proto::CODE_POINT_LOW_BITS);
  std::unique_ptr<ForwardTokenDictionary> dict = Loaded(one);
  std::vector<std::string> strings;
  std::vector<int> languages;
  int offset = 0;
  // The second character is no token; the first stays appended.
  EXPECT_FALSE(dict->Tokenize(0, "\xE0\xA4\x85\xE0\xA4\xAC", &offset, &strings, &languages));
  EXPECT_EQ(strings, std::vector<std::string>({"\xE0\xA4\x85"}));
  EXPECT_EQ(offset, 3);
  // A character cut at the end of the key.
  offset = 0;
  EXPECT_FALSE(dict->Tokenize(0, "\xE0\xA4", &offset, &strings, &languages));
  // An offset beyond the key's 2 bytes is refused.
  offset = 9;
  EXPECT_FALSE(dict->Tokenize(0, "ab", &offset, &strings, &languages));

  Spec two = Basic({{"\xE0\xA4\x95", {{Id(9)}}}}, false);
  two.metadata.set_encode_type(proto::UNICODE_BLOCK);
  two.metadata.set_language_id(35);
  two.encoding_body = forward_writer::EncodingBody(35);
  dict = Loaded(two);
  // The lists start filled and with different lengths, so that cutting back on failure and
  // resizing on success can be told apart.
  strings = {"kept"};
  languages = {1, 2, 3};
  offset = 0;
  // A separator at the end refuses the key; strings are cut back.
  EXPECT_FALSE(dict->Tokenize(0, "\x95\x09", &offset, &strings, &languages));
  EXPECT_EQ(strings, std::vector<std::string>({"kept"}));
  // Type 2 is all or nothing: the token decoded before the separator is dropped and the offset
  // does not move, whereas type 1 above kept its first token and offset 3.
  EXPECT_EQ(offset, 0);
  // Languages are cut or grown to the strings' number.
  EXPECT_TRUE(dict->Tokenize(0, "\x95\x95", &offset, &strings, &languages));
  EXPECT_EQ(strings, std::vector<std::string>({"kept", "\xE0\xA4\x95", "\xE0\xA4\x95"}));
  // One kept string plus two new ones make 3, which the languages already number. The old values
  // stay and are not replaced by 35.
  EXPECT_EQ(languages, std::vector<int>({1, 2, 3}));
  strings.clear();
  languages = {1, 2, 3};
  offset = 0;
  EXPECT_TRUE(dict->Tokenize(0, "\x95", &offset, &strings, &languages));
  EXPECT_EQ(languages, std::vector<int>({1}));
}

// An input piece covering the columns from start to end. Input type 0 is source text matched
// against the trie, and type 2 is a target character given directly.
BFSColumnInput Piece(int start, int end, const std::string& text, int input_type = 0,
                     float score = 0.0f, int tag = 0) {
  BFSColumnInput input;
  input.source_column = start;
  input.target_column = end;
  // Only the pointer is stored, so the string passed in must outlive the returned input; a
  // temporary would leave it dangling.
  input.text = text.data();
  input.text_length = static_cast<int32_t>(text.size());
  // Only pieces that begin at column 0 start a new match at the root; later ones extend the states
  // that end at their start column.
  input.start_from_root = start == 0;
  input.extend_states = true;
  input.extendable = true;
  input.input_type = input_type;
  input.score = score;
  input.tag = tag;
  return input;
}

TEST(ForwardTokenDictionaryTest, BreadthFirstTargetsWildcardsAndStates) {
  Spec spec =
      Basic({{"ab", {{Id(1)}, {Id(2), 0, 4}}}, {"ax", {{Id(3)}}}, {"ay", {{Id(4)}}}}, false);
  // "?" is the wildcard, and the two strings added next are the texts it may stand for.
  spec.metadata.set_string_2("?");
  spec.metadata.add_strings_3("x");
  spec.metadata.add_strings_3("y");
  spec.metadata.set_case_sensitive(false);
  std::unique_ptr<ForwardTokenDictionary> dict = Loaded(spec);
  std::unique_ptr<TokenDictionaryBFSIterator, ReleaseDeleter> bfs(dict->CreateBFSIterator());
  ASSERT_NE(bfs, nullptr);
  // Named strings, because each piece below points into their bytes. The upper-case "A" also
  // checks that pieces are lowered before matching.
  const std::string a = "A", b = "b", q = "?", t1 = "\xC3\xA9", t2 = "z", bad = "no";
  bfs->AddColumn(Piece(0, 1, a, 0, -0.5f));
  bfs->AddColumn(Piece(1, 2, b, 0, -0.25f, 3));
  bfs->AddColumn(Piece(1, 2, t1, 2, -1.5f, 6));
  bfs->AddColumn(Piece(1, 2, t2, 2, -2.0f, 7));
  // Spans columns 1 to 3, so its matches end apart from those of "ab" in column 2.
  bfs->AddColumn(Piece(1, 3, q));
  BFSColumnInput other = Piece(1, 2, b);
  other.category = 3;  // another category: ignored
  bfs->AddColumn(other);

  // Column 2: the two targets first, then the candidates of "ab".
  bfs->SelectColumn(2);
  struct Row {
    uint32_t id;
    bool flag;
    float score;
    TokenDictionaryBFSIterator::StateId state;
  };
  std::vector<Row> rows;
  for (; !bfs->IsEnd(); bfs->Next()) {
    TokenValue token;
    ASSERT_TRUE(bfs->GetToken(&token));
    Row row{token.id, token.flag, bfs->GetScore(), {}};
    ASSERT_TRUE(bfs->GetCurrentStateId(&row.state));
    rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].id, (kCategory << 28) | 0x10000E9u);
  // The token score of a target is 0 even though its piece carried -1.5; that value is available
  // only through GetStateScore.
  EXPECT_EQ(rows[0].score, 0.0f);
  EXPECT_EQ(rows[0].state.first, 2);
  // In a state id, second is 1 for a recorded target and 0 for a trie state.
  EXPECT_EQ(rows[0].state.second, 1);
  EXPECT_EQ(rows[1].id, (kCategory << 28) | 0x100007Au);
  // For a target, first packs the target's position within the column above bit 16 and the column
  // below it: the second target of column 2 is 0x10002.
  EXPECT_EQ(rows[1].state.first, (1 << 16) | 2);
  EXPECT_EQ(rows[2].id, Id(1));
  EXPECT_FALSE(rows[2].flag);
  EXPECT_FLOAT_EQ(rows[2].score, kLn09);
  EXPECT_EQ(rows[3].id, Id(2));
  EXPECT_TRUE(rows[3].flag);
  EXPECT_FLOAT_EQ(rows[3].score, kLn01);
  EXPECT_EQ(rows[2].state.second, 0);
  // A target state: path {end, tag}, back pointer {start, end}, its input's score.
  std::vector<std::pair<int32_t, int32_t>> path;
  ASSERT_TRUE(bfs->GetStatePath(rows[1].state, &path));
  EXPECT_EQ(path, (std::vector<std::pair<int32_t, int32_t>>{{2, 7}}));
  TokenDictionaryBFSIterator::StateId back;
  ASSERT_TRUE(bfs->GetStateBackPointer(rows[1].state, &back));
  EXPECT_EQ(back.first, 1);
  EXPECT_EQ(back.second, 2);
  float score = 0.0f;
  ASSERT_TRUE(bfs->GetStateScore(rows[1].state, &score));
  EXPECT_EQ(score, -2.0f);
  // A candidate state is the trie's: two steps, score summed.
  ASSERT_TRUE(bfs->GetStatePath(rows[2].state, &path));
  EXPECT_EQ(path.size(), 2u);
  // The path runs backwards from the newest step: "b" ends at column 2 with tag 3, and "a" follows
  // it.
  EXPECT_EQ(path[0], std::make_pair(2, 3));
  ASSERT_TRUE(bfs->GetStateScore(rows[2].state, &score));
  // The sum of the pieces' scores, -0.5 for "a" and -0.25 for "b".
  EXPECT_FLOAT_EQ(score, -0.75f);
  ASSERT_TRUE(bfs->GetStateBackPointer(rows[2].state, &back));
  // The back pointer covers the whole match from column 0, not just its last piece.
  EXPECT_EQ(back.first, 0);
  EXPECT_EQ(back.second, 2);
  // Column 2 holds targets 0 and 1 only, so position 5 names no state.
  TokenDictionaryBFSIterator::StateId missing{(5 << 16) | 2, 1};
  EXPECT_FALSE(bfs->GetStatePath(missing, &path));

  // Column 3: the wildcard stood for "x" and "y".
  std::vector<uint32_t> ids;
  for (bfs->SelectColumn(3); !bfs->IsEnd(); bfs->Next()) {
    TokenValue token;
    ASSERT_TRUE(bfs->GetToken(&token));
    ids.push_back(token.id);
  }
  // "ab" is absent because "b" is not among the wildcard's texts.
  EXPECT_EQ(ids, std::vector<uint32_t>({Id(3), Id(4)}));

  // Truncation drops the selection and the recorded targets.
  bfs->SelectColumn(2);
  // Makes sure that there is a selection to lose; without it the check after truncation would
  // prove nothing.
  EXPECT_FALSE(bfs->IsEnd());
  bfs->TruncateColumns(2);
  EXPECT_TRUE(bfs->IsEnd());
  bfs->SelectColumn(2);
  EXPECT_TRUE(bfs->IsEnd());
  // A target of two characters is accepted and makes the column non-empty; only reading its token
  // fails.
  bfs->AddColumn(Piece(1, 2, bad, 2));
  bfs->SelectColumn(2);
  ASSERT_FALSE(bfs->IsEnd());
  hmm_testing::ScopedLogCapture log;
  TokenValue token;
  EXPECT_FALSE(bfs->GetToken(&token));
  EXPECT_TRUE(log.Contains("Only support target token of 1 character"));
}

TEST(ForwardTokenDictionaryTest, EncodedTrieOnlyTraverses) {
  Spec spec = Basic({{"\x95", {{Id(1)}}}}, false);
  spec.metadata.set_encoded_token_trie(true);
  spec.metadata.set_language_id(35);
  spec.metadata.set_hidden_token_text("\x95");
  // Capturing starts before the dictionary is loaded, so it covers loading and both refused
  // iterator requests.
  hmm_testing::ScopedLogCapture log;
  std::unique_ptr<ForwardTokenDictionary> dict = Loaded(spec);
  // The hidden text is a key of this trie, yet no special token is resolved when the trie is
  // encoded.
  EXPECT_EQ(dict->special_token_id(), 0u);
  EXPECT_EQ(dict->CreateIterator(), nullptr);
  EXPECT_EQ(dict->CreateBFSIterator(), nullptr);
  EXPECT_TRUE(
      log.Contains("Only traverse operation is allowed on token dictionary with encoded "
                   "token trie"));
  // The lexicon is owned through a plain unique_ptr, without ReleaseDeleter. Being declared after
  // the dictionary, it is destroyed first.
  std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon(dict->CreateTraversableLexicon());
  EXPECT_NE(lexicon, nullptr);
}

// The metadata block holds the message as written, readable by protoc.
TEST(ForwardTokenDictionaryTest, MetadataDecodesWithProtoc) {
  Spec spec = Basic({{"a", {{Id(1)}}}});
  spec.metadata.set_encode_type(proto::CODE_POINT_LOW_BITS);
  spec.metadata.set_string_2("*");
  spec.metadata.set_case_sensitive(false);
  const forward_writer::Parts parts = forward_writer::ImageParts(spec);
  ForwardTokenDictionary dict;
  ASSERT_GT(dict.Load(ChunkFromString(parts.Join())), 0);
  const std::string saved = Saved(dict);
  // The trie block comes first in an image and the metadata block directly after it, so the sizes
  // of the two parts locate it.
  const std::string block = saved.substr(parts.trie.size(), parts.metadata.size());
  // The block starts with a 4-byte length, and the message follows at byte 4. Reading only the
  // first byte is enough because this message has 13 bytes; one of 256 or more would need the
  // whole length.
  const uint32_t length = static_cast<uint8_t>(block[0]);
  // The last field is case_sensitive: a value explicitly set to false is still written out.
  EXPECT_EQ(hmm_schema_testing::ProtocDecodeRaw(block.substr(4, length)),
            "1: 1\n2: \"*\"\n4: 4\n5: 1\n6: 1\n7: 0\n");
}

// Malformed images are refused with one ERROR line and the loaded dictionary kept.
TEST(ForwardTokenDictionaryTest, RefusesMalformedImages) {
  // Three candidates and two keys. Id(2) is partial under "ab" and has no key of its own, so the
  // reverse lookup has just two entries. The altered vectors below break these numbers.
  Spec good = Basic({{"ab", {{Id(1), 3, 0}, {Id(2), 4, 5}}}, {"b", {{Id(3), 1, 0}}}});
  good.prefix_scores = {{"", 2}, {"b", 9}};
  const forward_writer::Parts parts = forward_writer::ImageParts(good);
  const std::string image = parts.Join();
  ForwardTokenDictionary dict;
  ASSERT_EQ(dict.Load(ChunkFromString(image)), static_cast<int>(image.size()));

  std::vector<std::pair<std::string, std::string>> cases;  // name, image
  // Works on a copy of the parts, so each case differs from the valid image in one vector only.
  // The index follows the stored order: ids, levels, source lengths, reverse indexes, reverse key
  // ids.
  auto with_vector = [&](int v, const std::vector<uint32_t>& values) {
    forward_writer::Parts p = parts;
    p.vectors[v] = image_writer::FlatVector32Image(values);
    return p.Join();
  };
  cases.emplace_back("source lengths shorter", with_vector(2, {2, 5}));
  cases.emplace_back("score levels shorter", with_vector(1, {3}));
  cases.emplace_back("reverse key ids longer", with_vector(4, {0, 1, 1}));
  // With two keys the valid ids are 0 and 1, so 2 points past them.
  cases.emplace_back("reverse key id past the keys", with_vector(4, {0, 2}));
  {
    // Ranges as trie values: reversed, and past vector 1.
    for (uint32_t range : {0x00010002u, 0x00040000u}) {
      forward_writer::Parts p = parts;
      std::vector<uint32_t> key_ids;
      // Called only to learn which id the trie gave each key; the returned block is not used.
      forward_writer::TrieBlock(good, &key_ids);
      std::vector<std::string> values(2);
      for (int k = 0; k < 2; ++k) {
        image_writer::ImageWriter w;
        // A range has its begin in the low 16 bits and its end in the high 16 bits. 0x00030002 is
        // the valid range from 2 to 3. 0x00010002 runs from 2 back to 1, and 0x00040000 ends at 4
        // although there are three candidates.
        w.U32(key_ids[k] == 0 ? range : 0x00030002u);
        values[k] = w.str();
      }
      p.trie = image_writer::MarisaTrieBlock({"ab", "b"}, values, 4);
      cases.emplace_back("range " + std::to_string(range), p.Join());
    }
  }
  {
    // Values of 8 bytes.
    forward_writer::Parts p = parts;
    p.trie =
        image_writer::MarisaTrieBlock({"ab", "b"}, {std::string(8, '\0'), std::string(8, '\0')}, 8);
    cases.emplace_back("8-byte values", p.Join());
  }
  {
    // A trie without values with more keys than candidates.
    forward_writer::Parts p = parts;
    // Key ids serve as candidate indexes here, so the fourth key, with id 3, would read past the
    // three candidates.
    p.trie = image_writer::MarisaTrieBlock({"ab", "b", "c", "d"}, {}, 0);
    cases.emplace_back("keys past the candidates", p.Join());
  }
  {
    // 65,537 keys without values: past 16-bit candidate indexes.
    std::vector<Key> keys;
    // The highest index is 65536, one more than 16 bits can hold. The varint of i + 1 is a cheap
    // way to get a distinct text for each key.
    for (uint32_t i = 0; i < 65537; ++i) keys.push_back({Varint(i + 1), {{Id(i + 1)}}});
    Spec many = Basic(keys, false);
    many.with_values = false;
    cases.emplace_back("65537 keys", forward_writer::Image(many));
  }
  {
    forward_writer::Parts p = parts;
    // The byte 0x08 is the protobuf tag of field 1 as a varint, with no value after it, so the
    // message cannot be parsed.
    p.metadata = image_writer::ImageWriter().AlignedLengthPrefixed("\x08").str();
    cases.emplace_back("metadata", p.Join());
  }
  {
    Spec typed = good;
    typed.metadata.set_encode_type(proto::UNICODE_BLOCK);
    typed.encoding_name = "NoSuchEncoding";
    typed.encoding_body = forward_writer::EncodingBody(35);
    cases.emplace_back("unknown encoding", forward_writer::Image(typed));
    // Puts the known name back, so that the missing body is the only fault in this case.
    typed.encoding_name = "UnicodeBlockEncoding";
    typed.encoding_body = "";
    cases.emplace_back("encoding without body", forward_writer::Image(typed));
  }
  // Every shorter prefix.
  for (size_t cut = 0; cut < image.size(); ++cut) {
    cases.emplace_back("cut at " + std::to_string(cut), image.substr(0, cut));
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    // A new capture for each case, so that a message logged for an earlier image cannot satisfy
    // the check.
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(dict.Load(ChunkFromString(c.second)), 0);
    EXPECT_FALSE(log.text().empty());
    // The same dictionary goes through all cases, so a load that changed anything before failing
    // would show up here.
    EXPECT_EQ(Saved(dict), image);
  }
  // Saving could still match while lookups were broken, so a query also confirms that the kept
  // dictionary works: it finds complete Id(1) and partial Id(2).
  EXPECT_EQ(Lookup(dict, "ab").size(), 2u);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
