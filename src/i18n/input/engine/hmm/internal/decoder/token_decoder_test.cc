/*
 * Checks the token decoder from its registered name down to its pool of input paths. Most tests
 * fill a small input lattice in a Fixture, give the decoder a dictionary, call Decode and look at
 * the token edges found at each end vertex. One test goes straight to the pool through a subclass
 * that exposes StoreInputPath. The last sends random lattices through both the decoder and an
 * Oracle, a plain recursive walk over a map of reversed token texts, and compares edges, paths and
 * scores.
 */
#include "i18n/input/engine/hmm/internal/decoder/token_decoder.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder_testing.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using token_decoder_testing::BuildDictionary;
using token_decoder_testing::Input;

// A decoder over its own input lattice, marks and recorders.
struct Fixture {
  // The edge limit has to be in the setting before ApplySetting runs, since that call copies it
  // into the token lattice.
  explicit Fixture(int token_edges = 100) {
    input.SetMaxEdgesPerVertex(16);
    setting.set_max_token_edges_per_vertex(token_edges);
    // The name resolves because the header included above registers it in this unit.
    decoder.reset(static_cast<TokenDecoder*>(Registerer<TokenDecoderBase>::CreateByName(
        "TokenDecoder", input, separators, &first, &second, proto::TokenDecoderSetting())));
    decoder->ApplySetting(setting);
  }
  // ASSERT_TRUE returns from Add only, so a refused edge marks the test as failed but the test
  // body goes on.
  void Add(const InputEdge& edge) { ASSERT_TRUE(input.AddEdge(edge)); }

  InputLattice input;
  SeparatorManager separators;
  LatticeBestPathToEndRecorder first;
  LatticeBestPathToEndRecorder second;
  proto::DecoderSetting setting;
  // Declared last and so destroyed first, while the lattice, marks and recorders it refers to
  // still exist.
  std::unique_ptr<TokenDecoder> decoder;
};

// "start>end text score" of every token edge ending at the vertex, in lattice order.
std::vector<std::string> Edges(const TokenLattice& lattice, int vertex) {
  std::vector<std::string> out;
  for (int i = 0; i < lattice.GetEdgeCount(vertex); ++i) {
    const TokenEdge& e = lattice.GetEdge(vertex, i);
    // The token is given by its id, and std::to_string writes six decimals: id 5 from 0 to 1 with
    // score -1 reads "0>1 5 -1.000000".
    out.push_back(std::to_string(e.start_vertex) + ">" + std::to_string(e.end_vertex) + " " +
                  std::to_string(e.token.id) + " " + std::to_string(e.score));
  }
  return out;
}

// The expected string in the format of Edges; the two must change together.
std::string E(int start, int end, uint32_t id, float score) {
  return std::to_string(start) + ">" + std::to_string(end) + " " + std::to_string(id) + " " +
         std::to_string(score);
}

TEST(TokenDecoderTest, RegisteredUnderItsName) {
  EXPECT_TRUE(Registerer<TokenDecoderBase>::HasName("TokenDecoder"));
  Fixture f;
  EXPECT_NE(nullptr, dynamic_cast<TokenDecoder*>(f.decoder.get()));
  EXPECT_EQ(0, f.decoder->token_lattice().GetVertexCount());
  // 100 is the default of the Fixture's argument, which reached the lattice through ApplySetting.
  EXPECT_EQ(100, f.decoder->token_lattice().GetMaxEdgesPerVertex());
}

