/*
 * Runs InputDecoder against the real lattice and bulk builder and reads the outcome back from the
 * lattice. Setting, Inputs and S build the arguments, and Edges renders a vertex's edges as
 * strings, so an expectation shows endpoints, texts, confidence and order at once. Most table
 * tests make a new decoder per case, because an accepted call moves the last vertex that later
 * calls are checked against. The bulk tests hand the range from one build to the next, as a
 * rebuild needs the current last vertex in it.
 */
#include "i18n/input/engine/hmm/internal/decoder/input_decoder.h"

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using gesture::SourceTokenSequence;

// A DICTIONARY sub decoder is present in every setting, so CONFIDENT, when asked for, comes second
// and ApplySetting has to look past the first entry to find it.
proto::DecoderSetting Setting(int max_length, int edges_per_vertex, bool prune = false,
                              bool confident_decoder = false) {
  proto::DecoderSetting setting;
  setting.set_max_input_length(max_length);
  setting.set_max_input_edges_per_vertex(edges_per_vertex);
  setting.set_input_decoder_flag(prune);
  setting.add_sub_state_decoder_setting()->set_type(proto::DICTIONARY);
  if (confident_decoder) setting.add_sub_state_decoder_setting()->set_type(proto::CONFIDENT);
  return setting;
}

std::vector<ScoredInput> Inputs(const std::vector<std::pair<std::string, float>>& pairs) {
  std::vector<ScoredInput> inputs;
  inputs.reserve(pairs.size());
  for (const auto& p : pairs) inputs.push_back(ScoredInput{p.first, p.second});
  return inputs;
}

// The two scores reach the lattice on the sequence's end edge: `first` as its score, `second` as
// its secondary score. For best-only marking, `second` is the one that counts.
SourceTokenSequence S(const std::vector<std::string>& texts, float first = 0.0f,
                      float second = 0.0f, int language = proto::UNKNOWN_LANGUAGE) {
  SourceTokenSequence sequence;
  for (const std::string& text : texts) sequence.tokens.push_back({text, language});
  sequence.spatial_score = first;
  sequence.total_score = second;
  return sequence;
}

// "start>end text/confident_text c|-" for every visible edge ending at the vertex.
std::vector<std::string> Edges(const InputDecoder& decoder, int vertex) {
  std::vector<std::string> out;
  const InputLattice& lattice = decoder.lattice();
  for (int i = 0; i < lattice.GetEdgeCount(vertex); ++i) {
    const InputEdge& e = lattice.GetEdge(vertex, i);
    out.push_back(std::to_string(e.start_vertex) + ">" + std::to_string(e.end_vertex) + " " +
                  e.text + "/" + e.confident_text + (e.is_confident ? " c" : " -"));
  }
  return out;
}

// The vertex count is 0, although the last vertex of an empty lattice is reported as 0 too. The
// builder's tree already has one node, the root, which stands for the start vertex of a bulk
// input.
TEST(InputDecoderTest, NewDecoderIsEmpty) {
  InputDecoder decoder;
  EXPECT_EQ(0, decoder.lattice().GetVertexCount());
  EXPECT_EQ(-1, decoder.pending_bulk_start());
  EXPECT_EQ(0, decoder.max_input_length());
  EXPECT_EQ(1u, decoder.bulk_builder().nodes().size());
}

TEST(InputDecoderTest, ApplySetting) {
  InputDecoder decoder;
  decoder.ApplySetting(Setting(64, 3, true, true));
  EXPECT_EQ(3, decoder.lattice().GetMaxEdgesPerVertex());
  EXPECT_EQ(64, decoder.max_input_length());
  EXPECT_TRUE(decoder.bulk_builder().prune_trailing_nodes());
  EXPECT_TRUE(decoder.bulk_builder().best_only_confident());
  // Puts a vertex in the lattice, so that the next setting has something to empty.
  ASSERT_EQ(1, decoder.Append(Inputs({{"a", 1.0f}}), 0));
  // A setting empties the lattice; unset fields take their defaults.
  decoder.ApplySetting(proto::DecoderSetting());
  EXPECT_EQ(0, decoder.lattice().GetVertexCount());
  EXPECT_EQ(0, decoder.lattice().GetMaxEdgesPerVertex());
  EXPECT_EQ(0, decoder.max_input_length());
  EXPECT_FALSE(decoder.bulk_builder().prune_trailing_nodes());
  EXPECT_FALSE(decoder.bulk_builder().best_only_confident());
  // A negative edge limit reads back as 0, the same as an unset one.
  decoder.ApplySetting(Setting(64, -7));
  EXPECT_EQ(0, decoder.lattice().GetMaxEdgesPerVertex());
}

