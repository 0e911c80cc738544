/*
 * Checks TokenDictionaryManager against small dictionaries built in memory. Helpers turn word
 * lists into blobs, and the fixture enrolls these in a DataManager, stores a list of ids as a
 * setting and returns a manager that has fetched it. The tests then cover the combined category
 * and language, lookup and tokenizing, both merged iterators, and reloading of replaced data.
 * Token ids are often written out by hand, with the category from bit 28 up and the entry's index
 * in the low bits.
 */
#include "i18n/input/engine/hmm/internal/storage/data/token_dictionary_manager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token/direct_token_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dict_utils.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_builder.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/image_writer.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;
using Entry = TokenDictionaryBuilderInterface::Entry;
using BFSIteratorPtr = std::unique_ptr<TokenDictionaryBFSIterator, ReleaseDeleter>;

constexpr char kSettingId[] = "setting";
constexpr char kUser[] = "user";

// A dictionary of `builder`'s kind, saved as the typed blob that the data manager reads.
std::string Blob(const TokenDictionaryBuilderInterface& builder, const std::string& alias,
                 int category, int language, const std::vector<std::string>& texts,
                 uint32_t first_index = 1) {
  TokenDictionaryBuilderInterface::Options options;
  options.category = category;
  options.language = language;
  std::vector<Entry> entries;
  for (size_t i = 0; i < texts.size(); ++i) {
    Entry entry;
    entry.text = texts[i];
    // Indexes count up from `first_index`, and the tests use them as the low part of token ids:
    // with a start of 3, the second text has index 4.
    entry.index = static_cast<uint32_t>(i) + first_index;
    entries.push_back(entry);
  }
  std::unique_ptr<TokenDictionaryInterface> dict(builder.Build(options, &entries));
  EXPECT_NE(nullptr, dict);
  // The function returns a value, so a fatal ASSERT cannot be used; it records the failure and
  // leaves before `dict` is dereferenced.
  if (dict == nullptr) return "";
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_TRUE(dict->Save(&persister));
  return image_writer::ImageWriter().TypedBlob(alias, ChunkToString(out)).str();
}

std::string TrieBlob(int category, int language, const std::vector<std::string>& texts,
                     uint32_t first_index = 1) {
  return Blob(TokenDictionaryBuilder(), "TrieTokenDictionary", category, language, texts,
              first_index);
}

std::string DirectBlob(int category, int language, const std::vector<std::string>& texts) {
  return Blob(DirectTokenDictionaryBuilder(), "DirectTokenDictionary", category, language, texts);
}

// Log entries that contain `text`.
size_t CountLines(const hmm_testing::ScopedLogCapture& log, const std::string& text) {
  size_t n = 0;
  // The comparison adds 1 for an entry that contains the text and 0 otherwise; an entry with
  // several matches still counts once.
  for (const auto& entry : log.entries()) n += entry.text.find(text) != std::string::npos;
  return n;
}

std::string IdList(const std::vector<std::string>& ids) {
  proto::DataIdList list;
  for (const std::string& id : ids) list.add_data_id(id);
  return list.SerializeAsString();
}

// The managers built here borrow `data_` and `settings_`, so they must not outlive the fixture.
// The tests keep them in local variables, which are destroyed first.
class TokenDictionaryManagerTest : public testing::Test {
 protected:
  void Enroll(const std::string& id, const std::string& blob) {
    ASSERT_TRUE(data_.EnrollData(id, DataEnrollmentInfo(4, ChunkFromString(blob))));
  }
  // A manager of the given ids, set and fetched.
  std::unique_ptr<TokenDictionaryManager> Manager(const std::vector<std::string>& ids,
                                                  bool prediction = false) {
    // The setting is stored before the manager fetches it, under the type that the same
    // `prediction` flag makes the manager subscribe to.
    settings_.Set(kSettingId, kUser, prediction ? 32 : 20, IdList(ids));
    std::unique_ptr<TokenDictionaryManager> manager(
        new TokenDictionaryManager(&data_, &settings_, kSettingId, kUser, prediction));
    // The constructor fetches nothing, so without this call the manager would hold no
    // dictionaries.
    manager->RefreshData();
    return manager;
  }

