/*
 * Tests that SingleCharLatticeConverter splits multi-character edges of a SegmentationLattice into
 * one-character edges between numbered positions. Small hand-built lattices are compared with
 * exact debug strings, covering numbering, UTF-8 splitting, costs, kept flags and stroke lists.
 * The last test draws random lattices, compares the text and cost of their paths before and after
 * conversion, and compares the numbering with a Python script's output. That check pairs lattice
 * edges with their specs by index, so edges must be added in spec order.
 */
#include "research/handwriting/segmentation/lattice_interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "research/handwriting/features/preprocessing_test_util.h"
#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/segmentation/lattice.h"
#include "research/handwriting/segmentation/lattice_cost_delegate.h"
#include "research/handwriting/util/ink_test_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::MakeCuts;

// Cost = the sum of the feature values, each times (feature id + 1).
class IdWeightedDelegate : public LatticeEdgeCostDelegate {
 public:
  // Makes costs easy to predict: a feature with id 0 has weight 1, so its value is the cost, while
  // ids 1 and 2 weigh 2 and 3. Features {0: 1.5, 2: 2.0} cost 1.5 + 6.0 = 7.5.
  double Cost(const std::vector<std::pair<int32_t, double>>& features) const override {
    double sum = 0;
    for (const auto& feature : features) sum += (feature.first + 1) * feature.second;
    return sum;
  }
};

// The half-open range [begin, end) as a set. An empty range adds no interval, so Span(0, 0) is the
// empty set.
IntervalSet Span(int begin, int end) {
  IntervalSet set;
  if (begin < end) set.Add({begin, end});
  return set;
}

// A lattice over `num_substrokes` substrokes whose states are the prefixes [0, k); state k is
// begin_ for 0 and end_ for num_substrokes.
class PrefixLattice {
 public:
  explicit PrefixLattice(int num_substrokes)
      : lattice_(Span(0, num_substrokes)), num_substrokes_(num_substrokes) {}

  // Looks the state up by its prefix and creates it on first use, so repeated calls with one k
  // must give the same state. The order of first calls is therefore the order of creation, which
  // RandomLattice::Build varies.
  LatticeState* State(int k) {
    if (k == 0) return lattice_.begin_;
    return lattice_.GetOrAddState(lattice_.begin_, Span(0, k), 0, -1).first;
  }
  // An edge from prefix state `from` to `to` with one feature (id 0) of value `cost`.
  LatticeEdge* Edge(int from, int to, const std::string& label, double cost = 0.0) {
    LatticeEdge* edge = lattice_.AddEdge(State(from), State(to), nullptr, label);
    // A zero cost adds no feature at all. Since the feature has id 0, IdWeightedDelegate returns
    // exactly `cost` for the edge.
    if (cost != 0.0) edge->features.emplace_back(0, cost);
    return edge;
  }
  // An edge reading substrokes [from, to) through its sub-ink.
  LatticeEdge* SubInkEdge(int from, int to, const std::string& label) {
    LatticeState* added = nullptr;
    LatticeEdge* edge = lattice_.AddSubInkEdge(State(from), Span(from, to), label, false, &added);
    // The sub-ink edge has to arrive at the prefix state that State() hands out for `to`;
    // otherwise edges added by the two methods would not join up.
    EXPECT_EQ(&edge->target(), State(to));
    return edge;
  }

  SegmentationLattice& lattice() { return lattice_; }
  int num_substrokes() const { return num_substrokes_; }

 private:
  SegmentationLattice lattice_;
  int num_substrokes_;
};

// Converts with a fresh converter and returns its text. Each position prints its incoming edges as
// <start---label,cost---kept---<strokes>---end>, then an empty line. Position 0 has no incoming
// edges, which is why the expected strings begin with a lone newline.
std::string Converted(const SegmentationLattice& lattice, const Cuts* cuts = nullptr,
                      int num_strokes = 0) {
  IdWeightedDelegate delegate;
  SingleCharLatticeConverter converter(&delegate);
  converter.Convert(lattice, cuts, num_strokes);
  return converter.DebugString();
}

// One table row: `build` adds edges to a lattice of two substrokes, so prefix state 0 is the
// begin, 1 the inner state and 2 the end.
struct ShapeCase {
  const char* name;
  std::function<void(PrefixLattice*)> build;
  const char* expected;
};