TEST(InputDecoderTest, AppendMarksTheBestConfident) {
  struct AppendCase {
    const char* name;
    std::vector<std::pair<std::string, float>> inputs;
    std::vector<std::string> edges;
  };
  // In the last case "a" sits exactly on the floor of -10000. It is not above it, so no best input
  // is found, but its score equals the starting best score and makes it confident. The other two
  // score lower and get an empty confident text.
  const std::vector<AppendCase> cases = {
      {"ties are all confident",
       {{"a", 0.5f}, {"b", 0.9f}, {"c", 0.9f}},
       {"0>1 a/b -", "0>1 b/b c", "0>1 c/c c"}},
      {"the first best names the confident text",
       {{"a", 0.9f}, {"b", 0.9f}, {"c", 0.1f}},
       {"0>1 a/a c", "0>1 b/b c", "0>1 c/a -"}},
      {"nothing above the floor",
       {{"a", -10000.0f}, {"b", -20000.0f}, {"c", -10001.0f}},
       {"0>1 a/a c", "0>1 b/ -", "0>1 c/ -"}},
  };
  for (const AppendCase& c : cases) {
    InputDecoder decoder;
    decoder.ApplySetting(Setting(64, 5));
    EXPECT_EQ(1, decoder.Append(Inputs(c.inputs), 3)) << c.name;
    EXPECT_EQ(c.edges, Edges(decoder, 1)) << c.name;
    EXPECT_EQ(3, decoder.lattice().GetEdge(1, 0).input_type);
    // Append has one score per input and stores it in both score fields.
    EXPECT_EQ(decoder.lattice().GetEdge(1, 0).score,
              decoder.lattice().GetEdge(1, 0).secondary_score);
  }
}

TEST(InputDecoderTest, AppendGrowsByOneVertex) {
  InputDecoder decoder;
  decoder.ApplySetting(Setting(64, 2));
  EXPECT_EQ(1, decoder.Append(Inputs({{"a", 1.0f}, {"b", 2.0f}, {"c", 3.0f}}), 0));
  EXPECT_EQ(2, decoder.lattice().GetEdgeCount(1));  // The limit keeps the best two.
  EXPECT_EQ(2, decoder.Append(Inputs({{"d", 1.0f}}), 0));
  EXPECT_EQ((std::vector<std::string>{"1>2 d/d c"}), Edges(decoder, 2));
  // An empty append returns the last vertex and adds none: vertices 0, 1 and 2 make the count of
  // 3.
  EXPECT_EQ(2, decoder.Append({}, 0));
  EXPECT_EQ(3, decoder.lattice().GetVertexCount());
}

