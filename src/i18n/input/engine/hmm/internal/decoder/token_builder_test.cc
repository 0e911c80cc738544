/*
 * Runs small input lattices through the real token and state decoders and checks the segment
 * tokens that the builder makes from the result. Fixture wires the parts together; a test adds
 * input edges, calls Decode and then picks the token edge or state to build from. The range test
 * needs no Decode, since ranges are read from the input lattice alone. The last test covers the
 * helpers that read a token's units and uses no decoder.
 */
#include "i18n/input/engine/hmm/internal/decoder/token_builder.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoder_testing.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder_testing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using state_decoder_testing::MapGenerationModel;
using token_decoder_testing::BuildDictionary;
using token_decoder_testing::Input;

// Input lattice -> token decoder -> state decoder, with a token builder over them.
struct Fixture {
  // Members are built in the order of their declaration below: ids must exist before
  // BuildDictionary gets its address, and the token decoder before token_lattice() is called on
  // it.
  explicit Fixture(const std::vector<std::string>& tokens)
      : dictionary(BuildDictionary(tokens, &ids)),
        token_decoder(input, separators, nullptr, nullptr, proto::TokenDecoderSetting()),
        selections(&token_decoder.token_lattice()),
        state_decoder(&token_decoder.token_lattice(), &model, nullptr, &separators, nullptr,
                      &selections, &from_start, nullptr, nullptr),
        builder(&input, &token_decoder.token_lattice(), &token_decoder, &state_decoder, &selections,
                nullptr),
        strings(&token_decoder) {
    input.SetMaxEdgesPerVertex(8);
    proto::DecoderSetting setting;
    setting.set_max_token_edges_per_vertex(8);
    setting.set_max_states_per_vertex(8);
    setting.add_sub_state_decoder_setting()->set_type(proto::DICTIONARY);
    token_decoder.ApplySetting(setting);
    token_decoder.SetTokenDictionary(dictionary.get());
    state_decoder.ApplySetting(setting);
  }
  void Decode() {
    token_decoder.Decode(0);
    // A test may decode more than once, so the recorder that the state decoder was given is cut
    // back before the next run.
    from_start.Truncate(0);
    state_decoder.Decode(0);
  }
  const TokenEdge& Edge(int end, const std::string& text) {
    const TokenLattice& tokens = token_decoder.token_lattice();
    for (int i = 0; i < tokens.GetEdgeCount(end); ++i) {
      if (tokens.GetEdge(end, i).token.id == ids[text]) return tokens.GetEdge(end, i);
    }
    ADD_FAILURE() << "no token " << text << " at " << end;
    return tokens.GetEdge(end, 0);
  }

  std::map<std::string, uint32_t> ids;
  std::unique_ptr<TokenDictionaryInterface> dictionary;
  InputLattice input;
  SeparatorManager separators;
  TokenDecoder token_decoder;
  SelectedTokenRecorder selections;
  MapGenerationModel model;
  LatticeBestPathFromStartRecorder from_start;
  StateDecoder state_decoder;
  TokenBuilder builder;
  TokenStringProvider strings;
};

std::vector<std::string> Units(const SegmentToken& token) {
  std::vector<std::string> out;
  // A null unit gets a visible name, so a failed comparison prints it instead of crashing.
  for (const InputEdge* unit : token.input_units) out.push_back(unit ? unit->text : "(null)");
  return out;
}

TEST(TokenBuilderTest, TokenFromTokenEdge) {
  Fixture f({"abc", "x"});
  f.input.AddEdge(Input(0, 1, "a"));
  // The last argument marks this edge as not confident. One such edge is enough to make the whole
  // token edge "abc" not confident.
  f.input.AddEdge(Input(1, 2, "bc", 0.0f, 0, 0.0f, false));
  f.Decode();
  const TokenEdge& abc = f.Edge(2, "abc");
  EXPECT_EQ("abc", f.strings.GetInputString(abc));
  SegmentToken token;
  EXPECT_FALSE(f.builder.BuildFromTokenEdge(abc, &token));
  EXPECT_EQ(std::vector<std::string>({"a", "bc"}), Units(token));
  EXPECT_EQ(0, token.start_vertex);
  EXPECT_EQ(2, token.end_vertex);
  EXPECT_TRUE(token.has_source_token);
  EXPECT_FALSE(token.selected);
  EXPECT_FALSE(token.confident);
  EXPECT_EQ(abc.token, token.source);
  EXPECT_EQ(abc.matched_token, token.target);
  EXPECT_EQ(abc.token.text, token.source.text);
  EXPECT_EQ("abc", JoinInputUnitTexts(token, false));
  EXPECT_EQ(0, GetFirstInputUnitType(token));
  ASSERT_TRUE(f.selections.SelectToken({0, 2}, abc.matched_token));
  // The selection is looked up at build time, so the token has to be built again to show it.
  f.builder.BuildFromTokenEdge(abc, &token);
  EXPECT_TRUE(token.selected);
}

