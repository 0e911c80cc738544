#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/road_data_kit_testing.h"
#include "i18n/input/engine/hmm/internal/engine/candidate_list.h"
#include "i18n/input/engine/hmm/internal/engine/decoding_road_testing.h"
#include "i18n/input/engine/hmm/internal/engine/engine_lattice_testing.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/static_dictionary_builder.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/storage/storage_testing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using engine_testing::CandidateListKit;
using engine_testing::StateSpec;

// Random lists against std::sort by a key tuple computed here: (rank, to-end score, state key)
// with RankOrder, else (coverage, score, state key), every key distinct.
TEST(EngineCandidateOrderTest, SortEqualsTheKeyOrder) {
  std::mt19937 rng(122);
  int compared = 0;
  for (int round = 0; round < 500; ++round) {
    proto::DecoderSetting setting;
    const bool f = rng() % 2 == 0;
    const bool rank_order = rng() % 2 == 0;
    const bool bonus = rng() % 2 == 0;
    setting.set_candidate_list_flag_29(f);
    setting.set_candidate_list_flag_34(rank_order);
    setting.set_candidate_list_flag_46(bonus);
    setting.set_candidate_flag_lookup_enabled(rng() % 2 == 0);
    setting.set_candidate_list_int_30(1000);
    CandidateListKit k(setting);
    const int n = 2 + static_cast<int>(rng() % 4);  // vertices 0 .. n
    k.Type(std::string(static_cast<size_t>(n), 'x'));
    for (int v = 1; v <= n; ++v) {
      k.to_end.AddEdge(
          {static_cast<int16_t>(v - 1), static_cast<int16_t>(v), -static_cast<float>(rng() % 4)});
    }
    uint64_t id = 1;
    std::vector<const DecodingState*> starts;
    for (int v = 1; v <= n; ++v) {
      const int count = 1 + static_cast<int>(rng() % 3);
      for (int c = 0; c < count; ++c, ++id) {
        const int start = rng() % 2 == 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(v));
        const int type = std::vector<int>{2, 4, 7}[rng() % 3];
        // Distinct state keys, some negative as int32; distinct scores.
        const uint64_t entry = (rng() % 2 == 0 ? 0x80000000ull : 0) | id << 8;
        k.Word(entry, start, v, "w" + std::to_string(id), -static_cast<float>(id) * 0.37f, type);
      }
    }
    for (int p = 0; p < 3; ++p) {
      // A group from a path of one or two states ending at n.
      const DecodingState* last = k.AnyStateAt(n, rng());
      if (last == nullptr) continue;
      std::vector<const DecodingState*> path = {last};
      if (last->start_vertex > 0 && rng() % 2 == 0) {
        const DecodingState* before = k.AnyStateAt(last->start_vertex, rng());
        if (before != nullptr) path.insert(path.begin(), before);
      }
      k.viterbi.AddBestPath(n, -static_cast<float>(rng() % 1000) * 0.0113f - 0.005f, path);
    }
    const int s = 0;
    const int e = n - static_cast<int>(rng() % 2);
    if (!k.list.Fill({s, e})) continue;
    // The key, from the candidates' own fields.
    auto key = [&](int i) {
      const Candidate& c = *k.list.GetCandidate(i);
      const bool one = f && c.IsGroup() && c.shortest_sequence() == 1;
      const int end = c.GetEndVertex();
      const int32_t state_key =
          static_cast<int32_t>(static_cast<uint32_t>(c.GetFirstState()->entry_id));
      if (!rank_order) {
        const int coverage = std::min(end, e) - s + (one ? 1 : 0);
        return std::make_tuple(-coverage, -c.score(), state_key);
      }
      int rank = 0;
      if (end >= e) {
        rank = (one ? 2 : 1) + (c.GetFlag(Candidate::kTokenBoundaryBit) ? 2 : 0);
        if (c.type() != 4 && c.type() != 6) rank += (bonus ? 2 : 0) + (c.type() == 7 ? 3 : 0);
      }
      return std::make_tuple(-rank, -(c.score() + k.to_end.GetBestScore(end)), state_key);
    };
    std::vector<int> order(static_cast<size_t>(k.list.GetCount()));
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
    for (size_t i = 0; i < order.size(); ++i) {
      ASSERT_EQ(static_cast<int>(i), order[i]) << round << " at " << i;
    }
    compared += k.list.GetCount();
  }
  EXPECT_GT(compared, 800);
}