TEST(InputDecoderTest, AddInputEdge) {
  struct EdgeCase {
    int start;
    int end;
    int result;
  };
  // On a lattice of vertices 0 to 2.
  const std::vector<EdgeCase> cases = {
      {0, 3, 3},  {2, 3, 3},   {1, 2, 2},  {0, 2, 2},       {0, 4, -1},     {2, 2, -1},
      {3, 2, -1}, {-1, 3, -1}, {0, 1, -1}, {-40000, 3, -1}, {0, 40000, -1},
  };
  for (const EdgeCase& c : cases) {
    InputDecoder decoder;
    decoder.ApplySetting(Setting(64, 5));
    ASSERT_EQ(1, decoder.AddInputEdge(0, 1, ScoredInput{"x", 0.5f}, 2));
    ASSERT_EQ(2, decoder.AddInputEdge(1, 2, ScoredInput{"y", 0.5f}, 2));
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(c.result, decoder.AddInputEdge(c.start, c.end, ScoredInput{"z", 0.25f}, 4))
        << c.start << " " << c.end;
    if (c.result < 0) {
      const std::string line = "Invalid input edge start_vertex: " + std::to_string(c.start) +
                               " end_vertex: " + std::to_string(c.end) + " largest: 2\n";
      EXPECT_TRUE(log.Contains(line)) << log.text();
      // A refused edge adds no vertex; 0, 1 and 2 remain.
      EXPECT_EQ(3, decoder.lattice().GetVertexCount());
    } else {
      const InputLattice& lattice = decoder.lattice();
      // When the edge ends at vertex 2, "y" is there already, so the new edge is the last one of
      // the vertex rather than the first.
      const InputEdge& e = lattice.GetEdge(c.end, lattice.GetEdgeCount(c.end) - 1);
      EXPECT_EQ(c.start, e.start_vertex);
      EXPECT_EQ("z", e.text);
      EXPECT_EQ("z", e.confident_text);
      EXPECT_TRUE(e.is_confident);
      EXPECT_EQ(4, e.input_type);
      EXPECT_EQ(-1, e.category);
      EXPECT_EQ(proto::UNKNOWN_LANGUAGE, e.language_id);
    }
  }
}

TEST(InputDecoderTest, AddInputEdgeOnAnEmptyLattice) {
  // With the last vertex at 0, the one valid edge runs from 0 to 1. These pairs skip a vertex,
  // loop or start below 0.
  for (const auto& c : std::vector<std::pair<int, int>>{{0, 2}, {1, 1}, {-1, 1}, {0, 0}}) {
    InputDecoder decoder;
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(-1, decoder.AddInputEdge(c.first, c.second, ScoredInput{"z", 0.0f}, 0));
    EXPECT_TRUE(log.Contains("Invalid input edge start_vertex: ")) << log.text();
  }
  InputDecoder decoder;
  EXPECT_EQ(1, decoder.AddInputEdge(0, 1, ScoredInput{"z", 0.0f}, 0));
}

TEST(InputDecoderTest, BulkInputBuildsAndRebuilds) {
  InputDecoder decoder;
  decoder.ApplySetting(Setting(64, 10));
  ASSERT_EQ(1, decoder.Append(Inputs({{"q", 1.0f}}), 0));
  VertexRange range(1, 1);
  int changed = -5;
  // The sequences share "th": it becomes vertex 2, "e" vertex 3 and "ey" vertex 4, with the final
  // vertex 5 after them. The first changed vertex is 2, since vertex 1 was there before.
  ASSERT_TRUE(decoder.BulkInput({S({"th", "e"}, 0.5f, 0.75f), S({"th", "ey"}), S({"th"})}, &range,
                                &changed));
  EXPECT_EQ(VertexRange(1, 5), range);
  EXPECT_EQ(2, changed);
  EXPECT_EQ(1, decoder.pending_bulk_start());
  // Token edges: input type 1, scores 0; the tree's nodes are vertices 2 to 4.
  const InputEdge& th = decoder.lattice().GetEdge(2, 0);
  EXPECT_EQ(1, th.start_vertex);
  EXPECT_EQ("th", th.text);
  EXPECT_EQ(1, th.input_type);
  EXPECT_EQ(0.0f, th.score);
  EXPECT_EQ((std::vector<std::string>{"2>3 e/e c"}), Edges(decoder, 3));
  EXPECT_EQ((std::vector<std::string>{"2>4 ey/ey c"}), Edges(decoder, 4));
  // Sequence ends: input type 0, empty texts, the sequence's two scores.
  EXPECT_EQ((std::vector<std::string>{"3>5 / c", "4>5 / c", "2>5 / c"}), Edges(decoder, 5));
  const InputEdge& end = decoder.lattice().GetEdge(5, 0);
  EXPECT_EQ(0, end.input_type);
  EXPECT_EQ(0.5f, end.score);
  EXPECT_EQ(0.75f, end.secondary_score);

  // A rebuild from the pending start replaces the final vertex.
  ASSERT_TRUE(decoder.BulkInput({S({"th", "ey"}, 2.0f, 2.0f)}, &range, &changed));
  EXPECT_EQ(VertexRange(1, 5), range);
  EXPECT_EQ(5, changed);
  EXPECT_EQ((std::vector<std::string>{"4>5 / c"}), Edges(decoder, 5));

  // A start that is neither the last vertex nor the pending start is refused, untouched.
  for (const VertexRange& bad : {VertexRange(0, 5), VertexRange(2, 5), VertexRange(1, 4),
                                 VertexRange(-1, 5), VertexRange(5, 6)}) {
    // The ranges (1, 4) and (5, 6) have an acceptable start and fail on their end, which must be
    // the last vertex, 5.
    VertexRange r = bad;
    // A value no build reports, so a refused call that wrote to it would show.
    changed = -5;
    EXPECT_FALSE(decoder.BulkInput({S({"a"})}, &r, &changed)) << bad.first << " " << bad.second;
    EXPECT_EQ(bad, r);
    EXPECT_EQ(-5, changed);
  }
  EXPECT_FALSE(decoder.BulkInput({S({"a"})}, nullptr, nullptr));
  // The last vertex starts a new bulk input there.
  range = VertexRange(5, 5);
  // The start differs from the pending one, so the builder starts a new tree: "a" becomes vertex 6
  // and the final vertex 7, with nothing shared with the earlier gesture.
  ASSERT_TRUE(decoder.BulkInput({S({"a"})}, &range, nullptr));
  EXPECT_EQ(VertexRange(5, 7), range);
  EXPECT_EQ(5, decoder.pending_bulk_start());
}