TEST(TokenDecoderTest, TokensAndLongerTokens) {
  std::map<std::string, uint32_t> ids;
  auto dictionary = BuildDictionary({"a", "b", "ab"}, &ids);
  Fixture f;
  f.decoder->SetTokenDictionary(dictionary.get());
  f.Add(Input(0, 1, "a", -1.0f));
  EXPECT_EQ(0, f.decoder->Decode(0));
  EXPECT_EQ(std::vector<std::string>({E(0, 1, ids["a"], -1.0f)}),
            Edges(f.decoder->token_lattice(), 1));
  f.Add(Input(1, 2, "b", -2.0f));
  // Vertices 1 and 2 are rebuilt here, so the edge for a checked below was found again. The score
  // of ab is the sum of its two input edges, -1 and -2.
  EXPECT_EQ(1, f.decoder->Decode(1));
  // b is found first, on the shorter path; both reach the filter together.
  EXPECT_EQ(std::vector<std::string>({E(1, 2, ids["b"], -2.0f), E(0, 2, ids["ab"], -3.0f)}),
            Edges(f.decoder->token_lattice(), 2));
  EXPECT_EQ(std::vector<std::string>({E(0, 1, ids["a"], -1.0f)}),
            Edges(f.decoder->token_lattice(), 1));

  // Without a, b would start at a vertex no token path reaches.
  std::map<std::string, uint32_t> ids2;
  auto dictionary2 = BuildDictionary({"b", "ab"}, &ids2);
  f.decoder->SetTokenDictionary(dictionary2.get());
  // ab starts at 0 and covers both input edges, so it does not depend on a token ending at vertex
  // 1.
  f.decoder->Decode(0);
  EXPECT_TRUE(Edges(f.decoder->token_lattice(), 1).empty());
  EXPECT_EQ(std::vector<std::string>({E(0, 2, ids2["ab"], -3.0f)}),
            Edges(f.decoder->token_lattice(), 2));
}

TEST(TokenDecoderTest, DecodeWithoutDictionaryOrBeyondTheInput) {
  Fixture f;
  f.Add(Input(0, 1, "a"));
  EXPECT_EQ(0, f.decoder->Decode(0));
  EXPECT_EQ(0, f.decoder->token_lattice().GetVertexCount());
  auto dictionary = BuildDictionary({"a"});
  f.decoder->SetTokenDictionary(dictionary.get());
  f.decoder->Decode(0);
  EXPECT_EQ(2, f.decoder->token_lattice().GetVertexCount());
  // The input ends at vertex 1, so a start of 5 neither truncates nor walks anything and is handed
  // back as it came.
  EXPECT_EQ(5, f.decoder->Decode(5));
  EXPECT_EQ(2, f.decoder->token_lattice().GetVertexCount());
  // A null dictionary truncates and matches nothing.
  f.decoder->SetTokenDictionary(nullptr);
  f.decoder->Decode(0);
  EXPECT_EQ(0, f.decoder->token_lattice().GetVertexCount());
  EXPECT_EQ(-1, f.decoder->Decode(-1));
}

TEST(TokenDecoderTest, TokenThatCannotBeReadIsSkipped) {
  // Index 0 in category 0 gives id 0, which the dictionary refuses to hand out.
  std::vector<TokenDictionaryBuilderInterface::Entry> entries(2);
  entries[0].text = "a";
  entries[0].index = 0;
  entries[1].text = "b";
  // Index 7 comes out as token id 7, the id expected below.
  entries[1].index = 7;
  std::unique_ptr<TokenDictionaryInterface> dictionary(
      TokenDictionaryBuilder().Build(TokenDictionaryBuilderInterface::Options(), &entries));
  ASSERT_NE(nullptr, dictionary);
  Fixture f;
  f.decoder->SetTokenDictionary(dictionary.get());
  f.Add(Input(0, 1, "a"));
  f.Add(Input(0, 1, "b"));
  f.decoder->Decode(0);
  // Leaving out a does not end the work on vertex 1: b, on the next input edge, is still found.
  EXPECT_EQ(std::vector<std::string>({E(0, 1, 7, 0.0f)}), Edges(f.decoder->token_lattice(), 1));
}

// Expands every source into fixed (id, score) targets.
class FixedExpanderIterator : public TokenExpanderInterface::Iterator {
 public:
  explicit FixedExpanderIterator(std::vector<std::pair<uint32_t, float>> targets)
      : targets_(std::move(targets)) {}
  // Rewinds as well as storing the source, so one iterator serves one matched token after another.
  // With no targets the iterator is at its end at once.
  bool Find(const TokenValue& source) override {
    source_ = source;
    index_ = 0;
    return true;
  }
  bool GetTarget(TokenValue* target, float* score) override {
    if (IsEnd()) return false;
    if (target != nullptr) {
      // Only the id and the language are filled in; ExpandTokenEdge supplies the text and the
      // flag.
      target->id = targets_[index_].first == 0 ? source_.id : targets_[index_].first;
      target->language = source_.language;
    }
    if (score != nullptr) *score = targets_[index_].second;
    return true;
  }
  void Next() override { ++index_; }
  bool IsEnd() const override { return index_ >= targets_.size(); }

