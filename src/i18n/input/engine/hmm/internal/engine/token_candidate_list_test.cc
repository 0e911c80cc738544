/*
 * Checks TokenCandidateList on small lattices built by hand and on random ones. Each test makes a
 * Kit, adds input units and then token edges over them, calls Fill and compares texts, ranges and
 * targets. The hand-built cases pin down ordering, refused ranges, language exclusion, grouping
 * and the independence of entries from the lattice. The last test recomputes the expected list
 * with a simpler reference procedure and compares both, including the order of targets.
 */
#include "i18n/input/engine/hmm/internal/engine/token_candidate_list.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/engine/engine_lattice_testing.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using engine_testing::EngineLattice;
using hmm_testing::ScopedLogCapture;

// 1000 for the edges whose source id is in the set.
class SetScores : public TokenCandidateStrategyScoreProvider {
 public:
  // Looks at the source id, not the target id. The two coincide for edges that Kit::Edge makes
  // without an explicit source.
  float GetScore(const TokenEdge& edge) override {
    return ids.count(edge.token.id) ? 1000.0f : 0.0f;
  }
  std::set<uint32_t> ids;
};

struct Kit : EngineLattice {
  // The list keeps pointers to the lattice, strings, token_to_end and scores of this very object,
  // so a copied Kit would still read the original's. Tests can change scores or token_to_end
  // between fills without building a new list.
  Kit()
      : strings(&tokens),
        list(&tokens.token_lattice(), &tokens, &strings, &token_to_end, &scores) {}

  // A token edge from `start` whose input path takes, from the end back, the given input-edge
  // indices (index 0 where not given) until it reaches `start`.
  int Edge(int start, int end, uint32_t target, int16_t language = kUnknownLanguageId,
           float score = 0.0f, const std::vector<int32_t>& indices = {}, uint32_t source = 0,
           bool flag = false) {
    TokenEdge edge;
    edge.start_vertex = static_cast<int16_t>(start);
    edge.end_vertex = static_cast<int16_t>(end);
    // Zero means "no source given", so an edge with source id 0 and another target cannot be made
    // through this helper.
    edge.token.id = source != 0 ? source : target;
    // Source and target share the language, so excluding a language by its source also affects the
    // edges whose target has it.
    edge.token.language = language;
    edge.matched_token.id = target;
    edge.matched_token.language = language;
    edge.matched_token.flag = flag;
    edge.secondary_score = score;
    return tokens.PlaceEdge(edge, InputPath(start, end, indices));
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    out.reserve(list.GetCount());
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetTokenCandidateString(i));
    return out;
  }

  TokenStringProvider strings;
  LatticeBestPathToEndRecorder token_to_end;
  SetScores scores;
  TokenCandidateList list;
};

TEST(EngineTokenCandidateTest, LongerStringsFirstThenByteOrder) {
  Kit k;
  k.TypeUnit("a");
  k.input.AddInputEdge(1, 2, {"b", 0.0f}, 1);
  // A second input edge between the same vertices: index 0 at vertex 2 is "b" and index 1 is "c".
  // That is why the token edge below with indices {1} reads "ac" and the one without indices reads
  // "ab".
  k.input.AddInputEdge(1, 2, {"c", 0.0f}, 1);
  k.TypeUnit("c");
  k.Edge(0, 2, 2, kUnknownLanguageId, 0.0f, {1});  // "ac"
  k.Edge(0, 2, 1);                                 // "ab"
  // Lets vertex 2 reach the last vertex, 3. Without it Fill would treat vertex 2 as a dead end and
  // drop both "ab" and "ac".
  k.Edge(2, 3, 9);
  k.Edge(0, 3, 3);  // "abc"
  ASSERT_TRUE(k.list.Fill({0, 3}));
  // Three bytes come before two, and "ab" comes before "ac" by bytes although the "ac" edge was
  // placed first.
  EXPECT_EQ(std::vector<std::string>({"abc", "ab", "ac"}), k.Texts());
  // Index 3 equals the count, so it is the first one past the end.
  EXPECT_EQ("", k.list.GetTokenCandidateString(3));
  EXPECT_EQ("", k.list.GetTokenCandidateString(-1));
  // The edge ending past the range end is left out.
  ASSERT_TRUE(k.list.Fill({0, 2}));
  EXPECT_EQ(std::vector<std::string>({"ab", "ac"}), k.Texts());
  // Strategy score first, then path score.
  k.scores.ids = {2};
  ASSERT_TRUE(k.list.Fill({0, 3}));
  // Only "ac" has source id 2, so its 1000 beats the longer "abc"; the other two tie at 0 and fall
  // back to length.
  EXPECT_EQ(std::vector<std::string>({"ac", "abc", "ab"}), k.Texts());
}