TEST(InputDecoderTest, BulkInputOnAnEmptyLattice) {
  InputDecoder decoder;
  decoder.ApplySetting(Setting(64, 10));
  VertexRange range(0, 0);
  // The empty sequence ends at the root, so its end edge leaves the start vertex 0 itself and runs
  // past vertex 1, which belongs to "a".
  ASSERT_TRUE(decoder.BulkInput({S({}), S({"a"})}, &range, nullptr));
  EXPECT_EQ(VertexRange(0, 2), range);
  EXPECT_EQ((std::vector<std::string>{"0>2 / c", "1>2 / c"}), Edges(decoder, 2));
}

TEST(InputDecoderTest, BulkInputRebuildWithPruning) {
  InputDecoder decoder;
  decoder.ApplySetting(Setting(64, 10, true));
  VertexRange range(0, 0);
  ASSERT_TRUE(decoder.BulkInput({S({"th", "e"}), S({"th", "ey"}), S({"th"})}, &range, nullptr));
  EXPECT_EQ(VertexRange(0, 4), range);
  int changed = -1;
  // Pruning drops "e", so "ey" moves from vertex 3 to 2 and the final vertex from 4 to 3. The
  // reported change reaches back to vertex 1, and callers must not rely on vertex numbers from
  // there on.
  ASSERT_TRUE(decoder.BulkInput({S({"th", "ey"})}, &range, &changed));
  EXPECT_EQ(VertexRange(0, 3), range);
  EXPECT_EQ(1, changed);
  EXPECT_EQ((std::vector<std::string>{"0>1 th/th c"}), Edges(decoder, 1));
  EXPECT_EQ((std::vector<std::string>{"1>2 ey/ey c"}), Edges(decoder, 2));
  EXPECT_EQ((std::vector<std::string>{"2>3 / c"}), Edges(decoder, 3));
  EXPECT_EQ(4, decoder.lattice().GetVertexCount());
}

TEST(InputDecoderTest, BestOnlyMarksWithAConfidentDecoder) {
  InputDecoder decoder;
  decoder.ApplySetting(Setting(64, 10, false, true));
  VertexRange range(0, 0);
  // The total scores 0.7, 0.7 and 0.5 decide, so the two tied sequences are both best. The third
  // has the highest spatial score, 0.3, and still loses.
  ASSERT_TRUE(decoder.BulkInput({S({"a"}, 0.1f, 0.7f), S({"b"}, 0.2f, 0.7f), S({"a"}, 0.3f, 0.5f)},
                                &range, nullptr));
  EXPECT_EQ((std::vector<std::string>{"0>1 a/a c"}), Edges(decoder, 1));
  // The third sequence's "a" does not share the node of the first: it is not confident, so it gets
  // vertex 3 of its own.
  EXPECT_EQ((std::vector<std::string>{"0>3 a/a -"}), Edges(decoder, 3));
  EXPECT_EQ((std::vector<std::string>{"1>4 / c", "2>4 / c", "3>4 / -"}), Edges(decoder, 4));
}