 private:
  std::vector<std::pair<uint32_t, float>> targets_;
  TokenValue source_;
  size_t index_ = 0;
};

TEST(TokenDecoderTest, ExpansionAddsTheExpandersScore) {
  std::map<std::string, uint32_t> ids;
  auto dictionary = BuildDictionary({"ab", "x"}, &ids);
  Fixture f;
  f.decoder->SetTokenDictionary(dictionary.get());
  // Target 0 stands for the source token itself; 0x2000000 drops the target.
  f.decoder->SetTokenExpanderIterator(TokenExpanderIteratorPtr(new FixedExpanderIterator(
      {{0, -1.0f}, {ids["x"], -2.0f}, {ids["x"] | kDroppedExpansionBit, 0.0f}})));
  f.Add(Input(0, 1, "a", -1.0f));
  f.Add(Input(1, 2, "b", -2.0f));
  f.decoder->Decode(0);
  // This reference follows the decoder's live lattice through the later decodes. The edge
  // references self and other are good only until the next Decode, which truncates the lattice.
  const TokenLattice& tokens = f.decoder->token_lattice();
  // Three targets went in and the one with the drop bit is gone; the other two keep the order of
  // the targets.
  ASSERT_EQ(2, tokens.GetEdgeCount(2));
  const TokenEdge& self = tokens.GetEdge(2, 0);
  const TokenEdge& other = tokens.GetEdge(2, 1);
  // The input edges sum to -3; the expander's -1 for the source makes -4, and its -2 for x makes
  // -5.
  EXPECT_EQ(-4.0f, self.score);
  EXPECT_EQ(-5.0f, other.score);
  EXPECT_EQ(ids["ab"], self.token.id);
  EXPECT_EQ(ids["x"], other.token.id);
  // Both edges remember ab as the matched token and share one stored run, two entries at offset 0
  // of the row for vertex 2.
  for (const TokenEdge* e : {&self, &other}) {
    EXPECT_EQ(ids["ab"], e->matched_token.id);
    EXPECT_EQ(2u, e->input_path_length);
    EXPECT_EQ(0u, e->input_path_offset);
  }
  // The expansion takes its text from the dictionary, the source keeps its own.
  TokenValue x;
  x.id = ids["x"];
  ASSERT_TRUE(dictionary->FillTokenText(&x));
  EXPECT_EQ(x.text, other.token.text);
  EXPECT_EQ(self.matched_token.text, self.token.text);

  // Only dropped targets: no edge at all.
  f.decoder->SetTokenExpanderIterator(TokenExpanderIteratorPtr(
      new FixedExpanderIterator({{ids["x"] | kDroppedExpansionBit, 0.0f}})));
  // ExpandTokenEdge ends with an empty list here, so the match itself is not used in its place.
  f.decoder->Decode(0);
  EXPECT_EQ(0, f.decoder->token_lattice().GetEdgeCount(2));
  // Without an iterator every match is one edge, its own token.
  f.decoder->SetTokenExpanderManager(nullptr);
  f.decoder->Decode(0);
  ASSERT_EQ(1, tokens.GetEdgeCount(2));
  // Without an expander iterator ExpandTokenEdge passes the edge through untouched.
  EXPECT_EQ(tokens.GetEdge(2, 0).token, tokens.GetEdge(2, 0).matched_token);
}