TEST(HwLatticeInterfaceTest, ConvertsEachShapeToItsExactPositions) {
  const ShapeCase cases[] = {
      {"three characters: two private positions, the cost on the last",
       [](PrefixLattice* l) { l->Edge(0, 2, "abc", 2.5); },
       "\n<0---a,0.000000---n---<>---1>\n\n<1---b,0.000000---n---<>---2>\n\n"
       "<2---c,2.500000---n---<>---3>\n\n"},
      {"one character carries its own cost", [](PrefixLattice* l) { l->Edge(0, 2, "a", 0.25); },
       "\n<0---a,0.250000---n---<>---1>\n\n"},
      {"parallel one-character edges share both positions",
       [](PrefixLattice* l) {
         // Both labels have one character, so no inner position is needed and both edges run from
         // 0 to 1, in the order they were added.
         l->Edge(0, 2, "a", 1.0);
         l->Edge(0, 2, "b", 2.0);
       },
       "\n<0---a,1.000000---n---<>---1>\n<0---b,2.000000---n---<>---1>\n\n"},
      {"parallel two-character edges make two chains",
       [](PrefixLattice* l) {
         // Inner positions belong to one edge: 'a' ends at 1 and 'c' at 2, although both start at
         // 0. The chains meet again at the end state, position 3, where each last character
         // carries its edge's cost.
         l->Edge(0, 2, "ab", 1.0);
         l->Edge(0, 2, "cd", 2.0);
       },
       "\n<0---a,0.000000---n---<>---1>\n\n<0---c,0.000000---n---<>---2>\n\n"
       "<1---b,1.000000---n---<>---3>\n<2---d,2.000000---n---<>---3>\n\n"},
      {"a state is numbered by the key of the first edge that touches it",
       [](PrefixLattice* l) {
         // Edge 0 names state 1 as its target (0, 1); edge 1 names state 2 only as (1, 1).
         l->Edge(1, 2, "y", 1.0);
         l->Edge(0, 1, "x");
         l->Edge(0, 2, "z", 3.0);
       },
       // State 1 is (0, 0), state 2 (0, 1), begin (1, 0): begin is the only ready key.
       "\n<0---x,0.000000---n---<>---1>\n\n<1---y,1.000000---n---<>---2>\n"
       "<0---z,3.000000---n---<>---2>\n\n"},
      {"lead bytes alone split the label",
       [](PrefixLattice* l) { l->Edge(0, 2, "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\x80q", 0.5); },
       "\n<0---\xC3\xA9,0.000000---n---<>---1>\n\n<1---\xE4\xB8\xAD,0.000000---n---<>---2>\n\n"
       "<2---\xF0\x9F\x98\x80,0.000000---n---<>---3>\n\n<3---\x80,0.000000---n---<>---4>\n\n"
       "<4---q,0.500000---n---<>---5>\n\n"},
      {"a last character cut short ends with the label",
       [](PrefixLattice* l) { l->Edge(0, 2, "a\xE4\xB8", 1.0); },
       "\n<0---a,0.000000---n---<>---1>\n\n<1---\xE4\xB8,1.000000---n---<>---2>\n\n"},
      {"kept edges say y",
       [](PrefixLattice* l) {
         l->Edge(0, 1, "a")->kept = true;
         l->Edge(1, 2, "b", -1.5);
       },
       "\n<0---a,0.000000---y---<>---1>\n\n<1---b,-1.500000---n---<>---2>\n\n"},
      {"an edge with an empty label makes no record and gives its cost to nobody",
       [](PrefixLattice* l) {
         // The cost 7.0 must not show up on the parallel edge "a", whose expected cost stays 0.
         l->Edge(0, 1, "", 7.0);
         l->Edge(0, 1, "a");
         l->Edge(1, 2, "b", 1.0);
       },
       "\n<0---a,0.000000---n---<>---1>\n\n<1---b,1.000000---n---<>---2>\n\n"},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    PrefixLattice lattice(2);
    c.build(&lattice);
    // Holds the log while converting, because the row with an empty label makes the converter log
    // a message.
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(Converted(lattice.lattice()), c.expected);
  }
}