TEST(InputDecoderTest, BulkInputCapacity) {
  struct CapacityCase {
    int max_length;
    int appended;  // Vertices before the bulk input.
    int tokens;
    bool ok;
  };
  // The room for tokens is the maximum length less the last vertex less 1, the 1 being for the
  // final vertex. Length 4 on an empty lattice takes 3 tokens, and length 6 after two appends also
  // takes 3. Length 1 leaves 0, enough for an empty sequence. The smallest int would overflow in
  // int arithmetic, and with the largest one the vertex limit decides instead.
  const std::vector<CapacityCase> cases = {
      {0, 0, 0, false},  // The default length: the capacity is negative.
      {0, 0, 1, false},         {1, 0, 0, true}, {1, 0, 1, false}, {4, 0, 3, true},
      {4, 0, 4, false},         {6, 2, 3, true}, {6, 2, 4, false}, {-2147483647 - 1, 2, 0, false},
      {2147483647, 2, 5, true},
  };
  for (const CapacityCase& c : cases) {
    InputDecoder decoder;
    decoder.ApplySetting(Setting(c.max_length, 10));
    for (int i = 0; i < c.appended; ++i) decoder.Append(Inputs({{"q", 1.0f}}), 0);
    std::vector<std::string> texts;
    texts.reserve(c.tokens);
    for (int i = 0; i < c.tokens; ++i) texts.push_back("t" + std::to_string(i));
    const int last = decoder.lattice().GetLastVertex();
    VertexRange range(last, last);
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(c.ok, decoder.BulkInput({S(texts)}, &range, nullptr))
        << c.max_length << " " << c.appended << " " << c.tokens;
    EXPECT_EQ(!c.ok, log.Contains("Failed to append bulk input due to lattice capacity "
                                  "limitation.\n"));
    if (!c.ok) {
      // The range is written only after a successful build, so the caller can use it again.
      EXPECT_EQ(VertexRange(last, last), range);
      EXPECT_EQ(last, decoder.pending_bulk_start());  // The failed start stays pending.
    }
  }
}

TEST(InputDecoderTest, WhatEndsABulkInput) {
  struct EndCase {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers.
    void (*act)(InputDecoder*);
    bool pending_after;
  };
  // Each action starts from vertices 0 to 4: "q" at 1, "a" at 2, "b" at 3 and the final vertex 4.
  // Truncating at 7 removes nothing and the empty append adds nothing, yet both end the bulk
  // input.
  const std::vector<EndCase> cases = {
      {"truncate", [](InputDecoder* d) { d->Truncate(7); }, false},
      {"append",
       [](InputDecoder* d) {
         d->Append(Inputs({{"x", 1.0f}}), 0);
       },
       false},
      {"empty append", [](InputDecoder* d) { d->Append({}, 0); }, false},
      {"edge",
       [](InputDecoder* d) {
         // Vertex 4 is the last one, so the edge is accepted and ends the bulk input.
         d->AddInputEdge(0, 4, ScoredInput{"x", 1.0f}, 0);
       },
       false},
      {"reset", [](InputDecoder* d) { d->ResetBulkInput(); }, false},
      {"setting", [](InputDecoder* d) { d->ApplySetting(Setting(64, 10)); }, false},
      {"refused edge",
       [](InputDecoder* d) {
         // The last vertex is 4, so an edge may end at 5 at the furthest. The check fails before
         // anything is reset.
         d->AddInputEdge(0, 9, ScoredInput{"x", 1.0f}, 0);
       },
       true},
  };
  for (const EndCase& c : cases) {
    InputDecoder decoder;
    decoder.ApplySetting(Setting(64, 10));
    decoder.Append(Inputs({{"q", 1.0f}}), 0);
    VertexRange range(1, 1);
    ASSERT_TRUE(decoder.BulkInput({S({"a", "b"})}, &range, nullptr));
    ASSERT_EQ(VertexRange(1, 4), range);
    c.act(&decoder);
    EXPECT_EQ(c.pending_after, decoder.pending_bulk_start() == 1) << c.name;
    const int last = decoder.lattice().GetLastVertex();
    VertexRange again(1, last);
    // A range from 1 is taken when the bulk input is still pending there or when 1 is itself the
    // last vertex. After the setting the lattice is empty and its last vertex is 0, so the range
    // is refused.
    EXPECT_EQ(c.pending_after || last == 1, decoder.BulkInput({S({"a"})}, &again, nullptr))
        << c.name;
  }
}