TEST(TokenDecoderTest, RecordersAndTheReportingField) {
  auto dictionary = BuildDictionary({"a", "b"});
  // Zero, a negative and a positive value: reporting to the second recorder needs a value strictly
  // above 0.
  for (float field : {0.0f, -1.0f, 0.5f}) {
    SCOPED_TRACE(field);
    Fixture f;
    f.setting.set_decoder_float_23(field);
    // The Fixture has already applied its setting once, so the changed field takes effect only
    // through this second call.
    f.decoder->ApplySetting(f.setting);
    EXPECT_EQ(field > 0.0f, f.decoder->reports_score());
    f.first.SetMaxEdgesPerVertex(10);
    f.second.SetMaxEdgesPerVertex(10);
    f.decoder->SetTokenDictionary(dictionary.get());
    // The last argument is the secondary score. The two recorders thus see different numbers: -10
    // and -20 add up to -30, while -1 and -2 add up to -3.
    f.Add(Input(0, 1, "a", -1.0f, 0, -10.0f));
    f.Add(Input(1, 2, "b", -2.0f, 0, -20.0f));
    f.decoder->Decode(0);
    // The first recorder takes the secondary scores, the second the scores (an empty recorder
    // scores its only vertex 0.0).
    EXPECT_EQ(-30.0f, f.first.GetBestScore(0));
    EXPECT_EQ(field > 0.0f ? -3.0f : 0.0f, f.second.GetBestScore(0));
    // Truncating beyond the lattice changes nothing; inside it, the recorders follow.
    f.decoder->Truncate(7);
    EXPECT_EQ(3, f.decoder->token_lattice().GetVertexCount());
    EXPECT_EQ(-30.0f, f.first.GetBestScore(0));
    // Cutting at 2 drops b and keeps a, so the best scores fall back to those of a alone, -10 and
    // -1.
    f.decoder->Truncate(2);
    EXPECT_EQ(2, f.decoder->token_lattice().GetVertexCount());
    EXPECT_EQ(-10.0f, f.first.GetBestScore(0));
    EXPECT_EQ(field > 0.0f ? -1.0f : 0.0f, f.second.GetBestScore(0));
  }
}

TEST(TokenDecoderTest, SettingsOfTheFilter) {
  Fixture f;
  EXPECT_EQ(nullptr, f.decoder->filter());
  f.setting.set_least_initial_filter_enabled(true);
  f.decoder->ApplySetting(f.setting);
  ASSERT_NE(nullptr, f.decoder->filter());
  // No language has been set yet, and the filter then holds the unknown one.
  EXPECT_EQ(kUnknownLanguageId,
            static_cast<const LeastInitialFilter*>(f.decoder->filter())->language());
  f.setting.set_least_initial_filter_language(3);
  // Each ApplySetting makes a new filter, so the pointer has to be fetched again after it.
  f.decoder->ApplySetting(f.setting);
  EXPECT_EQ(3, static_cast<const LeastInitialFilter*>(f.decoder->filter())->language());
  // A default setting does not enable the filter, so the one built before must be gone.
  f.decoder->ApplySetting(proto::DecoderSetting());
  EXPECT_EQ(nullptr, f.decoder->filter());
}

TEST(TokenDecoderTest, BulkInputSkipsTheFilter) {
  std::map<std::string, uint32_t> ids;
  // "i" is an initial: its input counts against its paths.
  auto dictionary = BuildDictionary({"a", "i", "ai"}, &ids, {0, 1, 0});
  Fixture f;
  f.setting.set_least_initial_filter_enabled(true);
  f.decoder->ApplySetting(f.setting);
  f.decoder->SetTokenDictionary(dictionary.get());
  f.Add(Input(0, 1, "a"));
  f.Add(Input(1, 2, "i"));
  // The same text between the same vertices as the edge before, but of type 1 and language 0. Each
  // of the two gives its own match of i.
  f.Add(Input(1, 2, "i", 0.0f, 1, 0.0f, true, 0));
  f.decoder->Decode(0);
  // Over the typed edge: i from 1 costs one initial and loses to ai. Over the bulk edge (type
  // 1, which ends the path at once) i is added without the filter and marked for a single-token
  // path, since the edge's language is 0.
  EXPECT_EQ(std::vector<std::string>(
                {E(1, 2, ids["i"] | kSingleTokenOnlyBit, 0.0f), E(0, 2, ids["ai"], 0.0f)}),
            Edges(f.decoder->token_lattice(), 2));
}

