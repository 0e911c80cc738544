/*
 * Tests segments and candidate groups on a small lattice built by EngineLattice. Each test types
 * some input, adds the tokens and states it needs, and finds those states again by entry id. The
 * segments then come from the fixture's own builder, which shares its converted-state recorder, so
 * a conversion made in a test shows in segments built later. The last test checks vertex
 * reachability in the input lattice itself.
 */
#include "i18n/input/engine/hmm/internal/engine/segment.h"

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/engine/engine_lattice_testing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using engine_testing::EngineLattice;
using engine_testing::StateSpec;

TEST(EngineCandidateListSegmentTest, RangeSegmentHoldsOneTokenAndNoState) {
  EngineLattice k;
  k.Type("ab");
  const Segment one = k.segment_builder.BuildFromRange(1, 2);
  ASSERT_EQ(1u, one.tokens.size());
  ASSERT_EQ(1u, one.tokens[0].input_units.size());
  EXPECT_EQ("b", one.tokens[0].input_units[0]->text);
  EXPECT_EQ(nullptr, one.state);
  EXPECT_EQ(1, one.start);
  EXPECT_EQ(2, one.end);
  EXPECT_FALSE(one.converted);
  EXPECT_FALSE(one.convertible);
  EXPECT_FALSE(one.targeted);
  EXPECT_TRUE(one.converted_text.empty());
  // This holds because a range segment is not convertible, whatever its missing state would say.
  EXPECT_TRUE(one.IsFullyMatched());
}

TEST(EngineCandidateListSegmentTest, StateSegmentTokensTextAndConversion) {
  EngineLattice k;
  k.Type("abc");
  k.Token(0, 1, "a");
  k.Token(1, 3, "bc");
  StateSpec spec;
  spec.entry_id = 7;
  spec.end = 3;
  // The two entries stand for two tokens, "a" over 0 to 1 and "bc" over 1 to 3.
  spec.tokens = {0, 0};
  k.State(spec, "ABC");
  const DecodingState* state = k.Find(7);
  Segment segment = k.segment_builder.BuildFromState(*state);
  EXPECT_EQ(state, segment.state);
  EXPECT_EQ(0, segment.start);
  EXPECT_EQ(3, segment.end);
  EXPECT_TRUE(segment.convertible);
  EXPECT_FALSE(segment.converted);
  EXPECT_FALSE(segment.targeted);
  EXPECT_EQ("ABC", segment.converted_text);
  ASSERT_EQ(2u, segment.tokens.size());
  EXPECT_EQ("a", segment.tokens[0].source.text);
  EXPECT_EQ("bc", segment.tokens[1].source.text);
  EXPECT_EQ("bc", JoinInputUnitTexts(segment.tokens[1], false));
  int from = 0;
  ASSERT_TRUE(k.converted.ConvertState(state, &from));
  // The segment is built again because the flag is read at build time; the earlier one keeps false
  // after ConvertState.
  EXPECT_TRUE(k.segment_builder.BuildFromState(*state).converted);
}

TEST(EngineCandidateListSegmentTest, FullyMatchedUnlessCompletion) {
  EngineLattice k;
  k.Type("a");
  const struct {
    int type;
    bool with_provider;
    bool fully;
  } cases[] = {
      {2, true, true}, {7, true, true}, {4, true, false}, {6, true, false}, {0, false, true}};
  // Each case gets its own id, so Find returns the state just added and not one from an earlier
  // case.
  uint64_t id = 1;
  for (const auto& c : cases) {
    StateSpec spec;
    spec.entry_id = id;
    spec.end = 1;
    spec.with_provider = c.with_provider;
    k.State(spec, "", c.type);
    EXPECT_EQ(c.fully, k.segment_builder.BuildFromState(*k.Find(id)).IsFullyMatched()) << c.type;
    ++id;
  }
}

