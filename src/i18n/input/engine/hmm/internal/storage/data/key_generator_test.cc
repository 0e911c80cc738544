/*
 * Checks how KeyGenerator turns words and typed tokens into scored dictionary keys, against
 * results worked out by hand. The tests of whole keys describe a few expansion rules in a
 * WorldSpec, build a World from it and hand its dictionary and expander manager to a generator;
 * ExpectKeys then compares what comes back, spelling tokens in typing order although keys store
 * the last typed token first. The later tests call the static steps LogAdd, NormalizeExpansions,
 * MergeExpansions and SetMatchTypes directly on hand-made input. A World has to outlive the
 * generators and iterators made from it, since they work on plain pointers to its members.
 */
#include "i18n/input/engine/hmm/internal/storage/data/key_generator.h"

#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager_testing.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/token_expander_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token/direct_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/direct_token_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/token/in_memory_token_expander.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dict_utils.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "i18n/input/engine/hmm/proto/setting_type.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/image_writer.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using hmm_data_testing::HolderDataManager;
using hmm_testing::ScopedLogCapture;
using image_writer::ImageWriter;
using storage_testing::ChunkFromString;
typedef KeyGenerator::ExpandedValue Value;
typedef KeyGenerator::Column Column;
typedef KeyGenerator::ScoredKey ScoredKey;

// ln(e^a + e^b) in double.
double ExactLogAdd(double a, double b) { return std::log(std::exp(a) + std::exp(b)); }

// One expansion: from the token of `from` to the key token of `to`.
struct Rule {
  // Looked up as a character token in `characters` and as a key token in `refinements`; the target
  // is a key token in both.
  char from;
  char to;
  // Natural log of the weight. Scores add up along a path, so a -> e (-1.0) followed by e -> a
  // (-0.5) stands at -1.5.
  float score;
};

// The rules and the language of one World. The two rule sets apply one after the other: a letter
// of the word goes through `characters` to key tokens, and these go through `refinements` to give
// the variants.
struct WorldSpec {
  // Type 3: the character token of a letter to key tokens.
  std::vector<Rule> characters;
  // Type 4: key tokens to key tokens.
  std::vector<Rule> refinements;
  // Whether a token in scope without a rule expands to itself.
  bool characters_to_self = false;
  // With this on, a key token without a refinement is its own variant at score 0. A token that has
  // rules gets no identity added: in WorldA, e refines to a and not to e.
  bool refinements_to_self = true;
  // Language of the dictionary alone; the expanders are built for language 1 whatever stands here.
  int32_t language = 1;
};

// A direct token dictionary of the letters a-h (language 1, category 0), whose key tokens are
// its source tokens, and the two expanders behind a real TokenExpanderManager.
class World {
 public:
  // The order of the steps matters. MakeExpander asks dictionary_ for token ids, so the dictionary
  // is built first; the manager is refreshed last, once the expanders and the setting that lists
  // their ids are in place.
  explicit World(const WorldSpec& spec) : manager_(&data_, &settings_, "s", "u") {
    TokenDictionaryBuilderInterface::Options options;
    options.category = 0;
    options.language = spec.language;
    std::vector<TokenDictionaryBuilderInterface::Entry> entries;
    for (char c = 'a'; c <= 'h'; ++c) {
      TokenDictionaryBuilderInterface::Entry entry;
      entry.text = std::string(1, c);
      // The index is the letter's own code, which lets Spell turn a token id back into its letter.
      entry.index = static_cast<unsigned char>(c);
      entries.push_back(entry);
    }
    dictionary_.reset(DirectTokenDictionaryBuilder().Build(options, &entries));
    data_.Put("chars", MakeExpander(3, spec.characters, true, spec.characters_to_self));
    data_.Put("refine", MakeExpander(4, spec.refinements, false, spec.refinements_to_self));
    // The manager finds its expanders through this setting, which is stored under the same setting
    // id and user id that manager_ was constructed with.
    proto::DataIdList list;
    list.add_data_id("chars");
    list.add_data_id("refine");
    EXPECT_TRUE(settings_.Set("s", "u", kTokenExpanderIdsSettingType, list.SerializeAsString()));
    manager_.RefreshData();
  }