TEST(TokenDecoderTest, SelectionsExcludeTokens) {
  std::map<std::string, uint32_t> ids;
  auto dictionary = BuildDictionary({"a", "b", "ab", "B"}, &ids);
  Fixture f;
  f.decoder->SetTokenDictionary(dictionary.get());
  f.Add(Input(0, 1, "a"));
  f.Add(Input(1, 2, "b"));
  f.Add(Input(1, 2, "B"));
  f.decoder->Decode(0);
  // The recorder refers to the decoder's own lattice, which the next Decode cuts back and refills.
  SelectedTokenRecorder recorder(&f.decoder->token_lattice());
  TokenValue b;
  b.id = ids["b"];
  ASSERT_TRUE(recorder.SelectToken(VertexRange(1, 2), b));
  f.decoder->SetSelectedTokenRecorder(&recorder);
  // Vertex 2 is found anew, now with the selection of b in force.
  f.decoder->Decode(1);
  // B is not the selected token. While vertex 2 is decoded the lattice ends at 1, so the
  // recorder does not see the selection ending at 2 for other ranges: ab stays, and only a
  // later check over the whole lattice refuses it.
  const TokenLattice& tokens = f.decoder->token_lattice();
  EXPECT_EQ(std::vector<std::string>({E(1, 2, ids["b"], 0.0f), E(0, 2, ids["ab"], 0.0f)}),
            Edges(tokens, 2));
  // The lattice is whole again here, so the selection from 1 to 2 counts: b is the selected edge,
  // and ab, which runs across that range from 0, is refused.
  EXPECT_TRUE(recorder.IsTokenEdgeSelected(tokens.GetEdge(2, 0)));
  EXPECT_FALSE(recorder.IsTokenEdgeCompatible(tokens.GetEdge(2, 1)));
}

TEST(TokenDecoderTest, PathIteratorAndPool) {
  auto dictionary = BuildDictionary({"abc", "bc", "c", "x"});
  Fixture f;
  f.decoder->SetTokenDictionary(dictionary.get());
  // x is added first at vertices 1 and 2, so a and b have index 1 there, while c is alone at
  // vertex 3 with index 0. A path read with a wrong index would show an x.
  f.Add(Input(0, 1, "x"));
  f.Add(Input(0, 1, "a"));
  f.Add(Input(1, 2, "x"));
  f.Add(Input(1, 2, "b"));
  f.Add(Input(2, 3, "c"));
  f.decoder->Decode(0);
  const TokenLattice& tokens = f.decoder->token_lattice();
  const TokenEdge* abc = nullptr;
  for (int i = 0; i < tokens.GetEdgeCount(3); ++i) {
    // Of the tokens ending at 3, bc starts at 1 and c at 2; only abc starts at 0.
    if (tokens.GetEdge(3, i).start_vertex == 0) abc = &tokens.GetEdge(3, i);
  }
  ASSERT_NE(nullptr, abc);
  EXPECT_EQ(3u, abc->input_path_length);
  LatticePathIterator<InputLattice> it = f.decoder->CreatePathIterator(*abc);
  std::string text;
  std::vector<std::pair<int, int>> pairs;
  for (; !it.IsEnd(); it.Next()) {
    pairs.emplace_back(it.vertex, static_cast<int>(*it.current));
    text += it.Get().text;
  }
  // The edge ending at the token's end comes first.
  const std::vector<std::pair<int, int>> expected = {{3, 0}, {2, 1}, {1, 1}};
  EXPECT_EQ(expected, pairs);
  EXPECT_EQ("cba", text);

  // Pruning must end at the last vertex.
  EXPECT_FALSE(f.decoder->PruneDisconnectedTokens(VertexRange(0, 2)));
  EXPECT_TRUE(f.decoder->PruneDisconnectedTokens(VertexRange(0, 3)));
  // An edge whose run is gone reads as an empty path.
  const TokenEdge stale = *abc;
  EXPECT_FALSE(f.decoder->CreatePathIterator(stale).IsEnd());
  // This leaves pool rows 0 to 2, so the copy's end vertex 3 has no row and its path reads as
  // empty.
  f.decoder->Truncate(3);
  EXPECT_TRUE(f.decoder->CreatePathIterator(stale).IsEnd());
}

TEST(TokenDecoderTest, OverlongInputPathMakesNoEdge) {
  // 255 edges is the longest path a token edge can name; with 256 StoreInputPath answers -1 and no
  // edge is made.
  for (int length : {255, 256}) {
    SCOPED_TRACE(length);
    // The only token is as long as the input, so its one match has to use every input edge.
    auto dictionary = BuildDictionary({std::string(length, 'a')});
    Fixture f;
    f.decoder->SetTokenDictionary(dictionary.get());
    for (int v = 0; v < length; ++v) f.Add(Input(v, v + 1, "a"));
    // The capture has to be in place before Decode, which writes the line looked for below.
    hmm_testing::ScopedLogCapture log;
    f.decoder->Decode(0);
    EXPECT_EQ(length == 255 ? 1 : 0, f.decoder->token_lattice().GetEdgeCount(length));
    EXPECT_EQ(length != 255,
              log.Contains("Token input path of 256 edges ending at vertex 256 is longer than "
                           "255; no token edge made."));
    if (length == 255) {
      EXPECT_EQ(255u, f.decoder->token_lattice().GetEdge(255, 0).input_path_length);
    }
  }
}