TEST(HwLatticeInterfaceTest, EmptyLabelIsLoggedWithoutText) {
  PrefixLattice lattice(1);
  lattice.Edge(0, 1, "a");
  // This is the second edge added, so the message must name index 1: the number counts lattice
  // edges, not converted ones.
  lattice.Edge(0, 1, "");
  hmm_testing::ScopedLogCapture log;
  Converted(lattice.lattice());
  EXPECT_TRUE(log.Contains("Lattice edge 1 has an empty label; it is not converted")) << log.text();
}

TEST(HwLatticeInterfaceTest, SingleEdgeAccessorsAndBounds) {
  PrefixLattice lattice(1);
  lattice.Edge(0, 1, "a", 0.1);
  IdWeightedDelegate delegate;
  SingleCharLatticeConverter converter(&delegate);
  // Before the first Convert there are no positions, and the text is empty without even the
  // newline of position 0.
  EXPECT_EQ(converter.NumPositions(), 0);
  EXPECT_EQ(converter.DebugString(), "");
  converter.Convert(lattice.lattice(), nullptr, 0);
  ASSERT_EQ(converter.NumPositions(), 2);
  // Edges are filed under the position where they end. The single edge runs from 0 to 1, so it is
  // found at position 1 and nothing is found at position 0.
  EXPECT_EQ(converter.NumEdges(0), 0);
  ASSERT_EQ(converter.NumEdges(1), 1);
  const LatticeInterfaceEdge* edge = converter.GetEdge(1, 0);
  EXPECT_EQ(edge->start, 0);
  EXPECT_EQ(edge->end, 1);
  EXPECT_EQ(edge->score, 0.1f);  // the double cost narrowed to float
  EXPECT_FALSE(edge->kept);
  EXPECT_TRUE(edge->stroke_ids.empty());
  EXPECT_EQ(std::string(edge->label, edge->label_length), "a");
  // The interface's own copy: the lattice may change or go while the interface is read.
  EXPECT_NE(edge->label, lattice.lattice().edges()[0]->label.data());

  // With positions 0 and 1 and one edge at position 1, these calls step just past either end of
  // both indices. Negative values must throw too, not wrap round to some valid entry.
  EXPECT_THROW(converter.GetEdge(1, 1), std::out_of_range);
  EXPECT_THROW(converter.GetEdge(1, -1), std::out_of_range);
  EXPECT_THROW(converter.GetEdge(2, 0), std::out_of_range);
  EXPECT_THROW(converter.GetEdge(-1, 0), std::out_of_range);
  EXPECT_THROW(converter.NumEdges(2), std::out_of_range);
  EXPECT_THROW(converter.NumEdges(-1), std::out_of_range);

  // A second conversion replaces everything.
  PrefixLattice other(3);
  // Three characters on one edge need positions 0 to 3. The earlier `edge` pointer is not read
  // again, since the next conversion replaces what it pointed to.
  other.Edge(0, 3, "xyz");
  converter.Convert(other.lattice(), nullptr, 0);
  EXPECT_EQ(converter.NumPositions(), 4);
  EXPECT_EQ(std::string(converter.GetEdge(1, 0)->label, 1), "x");
}

TEST(HwLatticeInterfaceTest, StrokeListsOfWholeStrokeSubInks) {
  // Substrokes 0..3 between cuts 0..2: cut 0 inside stroke 0, cut 1 at the start of stroke 1,
  // cut 2 at the start of stroke 3; four strokes.
  const Cuts cuts = MakeCuts({{0, 5}, {1, 0}, {3, 0}});
  struct Case {
    int from, to;
    const char* strokes;  // with the cuts; none without them
  } cases[] = {
      {2, 4, "1,2,3"},  // substrokes 2 and 3, the last: up to num_strokes - 1
      {2, 3, "1,2"},    // substroke 2: cut 1 (stroke 1) to cut 2 (stroke 3)
      {0, 1, ""},       // ends inside stroke 0: not whole strokes
      {1, 2, ""},       // begins inside stroke 0
      {0, 2, "0"},      // cut 1 begins stroke 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    SCOPED_TRACE(c.to);
    PrefixLattice lattice(4);
    LatticeEdge* edge = lattice.SubInkEdge(c.from, c.to, "a");
    // Works out from the cuts which whole strokes the sub-ink covers. It is done before the
    // conversion so that the converter can find the result on the edge's sub-ink.
    edge->sub_ink_info->ComputeStrokeCoverage(cuts);
    const std::string with_cuts = Converted(lattice.lattice(), &cuts, 4);
    // The delimiters are part of the search, so "1,2" cannot match inside "1,2,3", and the rows
    // with no strokes need a really empty list.
    EXPECT_NE(with_cuts.find(std::string("---<") + c.strokes + ">---"), std::string::npos)
        << with_cuts;
    // Without cuts the list stays empty, even though the coverage was computed above.
    EXPECT_NE(Converted(lattice.lattice()).find("---<>---"), std::string::npos);
  }
}

