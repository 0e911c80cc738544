#include "i18n/input/engine/hmm/internal/engine/candidate_list.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/engine/engine_lattice_testing.h"
#include "i18n/input/engine/hmm/internal/storage/data/twiddler.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using engine_testing::EngineLattice;
using Kit = engine_testing::CandidateListKit;

// Message defaults, but every group kept, so the gathering shows through the ordering.
proto::DecoderSetting Gathering() {
  proto::DecoderSetting setting;
  setting.set_candidate_list_int_30(1000);
  return setting;
}
// The same, taking only candidates that end at the range end (as the list does by default).
proto::DecoderSetting EndOnly() {
  proto::DecoderSetting setting = Gathering();
  setting.set_candidate_any_end_enabled(false);
  return setting;
}
using engine_testing::StateSpec;

TEST(EngineCandidateListTest, TextKeys) {
  EXPECT_EQ(0x298b, CandidateList::TextKey("abc"));
  EXPECT_EQ(0x9f18, CandidateList::TextKey(""));
}

// Random single-state lattices against a scan of the states the gathering rules accept.
TEST(EngineCandidateListTest, RandomSingleStateGathering) {
  std::mt19937 rng(68);
  const std::vector<std::string> alphabet = {"a", "b", "ab", "ba", "aa"};
  for (int round = 0; round < 300; ++round) {
    proto::DecoderSetting setting = Gathering();
    setting.set_candidate_start_filter_enabled(rng() % 2 == 0);
    setting.set_candidate_any_end_enabled(rng() % 2 == 0);
    setting.set_candidate_list_flag_25(rng() % 2 == 0);
    Kit k(setting);
    const int n = 1 + static_cast<int>(rng() % 5);  // vertices 0 .. n
    k.Type(std::string(static_cast<size_t>(n), 'x'));
    uint64_t id = 1;
    for (int v = 1; v <= n; ++v) {
      const int count = v == n ? 1 + static_cast<int>(rng() % 4) : static_cast<int>(rng() % 5);
      for (int c = 0; c < count; ++c) {
        StateSpec spec;
        spec.entry_id = id++;
        spec.start = static_cast<int>(rng() % static_cast<unsigned>(v));
        spec.end = v;
        spec.total = -static_cast<float>(rng() % 100);
        k.State(spec, alphabet[rng() % alphabet.size()], rng() % 4 == 0 ? 4 : 2);
      }
    }
    if (rng() % 2 == 0) {
      // Convert a state that starts at 0, so starts inside the conversion can be compatible.
      const StateLattice& lattice = k.states.state_lattice();
      for (int v = 1; v <= n; ++v) {
        const DecodingState* first = nullptr;
        for (int i = 0; i < lattice.GetEdgeCount(v); ++i) {
          if (lattice.GetEdge(v, i).start_vertex == 0) first = &lattice.GetEdge(v, i);
        }
        int from = 0;
        if (first != nullptr && rng() % 2 == 0 && k.converted.ConvertState(first, &from)) break;
      }
    }
    const int s = static_cast<int>(rng() % static_cast<unsigned>(n + 1));
    const int e = s + static_cast<int>(rng() % static_cast<unsigned>(n - s + 1));
    // The scan.
    const StateLattice& lattice = k.states.state_lattice();
    std::map<std::string, std::set<int>> ends;
    for (int v = setting.candidate_any_end_enabled() ? s + 1 : e; v <= e; ++v) {
      if (lattice.GetEarliestStartVertex(v) > s) continue;
      if (!(e == 0 || v == e || lattice.IsConnected(v, e))) continue;
      for (int i = 0; i < lattice.GetEdgeCount(v); ++i) {
        const DecodingState& t = lattice.GetEdge(v, i);
        if (t.GetStateType() == 4 && t.end_vertex != e) continue;
        const bool starts = t.start_vertex == s ||
                            (t.start_vertex < s && setting.candidate_start_filter_enabled() &&
                             k.filter.IsCompatible(t));
        if (!starts) continue;
        ends[k.filter.GetUnconvertedText(t)].insert(t.end_vertex);
      }
    }
    EXPECT_EQ(!ends.empty(), k.list.Fill({s, e})) << round;
    std::map<std::string, std::set<int>> got;
    for (int i = 0; i < k.list.GetCount(); ++i) {
      const std::string text = k.list.GetText(i);
      const int end = k.list.GetCandidate(i)->GetEndVertex();
      if (setting.candidate_list_flag_25()) {
        EXPECT_TRUE(got[text].insert(end).second) << round << " " << text << " " << end;
        EXPECT_EQ(ends[text].size() > 1, k.list.IsDuplicated(i)) << round << " " << text;
      } else {
        EXPECT_TRUE(got[text].empty()) << round << " " << text;
        got[text].insert(end);
        EXPECT_FALSE(k.list.IsDuplicated(i));
      }
    }
    if (setting.candidate_list_flag_25()) {
      EXPECT_EQ(ends, got) << round;
    } else {
      std::set<std::string> want, have;
      for (const auto& item : ends) want.insert(item.first);
      for (const auto& item : got) have.insert(item.first);
      EXPECT_EQ(want, have) << round;
    }
  }
}