TEST(EngineTokenCandidateTest, RangesThatGiveNothing) {
  Kit k;
  k.Type("ab");
  k.Edge(0, 1, 1);
  k.Edge(1, 2, 2);
  ASSERT_TRUE(k.list.Fill({0, 2}));
  ASSERT_EQ(1, k.list.GetCount());
  // Beyond the lattice: false, the list kept.
  EXPECT_FALSE(k.list.Fill({0, 3}));
  EXPECT_EQ(1, k.list.GetCount());
  // A reversed range is refused before the list is touched, so the earlier entry stays.
  EXPECT_FALSE(k.list.Fill({2, 1}));
  EXPECT_EQ(1, k.list.GetCount());
  // Nothing starts at 2: false, empty.
  EXPECT_FALSE(k.list.Fill({2, 2}));
  EXPECT_EQ(0, k.list.GetCount());
  VertexRange range(5, 5);
  // A failed lookup must leave the output alone, which the odd starting value (5, 5) makes
  // visible.
  EXPECT_FALSE(k.list.GetTokenCandidate(0, &range, nullptr));
  EXPECT_EQ(VertexRange(5, 5), range);
}

// Excluded languages drop an edge only when its last input with a text has input type 1.
TEST(EngineTokenCandidateTest, ExcludedLanguages) {
  Kit k;
  k.TypeUnit("a", 1);
  k.TypeUnit("b", 2);
  k.TypeUnit("", 2);
  k.TypeUnit("c", 1);
  k.TypeUnit("", 2);
  const TokenLattice& lattice = k.tokens.token_lattice();
  k.Edge(0, 1, 1, 5);  // ends with "a", type 1: left out
  // Connects vertex 1 to the rest of the lattice. The missing "a" in the first fill is then due to
  // the exclusion and not to a dead end, and "a" can return once the exclusion is lifted.
  k.Edge(1, 2, 8, 6);
  k.Edge(0, 2, 2, 5);   // ends with "b", type 2: kept
  k.Edge(0, 2, 5, 6);   // not excluded
  k.Edge(2, 3, 10, 5);  // only an empty text
  k.Edge(3, 5, 11, 5);  // "" after "c" of type 1
  k.list.SetExcludedLanguages({5});
  EXPECT_TRUE(k.list.EndsWithTypeOneInput(lattice.GetEdge(1, 0)));
  // Index 1 at vertex 2, because the edge from 1 to 2 was placed there first.
  EXPECT_FALSE(k.list.EndsWithTypeOneInput(lattice.GetEdge(2, 1)));
  EXPECT_FALSE(k.list.EndsWithTypeOneInput(lattice.GetEdge(3, 0)));
  EXPECT_TRUE(k.list.EndsWithTypeOneInput(lattice.GetEdge(5, 0)));
  ASSERT_TRUE(k.list.Fill({0, 5}));
  ASSERT_EQ(std::vector<std::string>({"ab"}), k.Texts());
  std::vector<uint32_t> targets;
  for (const TokenValue& t : k.list.entries()[0].targets) targets.push_back(t.id);
  // Sorted so that this check does not depend on the order of targets within the entry.
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(std::vector<uint32_t>({2, 5}), targets);
  k.list.SetExcludedLanguages({});
  ASSERT_TRUE(k.list.Fill({0, 5}));
  EXPECT_EQ(std::vector<std::string>({"ab", "a"}), k.Texts());
}