  DataManager data_;
  SettingManager settings_;
};

// Runs lists of ids through Rebuild and checks the combined values, the number of dictionaries
// kept and the logged errors.
TEST_F(TokenDictionaryManagerTest, CategoryAndLanguageOfTheSetting) {
  Enroll("c1l3", TrieBlob(1, 3, {"ab", "cd"}));
  Enroll("c1l5", TrieBlob(1, 5, {"ab", "ef"}));
  Enroll("c2l3", TrieBlob(2, 3, {"gh"}));
  Enroll("c1l3b", TrieBlob(1, 3, {"xy"}));
  struct Case {
    std::vector<std::string> ids;
    int category;
    int language;
    size_t dictionaries;
    const char* error;
  };
  // In the expected values, -1 stands for any category and -2 for no category at all. In the last
  // row "c1l5" sets (1,5), "missing" is skipped, "c2l3" widens both values, and "c1l3" cannot
  // narrow them again, which leaves three dictionaries.
  const Case cases[] = {
      {{"c1l3", "c1l5"}, 1, kUnknownLanguageId, 2, nullptr},
      {{"c1l3", "c2l3"}, -1, 3, 2, nullptr},
      {{"missing"}, -2, kUnknownLanguageId, 0, "Unknown token dictionary data id : missing"},
      {{}, -2, kUnknownLanguageId, 0, nullptr},
      {{"c1l3b", "c1l3"}, 1, 3, 1, nullptr},
      {{"c1l5", "missing", "c2l3", "c1l3"},
       -1,
       kUnknownLanguageId,
       3,
       "Unknown token dictionary data id : missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.ids));
    // The capture has to exist before the manager is made, since the errors are logged while the
    // list is being rebuilt.
    hmm_testing::ScopedLogCapture log;
    std::unique_ptr<TokenDictionaryManager> manager = Manager(c.ids);
    EXPECT_EQ(c.category, manager->GetTokenCategory());
    EXPECT_EQ(c.language, manager->GetLanguageId());
    EXPECT_EQ(c.dictionaries, manager->dictionaries().size());
    // Counting lines also proves that the good lists log no unknown id, which a check for the
    // expected text alone would miss.
    EXPECT_EQ(c.error == nullptr ? 0u : 1u, CountLines(log, "Unknown token dictionary"))
        << log.text();
    if (c.error != nullptr) {
      EXPECT_TRUE(log.Contains(c.error));
    }
    // Map order: by category, then language.
    EXPECT_TRUE(std::is_sorted(manager->dictionaries().begin(), manager->dictionaries().end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
  }
  // The same pair twice: the first id in the list is kept.
  std::unique_ptr<TokenDictionaryManager> manager = Manager({"c1l3b", "c1l3"});
  TokenValue token;
  // Category 1, index 1. Both dictionaries have an entry with this id, "xy" in one and "ab" in the
  // other, so the text shows which was kept.
  token.id = (1u << 28) | 1;
  token.language = 3;
  std::string text;
  ASSERT_TRUE(manager->GetTokenString(token, &text));
  EXPECT_EQ("xy", text);
  EXPECT_EQ("TokenDictionaryManager", manager->GetName());
  EXPECT_EQ(0, manager->Load(MemoryChunk()));
  EXPECT_FALSE(manager->Save(nullptr));
  EXPECT_EQ(0, manager->GetSerializedSize());
  // An unparsable setting leaves no dictionary.
  hmm_testing::ScopedLogCapture log;
  // A lone 0xff byte is an unfinished varint, so it cannot parse as a message. The manager held a
  // dictionary until now, so the empty map also shows that the old content is dropped.
  manager->Rebuild("\xff");
  EXPECT_TRUE(manager->dictionaries().empty());
  EXPECT_TRUE(log.Contains("Unable to parse dictionary setting string."));
}

TEST_F(TokenDictionaryManagerTest, DispatchAndTokenize) {
  Enroll("l3", TrieBlob(1, 3, {"ab", "cd"}));
  // Starting at 3 keeps these indexes apart from 1 and 2 in the other dictionary, so a lookup sent
  // to the wrong one cannot succeed by chance.
  Enroll("l5", TrieBlob(1, 5, {"xy", "zw"}, 3));
  Enroll("c2", DirectBlob(2, 4, {"q"}));
  std::unique_ptr<TokenDictionaryManager> manager = Manager({"l5", "l3"});
  // Direct code points of category 1 go to the smallest language: the trie dictionaries give
  // every code point a direct token.
  TokenValue direct;
  direct.id = DirectCodePointTokenId(1, 'k');
  std::string text;
  ASSERT_TRUE(manager->GetTokenString(direct, &text));
  EXPECT_EQ("k", text);
  ASSERT_TRUE(manager->FillTokenText(&direct));
  // No dictionary has category 3, so the search by category runs off the end of the map.
  direct.id = DirectCodePointTokenId(3, 'k');
  EXPECT_FALSE(manager->GetTokenString(direct, &text));
  TokenValue token;
  // Index 4 is the second text of the language 5 dictionary, as its indexes start at 3.
  token.id = (1u << 28) | 4;
  token.language = 5;
  ASSERT_TRUE(manager->GetTokenString(token, &text));
  EXPECT_EQ("zw", text);
  ASSERT_TRUE(manager->FillTokenText(&token));
  const std::string zw_key = token.text;
  token.id = (1u << 28) | 2;
  token.language = 3;
  ASSERT_TRUE(manager->GetTokenString(token, &text));
  EXPECT_EQ("cd", text);
  ASSERT_TRUE(manager->FillTokenText(&token));
  const std::string cd_key = token.text;
  // The id is still valid for language 3, but no dictionary is held for (1,7), so the lookup must
  // fail rather than fall back to another language.
  token.language = 7;
  EXPECT_FALSE(manager->GetTokenString(token, &text));
  EXPECT_FALSE(manager->FillTokenText(&token));

  // A key whose first token comes from the dictionary that sorts second: two passes.
  const std::string key = zw_key + cd_key + zw_key;
  int offset = 0;
  std::vector<std::string> strings;
  std::vector<int> languages;
  // The first pass gets nothing from language 3 and "zw" from language 5. The second takes "cd"
  // from language 3 and the last "zw" from language 5, which ends the key.
  ASSERT_TRUE(manager->Tokenize(1, key, &offset, &strings, &languages));
  EXPECT_EQ((std::vector<std::string>{"zw", "cd", "zw"}), strings);
  EXPECT_EQ((std::vector<int>{5, 3, 5}), languages);
  EXPECT_EQ(static_cast<int>(key.size()), offset);
  offset = 0;
  // The any-category value is refused before a dictionary is tried. Category 2 fails differently:
  // this manager holds none of that category, so the first pass makes no progress.
  EXPECT_FALSE(manager->Tokenize(-1, key, &offset, &strings, &languages));
  EXPECT_FALSE(manager->Tokenize(2, key, &offset, &strings, &languages));
  // An unknown token stops it.
  offset = 0;
  strings.clear();
  languages.clear();
  EXPECT_FALSE(manager->Tokenize(1, zw_key + "\x80", &offset, &strings, &languages));  // cut varint
  // The offset stays after the last token that was read, so a caller can see where the key stopped
  // making sense.
  EXPECT_EQ(static_cast<int>(zw_key.size()), offset);

  // Categories 1 and 2: the manager's own category is -1, so tokenizing through it fails.
  std::unique_ptr<TokenDictionaryManager> mixed = Manager({"l3", "c2"});
  EXPECT_EQ(-1, mixed->GetTokenCategory());
  strings.clear();
  languages.clear();
  EXPECT_FALSE(TokenizeWithDictionary(*mixed, cd_key, false, &strings, &languages));
  std::unique_ptr<TokenDictionaryManager> single = Manager({"l3"});
  EXPECT_TRUE(TokenizeWithDictionary(*single, cd_key, false, &strings, &languages));
}

// The tokens a depth-first iterator yields after pushing `pieces` (source side unless
// `target`), or none when a push fails.
std::vector<std::pair<uint32_t, int>> Tokens(const TokenDictionaryInterface& dict,
                                             const std::vector<std::string>& pieces, bool target,
                                             int category = -1, int language = kUnknownLanguageId) {
  // An empty result can mean a missing iterator, a refused push or simply no tokens; the
  // comparisons below treat these alike.
  std::vector<std::pair<uint32_t, int>> tokens;
  std::unique_ptr<TokenDictionaryIterator, ReleaseDeleter> it(dict.CreateIterator());
  if (it == nullptr) return tokens;
  for (const std::string& piece : pieces) {
    const bool pushed =
        target ? it->PushTarget(category, language, piece.data(), static_cast<int>(piece.size()))
               : it->PushSource(category, language, piece.data(), static_cast<int>(piece.size()));
    if (!pushed) return tokens;
  }
  for (; !it->IsEnd(); it->Next()) {
    TokenValue token;
    EXPECT_TRUE(it->GetToken(&token));
    tokens.emplace_back(token.id, token.language);
  }
  return tokens;
}

TEST_F(TokenDictionaryManagerTest, DepthFirstIteratorMergesInMapOrder) {
  Enroll("l3", TrieBlob(1, 3, {"ab", "abc", "b"}));
  Enroll("l5", TrieBlob(1, 5, {"ab", "b", "bc"}));
  Enroll("c2", TrieBlob(2, 4, {"ab", "c"}));
  // The ids are listed in the reverse of map order, so a merge that followed the setting's order
  // would fail the checks below.
  std::unique_ptr<TokenDictionaryManager> manager = Manager({"c2", "l5", "l3"});
  std::unique_ptr<TokenDictionaryIterator, ReleaseDeleter> it(manager->CreateIterator());
  // A new iterator stands at the root, where there is nothing to read, pop or restart until a push
  // succeeds.
  EXPECT_TRUE(it->IsEnd());
  EXPECT_FALSE(it->Pop());
  EXPECT_FALSE(it->Start());
  TokenValue token;
  EXPECT_FALSE(it->GetToken(&token));
  // Source side: every dictionary's token, map order.
  EXPECT_EQ((std::vector<std::pair<uint32_t, int>>{
                {(1u << 28) | 1, 3}, {(1u << 28) | 1, 5}, {(2u << 28) | 1, 4}}),
            Tokens(*manager, {"a", "b"}, false));
  // Target side: one character gives one direct token per category.
  EXPECT_EQ(
      (std::vector<std::pair<uint32_t, int>>{{DirectCodePointTokenId(1, 'x'), kUnknownLanguageId},
                                             {DirectCodePointTokenId(2, 'x'), kUnknownLanguageId}}),
      Tokens(*manager, {"x"}, true));

  // Differential: random pushes; the manager yields each matching dictionary's own tokens in
  // map order (target side without repeated (category, key text)).
  const std::vector<std::string> alphabet = {"a", "b", "c", "x"};
  // The fixed seed makes a failing round repeat on the next run.
  std::mt19937 rng(104);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> pieces;
    const int n = 1 + rng() % 3;
    pieces.reserve(n);
    for (int i = 0; i < n; ++i) pieces.push_back(alphabet[rng() % alphabet.size()]);
    const bool target = rng() % 4 == 0;
    const int category = std::vector<int>{-1, 1, 2}[rng() % 3];
    const int language = std::vector<int>{kUnknownLanguageId, 3, 5, 4}[rng() % 4];
    std::vector<std::pair<uint32_t, int>> expected;
    // The set lives outside the loop over dictionaries, so a repeat is caught across them and not
    // just within one.
    std::set<std::pair<uint32_t, std::string>> seen;
    for (const auto& entry : manager->dictionaries()) {
      const TokenDictionaryInterface& dict = *entry.second->object;
      for (const auto& t : Tokens(dict, pieces, target, category, language)) {
        TokenValue value;
        value.id = t.first;
        value.language = static_cast<int16_t>(t.second);
        // Tokens returns only ids and languages, so the text is filled in again, by the dictionary
        // that issued the token.
        dict.FillTokenText(&value);
        // This mirrors the merge: on the target side the first token in map order wins, while on
        // the source side repeats remain.
        if (target && !seen.emplace(t.first >> 28, value.text).second) continue;
        expected.push_back(t);
      }
    }
    EXPECT_EQ(expected, Tokens(*manager, pieces, target, category, language))
        << testing::PrintToString(pieces) << target << category << language;
  }
}

// Replaces enrolled data under a live manager and checks that new lookups see the new data while
// iterators opened earlier keep the old.
TEST_F(TokenDictionaryManagerTest, StaleDictionariesReloadAndOpenIteratorsStayValid) {
  Enroll("a", TrieBlob(1, 3, {"ab"}));
  Enroll("d", DirectBlob(1, 4, {"a"}));
  std::unique_ptr<TokenDictionaryManager> manager = Manager({"a", "d"});
  EXPECT_FALSE(manager->Reload());  // nothing stale
  std::unique_ptr<TokenDictionaryIterator, ReleaseDeleter> it(manager->CreateIterator());
  BFSIteratorPtr bfs(manager->CreateBFSIterator());
  ASSERT_NE(nullptr, bfs);
  // The iterator is left halfway through "ab" on purpose, so that the data is replaced in the
  // middle of a word.
  ASSERT_TRUE(it->PushSource(-1, kUnknownLanguageId, "a", 1));
  // Re-enrolling the ids marks the held dictionaries stale; the next refresh rebuilds.
  Enroll("a", TrieBlob(1, 3, {"cd"}));
  Enroll("d", DirectBlob(1, 4, {"b"}));
  EXPECT_TRUE(manager->RefreshData());
  TokenValue token;
  token.id = (1u << 28) | 1;
  token.language = 3;
  std::string text;
  ASSERT_TRUE(manager->GetTokenString(token, &text));
  // Category, language and index are the same as for the old "ab", so only the text can show that
  // the new data is in use.
  EXPECT_EQ("cd", text);
  // The iterators opened before still walk the old dictionary.
  ASSERT_TRUE(it->PushSource(-1, kUnknownLanguageId, "b", 1));
  ASSERT_TRUE(it->GetToken(&token));
  // "ab" exists only in the replaced dictionary, as the new one holds just "cd", so a completed
  // match proves the old data is still being walked.
  EXPECT_EQ((1u << 28) | 1, token.id);
  BFSColumnInput piece;
  piece.target_column = 1;
  piece.text = "a";
  piece.text_length = 1;
  piece.start_from_root = true;
  bfs->AddColumn(piece);
  bfs->SelectColumn(1);
  // The iterators hold their own references to the replaced dictionaries, so releasing them after
  // the rebuild also exercises that late cleanup.
  it.reset();
  bfs.reset();
  // A manager whose setting was never fetched has no cached value when its data goes stale.
  TokenDictionaryManager other(&data_, &settings_, kSettingId, "nobody", false);
  // Calling Rebuild directly gives the manager a dictionary without any setting having been
  // fetched. Once the data is replaced, Reload finds it stale but has no list to rebuild from.
  other.Rebuild(IdList({"a"}));
  Enroll("a", TrieBlob(1, 3, {"ef"}));
  hmm_testing::ScopedLogCapture log;
  EXPECT_FALSE(other.Reload());
  EXPECT_TRUE(log.Contains("Unable to get token dictionary data setting."));
}

TEST_F(TokenDictionaryManagerTest, BreadthFirstMergeShowsADirectTokenOnce) {
  Enroll("trie", TrieBlob(1, 9, {"ab"}));
  // The trie dictionary offers no breadth-first iterator, so with no other dictionary the merge is
  // null rather than empty.
  EXPECT_EQ(nullptr, BFSIteratorPtr(Manager({"trie"})->CreateBFSIterator()));
  Enroll("l3", DirectBlob(1, 3, {"a", "b"}));
  Enroll("l5", DirectBlob(1, 5, {"a", "c"}));
  Enroll("c2", DirectBlob(2, 4, {"a"}));
  std::unique_ptr<TokenDictionaryManager> manager = Manager({"trie", "l5", "c2", "l3"});
  BFSIteratorPtr bfs(manager->CreateBFSIterator());
  ASSERT_NE(nullptr, bfs);
  // Nothing has been selected yet, so the walk starts at its end.
  EXPECT_TRUE(bfs->IsEnd());
  // The pieces all run from column 0 to column 1 and have different scores, so a score in the
  // result shows which piece produced it.
  auto add = [&bfs](const char* text, float score, int category, int input_type) {
    BFSColumnInput piece;
    piece.source_column = 0;
    piece.target_column = 1;
    piece.text = text;
    piece.text_length = static_cast<int>(strlen(text));
    piece.score = score;
    piece.category = category;
    piece.input_type = input_type;
    bfs->AddColumn(piece);
  };
  add("a", -1.0f, -1, 0);
  add("b", -2.0f, -1, 0);
  add("c", -3.0f, 1, 0);   // not for category 2
  add("z", -4.0f, -1, 2);  // a target: every dictionary gives the direct token of "z"
  struct Seen {
    uint32_t id;
    uint32_t sub;
    float score;
    bool operator==(const Seen& o) const { return id == o.id && sub == o.sub && score == o.score; }
  };
  auto walk = [&bfs]() {
    std::vector<Seen> seen;
    for (; !bfs->IsEnd(); bfs->Next()) {
      TokenValue token;
      EXPECT_TRUE(bfs->GetToken(&token));
      TokenDictionaryBFSIterator::StateId state;
      EXPECT_TRUE(bfs->GetCurrentStateId(&state));
      float score = 0;
      // The score is read through the tagged state id and compared with the direct one, which
      // checks that the index leads back to the right sub-iterator.
      EXPECT_TRUE(bfs->GetStateScore(state, &score));
      EXPECT_EQ(score, bfs->GetScore());
      TokenDictionaryBFSIterator::StateId other = state;
      // Setting these bits makes the index at least 0x7FFF whatever it was before, far beyond the
      // three sub-iterators here.
      other.second |= 0x7FFF0000;  // names no sub-iterator
      EXPECT_FALSE(bfs->GetStateScore(other, &score));
      EXPECT_FALSE(bfs->GetStateBackPointer(other, &other));
      seen.push_back({token.id, static_cast<uint32_t>(state.second) >> 16, bfs->GetScore()});
    }
    return seen;
  };
  bfs->SelectColumn(1);
  // Sub-iterators in map order ((1,9) has none): (1,3) is 0, (1,5) is 1, (2,4) is 2. Source
  // tokens are all shown; the direct token of "z" once per category.
  constexpr uint32_t kSource = 0x800000;
  // The pieces reach only dictionaries that contain them: "b" appears just for (1,3) and "c" just
  // for (1,5). The direct token of "z" also comes up in (1,5), but (1,3) has already shown it for
  // category 1.
  EXPECT_EQ((std::vector<Seen>{{(1u << 28) | kSource | 'a', 0, -1.0f},
                               {(1u << 28) | kSource | 'b', 0, -2.0f},
                               {DirectCodePointTokenId(1, 'z'), 0, -4.0f},
                               {(1u << 28) | kSource | 'a', 1, -1.0f},
                               {(1u << 28) | kSource | 'c', 1, -3.0f},
                               {(2u << 28) | kSource | 'a', 2, -1.0f},
                               {DirectCodePointTokenId(2, 'z'), 2, -4.0f}}),
            walk());
  // The return value is the column that was selected, and cutting at that same column ends the
  // walk.
  EXPECT_EQ(1, bfs->TruncateColumns(1));
  EXPECT_TRUE(bfs->IsEnd());
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