// Two texts of three ASCII letters sharing a CRC key, found by enumeration (52^3 texts, 2^16
// keys).
std::pair<std::string, std::string> TextsSharingAKey() {
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::map<uint16_t, std::string> seen;
  for (char a : letters) {
    for (char b : letters) {
      for (char c : letters) {
        const std::string t = {a, b, c};
        auto inserted = seen.emplace(CandidateList::TextKey(t), t);
        if (!inserted.second) return {inserted.first->second, t};
      }
    }
  }
  return {};
}

TEST(EngineCandidateListTest, TextsSharingAKeyBothStay) {
  const auto texts = TextsSharingAKey();
  ASSERT_FALSE(texts.first.empty());
  ASSERT_EQ(CandidateList::TextKey(texts.first), CandidateList::TextKey(texts.second));
  Kit k(EndOnly());
  k.Type("xy");
  k.Word(1, 0, 2, texts.first, -1.0f);
  k.Word(2, 0, 2, texts.second, -2.0f);
  ASSERT_TRUE(k.list.Fill({0, 2}));
  std::vector<std::string> got = k.Texts();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(std::vector<std::string>({texts.first, texts.second}), got);
}

// Entry data of a state starting at the range start is its key: two texts with one entry data
// value meet in de-duplication, and differ, so both stay; a state starting elsewhere is keyed by
// its text.
TEST(EngineCandidateListTest, EntryDataKeys) {
  Kit k(EndOnly());
  k.Type("xy");
  k.Word(1, 0, 2, "p", -1.0f);
  k.Word(2, 0, 2, "q", -2.0f);
  k.provider.entry_data[1] = -2;
  k.provider.entry_data[2] = -2;
  ASSERT_TRUE(k.list.Fill({0, 2}));
  EXPECT_EQ(0xfffe, k.list.GetKey(const_cast<Candidate*>(k.list.GetCandidate(0))));
  EXPECT_EQ(2, k.list.GetCount());
  Candidate elsewhere(k.Find(2), 2);
  EXPECT_FALSE(k.list.Fill({1, 2}));
  EXPECT_EQ(CandidateList::TextKey("q"), k.list.GetKey(&elsewhere));
}

// Many candidates under one key, after hundreds of other keys: each later one meets every
// earlier text of its key, whichever was inserted first, and merges into the one with its text.
TEST(EngineCandidateListTest, OneKeyHoldsManyTexts) {
  Kit k(Gathering());
  k.Type("xyzuv");
  uint64_t id = 1;
  // 50 words ending at each of 1 to 4, all keys of their own, joined to the range end.
  for (int end = 1; end <= 4; ++end) {
    for (int i = 0; i < 50; ++i, ++id) {
      k.Word(id, 0, end, "w" + std::to_string(id), -static_cast<float>(id));
      k.provider.entry_data[id] = static_cast<int16_t>(100 + id);
    }
    k.Word(id++, end, 5, "", -1000.0f);
  }
  const uint64_t first = id;
  for (const char* text : {"p", "q", "r", "q", "r", "q", "s", "p", "r", "t"}) {
    k.Word(id, 0, 5, text, -static_cast<float>(id));
    k.provider.entry_data[id++] = 7;
  }
  ASSERT_TRUE(k.list.Fill({0, 5}));
  ASSERT_EQ(205, k.list.GetCount());
  const std::vector<std::string> texts = k.Texts();
  EXPECT_EQ(std::vector<std::string>({"p", "q", "r", "s", "t"}),
            std::vector<std::string>(texts.begin(), texts.begin() + 5));
  std::vector<float> scores;
  scores.reserve(5);
  for (int i = 0; i < 5; ++i) scores.push_back(k.list.GetScore(i));
  const float f = static_cast<float>(first);
  EXPECT_EQ(std::vector<float>({-f, -f - 1, -f - 2, -f - 6, -f - 9}), scores);
}

// A list refilled after a fill of hundreds of keys (its key table grown) keeps none of the
// earlier keys: a narrower fill, then the first one again, read as fresh fills.
TEST(EngineCandidateListTest, RefillsForgetTheEarlierKeys) {
  Kit k(Gathering());
  k.Type("xyzuv");
  uint64_t id = 1;
  for (int end = 1; end <= 4; ++end) {
    for (int i = 0; i < 60; ++i, ++id) k.Word(id, 0, end, "w" + std::to_string(id), -1.0f * id);
    k.Word(id++, end, 5, "", -1000.0f);
  }
  ASSERT_TRUE(k.list.Fill({0, 5}));
  const std::vector<std::string> whole = k.Texts();
  ASSERT_EQ(240u, whole.size());
  ASSERT_TRUE(k.list.Fill({0, 1}));
  std::vector<std::string> first;
  for (int i = 1; i <= 60; ++i) first.push_back("w" + std::to_string(i));
  ASSERT_EQ(60, k.list.GetCount());
  EXPECT_EQ(first, k.Texts());
  ASSERT_TRUE(k.list.Fill({0, 5}));
  EXPECT_EQ(whole, k.Texts());
}

