/*
 * Checks the filter against a real lattice and recorder, with a table provider supplying the state
 * texts. The fixture builds one fixed set of states; each test converts some of them by id and
 * then asks the filter about others. The last test needs no fixture, as it runs the filter without
 * a recorder.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_compatible_filter.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/decoding_state_testing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using decoder_testing::MakeState;
using decoder_testing::TableStateProvider;

// Fourteen states over the vertices 0 to 4. Several share a range but differ in text, or share a
// text but differ in range, so that text and position can be tested apart.
class StateCompatibleFilterTest : public ::testing::Test {
 protected:
  struct Spec {
    uint64_t id;
    int start;
    int end;
    const char* text;  // Null: the provider has no text for the state.
  };

  void SetUp() override {
    // The limit stays above the seven states that end at vertex 3, the fullest vertex here.
    lattice_.SetMaxEdgesPerVertex(10);
    const std::vector<Spec> specs = {
        {1, 0, 1, "a"},     {2, 0, 2, "ab"},     {3, 1, 2, "b"},    {12, 0, 2, "ab"},
        {16, 0, 2, "xy"},   {19, 0, 2, nullptr}, {4, 1, 3, "bc"},   {5, 2, 3, "c"},
        {11, 0, 3, "abc"},  {13, 0, 3, "ab"},    {17, 0, 3, "xyz"}, {18, 0, 3, "ax"},
        {20, 0, 3, "abcz"}, {7, 3, 4, "d"},
    };
    for (const Spec& spec : specs) {
      if (spec.text != nullptr) provider_.texts[spec.id] = spec.text;
      ASSERT_TRUE(lattice_.AddEdge(MakeState(&provider_, spec.id, spec.start, spec.end, 0.0f)));
    }
    recorder_.SetMaxStatesPerVertex(10);
  }

  const DecodingState& Get(uint64_t id) const {
    const DecodingState* state = decoder_testing::FindState(lattice_, id);
    EXPECT_NE(nullptr, state) << id;
    // A reference must be returned even for an unknown id, so the failed expectation is reported
    // and the first state ending at vertex 1 stands in.
    return state != nullptr ? *state : lattice_.GetEdge(1, 0);
  }

  TableStateProvider provider_;
  StateLattice lattice_;
  ConvertedStateRecorder recorder_{&lattice_};
  // The filter's constructor reads the recorder's change count, so the recorder has to be
  // declared, and thereby built, before it.
  StateCompatibleFilter filter_{&recorder_};
};

// States that start at 0 pass by position alone, before their text is read, so even state 19
// without a text is compatible. State 3 starts at 1, beyond the empty conversion.
TEST_F(StateCompatibleFilterTest, NothingConverted) {
  for (uint64_t id : {1, 2, 11, 19}) {
    EXPECT_TRUE(filter_.IsCompatible(Get(id))) << id;
  }
  EXPECT_FALSE(filter_.IsCompatible(Get(3)));
  EXPECT_EQ("abc", filter_.GetUnconvertedText(Get(11)));
  EXPECT_EQ("", filter_.GetUnconvertedText(Get(19)));
}

// The two answers are independent: state 7 is not compatible, yet its whole text counts as
// unconverted. An empty unconverted text has several causes too: state 13 has nothing left after
// "ab", while state 18 does not begin with it.
TEST_F(StateCompatibleFilterTest, OneConvertedState) {
  int from = -1;
  ASSERT_TRUE(recorder_.ConvertState(&Get(2), &from));
  struct Case {
    uint64_t id;
    bool compatible;
    const char* unconverted;
  };
  const std::vector<Case> cases = {
      {2, true, ""},                      // The converted state itself.
      {12, true, ""},                     // Same text, ends at the converted end.
      {13, false, ""},                    // Same text, ends beyond the converted end.
      {11, true, "c"},                    // Continues the converted text.
      {20, true, "cz"}, {18, false, ""},  // Does not begin with it.
      {16, false, ""},  {1, false, ""},   // No converted path over (0, 1).
      {5, true, "c"},                     // Starts at the converted end.
      {7, false, "d"},                    // Starts after it.
      {19, false, ""},                    // No text of its own.
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.compatible, filter_.IsCompatible(Get(c.id))) << c.id;
    EXPECT_EQ(c.unconverted, filter_.GetUnconvertedText(Get(c.id))) << c.id;
  }
}

TEST_F(StateCompatibleFilterTest, EachRangeGetsItsOwnConvertedText) {
  int from = -1;
  ASSERT_TRUE(recorder_.ConvertStatePath({{&Get(1), &Get(4)}}, &from));
  ASSERT_EQ(VertexRange(0, 3), recorder_.GetConvertedRange());
  // (0, 3) reads "a" + "bc"; (0, 2) has no converted path.
  EXPECT_TRUE(filter_.IsCompatible(Get(11)));
  // "abcz" less the joined "abc" leaves "z".
  EXPECT_EQ("z", filter_.GetUnconvertedText(Get(20)));
  EXPECT_FALSE(filter_.IsCompatible(Get(2)));
  EXPECT_EQ("", filter_.GetUnconvertedText(Get(2)));
  // (1, 3) reads "bc"; (1, 2) has no converted path.
  EXPECT_TRUE(filter_.IsCompatible(Get(4)));
  EXPECT_FALSE(filter_.IsCompatible(Get(3)));
}

TEST_F(StateCompatibleFilterTest, AMissingConvertedTextMatchesNothing) {
  int from = -1;
  // State 19 has no text, so the converted text of (0, 2) is empty and must not act as a prefix of
  // everything. State 5 still passes below because it starts at the converted end, where no text
  // is compared.
  ASSERT_TRUE(recorder_.ConvertState(&Get(19), &from));
  for (uint64_t id : {2, 11, 19}) EXPECT_FALSE(filter_.IsCompatible(Get(id))) << id;
  EXPECT_EQ("", filter_.GetUnconvertedText(Get(11)));
  EXPECT_TRUE(filter_.IsCompatible(Get(5)));
}

TEST_F(StateCompatibleFilterTest, ANewConversionIsNeverAnsweredFromTheOldText) {
  int from = -1;
  ASSERT_TRUE(recorder_.ConvertState(&Get(2), &from));
  // This call fills the cache with "ab" for (0, 2). The same range is then converted to "xy", so a
  // stale entry would let "abc" pass and turn "xyz" away.
  EXPECT_TRUE(filter_.IsCompatible(Get(11)));
  ASSERT_TRUE(recorder_.UnconvertRange(VertexRange(0, 2), &from));
  ASSERT_TRUE(recorder_.ConvertState(&Get(16), &from));
  EXPECT_FALSE(filter_.IsCompatible(Get(11)));
  EXPECT_TRUE(filter_.IsCompatible(Get(17)));
  EXPECT_EQ("z", filter_.GetUnconvertedText(Get(17)));
  // Clearing by hand only makes the text be joined again; the answer stays the same.
  filter_.ClearCache();
  EXPECT_TRUE(filter_.IsCompatible(Get(17)));
}

// Both methods return before they touch the recorder, so the state's own text comes back whole.
TEST(StateCompatibleFilterNoRecorderTest, NothingIsCompatible) {
  TableStateProvider provider;
  provider.texts[1] = "a";
  StateCompatibleFilter filter(nullptr);
  const DecodingState state = MakeState(&provider, 1, 0, 1, 0.0f);
  EXPECT_FALSE(filter.IsCompatible(state));
  EXPECT_EQ("a", filter.GetUnconvertedText(state));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