TEST(HwLatticeInterfaceTest, StrokeListIsSharedByEveryCharacterOfTheEdge) {
  // Two cuts at stroke starts make three substrokes of one stroke each, so [1, 3) covers strokes 1
  // and 2. No edge touches the begin state here, and prefix state 1 becomes position 0.
  const Cuts cuts = MakeCuts({{1, 0}, {2, 0}});
  PrefixLattice lattice(3);
  LatticeEdge* edge = lattice.SubInkEdge(1, 3, "ab");
  edge->sub_ink_info->ComputeStrokeCoverage(cuts);
  EXPECT_EQ(Converted(lattice.lattice(), &cuts, 3),
            "\n<0---a,0.000000---n---<1,2>---1>\n\n<1---b,0.000000---n---<1,2>---2>\n\n");
}

// A path through the original lattice: its text and the sum of its edges' float costs.
using PathSet = std::multiset<std::pair<std::string, float>>;

// Walks depth first and records one entry for each way to reach the end. The multiset keeps equal
// entries apart, so two parallel edges with the same text and cost count twice. Each edge's cost
// is narrowed to float before it is added, because the converter narrows scores the same way.
void LatticePaths(const SegmentationLattice& lattice, const LatticeEdgeCostDelegate& delegate,
                  const LatticeState* state, const std::string& text, float cost, PathSet* out) {
  if (state == lattice.end_) out->emplace(text, cost);
  for (const LatticeEdge* edge : state->out_edges) {
    LatticePaths(lattice, delegate, &edge->target(), text + edge->label,
                 cost + static_cast<float>(delegate.Cost(edge->features)), out);
  }
}

// The counterpart of LatticePaths over converted edges, with the last position as the end. It adds
// scores in path order. The characters before an edge's last one score 0 and leave the float sum
// unchanged, so the sums can be compared exactly.
void ConvertedPaths(const SingleCharLatticeConverter& converter,
                    const std::vector<std::vector<const LatticeInterfaceEdge*>>& out_edges,
                    int position, const std::string& text, float cost, PathSet* out) {
  if (position == converter.NumPositions() - 1) out->emplace(text, cost);
  for (const LatticeInterfaceEdge* edge : out_edges[position]) {
    ConvertedPaths(converter, out_edges, edge->end,
                   text + std::string(edge->label, edge->label_length), cost + edge->score, out);
  }
}

// Characters of one, two, three and four bytes, so random labels exercise each UTF-8 length.
const char* const kAlphabet[] = {"a", "b", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};

// A random lattice over prefix states 0..n in which every state lies on a begin-to-end path,
// its edges added in random order. `reverse_states` creates the inner states last to first.
struct RandomLattice {
  // Keeps the edges as plain data, so that the same lattice can be built twice with different
  // creation orders.
  struct EdgeSpec {
    int from, to;
    std::string label;
    std::vector<std::pair<int32_t, double>> features;
  };
  int n;
  std::vector<EdgeSpec> edges;