std::vector<std::string> Sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

// The gathering rules, each on a small lattice: vertices 0 to 3 over "xyz".
TEST(EngineCandidateListTest, GatheringCases) {
  struct Case {
    const char* name;
    bool any_end;     // candidate_any_end_enabled
    bool compatible;  // candidate_start_filter_enabled
    VertexRange range;
    std::vector<std::string> texts;  // sorted
  };
  // States "P", "S" (0, 1); "B", completion "D" (0, 2); "Q", "C" (1, 3); "A", completion "E"
  // (0, 3). Best paths at 3: "P" alone, and "P" then "Q".
  const Case cases[] = {
      {"end only", false, false, {0, 3}, {"A", "E", "PQ"}},
      // "B" ends at 2, which does not reach 3.
      {"every end", true, false, {0, 3}, {"A", "E", "P", "PQ", "S"}},
      {"start inside", false, false, {1, 3}, {"C", "Q"}},
      {"paths ending at the start", true, false, {1, 3}, {"C", "Q"}},
      // Nothing is converted: a state starting at 0 is compatible.
      {"start inside, compatible starts", false, true, {1, 3}, {"A", "C", "E", "Q"}},
  };
  for (const Case& c : cases) {
    proto::DecoderSetting setting = Gathering();
    setting.set_candidate_any_end_enabled(c.any_end);
    setting.set_candidate_start_filter_enabled(c.compatible);
    Kit k(setting);
    k.Type("xyz");
    k.Word(10, 0, 1, "P", -1.0f);
    k.Word(13, 0, 1, "S", -1.0f);
    k.Word(1, 0, 2, "B", -1.0f);
    k.Word(4, 0, 2, "D", -1.0f, 4);
    k.Word(11, 1, 3, "Q", -1.0f);
    k.Word(0, 0, 3, "A", -1.0f);
    k.Word(2, 1, 3, "C", -1.0f);
    k.Word(5, 0, 3, "E", -1.0f, 4);
    k.viterbi.AddBestPath(3, -2.0f, {k.Find(10)});
    k.viterbi.AddBestPath(3, -3.0f, {k.Find(10), k.Find(11)});
    EXPECT_TRUE(k.list.Fill(c.range)) << c.name;
    EXPECT_EQ(c.texts, Sorted(k.Texts())) << c.name;
  }
}

TEST(EngineCandidateListTest, RangeAtTheVertexCountKeepsTheList) {
  Kit k(EndOnly());
  k.Type("x");
  k.Word(1, 0, 1, "a", -1.0f);
  ASSERT_TRUE(k.list.Fill({0, 1}));
  EXPECT_FALSE(k.list.Fill({0, 2}));
  EXPECT_FALSE(k.list.Fill({1, 0}));
  EXPECT_FALSE(k.list.Fill({-1, 1}));
  EXPECT_EQ(std::vector<std::string>({"a"}), k.Texts());
  EXPECT_EQ(VertexRange(0, 1), k.list.range());
}

// A state starting before the range start is taken only with candidate_start_filter_enabled and
// the filter's consent.
TEST(EngineCandidateListTest, StartsBeforeTheRangeNeedFieldAndFilter) {
  for (const bool compatible : {false, true}) {
    proto::DecoderSetting setting = Gathering();
    setting.set_candidate_start_filter_enabled(compatible);
    Kit k(setting);
    k.Type("xyz");
    k.Word(1, 0, 1, "a", -1.0f);
    k.Word(2, 0, 3, "abc", -1.0f);  // continues the conversion of "a"
    k.Word(3, 0, 3, "xbc", -1.0f);  // does not
    k.Word(4, 1, 3, "q", -1.0f);
    int from = 0;
    ASSERT_TRUE(k.converted.ConvertState(k.Find(1), &from));
    ASSERT_TRUE(k.filter.IsCompatible(*k.Find(2)));
    ASSERT_FALSE(k.filter.IsCompatible(*k.Find(3)));
    ASSERT_TRUE(k.list.Fill({1, 3}));
    EXPECT_EQ(compatible ? std::vector<std::string>({"bc", "q"}) : std::vector<std::string>({"q"}),
              Sorted(k.Texts()))
        << compatible;
  }
}