TEST(TokenBuilderTest, StateTokensInInputOrder) {
  Fixture f({"a", "b", "c"});
  f.input.AddEdge(Input(0, 1, "a"));
  f.input.AddEdge(Input(1, 2, "b"));
  f.input.AddEdge(Input(2, 3, "c"));
  f.Decode();
  // Keys run from a path's last token to its first.
  std::vector<std::string> texts;
  // In this order texts[0] belongs to "c", texts[1] to "b" and texts[2] to "a".
  for (const char* name : {"c", "b", "a"}) {
    TokenValue t;
    t.id = f.ids[name];
    ASSERT_TRUE(f.dictionary->FillTokenText(&t));
    texts.push_back(t.text);
  }
  f.model.Add(texts, 0.0f);
  f.model.Add({texts[0]}, 0.0f);
  // This key stands for the path "a", "b" in input order.
  f.model.Add({texts[1], texts[2]}, 0.0f);
  f.model.Add({texts[2]}, 0.0f);
  // The first run had no model entries, so the lattice is decoded afresh with them in place.
  f.Decode();
  const StateLattice& states = f.state_decoder.state_lattice();
  const DecodingState* abc = nullptr;
  for (int i = 0; i < states.GetEdgeCount(3); ++i) {
    // A state that ends at 3 and starts at 0 takes in the whole input; one for "c" alone would
    // start at 2.
    if (states.GetEdge(3, i).start_vertex == 0) abc = &states.GetEdge(3, i);
  }
  ASSERT_NE(nullptr, abc);
  // One entry is there beforehand to show that appending keeps it: 1 + 3 = 4.
  std::vector<SegmentToken> out(1);
  f.builder.AppendStateTokens(*abc, &out);
  ASSERT_EQ(4u, out.size());
  EXPECT_EQ(std::vector<std::string>({"a"}), Units(out[1]));
  EXPECT_EQ(std::vector<std::string>({"b"}), Units(out[2]));
  EXPECT_EQ(std::vector<std::string>({"c"}), Units(out[3]));
  // The last token of the path starts at 2, not inside it.
  EXPECT_TRUE(f.builder.IsTokenBoundary(2, *abc));
  // Vertex 1 starts the token "b", yet only the path's last token counts.
  EXPECT_FALSE(f.builder.IsTokenBoundary(1, *abc));
  EXPECT_TRUE(f.builder.IsTokenBoundaryInLastState(2, {abc}));
  // The state runs from 0 to 3, and its end is not part of what it covers.
  EXPECT_FALSE(f.builder.IsTokenBoundaryInLastState(3, {abc}));
  EXPECT_FALSE(f.builder.IsTokenBoundaryInLastState(2, {}));
  // A state without token edges has no boundary and appends nothing.
  DecodingState empty;
  EXPECT_FALSE(f.builder.IsTokenBoundary(0, empty));
  f.builder.AppendStateTokens(empty, &out);
  EXPECT_EQ(4u, out.size());
}

TEST(TokenBuilderTest, RangeFromTheFirstSpanningPath) {
  Fixture f({"q"});
  f.input.AddEdge(Input(0, 1, "x"));
  f.input.AddEdge(Input(0, 2, "z"));
  // Together with "x" this makes a second path over 0 to 2; its false confidence would show if
  // that path were taken instead of "z".
  f.input.AddEdge(Input(1, 2, "y", 0.0f, 0, 0.0f, false));
  SegmentToken token;
  SegmentToken::Build(&token, &f.builder, {0, 2});
  EXPECT_EQ(std::vector<std::string>({"z"}), Units(token));
  EXPECT_TRUE(token.confident);
  EXPECT_FALSE(token.has_source_token);
  // The range build does not touch source, so the default from Build's reset remains.
  EXPECT_EQ(kUnknownLanguageId, token.source.language);
  SegmentToken::Build(&token, &f.builder, {1, 2});
  EXPECT_EQ(std::vector<std::string>({"y"}), Units(token));
  EXPECT_FALSE(token.confident);
  SegmentToken::Build(&token, &f.builder, {0, 1});
  EXPECT_EQ(std::vector<std::string>({"x"}), Units(token));
  // Nothing spans (1, 3).
  SegmentToken::Build(&token, &f.builder, {1, 3});
  // No edge ends at 3, so the matcher has no path to report and the saver's path stays empty.
  EXPECT_TRUE(token.input_units.empty());
}

TEST(SegmentTokenTest, JoinsUnitsAndSkipsNull) {
  const InputEdge first = Input(0, 1, "ab");
  // Unlike the first edge, this one has input type 2 and a second text, "C".
  InputEdge third(0.0f, 0.0f, false, 2, "c", "C", 2, 3);
  SegmentToken token;
  EXPECT_EQ("", JoinInputUnitTexts(token, false));
  EXPECT_EQ(0, GetFirstInputUnitType(token));
  token.input_units = {&first, nullptr, &third};
  EXPECT_EQ("abc", JoinInputUnitTexts(token, false));
  // The flag picks "C" for the third edge, while the first still gives "ab".
  EXPECT_EQ("abC", JoinInputUnitTexts(token, true));
  token.input_units = {&third};
  EXPECT_EQ(2, GetFirstInputUnitType(token));
  token.input_units = {nullptr};
  // A null first unit reads as type 0, the same as an empty list.
  EXPECT_EQ(0, GetFirstInputUnitType(token));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