TEST(EngineCandidateListSegmentTest, GroupVerticesScoreAndSingleSource) {
  EngineLattice k;
  k.Type("abc");
  // States 1 and 2 meet at vertex 1 and form a sequence. States 4, 5 and 6 each break one
  // condition of the single-source test: another source, no flag, no provider.
  const struct {
    uint64_t id;
    int start, end;
    uint8_t flags;
    int source;
    bool with_provider;
  } states[] = {{1, 0, 1, 1, 3, true}, {2, 1, 3, 1, 3, true}, {3, 0, 3, 1, 3, true},
                {4, 0, 3, 1, 5, true}, {5, 0, 3, 0, 3, true}, {6, 0, 3, 1, -1, false}};
  for (const auto& s : states) {
    StateSpec spec;
    spec.entry_id = s.id;
    spec.start = s.start;
    spec.end = s.end;
    spec.flags = s.flags;
    spec.with_provider = s.with_provider;
    k.provider.sources[s.id] = s.source;
    k.State(spec);
  }
  auto st = [&k](uint64_t id) { return k.Find(id); };
  CandidateStateGroup empty;
  EXPECT_TRUE(empty.IsFromSingleDataSource(false));
  EXPECT_TRUE(empty.IsFromSingleDataSource(true));
  EXPECT_EQ(0, empty.GetStartVertex());
  EXPECT_EQ(0, empty.GetEndVertex());

  CandidateStateGroup g;
  g.AddSequence({st(1), st(2)}, -5.0f);
  EXPECT_EQ(-5.0f, g.score());
  EXPECT_EQ(0, g.GetStartVertex());
  EXPECT_EQ(3, g.GetEndVertex());
  // The sequence has two states, so the strict test fails. The lenient one skips it, has nothing
  // left to reject and returns true.
  EXPECT_FALSE(g.IsFromSingleDataSource(false));
  EXPECT_TRUE(g.IsFromSingleDataSource(true));
  // The score stays at max(-7, -5) = -5, and the next sequence raises it to -1.
  g.AddSequence({st(3)}, -7.0f);
  EXPECT_EQ(-5.0f, g.score());
  g.AddSequence({st(3)}, -1.0f);
  EXPECT_EQ(-1.0f, g.score());
  EXPECT_TRUE(g.IsFromSingleDataSource(true));
  // Sequences are not deduplicated: the one holding state 3 was added twice and counts twice.
  EXPECT_EQ(3u, g.sequences().size());

  const struct {
    std::vector<uint64_t> ids;
    bool strict, lenient;
  } cases[] = {
      {{3}, true, true},
      {{3, 4}, false, false},  // two data sources
      {{3, 5}, false, false},  // no single-source flag
      {{6}, false, false},     // no provider: no known source
  };
  // Each id becomes a sequence of its own with one state, so the lenient test has nothing to skip
  // and agrees with the strict one.
  for (const auto& c : cases) {
    CandidateStateGroup group;
    for (uint64_t id : c.ids) group.AddSequence({st(id)}, 0.0f);
    EXPECT_EQ(c.strict, group.IsFromSingleDataSource(false)) << c.ids.size();
    EXPECT_EQ(c.lenient, group.IsFromSingleDataSource(true)) << c.ids.size();
  }
}

TEST(EngineCandidateListSegmentTest, LatticeReachability) {
  EngineLattice k;
  k.Type("abcd");
  const InputLattice& lattice = k.input.lattice();
  // "abcd" gives vertices 0 to 4. Each vertex reaches itself, 0 reaches 4, and vertex 5 lies past
  // the end.
  for (int v = 0; v < lattice.GetVertexCount(); ++v) EXPECT_TRUE(lattice.IsConnected(v, v));
  EXPECT_FALSE(lattice.IsConnected(3, 2));
  EXPECT_TRUE(lattice.IsConnected(0, 4));
  EXPECT_FALSE(lattice.IsConnected(0, 5));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