  const TokenDictionaryInterface* dictionary() const { return dictionary_.get(); }
  const TokenExpanderManager* manager() const { return &manager_; }

  // The token of a word's character.
  TokenValue Char(char c) const {
    // Reads the letter as a word, so the token has another id than the one Key gives for the same
    // letter.
    ScoredKey key;
    EXPECT_TRUE(LookupScoredKeyTokens(*dictionary_, std::string(1, c), &key.tokens));
    return key.tokens.at(0);
  }
  // The key token of a typed letter.
  TokenValue Key(char c) const {
    std::vector<TokenValue> tokens;
    EXPECT_TRUE(LookupTokens(*dictionary_, false, {std::string(1, c)}, {1}, &tokens));
    return tokens.at(0);
  }

 private:
  // Writes the rules in the binary layout that InMemoryTokenExpander loads: length-prefixed
  // metadata, the number of source tokens, then for each source its id, its number of pairs, and
  // the pairs of target id and score.
  TokenExpanderInterface* MakeExpander(int type, const std::vector<Rule>& rules,
                                       bool from_characters, bool to_self) const {
    proto::TokenExpanderMetaData metadata;
    metadata.set_expander_type(static_cast<proto::TokenExpanderType>(type));
    metadata.set_token_category(-1);
    metadata.set_language_id(1);
    metadata.set_expand_unmatched_to_self(to_self);
    std::string serialized;
    metadata.SerializeToString(&serialized);
    // Rules with the same source have to form one record. The map gathers them and yields the
    // sources in ascending id order, while the targets of one source stay in the order of the
    // spec.
    std::map<uint32_t, std::vector<std::pair<uint32_t, float>>> records;
    for (const Rule& rule : rules) {
      // The source id has to come from the lookup that fits the expander type, character tokens
      // for type 3 and key tokens for type 4; with the other id the rule would not be found.
      const uint32_t from = from_characters ? Char(rule.from).id : Key(rule.from).id;
      records[from].emplace_back(Key(rule.to).id, rule.score);
    }
    ImageWriter out;
    out.AlignedLengthPrefixed(serialized).U32(static_cast<uint32_t>(records.size()));
    for (const auto& record : records) {
      out.U32(record.first).U32(static_cast<uint32_t>(record.second.size()));
      for (const auto& pair : record.second) out.U32(pair.first).F32(pair.second);
    }
    InMemoryTokenExpander* expander = new InMemoryTokenExpander();
    EXPECT_GT(expander->Load(ChunkFromString(out.str())), 0);
    return expander;
  }

  std::unique_ptr<TokenDictionaryInterface> dictionary_;
  HolderDataManager data_;
  SettingManager settings_;
  // Declared after data_ and settings_, whose addresses it is given: members are built in this
  // order and destroyed in reverse, so both outlive it.
  TokenExpanderManager manager_;
};

// A key in typing order: the letter of each token, upper case for a character token.
std::string Spell(const std::vector<TokenValue>& tokens) {
  std::string out;
  // Walking backwards restores typing order: the stored tokens [b, a] spell "ab".
  for (auto token = tokens.rbegin(); token != tokens.rend(); ++token) {
    const char letter = static_cast<char>(token->id & kTokenIndexMask);
    // The mask takes the marker bit off the letter, and upper case keeps the distinction visible
    // in a failure message.
    out += (token->id & kDirectCodePointBit) != 0 ? static_cast<char>(toupper(letter)) : letter;
  }
  return out;
}

// One expected key. `typed` and `flags` run in opposite directions: {"ed", "VP"} says that e,
// typed first, is primary and that d, typed second, is a variant.
struct ExpectedKey {
  // Typing order.
  std::string typed;
  // Stored order: P primary, V variant.
  std::string flags;
  // The natural log of the score.
  double log_score;
  // As SetMatchTypes sets it. Keys made from a word alone are expected with 0 when all their
  // tokens are primary and with 2 otherwise.
  int32_t match_type;
};