// Exposes the pool to fill a row to its limit.
class PoolDecoder : public TokenDecoder {
 public:
  using TokenDecoder::TokenDecoder;
  using TokenDecoderBase::StoreInputPath;
};

TEST(TokenDecoderTest, FullPoolRowMakesNoEdge) {
  InputLattice input;
  SeparatorManager separators;
  // Neither recorders nor a dictionary are needed, as this test calls only the pool's methods.
  PoolDecoder decoder(input, separators, nullptr, nullptr, proto::TokenDecoderSetting());
  // The pool stores just the edge index of each element, so one repeated element is enough; the
  // length is what counts.
  const TokenDecoderBase::Path path(255, TokenDecoderBase::PathElement(1, 0));
  // The message below names 16777470 entries, which is 65794 runs of 255. So runs is 65793, and
  // the row holds 16777215 entries when the loop ends.
  const int runs = static_cast<int>(kInputPathOffsetLimit / 255);
  for (int i = 0; i < runs; ++i) ASSERT_EQ(i * 255, decoder.StoreInputPath(path, 1));
  // The row holds runs * 255 entries, short of the limit: one more run fits, then none.
  ASSERT_EQ(runs * 255, decoder.StoreInputPath(path, 1));
  hmm_testing::ScopedLogCapture log;
  // Even a path of one edge is refused, since the test is on the offset where the run would start.
  EXPECT_EQ(-1, decoder.StoreInputPath(
                    TokenDecoderBase::Path(1, TokenDecoderBase::PathElement(1, 0)), 1));
  EXPECT_TRUE(log.Contains("Token input path pool row of vertex 1 is full at 16777470 entries"));
  // Each end vertex has its own row, so vertex 2 starts at offset 0 although row 1 is full.
  EXPECT_EQ(
      0, decoder.StoreInputPath(TokenDecoderBase::Path(1, TokenDecoderBase::PathElement(1, 0)), 2));
  // The token lattice is still empty here, yet the pool rows go: Truncate cuts the pool whatever
  // the lattice's length.
  decoder.Truncate(0);
  EXPECT_EQ(0, decoder.pool_rows());
}

// The brute-force oracle: every backward path from each vertex that the arbiter's rules allow and
// whose reversed texts spell a token, with token starts that a token path from 0 reaches.
struct OracleEdge {
  int start;
  int end;
  // Includes kSingleTokenOnlyBit where the match carries it, so a wrong mark shows up as a
  // different edge.
  uint32_t id;
  // End vertex and edge index of each input edge, latest first, the order in which
  // CreatePathIterator yields them.
  std::vector<std::pair<int, int>> path;
  // The path is part of the key, so two routes that spell the same token between the same vertices
  // count as two edges.
  bool operator<(const OracleEdge& o) const {
    return std::tie(start, end, id, path) < std::tie(o.start, o.end, o.id, o.path);
  }
  bool operator==(const OracleEdge& o) const {
    return std::tie(start, end, id, path) == std::tie(o.start, o.end, o.id, o.path);
  }
};

// Keeps references only, so the lattice, the marks and the token map must outlive it.
class Oracle {
 public:
  Oracle(const InputLattice& input, const SeparatorManager& separators,
         const std::map<std::string, uint32_t>& tokens)
      : input_(input), separators_(separators), tokens_(tokens) {}