// One entry per string: edges that differ only in their source collapse; different targets over
// one range share the entry; the same string over another range is dropped with an ERROR line.
TEST(EngineTokenCandidateTest, EntriesAndTheirTargets) {
  Kit k;
  k.Type("ab");
  k.input.AddInputEdge(0, 2, {"ab", 0.0f}, 1);
  k.Edge(0, 1, 1, kUnknownLanguageId, -10.0f);
  k.Edge(1, 2, 8);
  k.Edge(0, 2, 2, kUnknownLanguageId, -1.0f);
  k.Edge(0, 2, 2, kUnknownLanguageId, -1.0f, {}, 77);  // differs only in its source
  k.Edge(0, 2, 3, kUnknownLanguageId, -1.0f);
  k.Edge(0, 2, 3, kUnknownLanguageId, -1.0f, {}, 0, true);  // another target by its flag
  k.Edge(0, 2, 4, kUnknownLanguageId, -3.0f, {0});  // "ab" again, through the input edge (0, 2)
  ScopedLogCapture log;
  ASSERT_TRUE(k.list.Fill({0, 2}));
  ASSERT_EQ(std::vector<std::string>({"ab", "a"}), k.Texts());
  std::vector<const TokenValue*> targets;
  VertexRange range;
  ASSERT_TRUE(k.list.GetTokenCandidate(0, &range, &targets));
  EXPECT_EQ(VertexRange(0, 2), range);
  ASSERT_EQ(4u, targets.size());
  std::vector<std::tuple<uint32_t, bool>> got;
  got.reserve(targets.size());
  for (const TokenValue* t : targets) got.emplace_back(t->id, t->flag);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(
      (std::vector<std::tuple<uint32_t, bool>>{{2, false}, {3, false}, {3, true}, {4, false}}),
      got);
  // Has to come before the second kit is filled, since the same capture is meant to see the error
  // that fill logs.
  EXPECT_FALSE(log.Contains("Different range is not expected"));
  // "a" over (0, 1), and "a" again over (0, 2) through an input "a" spanning it.
  Kit m;
  m.Type("ab");
  m.input.AddInputEdge(0, 2, {"a", 0.0f}, 1);
  m.Edge(0, 1, 1);
  // Keeps vertex 1 connected to the last vertex, so that both readings of "a" reach the grouping
  // step.
  m.Edge(1, 2, 8);
  m.Edge(0, 2, 2, kUnknownLanguageId, -5.0f, {1});
  ASSERT_TRUE(m.list.Fill({0, 2}));
  EXPECT_EQ(std::vector<std::string>({"a"}), m.Texts());
  ASSERT_TRUE(m.list.GetTokenCandidate(0, &range, nullptr));
  // The edge over (0, 1) has score 0 against -5, so it is ranked first and its range stands; the
  // later one is dropped.
  EXPECT_EQ(VertexRange(0, 1), range);
  EXPECT_TRUE(log.Contains("Different range is not expected"));
}

// Entries copy what they hand out: after the token lattice is truncated they read as before.
TEST(EngineTokenCandidateTest, EntriesOutliveTheTokenLattice) {
  Kit k;
  k.Type("ab");
  k.Edge(0, 1, 1);
  k.Edge(1, 2, 8);
  k.Edge(0, 2, 2);
  ASSERT_TRUE(k.list.Fill({0, 2}));
  k.tokens.Truncate(0);
  // Puts a different target into the truncated lattice. An entry that still pointed there could
  // now show 5 where 2 is expected.
  k.Edge(0, 1, 5);
  std::vector<const TokenValue*> targets;
  VertexRange range;
  ASSERT_TRUE(k.list.GetTokenCandidate(0, &range, &targets));
  ASSERT_EQ(1u, targets.size());
  EXPECT_EQ(2u, targets[0]->id);
  EXPECT_EQ(VertexRange(0, 2), range);
  EXPECT_EQ("ab", k.list.GetTokenCandidateString(0));
}