// Order counts as well as content, since keys[i] is compared with expected[i]. The size check is
// an ASSERT so that lists of different lengths end the helper before they are indexed.
void ExpectKeys(const std::vector<ScoredKey>& keys, const std::vector<ExpectedKey>& expected) {
  ASSERT_EQ(keys.size(), expected.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(expected[i].typed);
    EXPECT_EQ(Spell(keys[i].tokens), expected[i].typed);
    std::string flags;
    for (bool primary : keys[i].primary_flags) flags += primary ? 'P' : 'V';
    EXPECT_EQ(flags, expected[i].flags);
    EXPECT_EQ(keys[i].all_primary, expected[i].flags.find('V') == std::string::npos);
    // A key carries a plain weight and not a logarithm: an expected -1.0 is compared as e^-1,
    // about 0.368.
    EXPECT_NEAR(keys[i].score, std::exp(expected[i].log_score), 1e-6);
    EXPECT_EQ(keys[i].match_type, expected[i].match_type);
  }
}

// Letters: a -> a, e; b -> b. Refinements: b -> d, e -> a; others to themselves.
WorldSpec WorldA() {
  WorldSpec spec;
  spec.characters = {{'a', 'a', 0.0f}, {'a', 'e', -1.0f}, {'b', 'b', 0.0f}};
  spec.refinements = {{'b', 'd', -2.0f}, {'e', 'a', -0.5f}};
  return spec;
}