// De-duplication of single states, through AddCandidate so positions are the gathering's own.
TEST(EngineCandidateListTest, SameTextMerges) {
  struct Case {
    const char* name;
    int type_a, type_b;
    uint8_t flags_a, flags_b;
    int end_b;
    bool keep_duplicates;
    // Expected: the entry id at each position, and the duplicate marks.
    std::vector<uint64_t> ids;
    std::vector<bool> marks;
  };
  const uint8_t kCorrected = DecodingState::kCorrectedFlag;
  const Case cases[] = {
      {"higher score wins at the first position", 2, 2, 0, 0, 2, false, {2}, {false}},
      {"confident over dictionary", 2, 7, 0, 0, 2, false, {2}, {false}},
      {"dictionary does not replace confident", 7, 2, 0, 0, 2, false, {1}, {false}},
      {"clear bit 1 over set bit 1", 2, 2, 0, kCorrected, 2, false, {1}, {false}},
      {"completion never replaces", 2, 4, 0, 0, 2, false, {1}, {false}},
      {"other end, better by rank and score", 2, 2, 0, 0, 1, false, {1}, {false}},
      {"other end kept and marked", 2, 2, 0, 0, 1, true, {1, 2}, {true, true}},
  };
  for (const Case& c : cases) {
    proto::DecoderSetting setting = Gathering();
    setting.set_candidate_list_flag_25(c.keep_duplicates);
    Kit k(setting);
    k.Type("xy");
    // An empty list over (0, 2) first: the one state there starts at 1.
    StateSpec other;
    other.entry_id = 9;
    other.start = 1;
    other.end = 2;
    k.State(other);
    EXPECT_FALSE(k.list.Fill({0, 2}));
    StateSpec a;
    a.entry_id = 1;
    a.end = 2;
    a.total = -5.0f;
    a.flags = c.flags_a;
    k.State(a, "t", c.type_a);
    StateSpec b = a;
    b.entry_id = 2;
    b.end = c.end_b;
    b.total = -1.0f;
    b.flags = c.flags_b;
    k.State(b, "t", c.type_b);
    EXPECT_TRUE(k.list.AddCandidate(Candidate(k.Find(1), c.type_a), 0.0f)) << c.name;
    k.list.AddCandidate(Candidate(k.Find(2), c.type_b), 0.0f);
    std::vector<uint64_t> ids;
    std::vector<bool> marks;
    for (int i = 0; i < k.list.GetCount(); ++i) {
      ids.push_back(k.list.GetCandidate(i)->state()->entry_id);
      marks.push_back(k.list.IsDuplicated(i));
    }
    EXPECT_EQ(c.ids, ids) << c.name;
    EXPECT_EQ(c.marks, marks) << c.name;
  }
}

// A confident candidate with bit 2 clear that replaces another keeps the other's bit 2; one
// that stays takes a rejected candidate's bit 2.
TEST(EngineCandidateListTest, ConfidentCandidatesKeepTheEntryHeaderBit) {
  const uint8_t kHeader = DecodingState::kEntryHeaderFlag;
  for (const bool confident_first : {false, true}) {
    Kit k(EndOnly());
    k.Type("x");
    StateSpec a;
    a.entry_id = 1;
    a.end = 1;
    a.flags = kHeader;
    k.State(a, "t", 2);
    StateSpec b = a;
    b.entry_id = 2;
    b.flags = 0;
    k.State(b, "t", 7);
    const Candidate dictionary(k.Find(1), 2);
    const Candidate confident(k.Find(2), 7);
    if (confident_first) {
      k.list.AddCandidate(confident, 0.0f);
      EXPECT_FALSE(k.list.AddCandidate(dictionary, 0.0f));
    } else {
      k.list.AddCandidate(dictionary, 0.0f);
      EXPECT_TRUE(k.list.AddCandidate(confident, 0.0f));
    }
    ASSERT_EQ(1, k.list.GetCount());
    EXPECT_EQ(7, k.list.GetType(0));
    EXPECT_TRUE(k.list.GetCandidate(0)->GetFlag(Candidate::kEntryHeaderBit)) << confident_first;
  }
}

// Groups from best paths: a state held as a one-state sequence is not added again; a second
// path with the same text and end is merged into the group. A refill, which reuses the groups,
// reads as the first fill.
TEST(EngineCandidateListTest, GroupsMergeSequencesAndHoldTheirStates) {
  Kit k(EndOnly());
  k.Type("xy");
  k.Word(1, 0, 1, "a", -1.0f);
  k.Word(2, 1, 2, "b", -1.0f);
  k.Word(3, 0, 2, "ab", -1.0f);
  k.viterbi.AddBestPath(2, -2.0f, {k.Find(1), k.Find(2)});
  k.viterbi.AddBestPath(2, -1.5f, {k.Find(3)});
  for (int fill = 0; fill < 2; ++fill) {
    ASSERT_TRUE(k.list.Fill({0, 2})) << fill;
    ASSERT_EQ(1, k.list.GetCount());
    const Candidate* group = k.list.GetCandidate(0);
    ASSERT_TRUE(group->IsGroup());
    ASSERT_EQ(2u, group->group()->sequences().size()) << fill;
    EXPECT_EQ(1, group->shortest_sequence());
    EXPECT_EQ(-1.5f, group->group()->score());
    EXPECT_EQ("ab", k.list.GetText(0));
    // The path score of the first sequence.
    EXPECT_EQ(2, k.list.GetSegmentCount(0));
  }
}