  std::vector<std::vector<OracleEdge>> Run() {
    std::vector<std::vector<OracleEdge>> out(input_.GetVertexCount());
    reachable_.assign(input_.GetVertexCount(), false);
    if (!reachable_.empty()) reachable_[0] = true;
    // Vertices are taken in rising order. Every input edge starts below its end, so whether a
    // start is reached is settled before a walk asks for it.
    for (int v = 0; v < input_.GetVertexCount(); ++v) {
      std::vector<std::pair<int, int>> path;
      Walk(v, "", false, false, &path, &out[v]);
      // One token edge from a reached start makes this vertex a valid start for later tokens. If
      // none ends here, nothing may start here either.
      for (const OracleEdge& e : out[v]) {
        if (reachable_[e.start]) reachable_[v] = true;
      }
      std::sort(out[v].begin(), out[v].end());
    }
    return out;
  }

 private:
  bool IsPrefix(const std::string& pushed) const {
    // Keys sharing a prefix stand together in the map, and the first key not below the prefix is
    // the first of them. With keys "ba" and "cb", pushing "b" lands on "ba" and "ca" lands on
    // "cb", which does not begin with it.
    auto it = tokens_.lower_bound(pushed);
    return it != tokens_.end() && it->first.compare(0, pushed.size(), pushed) == 0;
  }

  // Takes each input edge ending at the vertex as the next earlier piece, records a token if the
  // text so far is one, then goes on from that edge's start. The pushed text is by value and the
  // path is shared, so only the path needs undoing.
  void Walk(int vertex, const std::string& pushed, bool empty_seen, bool direct,
            std::vector<std::pair<int, int>>* path, std::vector<OracleEdge>* out) {
    for (int i = 0; i < input_.GetEdgeCount(vertex); ++i) {
      const InputEdge& e = input_.GetEdge(vertex, i);
      // Depth means text already taken, not edges taken: after an empty edge the walk still counts
      // as being at its beginning.
      const bool depth = !pushed.empty() || direct;
      // Once there is text, only edges of type 0 may extend it to the left; other types can only
      // supply the first text.
      if (depth && e.input_type != 0) continue;
      std::string next = pushed;
      bool next_empty = empty_seen;
      bool next_direct = direct;
      uint32_t direct_id = 0;
      if (e.text.empty()) {
        // One empty edge may be passed, and only before any text. An empty edge and then "b" is a
        // path; "b" and then an empty edge is not.
        if (depth || empty_seen) continue;
        next_empty = true;
      } else if (e.input_type == 2) {
        // The target side: any single character at depth 0 is its own code point token.
        const int32_t cp = FirstCodepoint(e.text.data(), static_cast<int>(e.text.size()));
        // A text of several characters fails this round trip: "ab" gives back only "a" and is
        // skipped.
        if (CodepointToUtf8(cp) != e.text) continue;
        next_direct = true;
        direct_id = DirectCodePointTokenId(0, static_cast<uint32_t>(cp));
      } else {
        // Pieces are pushed latest first, so the pushed key reads the token backwards.
        next = pushed + ReverseUtf8ByCodepoints(e.text.data(), static_cast<int>(e.text.size()));
        if (!IsPrefix(next)) continue;
      }
      path->emplace_back(vertex, i);
      const int s = e.start_vertex;
      std::vector<uint32_t> matched;
      if (next_direct && direct_id != 0) matched.push_back(direct_id);
      if (!next_direct) {
        auto it = tokens_.find(next);
        // A path made of an empty edge alone has no text and is no token.
        if (it != tokens_.end() && !next.empty()) matched.push_back(it->second);
      }
      const InputEdge& earliest = e;
      // An unreached start suppresses the match but not the walk, because a longer token may begin
      // at an earlier vertex that is reached.
      if (!matched.empty() && (s == 0 || reachable_[s])) {
        for (uint32_t id : matched) {
          if (earliest.input_type == 1 && earliest.language_id == 0) id |= kSingleTokenOnlyBit;
          out->push_back(OracleEdge{s, path->front().first, id, *path});
        }
      }
      // The match above is recorded before this test, so a token may begin at a separator but
      // cannot run across one. Vertex 0 and an edge of a type other than 0 end the walk in the
      // same way.
      const bool stop = s == 0 || separators_.GetSeparator(s) > 0 || e.input_type != 0;
      if (!stop) Walk(s, next, next_empty, next_direct, path, out);
      // Undoes the push above, so the next edge at this vertex starts from the same path.
      path->pop_back();
    }
  }

  const InputLattice& input_;
  const SeparatorManager& separators_;
  // Reversed text -> id.
  const std::map<std::string, uint32_t>& tokens_;
  // Whether a chain of token edges leads from vertex 0 to this one; vertex 0 itself counts as
  // reached.
  std::vector<bool> reachable_;
};