// Worked through for "ab": the primary choices are a (0) or e (-1), then b (0). The variant d of b
// stands at -2, so e then d gives -1 - 2 = -3. The variant a of the first position is reached from
// a and from e, so its weights are summed, ln(1 + e^-1.5) or about 0.201, and "ad" comes to about
// -1.799.
TEST(KeyGeneratorTest, GenerateKeysFromTheWord) {
  WorldSpec no_self_refinement = WorldA();
  no_self_refinement.refinements_to_self = false;
  WorldSpec characters_to_self = WorldA();
  characters_to_self.characters_to_self = true;
  // Variant of the first typed position: a (0) and e -> a (-1.5) merged.
  const double merged_a = ExactLogAdd(0.0, -1.5);
  struct Case {
    const char* name;
    WorldSpec spec;
    std::string value;
    std::vector<ExpectedKey> keys;
  };
  const std::vector<Case> cases = {
      {"two characters with variants",
       WorldA(),
       "ab",
       {{"ab", "PP", 0.0, 0},
        {"eb", "PP", -1.0, 0},
        {"ad", "VV", -2.0 + merged_a, 2},
        {"ed", "VP", -3.0, 2}}},
      {"dropped characters",
       WorldA(),
       "a' b",
       {{"ab", "PP", 0.0, 0},
        {"eb", "PP", -1.0, 0},
        {"ad", "VV", -2.0 + merged_a, 2},
        {"ed", "VP", -3.0, 2}}},
      // a has no refinement: the variant row is incomplete and dropped.
      {"incomplete variants",
       no_self_refinement,
       "ab",
       {{"ab", "PP", 0.0, 0}, {"eb", "PP", -1.0, 0}}},
      {"a character without expansions", WorldA(), "ac", {}},
      {"a character that expands only to itself", characters_to_self, "c", {}},
      {"empty word", WorldA(), "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own World, because the rules are fixed once the expanders are loaded.
    World world(c.spec);
    KeyGenerator generator(world.dictionary(), world.manager(), " '");
    ExpectKeys(generator.GenerateKeys(c.value), c.keys);
  }
}

// Source tokens narrow the choice. For {"a", "b"} in WorldA, e no longer counts for the first
// position, so "ad" scores a plain -2.0 and not the merged value of the word-only test. When
// nothing reaches the source, exact mode falls back to the source tokens and their refinements,
// while inexact mode gives no key. A word longer than its source makes exact mode fall back too,
// but inexact mode accepts it as a beginning.
TEST(KeyGeneratorTest, GenerateKeysFromSourceTokens) {
  // Two expansions of e refine into the typed d; normalised, they stand for it.
  WorldSpec refined;
  refined.characters = {{'e', 'b', -1.2f}, {'e', 'e', 0.0f}};
  refined.refinements = {{'b', 'd', -2.0f}, {'e', 'a', -0.5f}, {'e', 'd', -0.1f}};
  // In numbers: total is ln(e^-1.2 + 1), about 0.263, so b becomes -1.463 and e -0.263. The typed
  // d is reached from b at -3.463 and from e at -0.363, which merge to about -0.319.
  const double total = ExactLogAdd(-1.2, 0.0);
  const double b = -1.2 - total, e = -total;
  const std::vector<ExpectedKey> refined_keys = {{"a", "V", e - 0.5, 2},
                                                 {"b", "P", b, 2},
                                                 {"d", "V", ExactLogAdd(b - 2.0, e - 0.1), 0},
                                                 {"e", "P", e, 2}};
  // The mode changes nothing here but the match type of the key that equals the source: 1 in place
  // of 0.
  std::vector<ExpectedKey> refined_inexact = refined_keys;
  refined_inexact[2].match_type = 1;
  // The source a refines into c.
  WorldSpec fallback;
  fallback.characters = {{'a', 'a', 0.0f}, {'a', 'e', -1.0f}, {'b', 'b', 0.0f}};
  fallback.refinements = {{'a', 'c', -0.7f}};
  // The word's later letter b takes b and d; b refines into e, a into c.
  WorldSpec longer;
  // Both positions add their scores: c for a (-0.7) with e for b (-0.3) gives "ce" at -1.0, and c
  // with d (-1.0) gives "cd" at -1.7.
  longer.characters = {{'a', 'a', 0.0f}, {'a', 'e', -1.0f}, {'b', 'b', 0.0f}, {'b', 'd', -1.0f}};
  longer.refinements = {{'a', 'c', -0.7f}, {'b', 'e', -0.3f}};
  struct Case {
    const char* name;
    WorldSpec spec;
    std::vector<std::string> sources;
    std::string value;
    bool exact;
    std::vector<ExpectedKey> keys;
  };
  const std::vector<Case> cases = {
      {"exact, typed as spelled",
       WorldA(),
       {"a", "b"},
       "ab",
       true,
       {{"ab", "PP", 0.0, 0}, {"ad", "VV", -2.0, 2}}},
      {"exact, reached only through refinement", refined, {"d"}, "e", true, refined_keys},
      {"inexact, reached only through refinement", refined, {"d"}, "e", false, refined_inexact},
      {"exact, word one longer: fallback",
       fallback,
       {"a"},
       "ab",
       true,
       {{"a", "P", 0.0, 0}, {"c", "V", -0.7, 2}}},
      {"exact, nothing reaches the source: fallback",
       WorldA(),
       {"c"},
       "a",
       true,
       {{"c", "P", 0.0, 0}}},
      {"inexact, nothing reaches the source", WorldA(), {"c"}, "a", false, {}},
      {"inexact, word shorter than the source", WorldA(), {"a", "b"}, "a", false, {}},
      {"inexact, the beginning typed",
       longer,
       {"a"},
       "ab",
       false,
       {{"ab", "PP", 0.0, 1},
        {"cb", "PV", -0.7, 2},
        {"ad", "PP", -1.0, 1},
        {"cd", "VV", -1.7, 2},
        {"ae", "VP", -0.3, 2},
        {"ce", "VV", -1.0, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world(c.spec);
    KeyGenerator generator(world.dictionary(), world.manager(), " '");
    // One id per source token, as lists of different lengths yield no keys.
    const std::vector<int32_t> languages(c.sources.size(), 1);
    ExpectKeys(generator.GenerateKeys(c.sources, languages, c.value, c.exact), c.keys);
  }
}

// A word cannot become keys without expanders. What is left is the source tokens spelled out as
// one primary key, and that in exact mode alone.
TEST(KeyGeneratorTest, WithoutExpandersOnlyTheExactFallbackIsLeft) {
  World world(WorldA());
  KeyGenerator generator(world.dictionary(), nullptr, "");
  EXPECT_TRUE(generator.GenerateKeys("ab").empty());
  ExpectKeys(generator.GenerateKeys({"a", "b"}, {1, 1}, "ab", true), {{"ab", "PP", 0.0, 0}});
  EXPECT_TRUE(generator.GenerateKeys({"a", "b"}, {1, 1}, "ab", false).empty());
  // Reset with a manager brings the expanders in; a null dictionary keeps the one held.
  generator.Reset(nullptr, world.manager());
  ExpectKeys(generator.GenerateKeys({"a", "b"}, {1, 1}, "ab", true),
             {{"ab", "PP", 0.0, 0}, {"ad", "VV", -2.0, 2}});
  // The four keys ab, eb, ad and ed, as in the first case of GenerateKeysFromTheWord.
  EXPECT_EQ(generator.GenerateKeys("ab").size(), 4u);
}

// A lookup spells its input as one key without expanding it, so h, which has no rule, is accepted
// here.
TEST(KeyGeneratorTest, LookupsAndLanguageValidation) {
  World world(WorldA());
  KeyGenerator generator(world.dictionary(), world.manager(), " '");
  // Whatever the tokens, one key of score 1.
  ExpectKeys(generator.LookupKeys({"a", "b", "h"}, {1, 1, 1}), {{"abh", "PPP", 0.0, 0}});
  ScoredKey key;
  // With true, the characters given to the generator's constructor are skipped and a and b remain;
  // with false, the apostrophe and the space keep tokens of their own, four in all.
  ASSERT_TRUE(generator.LookupKey("a' b", true, &key));
  EXPECT_EQ(Spell(key.tokens), "AB");
  ASSERT_TRUE(generator.LookupKey("a' b", false, &key));
  EXPECT_EQ(key.tokens.size(), 4u);

  ScopedLogCapture log;
  EXPECT_TRUE(generator.LookupKeys({"a", "b", "c"}, {1, 1}).empty());
  EXPECT_TRUE(log.Contains("The size of language_ids and source tokens are not equal.(2 vs 3)"));
  log.Clear();
  EXPECT_TRUE(generator.GenerateKeys({"a", "b", "c"}, {1, 1}, "abc", true).empty());
  EXPECT_TRUE(log.Contains("The size of language_ids and source tokens are not equal.(2 vs 3)"));
  // The unknown language is refused only by a dictionary that serves several languages.
  log.Clear();
  EXPECT_TRUE(generator.ValidateLanguageIds({"a"}, {kUnknownLanguageId}));
  EXPECT_FALSE(log.Contains("multi dictionaries"));
  WorldSpec several = WorldA();
  // A dictionary of unknown language counts as serving several, so each source token has to name
  // its language: {1, unknown} is refused below, {1, 1} is accepted.
  several.language = kUnknownLanguageId;
  World mixed(several);
  KeyGenerator mixed_generator(mixed.dictionary(), mixed.manager(), "");
  EXPECT_TRUE(
      mixed_generator.GenerateKeys({"a", "b"}, {1, kUnknownLanguageId}, "ab", true).empty());
  EXPECT_TRUE(
      log.Contains("Token dictionary manager contains multi dictionaries but the source "
                   "token language id is: UNKNOWN_LANGUAGE."));
  EXPECT_EQ(mixed_generator.LookupKeys({"a", "b"}, {1, 1}).size(), 1u);
  // No user text in the log.
  EXPECT_FALSE(log.Contains("abc"));
}

// ExpandToken appends to the column, and its result tells whether the column holds more than the
// token itself. The last argument lets the identity alone count as success.
TEST(KeyGeneratorTest, ExpandToken) {
  WorldSpec spec = WorldA();
  spec.characters_to_self = true;
  World world(spec);
  KeyGenerator generator(world.dictionary(), world.manager(), "");
  TokenExpanderInterface::Iterator* characters = world.manager()->CreateIterator({3});
  Column column;
  // Without an iterator the call fails even though the identity is allowed.
  EXPECT_FALSE(generator.ExpandToken(nullptr, world.Char('a'), 0.0f, true, &column, true));
  // Base score added, flag passed on, text filled, in the manager's (id) order.
  ASSERT_TRUE(generator.ExpandToken(characters, world.Char('a'), -0.5f, false, &column, false));
  ASSERT_EQ(column.size(), 2u);
  EXPECT_EQ(column[0].token, world.Key('a'));
  EXPECT_EQ(column[0].token.text, "a");
  EXPECT_FLOAT_EQ(column[0].score, -0.5f);
  EXPECT_FALSE(column[0].primary);
  EXPECT_EQ(column[1].token, world.Key('e'));
  EXPECT_FLOAT_EQ(column[1].score, -1.5f);
  // The identity alone fails unless allowed; it stays in the column either way.
  column.clear();
  EXPECT_FALSE(generator.ExpandToken(characters, world.Char('c'), 0.0f, true, &column, false));
  ASSERT_EQ(column.size(), 1u);
  EXPECT_EQ(column[0].token, world.Char('c'));
  column.clear();
  EXPECT_TRUE(generator.ExpandToken(characters, world.Char('c'), 0.0f, true, &column, true));
  // Judged on the whole column: what it held before counts.
  column.assign(1, Value());
  // The default Value put in first makes two entries, so the identity is no longer alone.
  EXPECT_TRUE(generator.ExpandToken(characters, world.Char('c'), 0.0f, true, &column, false));
  characters->Release();
}

// The reference value is larger + ln(1 + e^-difference), in double. The cut-off counts in powers
// of two: 87 * 1.4427 is about 125.5 and is still added, while 88 * 1.4427 is about 127.0, past
// 126, and leaves the larger value untouched.
TEST(KeyGeneratorTest, LogAddAgainstDoubleArithmetic) {
  const std::vector<std::pair<float, float>> pairs = {
      {0.0f, 0.0f},   {-1.0f, -3.0f}, {-3.0f, -1.0f},    {-0.25f, -0.2f}, {-5.0f, 0.0f},
      {0.0f, -87.0f}, {0.0f, -88.0f}, {-100.0f, -10.0f}, {2.0f, 1.0f}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(testing::Message() << pair.first << ", " << pair.second);
    const float result = KeyGenerator::LogAdd(pair.first, pair.second);
    const double larger = std::max(pair.first, pair.second);
    const double difference = std::fabs(double{pair.first} - double{pair.second});
    if (difference * std::log2(std::exp(1.0)) > 126.0) {
      EXPECT_EQ(result, static_cast<float>(larger));
    } else {
      EXPECT_NEAR(result, larger + std::log(1.0 + std::exp(-difference)), 1e-6);
    }
  }
  // 88 is past the cut-off: exactly the larger; 87 is not.
  EXPECT_EQ(KeyGenerator::LogAdd(0.0f, -88.0f), 0.0f);
  // e^-87, about 1.6e-38, still fits a normal float and is visible because the larger value is
  // zero; next to a larger value of 1 it would vanish in rounding.
  EXPECT_GT(KeyGenerator::LogAdd(0.0f, -87.0f), 0.0f);
}

// Ids run from 1 in input order, so a test can tell which entries survived once others are
// dropped.
Column Scores(const std::vector<float>& scores) {
  Column column;
  for (size_t i = 0; i < scores.size(); ++i) {
    Value value;
    value.token.id = static_cast<uint32_t>(i + 1);
    value.score = scores[i];
    column.push_back(value);
  }
  return column;
}

TEST(KeyGeneratorTest, NormalizeExpansions) {
  const std::vector<std::vector<float>> columns = {
      {0.0f, -2.4f},       {0.0f, -2.1f}, {-1.0f, -1.5f, -3.5f, -3.9f}, {-7.0f}, {},
      {-0.1f, -3.0f, 0.0f}};
  for (const std::vector<float>& scores : columns) {
    SCOPED_TRACE(scores.size());
    double total = -INFINITY;
    for (float s : scores) total = total == -INFINITY ? s : ExactLogAdd(total, s);
    std::vector<std::pair<uint32_t, double>> expected;
    for (size_t i = 0; i < scores.size(); ++i) {
      if (scores[i] - total >= -2.3) expected.emplace_back(i + 1, scores[i] - total);
    }
    Column column = Scores(scores);
    KeyGenerator::NormalizeExpansions(&column);
    ASSERT_EQ(column.size(), expected.size());
    for (size_t i = 0; i < column.size(); ++i) {
      EXPECT_EQ(column[i].token.id, expected[i].first);
      EXPECT_NEAR(column[i].score, expected[i].second, 1e-6);
    }
  }
  // 2.4 below the best of two goes; 2.1 below stays.
  Column two = Scores({0.0f, -2.4f});
  KeyGenerator::NormalizeExpansions(&two);
  EXPECT_EQ(two.size(), 1u);
}

// Entries equal in language, id and flag become one, with their weights summed and the text of the
// first. The result is sorted by language as a signed number (-1 before 0), then by id as an
// unsigned one (0x80000000 last), then by flag.
TEST(KeyGeneratorTest, MergeExpansions) {
  auto make = [](int16_t language, uint32_t id, bool flag, const std::string& text, float score) {
    Value value;
    value.token.language = language;
    value.token.id = id;
    value.token.flag = flag;
    value.token.text = text;
    value.score = score;
    return value;
  };
  Column column = {make(1, 5, false, "x", -1.0f),  make(0, 9, false, "y", -2.0f),
                   make(1, 5, false, "z", -0.5f),  make(1, 5, true, "w", -3.0f),
                   make(-1, 7, false, "v", -4.0f), make(1, 0x80000000u, false, "u", -1.0f),
                   make(1, 2, false, "t", -0.25f), make(1, 5, false, "s", -2.0f)};
  KeyGenerator::MergeExpansions(&column);
  const std::vector<std::string> texts = {"v", "y", "t", "x", "w", "u"};
  ASSERT_EQ(column.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(column[i].token.text, texts[i]);
  // x, z and s share language, id and flag: ln(e^-1 + e^-0.5 + e^-2) is about 0.104. It may exceed
  // zero because merging does not normalise.
  EXPECT_NEAR(column[3].score, ExactLogAdd(ExactLogAdd(-1.0, -0.5), -2.0), 1e-6);
  EXPECT_FLOAT_EQ(column[4].score, -3.0f);
}

// The source is compared with the end of the stored key, which holds what was typed first: [3, 2,
// 1] continues [2, 1], while [1, 2, 3] ends in [2, 3] and does not match. A match gives 0 in exact
// mode. In inexact mode it gives 1 if the tokens beyond the source are primary, and otherwise 2.
// No match gives 2 in both modes.
TEST(KeyGeneratorTest, SetMatchTypes) {
  auto token = [](uint32_t id) {
    TokenValue t;
    t.id = id;
    return t;
  };
  // Source: typed 1 then 2, stored [2, 1].
  const std::vector<TokenValue> source = {token(2), token(1)};
  struct Case {
    std::vector<uint32_t> key;  // stored order
    std::vector<bool> flags;
    int32_t exact_type;
    int32_t inexact_type;
  };
  const std::vector<Case> cases = {
      {{2, 1}, {true, true}, 0, 1},
      // Aligned positions are not judged by their flags.
      {{2, 1}, {false, false}, 0, 1},
      {{3, 2, 1}, {true, true, true}, 0, 1},
      {{3, 2, 1}, {false, true, true}, 0, 2},
      {{2, 3}, {true, true}, 2, 2},
      {{1, 2, 3}, {true, true, true}, 2, 2},
      // Shorter than the source.
      {{1}, {true}, 2, 2},
  };
  // The types are written into the keys, so each mode starts from a new list.
  for (bool exact : {true, false}) {
    std::vector<ScoredKey> keys;
    for (const Case& c : cases) {
      ScoredKey key;
      for (uint32_t id : c.key) key.tokens.push_back(token(id));
      key.primary_flags = c.flags;
      keys.push_back(key);
    }
    KeyGenerator::SetMatchTypes(source, exact, &keys);
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(keys[i].match_type, exact ? cases[i].exact_type : cases[i].inexact_type);
    }
  }
  // No source tokens: 0 when exact, else 2.
  std::vector<ScoredKey> keys(1);
  keys[0].tokens = {token(4)};
  keys[0].primary_flags = {true};
  KeyGenerator::SetMatchTypes({}, true, &keys);
  EXPECT_EQ(keys[0].match_type, 0);
  KeyGenerator::SetMatchTypes({}, false, &keys);
  EXPECT_EQ(keys[0].match_type, 2);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