// Random token lattices against the rules: the first edge met per (end, target), ordered by
// strategy score, path score, string length and bytes, grouped by string over one range.
TEST(EngineTokenCandidateTest, RandomLatticesAgainstTheRules) {
  // The fixed seed repeats the same rounds on each run of a build, so the round number printed on
  // failure is enough to find the case again.
  std::mt19937 rng(137);
  // The empty text lets one string cover different ranges: "a" followed by "" reads "a" over both
  // (0, 1) and (0, 2), which leads to the dropped-range case.
  const std::vector<std::string> texts = {"a", "b", ""};
  int entries = 0;
  for (int round = 0; round < 300; ++round) {
    Kit k;
    const int n = 2 + static_cast<int>(rng() % 5);  // input vertices 0 .. n
    for (int v = 1; v <= n; ++v) {
      k.input.Append({{texts[rng() % texts.size()], 0.0f}}, 1 + static_cast<int>(rng() % 2));
    }
    for (int v = 1; v <= n; ++v) {
      const int count = static_cast<int>(rng() % 5);
      for (int c = 0; c < count; ++c) {
        // Half of the edges start at 0, so that the likeliest query start has several edges; the
        // others start anywhere below v.
        const int start = rng() % 2 == 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(v));
        // Ids, languages, scores and flags come from very few values, so repeated targets and tied
        // scores can occur within one vertex.
        k.Edge(start, v, 1 + static_cast<uint32_t>(rng() % 4), static_cast<int16_t>(rng() % 2),
               -static_cast<float>(rng() % 3), {}, 10 + static_cast<uint32_t>(rng() % 2),
               rng() % 4 == 0);
      }
    }
    const TokenLattice& lattice = k.tokens.token_lattice();
    // Computed as Fill does it, with 0 for an empty lattice, so the ranges drawn below are ones
    // that Fill accepts.
    const int last = lattice.GetVertexCount() == 0 ? 0 : lattice.GetVertexCount() - 1;
    for (int v = 1; v <= last; ++v) {
      k.token_to_end.AddEdge(
          {static_cast<int16_t>(v - 1), static_cast<int16_t>(v), -static_cast<float>(rng() % 2)});
    }
    if (rng() % 2 == 0) k.scores.ids = {1 + static_cast<uint32_t>(rng() % 4)};
    const bool exclude = rng() % 2 == 0;
    if (exclude) k.list.SetExcludedLanguages({1});
    const int start =
        rng() % 2 == 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(last + 1));
    // The modulus is at least 1, because start never exceeds last. An end equal to start is
    // possible and must give an empty list.
    const int end = rng() % 2 == 0
                        ? last
                        : start + static_cast<int>(rng() % static_cast<unsigned>(last - start + 1));

    struct Ref {
      const TokenEdge* edge;
      std::string text;
      float strategy;
      float path;
    };
    std::vector<Ref> refs;
    std::set<std::tuple<int, uint32_t, int, bool>> seen;
    for (int c = start + 1; c <= end; ++c) {
      if (c != last && !lattice.IsConnected(c, last)) continue;
      for (int i = 0; i < lattice.GetEdgeCount(c); ++i) {
        const TokenEdge& e = lattice.GetEdge(c, i);
        if (e.start_vertex != start) continue;
        std::string last_text;
        int last_type = 0;
        for (auto it = k.tokens.CreatePathIterator(e); !it.IsEnd(); it.Next()) {
          if (!it.Get().text.empty()) {
            last_type = it.Get().input_type;
            break;
          }
        }
        // Comes before the insertion into seen; otherwise an excluded edge could claim the key and
        // hide a later one that should stay.
        if (exclude && e.token.language == 1 && last_type == 1) continue;
        const auto key = std::make_tuple(c, e.matched_token.id, int{e.matched_token.language},
                                         e.matched_token.flag);
        if (!seen.insert(key).second) continue;
        refs.push_back({&e, k.strings.GetInputString(e), k.scores.GetScore(e),
                        e.secondary_score + k.token_to_end.GetBestScore(c)});
      }
    }
    // Sets the order for complete ties, which the second stable sort then preserves.
    std::stable_sort(refs.begin(), refs.end(), [](const Ref& a, const Ref& b) {
      const TokenValue& x = a.edge->matched_token;
      const TokenValue& y = b.edge->matched_token;
      return std::make_tuple(a.edge->end_vertex, x.language, x.id, x.flag) <
             std::make_tuple(b.edge->end_vertex, y.language, y.id, y.flag);
    });
    std::stable_sort(refs.begin(), refs.end(), [](const Ref& a, const Ref& b) {
      // Negating a key turns the ascending tuple order into a descending one. The size is cast to
      // int first, because negating an unsigned size would wrap around.
      return std::make_tuple(-a.strategy, -a.path, -static_cast<int>(a.text.size()), a.text) <
             std::make_tuple(-b.strategy, -b.path, -static_cast<int>(b.text.size()), b.text);
    });
    std::vector<std::string> want_texts;
    std::map<std::string, std::pair<int, std::vector<uint64_t>>> want;
    for (const Ref& r : refs) {
      // Packs a target into one number: the id in the upper 32 bits, the language from bit 1 and
      // the flag in bit 0. Id 3, language 1 and flag true give 3 in both halves.
      const uint64_t target = uint64_t{r.edge->matched_token.id} << 32 |
                              static_cast<uint32_t>(r.edge->matched_token.language) << 1 |
                              r.edge->matched_token.flag;
      auto it = want.find(r.text);
      if (it == want.end()) {
        want_texts.push_back(r.text);
        want[r.text] = {r.edge->end_vertex, {target}};
      } else if (it->second.first == r.edge->end_vertex) {
        // A reference with the same text but another end matches neither branch and is left out,
        // as in Fill.
        it->second.second.push_back(target);
      }
    }
    // Fill may log dropped ranges here; the lines are captured and not checked.
    ScopedLogCapture quiet;
    EXPECT_EQ(!want_texts.empty(), k.list.Fill({start, end})) << round;
    // Must stop the test on a mismatch: the lookups below use operator[], which would quietly add
    // an empty record for an unknown text.
    ASSERT_EQ(want_texts, k.Texts()) << round;
    for (int i = 0; i < k.list.GetCount(); ++i) {
      const TokenCandidate& entry = k.list.entries()[static_cast<size_t>(i)];
      EXPECT_EQ(VertexRange(start, want[entry.text].first), entry.range) << round;
      std::vector<uint64_t> targets;
      for (const TokenValue& t : entry.targets) {
        targets.push_back(uint64_t{t.id} << 32 | static_cast<uint32_t>(t.language) << 1 | t.flag);
      }
      // Compared unsorted, so the tie order of targets is checked as well.
      EXPECT_EQ(want[entry.text].second, targets) << round << " " << entry.text;
      ++entries;
    }
  }
  // Guards against a generator that yields mostly empty lists, with which the comparisons above
  // would pass without testing much.
  EXPECT_GT(entries, 150);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