// Group types and flag bit 1 from the last states of the sequences.
TEST(EngineCandidateListTest, GroupTypes) {
  const uint8_t kCorrected = DecodingState::kCorrectedFlag;
  struct Case {
    std::vector<std::vector<uint64_t>> sequences;
    int type;
    bool bit1;
  };
  // 1: completion, corrected; 2: completion; 3: dictionary, corrected; 4: no provider.
  const Case cases[] = {
      {{{1}}, 6, true},
      {{{1}, {2}}, 6, false},
      {{{2, 1}}, 6, true},
      {{{1}, {3}}, 1, true},
      {{{3}, {2}}, 1, true},
      {{{4}}, 1, false},
      {{{2}, {4}, {1}}, 1, false},
  };
  for (const Case& c : cases) {
    Kit k(EndOnly());
    k.Type("x");
    const struct {
      uint64_t id;
      int type;
      uint8_t flags;
      bool provider;
    } states[] = {
        {1, 4, kCorrected, true}, {2, 4, 0, true}, {3, 2, kCorrected, true}, {4, 0, 0, false}};
    for (const auto& s : states) {
      StateSpec spec;
      spec.entry_id = s.id;
      spec.end = 1;
      spec.flags = s.flags;
      spec.with_provider = s.provider;
      k.State(spec, "", s.type);
    }
    CandidateStateGroup group;
    Candidate candidate(&group);
    for (const auto& ids : c.sequences) {
      CandidateStateGroup::Sequence sequence;
      for (uint64_t id : ids) sequence.push_back(k.Find(id));
      candidate.AddSequence(sequence, 0.0f);
    }
    EXPECT_EQ(c.type, candidate.type()) << c.sequences.size();
    EXPECT_EQ(c.bit1, candidate.GetFlag(Candidate::kCorrectedBit)) << c.sequences.size();
  }
}

// Scores, shortest sequence, bit 2 and derived values of a group.
TEST(EngineCandidateListTest, GroupScoresAndDerivedValues) {
  Kit k(EndOnly());
  k.Type("xyz");
  const struct {
    uint64_t id;
    int start, end;
    float total, extra, path, entry;
    uint8_t flags;
    int source;
  } states[] = {
      {1, 0, 1, -1.0f, 1.0f, -2.0f, -3.0f, 0, 4},
      {2, 1, 3, -1.0f, 3.0f, -4.0f, -5.0f, DecodingState::kEntryHeaderFlag, 5},
      {3, 0, 3, -6.0f, 0.5f, -7.0f, -8.0f,
       DecodingState::kEntryHeaderFlag | DecodingState::kSecondSourceScoreFlag, 6},
  };
  for (const auto& s : states) {
    StateSpec spec;
    spec.entry_id = s.id;
    spec.start = s.start;
    spec.end = s.end;
    spec.total = s.total;
    spec.extra = s.extra;
    spec.path = s.path;
    spec.entry = s.entry;
    spec.flags = s.flags;
    k.provider.sources[s.id] = s.source;
    k.State(spec);
  }
  CandidateStateGroup group;
  Candidate c(&group);
  EXPECT_EQ(1, c.type());
  EXPECT_EQ(-1000.0f, c.score());
  EXPECT_EQ(0x7fffffff, c.shortest_sequence());
  c.AddSequence({k.Find(1), k.Find(2)}, -10.0f);
  EXPECT_EQ(-10.0f + 2.0f, c.score());  // the mean offset
  EXPECT_EQ(2, c.shortest_sequence());
  EXPECT_FALSE(c.GetFlag(Candidate::kEntryHeaderBit));  // only from one-state sequences
  EXPECT_EQ(-1, c.GetDataSourceIndex());
  EXPECT_FALSE(c.HasStateMark());
  EXPECT_EQ(-6.0f, c.GetPathScore());
  EXPECT_EQ(-8.0f, c.GetPathSecondaryScore());
  EXPECT_EQ(0, c.GetStartVertex());
  EXPECT_EQ(3, c.GetEndVertex());
  c.AddState(k.Find(3));  // group score max(-10, -6) = -6, + 0.5
  EXPECT_EQ(-5.5f, c.score());
  EXPECT_EQ(1, c.shortest_sequence());
  EXPECT_TRUE(c.GetFlag(Candidate::kEntryHeaderBit));
  EXPECT_EQ(6, c.GetDataSourceIndex());
  EXPECT_TRUE(c.HasStateMark());
  // A single state: score plus offset, its own scores and marks.
  const Candidate single(k.Find(3), 2);
  EXPECT_EQ(-5.5f, single.score());
  EXPECT_EQ(1, single.shortest_sequence());
  EXPECT_TRUE(single.GetFlag(Candidate::kEntryHeaderBit));
  EXPECT_FALSE(single.GetFlag(Candidate::kCorrectedBit));
  EXPECT_EQ(6, single.GetDataSourceIndex());
  EXPECT_EQ(-7.0f, single.GetPathScore());
  EXPECT_EQ(-8.0f, single.GetPathSecondaryScore());
}