  static RandomLattice Make(std::mt19937* rng) {
    RandomLattice out;
    out.n = std::uniform_int_distribution<int>(1, 5)(*rng);
    std::vector<EdgeSpec> edges;
    // A chain makes every state reachable and co-reachable; more edges jump forward.
    edges.reserve(out.n);
    // With n = 3 this gives 0-1, 1-2 and 2-3, so no state is a dead end or out of reach.
    for (int k = 0; k < out.n; ++k) edges.push_back({k, k + 1, "", {}});
    const int extra = std::uniform_int_distribution<int>(0, 6)(*rng);
    for (int i = 0; i < extra; ++i) {
      const int from = std::uniform_int_distribution<int>(0, out.n - 1)(*rng);
      // The target lies beyond the source, which keeps the lattice free of cycles. The path walks
      // in the test rely on this to finish. An extra edge may run parallel to another one.
      const int to = std::uniform_int_distribution<int>(from + 1, out.n)(*rng);
      edges.push_back({from, to, "", {}});
    }
    for (EdgeSpec& edge : edges) {
      // At least one character: an edge with an empty label is not converted, and its path would
      // be missing from the comparison.
      const int chars = std::uniform_int_distribution<int>(1, 3)(*rng);
      for (int c = 0; c < chars; ++c) {
        edge.label += kAlphabet[std::uniform_int_distribution<int>(0, 4)(*rng)];
      }
      const int features = std::uniform_int_distribution<int>(0, 3)(*rng);
      for (int f = 0; f < features; ++f) {
        // Ids may repeat within an edge and values may be negative, so costs can have either sign.
        edge.features.emplace_back(std::uniform_int_distribution<int>(0, 2)(*rng),
                                   std::uniform_real_distribution<double>(-2, 5)(*rng));
      }
    }
    // The numbering depends on the order of the edges, so they must not stay sorted by state.
    std::shuffle(edges.begin(), edges.end(), *rng);
    out.edges = edges;
    return out;
  }

  std::unique_ptr<PrefixLattice> Build(bool reverse_states) const {
    auto lattice = std::make_unique<PrefixLattice>(n);
    std::vector<std::unique_ptr<int>> spacers;
    // Creates the inner states before any edge. With n = 4 the order is 1, 2, 3, or 3, 2, 1 when
    // reversed. The spacers are small allocations between the lattice's own, kept until the end of
    // the function so that their memory is not reused and addresses differ between the two builds.
    for (int i = 1; i < n; ++i) {
      lattice->State(reverse_states ? n - i : i);
      if (reverse_states) spacers.push_back(std::make_unique<int>(i));
    }
    for (const EdgeSpec& spec : edges) {
      LatticeEdge* edge = lattice->Edge(spec.from, spec.to, spec.label);
      // Edges are added in the order of `edges`, so lattice edge e matches edges[e]. The features
      // replace the list outright, with ids used as they are and not registered by name.
      edge->features = spec.features;
      if (reverse_states) spacers.push_back(std::make_unique<int>(0));
    }
    return lattice;
  }
};

int CountChars(const std::string& label) {
  int n = 0;
  // Counts bytes that are not continuation bytes (top bits 10). "a\xC3\xA9" gives 2: 0x61 and 0xC3
  // count, 0xA9 does not. It needs well-formed text such as kAlphabet's, because a stray
  // continuation byte counts as nothing here but is a character to the converter.
  for (unsigned char c : label) n += (c & 0xC0) != 0x80;
  return n;
}

