#include "i18n/input/engine/hmm/internal/decoder/candidate_list.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/engine_lattice_testing.h"
#include "i18n/input/engine/hmm/internal/storage/data/twiddler.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using engine_testing::EngineLattice;
using engine_testing::StateSpec;

// A kit with a candidate list over it.
struct Kit : EngineLattice {
  Kit() : list(&states.state_lattice(), &to_end, &filter, &viterbi, &token_builder,
               &segment_builder) {}
  explicit Kit(const proto::DecoderSetting& setting) : Kit() { list.ApplySetting(setting); }

  // A single-token state over (start, end) with the token placed first.
  void Word(uint64_t id, int start, int end, const std::string& text, float total,
            int type = 0, uint8_t flags = 0, int language = 26) {
    StateSpec spec;
    spec.entry_id = id;
    spec.start = start;
    spec.end = end;
    spec.total = total;
    spec.flags = flags;
    spec.tokens = {static_cast<int16_t>(Token(start, end, text, language))};
    State(spec, text, type);
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetText(i));
    return out;
  }

  CandidateList list;
};

TEST(EngineCandidateListTest, TextKeys) {
  EXPECT_EQ(0x298b, CandidateList::TextKey("abc"));
  EXPECT_EQ(0x9f18, CandidateList::TextKey(""));
}


// Random single-state lattices against a scan of the states the gathering rules accept.
TEST(EngineCandidateListTest, RandomSingleStateGathering) {
  std::mt19937 rng(68);
  const std::vector<std::string> alphabet = {"a", "b", "ab", "ba", "aa"};
  for (int round = 0; round < 300; ++round) {
    proto::DecoderSetting setting;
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
  Kit k;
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
  Kit k;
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

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