// One state per row, all over (0, 2) unless given, in descending score order.
struct Row {
  std::string text;
  int type = 2;
  uint8_t flags = 0;
  int source = 0;
  int start = 0;
  int end = 2;
};

// Rows score by their order. Rows ending at 1 go in first, then a state that joins 1 to 2 (no
// candidate: it starts at 1), then the rest.
std::vector<std::string> FillRows(CandidateListKit* k, const std::vector<Row>& rows) {
  k->Type("xy");
  bool joined = false;
  for (const int end : {1, 2}) {
    if (end == 2 && joined) k->Word(999, 1, 2, "", -1000.0f);
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& row = rows[i];
      if (row.end != end) continue;
      joined = true;
      const uint64_t id = i + 1;
      k->provider.sources[id] = row.source;
      k->Word(id, row.start, row.end, row.text, -static_cast<float>(id), row.type, row.flags);
    }
  }
  k->list.Fill({0, 2});
  return k->Texts();
}

std::vector<Row> Texts(const std::vector<std::string>& texts, int type = 2) {
  std::vector<Row> rows;
  rows.reserve(texts.size());
  for (const std::string& t : texts) rows.push_back({t, type});
  return rows;
}

TEST(EngineCandidateOrderTest, PruningRules) {
  std::vector<Row> sixteen, fifteen;
  for (int i = 0; i < 16; ++i) sixteen.push_back({"s" + std::to_string(i), 2, 0, i < 14 ? 0 : 1});
  fifteen.assign(sixteen.begin(), sixteen.begin() + 15);
  struct Case {
    const char* name;
    std::function<void(proto::DecoderSetting*, CandidateList*)> set;
    std::vector<Row> rows;
    std::vector<std::string> texts;
  };
  auto limit = [](proto::DecoderSetting*, CandidateList* list) { list->SetDataSourceLimit(0, 3); };
  const Case cases[] = {
      {"data-source limits, 16 candidates", limit, sixteen, {"s0", "s1", "s2", "s14", "s15"}},
      {"data-source limits, 15 candidates",
       limit,
       fifteen,
       {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11", "s12", "s13",
        "s14"}},
      {"SingleCharactersAfter = 2",
       [](proto::DecoderSetting* s, CandidateList*) { s->set_candidate_list_int_27(2); },
       Texts({"aa", "b", "cc", "d", "ee", "f", "gg", "\xc3\xa9"}),
       {"aa", "b", "cc", "d", "f", "\xc3\xa9"}},
      {"CompletionLimit = 0",
       [](proto::DecoderSetting* s, CandidateList*) { s->set_decoder_int_31(0); },
       // Completions rank below: the order is a, c, b, d.
       {{"a", 2}, {"b", 4}, {"c", 2}, {"d", 4}},
       {"a", "c"}},
      {"CompletionLimit = 1",
       [](proto::DecoderSetting* s, CandidateList*) { s->set_decoder_int_31(1); },
       {{"a", 2}, {"b", 4}, {"c", 2}, {"d", 4}},
       {"a", "c", "b"}},
      {"max_candidate_count = 1",
       [](proto::DecoderSetting* s, CandidateList*) { s->set_max_candidate_count(1); },
       Texts({"a", "b", "c"}),
       {"a"}},
      {"max_candidate_count = 0",
       [](proto::DecoderSetting* s, CandidateList*) { s->set_max_candidate_count(0); },
       Texts({"a", "b", "c"}),
       {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    proto::DecoderSetting setting;
    CandidateListKit k;
    c.set(&setting, &k.list);
    k.list.ApplySetting(setting);
    EXPECT_EQ(c.texts, FillRows(&k, c.rows)) << c.name;
  }
}

// CandidateGroupCount = 0 keeps only groups with a one-state sequence.
TEST(EngineCandidateOrderTest, GroupCut) {
  for (const int kept : {0, 1}) {
    proto::DecoderSetting setting;
    setting.set_candidate_list_int_30(kept);
    CandidateListKit k(setting);
    k.Type("xy");
    k.Word(1, 0, 1, "p", -1.0f);
    k.Word(2, 1, 2, "q", -1.0f);
    k.Word(3, 0, 2, "r", -9.0f);
    k.viterbi.AddBestPath(2, -1.0f, {k.Find(1), k.Find(2)});
    k.viterbi.AddBestPath(2, -2.0f, {k.Find(3)});
    ASSERT_TRUE(k.list.Fill({0, 2}));
    std::vector<std::string> texts = k.Texts();
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(kept == 0 ? std::vector<std::string>({"p", "r"})
                        : std::vector<std::string>({"p", "pq", "r"}),
              texts)
        << kept;
  }
}

TEST(EngineCandidateOrderTest, Highlight) {
  struct Case {
    float entry;
    int highlighted;
  };
  const Case cases[] = {
      {-9.5f, 0}, {-9.0f, 1}, {static_cast<float>(-9.337361557593976), 1}, {-9.3373623f, 0}};
  for (const Case& c : cases) {
    proto::DecoderSetting setting;
    setting.set_candidate_list_mode(proto::CANDIDATE_LIST_MODE_1);
    CandidateListKit k(setting);
    k.Type("xy");
    // A confident first (ranked first only with the type-7 bonus) and a better-scored second.
    k.Word(1, 0, 2, "c", -5.0f, 7);
    StateSpec second;
    second.entry_id = 2;
    second.end = 2;
    second.total = -1.0f;
    second.entry = c.entry;
    k.State(second, "d");
    ASSERT_TRUE(k.list.Fill({0, 2}));
    ASSERT_EQ(std::vector<std::string>({"c", "d"}), k.Texts());
    EXPECT_EQ(c.highlighted, k.list.GetHighlighted()) << c.entry;
  }
  // The bound is a double: float(-9.337361557593976) lies above it.
  EXPECT_GT(static_cast<double>(static_cast<float>(-9.337361557593976)), -9.337361557593976);
}

// Promotion of the second candidate over a confident first.
TEST(EngineCandidateOrderTest, Promotion) {
  struct Case {
    const char* name;
    int end;  // both candidates over (0, end)
    int second_type;
    std::string second_text;
    float threshold;    // PromotionThreshold
    float second_path;  // P(1) + Q(1), P(0) = 0
    bool swapped;
  };
  const Case cases[] = {
      // d0 = 1: penalty float(-14.68), score min(0, -15 + 14.68) = -0.32.
      {"d0 = 1 above the threshold", 1, 2, "b", -1.0f, -15.0f, true},
      {"d0 = 1 below the threshold", 1, 2, "b", -0.1f, -15.0f, false},
      {"PromotionThreshold = 0: off", 1, 2, "b", 0.0f, 0.0f, false},
      // A completion typed with 2 characters whose text has 4 code points: skipped.
      {"two-key completion of four code points", 2, 4, "abcd", -1.0f, -2.0f, false},
      {"two-key completion of three code points", 2, 4, "abc", -1.0f, -2.0f, true},
      {"two-key dictionary candidate of four", 2, 2, "abcd", -1.0f, -2.0f, true},
  };
  for (const Case& c : cases) {
    proto::DecoderSetting setting;
    setting.set_candidate_list_float_52(c.threshold);
    CandidateListKit k(setting);
    k.Type("xy");
    k.Word(1, 0, c.end, "c", -1.0f, 7);
    StateSpec second;
    second.entry_id = 2;
    second.end = c.end;
    second.total = -2.0f;
    second.path = c.second_path / 2;
    second.entry = c.second_path / 2;
    second.tokens = {static_cast<int16_t>(k.Token(0, c.end))};
    k.State(second, c.second_text, c.second_type);
    ASSERT_TRUE(k.list.Fill({0, c.end}));
    ASSERT_EQ(2, k.list.GetCount()) << c.name;
    EXPECT_EQ(c.swapped ? c.second_text : "c", k.list.GetText(0)) << c.name;
  }
  EXPECT_EQ(-14.68f, static_cast<float>(5.52 / 1 - 1.2 * 1 - 19.0));
}

// The state-mark swap, and the verbatim swap with its no-swap case.
TEST(EngineCandidateOrderTest, Swaps) {
  for (const bool marked : {false, true}) {
    proto::DecoderSetting setting;
    setting.set_candidate_list_flag_29(true);
    CandidateListKit k(setting);
    k.Type("xy");
    k.Word(1, 0, 2, "g", -5.0f);
    k.Word(2, 0, 2, "m", -1.0f, 2, marked ? DecodingState::kSecondSourceScoreFlag : 0);
    // "g" as a one-state group ranks first with SingleSequenceBonus; "m" scores better.
    k.viterbi.AddBestPath(2, -5.0f, {k.Find(1)});
    ASSERT_TRUE(k.list.Fill({0, 2}));
    EXPECT_EQ(marked ? std::vector<std::string>({"m", "g"}) : std::vector<std::string>({"g", "m"}),
              k.Texts());
  }
  for (const bool own_input : {false, true}) {
    CandidateListKit k;
    k.list.ApplySetting(proto::DecoderSetting());
    k.Type("xy");
    k.input.AddInputEdge(1, 2, {"z", -1.0f}, 1);
    // The first reads "xz" over the inputs x, z; the second "xy" over x, y, flagged verbatim.
    StateSpec first;
    first.entry_id = 1;
    first.end = 2;
    first.total = -1.0f;
    first.tokens = {static_cast<int16_t>(k.TokenOver(0, 2, {1}))};
    k.State(first, own_input ? "xz" : "XZ", 7);
    StateSpec second;
    second.entry_id = 2;
    second.end = 2;
    second.total = -2.0f;
    second.flags = DecodingState::kEntryHeaderFlag;
    second.tokens = {static_cast<int16_t>(k.Token(0, 2))};
    k.State(second, "xy", 7);
    ASSERT_TRUE(k.list.Fill({0, 2}));
    EXPECT_EQ(own_input ? "xz" : "xy", k.list.GetText(0)) << own_input;
  }
}

std::unique_ptr<DictionaryInterface> EmojiDictionary(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<DictionaryBuilderInterface::Entry> entries;
  for (const auto& pair : pairs) {
    DictionaryBuilderInterface::Entry entry;
    entry.key = pair.first.data();
    entry.key_length = static_cast<int32_t>(pair.first.size());
    entry.value = pair.second.data();
    entry.value_length = static_cast<int32_t>(pair.second.size());
    entry.payload = storage_testing::ChunkFromString("\x01");
    entries.push_back(entry);
  }
  DictionaryBuilderOptions options;
  options.key_trie_options.type_name = "MarisaTrie";
  options.value_trie_options.type_name = "MarisaTrie";
  return std::unique_ptr<DictionaryInterface>(StaticDictionaryBuilder().Build(options, &entries));
}

// Emoji move next to their keywords; the others go. Every candidate keeps its own details, text
// and duplicate mark through the moves.
TEST(EngineCandidateOrderTest, EmojiPlacement) {
  const std::string smile = "\xf0\x9f\x98\x80";
  const std::string cat = "\xf0\x9f\x90\xb1";
  const std::string cat_face = "\xf0\x9f\x98\xba";
  const std::unique_ptr<DictionaryInterface> dictionary =
      EmojiDictionary({{"smile", smile}, {"cat", cat}, {"cat", cat_face}});
  ASSERT_NE(nullptr, dictionary);
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    std::vector<std::string> placed;
  };
  const Case cases[] = {
      {"keyword 0, emoji 5",
       {"smile", "a", "b", "c", "d", smile},
       {"smile", smile, "a", "b", "c", "d"}},
      {"emoji 0, keyword 3", {smile, "a", "b", "smile"}, {smile, "smile", "a", "b"}},
      {"an orphan emoji", {"a", smile, "b"}, {"a", "b"}},
      {"two emoji of one keyword", {"cat", "a", cat, cat_face}, {"cat", cat, "a"}},
      {"neighbours already", {"cat", cat_face, "a"}, {"cat", cat_face, "a"}},
  };
  for (const Case& c : cases) {
    proto::DecoderSetting setting;
    setting.set_candidate_list_flag_25(true);
    CandidateListKit k(setting);
    k.list.SetEmojiDictionary(dictionary.get());
    std::vector<Row> rows = Texts(c.texts);
    // "a" also ends at 1: both "a" candidates are marked.
    rows.push_back({"a", 2, 0, 0, 0, 1});
    std::vector<std::string> want = c.placed;
    const bool has_a = std::count(c.texts.begin(), c.texts.end(), "a") != 0;
    if (has_a) want.push_back("a");
    EXPECT_EQ(want, FillRows(&k, rows)) << c.name;
    for (int i = 0; i < k.list.GetCount(); ++i) {
      const Segment* detail = k.list.GetSegment(i, 0);
      ASSERT_NE(nullptr, detail);
      EXPECT_EQ(k.list.GetText(i), detail->converted_text) << c.name << " " << i;
      EXPECT_EQ(k.list.GetText(i) == "a" && has_a, k.list.IsDuplicated(i)) << c.name << " " << i;
    }
  }
}

// The placement as a walk over the texts of the list without emoji: each text's emoji (the
// values of its entries) in list order; the first of them not yet placed moves next to it, or
// it next to that emoji; emoji never placed go.
std::vector<std::string> PlacedByTextWalk(
    std::vector<std::string> texts, const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::set<std::string> placed;
  std::set<std::string> values;
  for (const auto& pair : pairs) values.insert(pair.second);
  for (size_t i = 0; i < texts.size(); ++i) {
    std::set<std::string> emoji;
    for (const auto& pair : pairs) {
      if (pair.first == texts[i]) emoji.insert(pair.second);
    }
    for (size_t j = 0; j < texts.size() && !emoji.empty(); ++j) {
      if (emoji.count(texts[j]) == 0 || placed.count(texts[j]) != 0) continue;
      placed.insert(texts[j]);
      if (i + 1 < j) {
        std::rotate(texts.begin() + i + 1, texts.begin() + j, texts.begin() + j + 1);
      } else if (j + 1 < i) {
        std::rotate(texts.begin() + j + 1, texts.begin() + i, texts.begin() + i + 1);
      }
      break;
    }
  }
  std::vector<std::string> kept;
  for (const std::string& text : texts) {
    if (values.count(text) == 0 || placed.count(text) != 0) kept.push_back(text);
  }
  return kept;
}

// Random lists over keywords that share first bytes, texts the emoji keys refuse at their first
// or second byte, prefixes and extensions of keywords, emoji that are also keywords, and texts
// that stand twice: the placement equals the text walk, and every candidate keeps its own
// details.
TEST(EngineCandidateOrderTest, EmojiPlacementEqualsTheTextWalk) {
  const std::string smile = "\xf0\x9f\x98\x80";
  const std::string cat = "\xf0\x9f\x90\xb1";
  const std::string cat_face = "\xf0\x9f\x98\xba";
  const std::string cow = "\xf0\x9f\x90\xae";
  const std::string x = "\xe2\x9d\x8c";
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"cat", cat},   {"cat", cat_face}, {"cow", cow}, {"smile", smile},
      {"sun", smile}, {"x", x},          {x, cow}};
  const std::unique_ptr<DictionaryInterface> dictionary = EmojiDictionary(pairs);
  ASSERT_NE(nullptr, dictionary);
  const std::vector<std::string> pool = {"cat",  "cow", "smile", "sun",    "x",  "c", "ca",
                                         "cats", "cz",  "s",     "sz",     "xa", "q", "Cat",
                                         "\xf0", smile, cat,     cat_face, cow,  x};
  std::mt19937 rng(351);
  int moved = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<Row> rows;
    const int n = 2 + static_cast<int>(rng() % 12);
    rows.reserve(2 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) rows.push_back({pool[rng() % pool.size()]});
    // Some also end at 1: with duplicates kept a text can stand twice.
    for (int i = 0; i < n; ++i) {
      if (rng() % 4 == 0) rows.push_back({pool[rng() % pool.size()], 2, 0, 0, 0, 1});
    }
    proto::DecoderSetting setting;
    setting.set_candidate_list_flag_25(rng() % 2 == 0);
    CandidateListKit plain(setting);
    const std::vector<std::string> before = FillRows(&plain, rows);
    CandidateListKit k(setting);
    k.list.SetEmojiDictionary(dictionary.get());
    const std::vector<std::string> got = FillRows(&k, rows);
    const std::vector<std::string> want = PlacedByTextWalk(before, pairs);
    ASSERT_EQ(want, got) << round << " " << ::testing::PrintToString(before);
    for (int i = 0; i < k.list.GetCount(); ++i) {
      const Segment* detail = k.list.GetSegment(i, 0);
      ASSERT_NE(nullptr, detail);
      EXPECT_EQ(got[static_cast<size_t>(i)], detail->converted_text) << round << " " << i;
    }
    std::vector<std::string> kept_order = before;
    kept_order.erase(std::remove_if(kept_order.begin(), kept_order.end(),
                                    [&](const std::string& t) {
                                      return std::find(got.begin(), got.end(), t) == got.end();
                                    }),
                     kept_order.end());
    if (kept_order != got) ++moved;
  }
  // Enough rounds move something.
  EXPECT_GT(moved, 50);
}