TEST(HwLatticeInterfaceTest, RandomLatticesKeepTheirPathsAndTheReferenceNumbering) {
  // A fixed seed, so a failing lattice index shown by the trace can be reached again.
  std::mt19937 rng(87);
  IdWeightedDelegate delegate;
  // Gathers the input of all the lattices, so the script runs once after the loop and not once per
  // lattice.
  std::string oracle_input;
  std::vector<std::string> numbering;
  constexpr int kLattices = 300;
  for (int t = 0; t < kLattices; ++t) {
    SCOPED_TRACE(t);
    const RandomLattice spec = RandomLattice::Make(&rng);
    std::unique_ptr<PrefixLattice> lattice = spec.Build(false);
    const SegmentationLattice& l = lattice->lattice();
    SingleCharLatticeConverter converter(&delegate);
    converter.Convert(l, nullptr, 0);

    // Every edge rises; paths spell exactly the label paths with the same float cost sums.
    std::vector<std::vector<const LatticeInterfaceEdge*>> out_edges(converter.NumPositions());
    for (int p = 0; p < converter.NumPositions(); ++p) {
      for (int i = 0; i < converter.NumEdges(p); ++i) {
        const LatticeInterfaceEdge* edge = converter.GetEdge(p, i);
        ASSERT_EQ(edge->end, p);
        // Fatal on purpose: ConvertedPaths recurses along these edges and ends only because
        // positions rise.
        ASSERT_LT(edge->start, edge->end);
        out_edges[edge->start].push_back(edge);
      }
    }
    EXPECT_EQ(converter.NumEdges(0), 0);
    PathSet expected, actual;
    LatticePaths(l, delegate, l.begin_, "", 0.0f, &expected);
    ConvertedPaths(converter, out_edges, 0, "", 0.0f, &actual);
    EXPECT_EQ(actual, expected);

    // Another allocation order converts alike.
    EXPECT_EQ(Converted(spec.Build(true)->lattice()), converter.DebugString());

    // What the reference script is to reproduce: position, start, lattice edge, character. The
    // interface copies the labels one after another in edge order: a character is known by its
    // offset from the first one.
    std::map<ptrdiff_t, std::pair<int, int>> char_of_byte;
    // Byte offset of the current edge's label in the joined labels. For labels "\xC3\xA9" and
    // "ab", 'b' is at offset 3 and maps to edge 1, character 1.
    ptrdiff_t label_offset = 0;
    // The script's input: "L" with the number of edges, then for each edge "E", its two states and
    // its character count. An edge from 0 to 2 labelled "ab" is written "E 0 2 2".
    oracle_input += "L " + std::to_string(l.edges().size()) + "\n";
    for (size_t e = 0; e < l.edges().size(); ++e) {
      const LatticeEdge& edge = *l.edges()[e];
      int state_from = spec.edges[e].from, state_to = spec.edges[e].to;
      oracle_input += "E " + std::to_string(state_from) + " " + std::to_string(state_to) + " " +
                      std::to_string(CountChars(edge.label)) + "\n";
      int c = 0;
      for (size_t b = 0; b < edge.label.size(); ++b) {
        if ((static_cast<unsigned char>(edge.label[b]) & 0xC0) != 0x80) {
          char_of_byte[label_offset + static_cast<ptrdiff_t>(b)] = {static_cast<int>(e), c++};
        }
      }
      label_offset += static_cast<ptrdiff_t>(edge.label.size());
    }
    // The lowest label address is the start of the joined copy, since the first edge has a label
    // and its first character sits at offset 0.
    const char* first_label = nullptr;
    for (int p = 0; p < converter.NumPositions(); ++p) {
      for (int i = 0; i < converter.NumEdges(p); ++i) {
        const char* label = converter.GetEdge(p, i)->label;
        if (first_label == nullptr || label < first_label) first_label = label;
      }
    }
    numbering.push_back("L");
    for (int p = 0; p < converter.NumPositions(); ++p) {
      for (int i = 0; i < converter.NumEdges(p); ++i) {
        const LatticeInterfaceEdge* edge = converter.GetEdge(p, i);
        // at() throws when a label does not begin on a character boundary, so a wrong split cannot
        // slip through as some other character.
        const auto& where = char_of_byte.at(edge->label - first_label);
        numbering.push_back(std::to_string(p) + " " + std::to_string(edge->start) + " " +
                            std::to_string(where.first) + " " + std::to_string(where.second));
      }
    }
  }

  // A writable array, because mkstemp replaces the X's in place with the name it chose.
  char path[] = "/tmp/hw_lattice_interface_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* file = fdopen(fd, "w");
  std::fwrite(oracle_input.data(), 1, oracle_input.size(), file);
  // Closing flushes the buffered input to disk, which must happen before the script opens the
  // file. It also closes fd, which fdopen took over.
  std::fclose(file);
  const std::string output = hw_testing::RunCommand(
      std::string(HMM_PYTHON3) + " " + HMM_SOURCE_DIR +
      "/src/research/handwriting/segmentation/lattice_interface_oracle.py " + path);
  std::remove(path);
  std::vector<std::string> reference;
  std::stringstream in(output);
  for (std::string line; std::getline(in, line);) reference.push_back(line);
  // Stops here on a different line count, as the loop below uses one index for both lists.
  ASSERT_EQ(reference.size(), numbering.size());
  int differing = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    // The increment runs for each differing line, but only the first five are printed. With 12
    // differences, five are shown and `differing` ends at 12.
    if (reference[i] != numbering[i] && ++differing <= 5) {
      ADD_FAILURE() << "line " << i << " reference: " << reference[i]
                    << "\nC++:       " << numbering[i];
    }
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace research_handwriting