TEST(InputDecoderTest, PruneDisconnectedEdges) {
  InputDecoder decoder;
  decoder.ApplySetting(Setting(64, 10));
  VertexRange range(0, 0);
  ASSERT_TRUE(decoder.BulkInput({S({"a", "b"}), S({"c"})}, &range, nullptr));
  ASSERT_EQ(VertexRange(0, 4), range);
  // The gesture ends in one choice: "c" joined to the next vertex, the rest left hanging.
  ASSERT_TRUE(decoder.BulkInput({S({"c"})}, &range, nullptr));
  ASSERT_EQ(VertexRange(0, 4), range);
  // This range stops at 3, short of the final vertex 4, and the call reports false.
  EXPECT_FALSE(decoder.PruneDisconnectedEdges(VertexRange(0, 3)));
  ASSERT_TRUE(decoder.PruneDisconnectedEdges(range));
  // "a" and "b" lose their edges because no path leads from them to vertex 4 any more; "c" does
  // lead there and keeps its own.
  EXPECT_EQ(0, decoder.lattice().GetEdgeCount(1));
  EXPECT_EQ(0, decoder.lattice().GetEdgeCount(2));
  EXPECT_EQ((std::vector<std::string>{"0>3 c/c c"}), Edges(decoder, 3));
}

// Vertices stop at 0x7fff, the largest int16.
TEST(InputDecoderTest, LatticeEndsAtTheLargestVertex) {
  InputDecoder decoder;
  // The largest length takes the length limit out of play, so the vertex limit alone is tested.
  decoder.ApplySetting(Setting(2147483647, 1));
  const std::vector<ScoredInput> one = Inputs({{"q", 1.0f}});
  for (int i = 0; i < 0x7ffe; ++i) ASSERT_EQ(i + 1, decoder.Append(one, 0));
  // One vertex is left: a bulk input of two tokens does not fit, one of none does.
  VertexRange range(0x7ffe, 0x7ffe);
  // Even one token is too many: it needs a vertex and the final vertex needs another, while 32767
  // - 32766 - 1 leaves room for 0 tokens.
  EXPECT_FALSE(decoder.BulkInput({S({"a"})}, &range, nullptr));
  ASSERT_TRUE(decoder.BulkInput({S({})}, &range, nullptr));
  EXPECT_EQ(VertexRange(0x7ffe, 0x7fff), range);
  hmm_testing::ScopedLogCapture log;
  // A full lattice returns its last vertex unchanged, so the return value alone does not show that
  // the input was dropped; the log line does.
  EXPECT_EQ(0x7fff, decoder.Append(one, 0));
  EXPECT_TRUE(log.Contains("Input lattice is full at vertex 32767; 1 inputs dropped\n"))
      << log.text();
  // The end is the last vertex plus one, which would pass elsewhere; here the limit on vertices
  // refuses it.
  EXPECT_EQ(-1, decoder.AddInputEdge(0x7ffe, 0x8000, one[0], 0));
  // An edge to the existing last vertex needs no new vertex and is still accepted.
  EXPECT_EQ(0x7fff, decoder.AddInputEdge(0x7ffe, 0x7fff, one[0], 0));
  // One more than the largest vertex, since vertex 0 counts too.
  EXPECT_EQ(0x8000, decoder.lattice().GetVertexCount());
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