// A state without provider: type 2, no data source, a CRC key, never single-source in a group,
// and its segment fully matched.
TEST(EngineCandidateListTest, StateWithoutProvider) {
  Kit k(EndOnly());
  k.Type("x");
  StateSpec spec;
  spec.entry_id = 1;
  spec.end = 1;
  spec.flags = DecodingState::kSingleSourceFlag;
  spec.with_provider = false;
  k.State(spec);
  ASSERT_TRUE(k.list.Fill({0, 1}));
  EXPECT_EQ(2, k.list.GetType(0));
  EXPECT_EQ(-1, k.list.GetPrimaryDataSource(0));
  EXPECT_EQ("", k.list.GetText(0));
  EXPECT_EQ(CandidateList::TextKey(""),
            k.list.GetKey(const_cast<Candidate*>(k.list.GetCandidate(0))));
  ASSERT_EQ(1, k.list.GetSegmentCount(0));
  EXPECT_TRUE(k.list.GetSegment(0, 0)->IsFullyMatched());
  CandidateStateGroup group;
  Candidate c(&group);
  c.AddState(k.Find(1));
  EXPECT_FALSE(c.IsFromSingleDataSource(false));
  EXPECT_FALSE(c.IsFromSingleDataSource(true));
  EXPECT_EQ(-1, c.GetDataSourceIndex());
}

// Token-boundary bit: computed with candidate_flag_lookup_enabled for candidates longer than 3
// vertices or scoring above candidate_score_threshold.
TEST(EngineCandidateListTest, TokenBoundaryRule) {
  struct Case {
    bool enabled;
    float threshold;
    int end;
    float total;
    bool bit;
  };
  const Case cases[] = {
      {false, 0.0f, 4, -1.0f, false}, {true, 0.0f, 4, -1.0f, true},
      {true, 0.0f, 3, -1.0f, true},  // no threshold: every score is above it
      {true, -2.0f, 3, -1.0f, true},  {true, -0.5f, 3, -1.0f, false},
      {true, -0.5f, 4, -1.0f, true},
  };
  for (const Case& c : cases) {
    proto::DecoderSetting setting = Gathering();
    setting.set_candidate_flag_lookup_enabled(c.enabled);
    setting.set_candidate_score_threshold(c.threshold);
    Kit k(setting);
    k.Type("wxyz");
    k.Word(1, 0, c.end, "t", c.total);
    ASSERT_TRUE(k.list.Fill({0, c.end}));
    EXPECT_EQ(c.bit, k.list.GetCandidate(0)->GetFlag(Candidate::kTokenBoundaryBit))
        << c.enabled << " " << c.threshold << " " << c.end;
  }
  // A flagged token is no boundary; of a path, its last state is asked, which starts at 1.
  proto::DecoderSetting setting = Gathering();
  setting.set_candidate_flag_lookup_enabled(true);
  Kit k(setting);
  k.Type("xy");
  StateSpec flagged;
  flagged.entry_id = 1;
  flagged.end = 2;
  flagged.tokens = {static_cast<int16_t>(k.Token(0, 2, "f", kUnknownLanguageId, true))};
  k.State(flagged, "f");
  k.Word(2, 0, 1, "p", -1.0f);
  k.Word(3, 1, 2, "q", -1.0f);
  k.viterbi.AddBestPath(2, -1.0f, {k.Find(2), k.Find(3)});
  ASSERT_TRUE(k.list.Fill({0, 2}));
  std::map<std::string, bool> bits;
  for (int i = 0; i < k.list.GetCount(); ++i) {
    bits[k.list.GetText(i)] = k.list.GetCandidate(i)->GetFlag(Candidate::kTokenBoundaryBit);
  }
  EXPECT_EQ((std::map<std::string, bool>{{"f", false}, {"p", true}, {"pq", false}}), bits);
}

class RecordingTwiddler : public Twiddler {
 public:
  bool LoadFromFile(const std::string&) override { return true; }
  void Adjust(const std::string& text, CandidateList* list) override {
    texts.push_back(text);
    for (int i = 0; i < list->GetCount(); ++i) seen.push_back(list->GetText(i));
  }
  std::vector<std::string> texts;
  std::vector<std::string> seen;
};

// The twiddler runs once, after the best paths, with candidate 0's joined confident texts.
TEST(EngineCandidateListTest, TwiddlerGetsTheTopCandidatesConfidentText) {
  Kit k(EndOnly());
  RecordingTwiddler twiddler;
  k.list.SetTwiddler(&twiddler);
  ScoredInput best, other;
  best.input_string = "x";
  best.score = 0.0f;
  other.input_string = "o";
  other.score = -1.0f;
  k.input.Append({other, best}, 1);
  k.input.Append({best}, 1);
  // The first input edge of vertex 1 is "o", whose confident text is "x".
  k.Word(1, 0, 1, "a", -1.0f);
  k.Word(2, 1, 2, "b", -1.0f);
  k.Word(3, 0, 2, "single", -1.0f);
  k.viterbi.AddBestPath(2, -1.0f, {k.Find(1), k.Find(2)});
  ASSERT_TRUE(k.list.Fill({0, 2}));
  EXPECT_EQ(std::vector<std::string>({"xx"}), twiddler.texts);
  EXPECT_EQ(std::vector<std::string>({"ab"}), twiddler.seen);
  EXPECT_EQ(2, k.list.GetCount());
  // No candidate from the paths: no call.
  k.viterbi.ClearPaths();
  ASSERT_TRUE(k.list.Fill({0, 2}));
  EXPECT_EQ(1u, twiddler.texts.size());
}