TEST(TokenDecoderTest, RandomLatticesAgainstBruteForce) {
  // The seed is fixed, so repeated runs of one build draw the same lattices and a failing round,
  // named by the trace, can be run again.
  std::mt19937 rng(39);
  // The two-letter pieces make input edges that cover part of a token, and the empty one exercises
  // the rule for empty edges.
  const std::vector<std::string> pieces = {"a", "b", "ab", "ba", "c", ""};
  int edges_seen = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    // A small token set over a, b, c of lengths 1 to 4.
    std::set<std::string> texts;
    const int token_count = 3 + static_cast<int>(rng() % 8);
    // Repeats do not grow the set, but the loop ends: there are 3 + 9 + 27 + 81 = 120 possible
    // texts and at most 10 are wanted.
    while (static_cast<int>(texts.size()) < token_count) {
      std::string t;
      const int n = 1 + static_cast<int>(rng() % 4);
      for (int i = 0; i < n; ++i) t += "abc"[rng() % 3];
      texts.insert(t);
    }
    std::map<std::string, uint32_t> ids;
    auto dictionary = BuildDictionary(std::vector<std::string>(texts.begin(), texts.end()), &ids);
    std::map<std::string, uint32_t> reversed;
    // The Oracle reads input from right to left, so its map needs the texts reversed.
    for (const auto& p : ids) {
      reversed[ReverseUtf8ByCodepoints(p.first.data(), static_cast<int>(p.first.size()))] =
          p.second;
    }

    Fixture f;
    // At most three edges are added per vertex below, so this limit turns none away.
    f.input.SetMaxEdgesPerVertex(3);
    f.decoder->SetTokenDictionary(dictionary.get());
    const int vertices = 2 + static_cast<int>(rng() % 5);
    for (int v = 1; v < vertices; ++v) {
      if (rng() % 4 == 0) f.separators.SetSeparator(v, static_cast<int8_t>(1 + rng() % 2));
      const int count = 1 + static_cast<int>(rng() % 3);
      for (int k = 0; k < count; ++k) {
        // Between 0 and v - 1, which keeps each edge's start below its end.
        const int start = static_cast<int>(rng() % v);
        const int roll = static_cast<int>(rng() % 10);
        // Of ten rolls, seven give type 0, two type 1 and one type 2.
        const int type = roll < 7 ? 0 : roll < 9 ? 1 : 2;
        // About half of the type 1 edges get language 0, the case that marks a token for a
        // single-token path.
        const int language = type == 1 && rng() % 2 == 0 ? 0 : kUnknownLanguageId;
        f.Add(Input(start, v, pieces[rng() % pieces.size()], -static_cast<float>(rng() % 4), type,
                    0.0f, true, language));
      }
    }
    f.decoder->Decode(0);
    const std::vector<std::vector<OracleEdge>> expected =
        Oracle(f.input, f.separators, reversed).Run();
    const TokenLattice& tokens = f.decoder->token_lattice();
    for (int v = 0; v < vertices; ++v) {
      std::vector<OracleEdge> got;
      for (int i = 0; i < tokens.GetEdgeCount(v); ++i) {
        const TokenEdge& e = tokens.GetEdge(v, i);
        OracleEdge o{e.start_vertex, e.end_vertex, e.token.id, {}};
        float score = 0.0f;
        for (auto it = f.decoder->CreatePathIterator(e); !it.IsEnd(); it.Next()) {
          o.path.emplace_back(it.vertex, *it.current);
          score += it.Get().score;
        }
        // No expander is set, so the score is the plain sum over the path. The scores are whole
        // numbers from 0 to -3, which float adds exactly, so an exact comparison holds.
        EXPECT_EQ(score, e.score);
        EXPECT_EQ(e.input_path_length, o.path.size());
        got.push_back(o);
      }
      // The decoder's edges come in the order it found them, while the Oracle's lists are sorted.
      std::sort(got.begin(), got.end());
      EXPECT_EQ(expected[v], got) << "vertex " << v;
      edges_seen += static_cast<int>(got.size());
    }
  }
  // The rounds make a fair number of tokens.
  EXPECT_GT(edges_seen, 400);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