// Over the decoding road's data (letters, the Latin corrector, a lexicon from the static
// dictionary builder) and its decoders: the typed word comes first; a prefix lists the words
// that complete it, better scores first.
TEST(EngineCandidateOrderTest, RoadListsTheTypedWordFirstAndTheCompletions) {
  const std::vector<road_testing::KitWord> lexicon = {
      {"the", 10}, {"then", 20}, {"there", 30}, {"they", 40}, {"he", 15}, {"hen", 50}, {"tea", 60}};
  for (const std::vector<int>& sub_decoders :
       {std::vector<int>{7, 4, 1}, std::vector<int>{7, 2, 1}}) {
    SCOPED_TRACE(sub_decoders[1]);
    road_testing::RoadSetting setting;
    setting.sub_decoders = sub_decoders;
    std::string scheme, error;
    ASSERT_TRUE(road_testing::ProtocEncodeSettingScheme(
        HMM_PROTOC, HMM_SOURCE_DIR, road_testing::SettingSchemeText(setting), &scheme, &error))
        << error;
    road_testing::RoadDataKit kit;
    ASSERT_TRUE(kit.Build(lexicon, scheme, road_testing::KeysInTypingOrder(setting), &error))
        << error;
    road_testing::DecodingRoad road(kit.data_manager(), kit.setting_manager(),
                                    road_testing::kRoadSettingId, kDefaultUserId);
    ASSERT_TRUE(road.Init());
    CandidateList* list = road.candidate_list();
    const auto texts = [list] {
      std::vector<std::string> out;
      out.reserve(list->GetCount());
      for (int i = 0; i < list->GetCount(); ++i) out.push_back(list->GetText(i));
      return out;
    };

    ASSERT_EQ(3, road.Type("the"));
    ASSERT_TRUE(road.Fill({0, 3}));
    ASSERT_GT(list->GetCount(), 0);
    EXPECT_EQ("the", list->GetText(0)) << ::testing::PrintToString(texts());

    road.Reset();
    ASSERT_EQ(2, road.Type("th"));
    ASSERT_TRUE(road.Fill({0, 2}));
    // What was typed first (its confident state), then the words it begins, each once.
    const std::vector<std::string> listed = texts();
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ("th", listed[0]);
    std::vector<std::string> words;
    for (const std::string& text : listed) {
      if (text.size() > 2 && text.compare(0, 2, "th") == 0) words.push_back(text);
    }
    EXPECT_EQ((std::vector<std::string>{"the", "then", "there", "they"}), words)
        << ::testing::PrintToString(listed);
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