// The separator of a language goes between two states whose adjacent tokens both have it; a
// state without tokens adds none and resets the previous language.
TEST(EngineCandidateListTest, GroupTextSeparators) {
  struct Case {
    std::vector<std::pair<int, std::string>> rules;
    std::string text;
  };
  const Case cases[] = {
      {{}, "abcd"},
      {{{1, "_"}}, "a_bcd"},
      {{{kUnknownLanguageId, "^"}}, "^abc^d"},
      {{{2, "_"}}, "abcd"},
      {{{1, "_"}, {kUnknownLanguageId, "^"}}, "^a_bc^d"},
  };
  for (const Case& c : cases) {
    Kit k(EndOnly());
    k.Type("vwxyz");
    // "a" over tokens of the unknown language and language 1, "b" of language 1, "c" without
    // tokens, "d" of the unknown language.
    StateSpec a;
    a.entry_id = 1;
    a.end = 2;
    const int16_t first = static_cast<int16_t>(k.Token(0, 1, "a0", kUnknownLanguageId));
    a.tokens = {static_cast<int16_t>(k.Token(1, 2, "a1", 1)), first};
    k.State(a, "a");
    StateSpec b;
    b.entry_id = 2;
    b.start = 2;
    b.end = 3;
    b.tokens = {static_cast<int16_t>(k.Token(2, 3, "b", 1))};
    k.State(b, "b");
    StateSpec cc;
    cc.entry_id = 3;
    cc.start = 3;
    cc.end = 4;
    k.State(cc, "c");
    StateSpec d;
    d.entry_id = 4;
    d.start = 4;
    d.end = 5;
    d.tokens = {static_cast<int16_t>(k.Token(4, 5, "d", kUnknownLanguageId))};
    k.State(d, "d");
    for (const auto& rule : c.rules) k.list.SetSeparatorRule(rule.first, rule.second);
    k.viterbi.AddBestPath(5, -1.0f, {k.Find(1), k.Find(2), k.Find(3), k.Find(4)});
    ASSERT_TRUE(k.list.Fill({0, 5}));
    EXPECT_EQ(c.text, k.list.GetText(0)) << c.rules.size();
  }
}

TEST(EngineCandidateListTest, ClearAndNeutralAnswers) {
  Kit k(EndOnly());
  k.Type("x");
  k.Word(1, 0, 1, "a", -1.0f);
  ASSERT_TRUE(k.list.Fill({0, 1}));
  k.list.SetHighlighted(3);
  k.list.Clear();
  EXPECT_EQ(0, k.list.GetCount());
  EXPECT_EQ(0, k.list.GetHighlighted());
  EXPECT_EQ(0.0f, k.list.GetValue());
  EXPECT_EQ(VertexRange(0, 0), k.list.range());
  for (const int index : {-1, 0, 1}) {
    EXPECT_EQ("", k.list.GetText(index));
    EXPECT_EQ(VertexRange(-1, -1), k.list.GetRange(index));
    EXPECT_EQ(0, k.list.GetType(index));
    EXPECT_FALSE(k.list.GetFlagBit1(index));
    EXPECT_FALSE(k.list.IsDuplicated(index));
    EXPECT_EQ(0.0f, k.list.GetScore(index));
    EXPECT_EQ(0.0f, k.list.GetPathScore(index));
    EXPECT_EQ(0.0f, k.list.GetPathSecondaryScore(index));
    EXPECT_EQ(-1, k.list.GetPrimaryDataSource(index));
    EXPECT_FALSE(k.list.IsFromSingleDataSource(index, true));
    EXPECT_EQ(0, k.list.GetTokenCount(index));
    EXPECT_EQ(nullptr, k.list.GetToken(index, 0));
    EXPECT_EQ(0, k.list.GetSegmentCount(index));
    EXPECT_EQ(nullptr, k.list.GetSegment(index, 0));
    EXPECT_FALSE(k.list.SwapCandidates(index, 0));
  }
}

// Tokens start at the first token that starts at the range start; details are one segment per
// state; a candidate ending past the range end reports the range end.
TEST(EngineCandidateListTest, TokensDetailsAndRange) {
  Kit k(EndOnly());
  k.Type("wxyz");
  StateSpec inside;  // tokens (0, 1), (1, 2), (2, 3): the range (1, 3) drops the first
  inside.entry_id = 1;
  inside.end = 3;
  const int16_t t01 = static_cast<int16_t>(k.Token(0, 1, "p"));
  const int16_t t12 = static_cast<int16_t>(k.Token(1, 2, "q"));
  inside.tokens = {static_cast<int16_t>(k.Token(2, 3, "r")), t12, t01};
  k.State(inside, "pqr");
  StateSpec across;  // one token (0, 3): kept as it is
  across.entry_id = 2;
  across.end = 3;
  across.tokens = {static_cast<int16_t>(k.Token(0, 3, "s"))};
  k.State(across, "s");
  // Nothing starts at 1: an empty list over the range.
  EXPECT_FALSE(k.list.Fill({1, 3}));
  ASSERT_TRUE(k.list.AddCandidate(Candidate(k.Find(1), 2), 0.0f));
  ASSERT_TRUE(k.list.AddCandidate(Candidate(k.Find(2), 2), 0.0f));
  ASSERT_EQ(2, k.list.GetTokenCount(0));
  EXPECT_EQ("q", k.list.GetToken(0, 0)->source.text);
  EXPECT_EQ("r", k.list.GetToken(0, 1)->source.text);
  EXPECT_EQ(nullptr, k.list.GetToken(0, 2));
  ASSERT_EQ(1, k.list.GetTokenCount(1));
  EXPECT_EQ("s", k.list.GetToken(1, 0)->source.text);
  ASSERT_EQ(1, k.list.GetSegmentCount(0));
  EXPECT_EQ(3u, k.list.GetSegment(0, 0)->tokens.size());
  EXPECT_EQ(nullptr, k.list.GetSegment(0, 1));
  EXPECT_EQ("wxy", k.list.GetInputText(0));
  EXPECT_EQ(3, k.list.GetInputLength(0));
  StateSpec longer;
  longer.entry_id = 3;
  longer.end = 4;
  k.State(longer, "long");
  EXPECT_FALSE(k.list.Fill({0, 2}));
  k.list.AddCandidate(Candidate(k.Find(3), 2), 0.0f);
  EXPECT_EQ(VertexRange(0, 2), k.list.GetRange(k.list.GetCount() - 1));
}

// Overwriting a candidate drops the tokens and details built for it; its duplicate mark and the
// rest move with it through swaps and moves.
TEST(EngineCandidateListTest, CandidatesCarryTheirCaches) {
  proto::DecoderSetting setting = Gathering();
  setting.set_candidate_list_flag_25(true);
  Kit k(setting);
  k.Type("xy");
  k.Word(1, 0, 2, "t", -5.0f);
  StateSpec confident;
  confident.entry_id = 2;
  confident.end = 2;
  confident.tokens = {static_cast<int16_t>(k.Token(0, 2, "c"))};
  k.State(confident, "t", 7);
  k.Word(3, 0, 1, "t", -1.0f);
  k.Word(4, 0, 2, "u", -1.0f);
  ASSERT_TRUE(k.list.AddCandidate(Candidate(k.Find(1), 2), 0.0f));
  ASSERT_EQ(1, k.list.GetTokenCount(0));
  EXPECT_EQ("t", k.list.GetToken(0, 0)->source.text);
  ASSERT_EQ(1, k.list.GetSegmentCount(0));
  ASSERT_TRUE(k.list.AddCandidate(Candidate(k.Find(2), 7), 0.0f));
  ASSERT_EQ(1, k.list.GetCount());
  EXPECT_EQ("c", k.list.GetToken(0, 0)->source.text);
  EXPECT_EQ(k.Find(2), k.list.GetSegment(0, 0)->state);
  ASSERT_TRUE(k.list.AddCandidate(Candidate(k.Find(4), 2), 0.0f));
  ASSERT_TRUE(k.list.AddCandidate(Candidate(k.Find(3), 2), 0.0f));  // "t" at 1: marked
  ASSERT_EQ(3, k.list.GetCount());
  EXPECT_EQ(
      std::vector<bool>({true, false, true}),
      std::vector<bool>({k.list.IsDuplicated(0), k.list.IsDuplicated(1), k.list.IsDuplicated(2)}));
  ASSERT_TRUE(k.list.SwapCandidates(0, 1));
  k.list.MoveCandidate(2, 0);
  EXPECT_EQ(std::vector<std::string>({"t", "u", "t"}), k.Texts());
  const uint64_t ids[] = {3, 4, 2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ids[i], k.list.GetCandidate(i)->state()->entry_id);
    EXPECT_EQ(k.Find(ids[i]), k.list.GetSegment(i, 0)->state);
    EXPECT_EQ(i != 1, k.list.IsDuplicated(i));
  }
  EXPECT_EQ("c", k.list.GetToken(2, 0)->source.text);
}

// Before any setting the list takes only candidates ending at the range end; the message default
// of candidate_any_end_enabled takes earlier ends too.
TEST(EngineCandidateListTest, EarlyEndsByDefaultOnlyWithASetting) {
  for (const bool with_setting : {false, true}) {
    Kit k;
    if (with_setting) k.list.ApplySetting(proto::DecoderSetting());
    k.Type("xy");
    // Single characters: the list's default SingleCharactersAfter of 0 keeps only those.
    k.Word(1, 0, 1, "a", -1.0f);
    k.Word(2, 0, 2, "b", -1.0f);
    k.Word(3, 1, 2, "c", -1.0f);  // joins 1 to 2
    ASSERT_TRUE(k.list.Fill({0, 2}));
    EXPECT_EQ(with_setting ? std::vector<std::string>({"a", "b"}) : std::vector<std::string>({"b"}),
              Sorted(k.Texts()));
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
