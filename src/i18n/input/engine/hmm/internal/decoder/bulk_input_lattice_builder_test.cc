/*
 * Tests the builder alone, with a delegate that writes down each call in place of a lattice. Fixed
 * cases compare these calls and the resulting tree with written-out values, covering shared
 * prefixes, rebuilding, pruning, confidence and the capacity limit. The last test feeds random
 * lists to the builder and to a simple map of paths, and compares node numbers, edges and ends.
 */
#include "i18n/input/engine/hmm/internal/decoder/bulk_input_lattice_builder.h"

#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using gesture::SourceTokenSequence;
using Token = BulkInputLatticeBuilder::Token;

// Records what the builder asks of the lattice, one line per call.
class RecordingDelegate : public BulkInputLatticeBuilderDelegate {
 public:
  // Gives lines such as "token th/26 c 0>1": text, language id, "c" for confident or "-" for not,
  // then parent and new node. The pair is also kept by itself for the random test, which compares
  // only the numbers.
  void AddTokenEdge(const Token& token, bool is_confident, int from_node, int to_node) override {
    calls.push_back("token " + token.first + "/" + std::to_string(token.second) +
                    (is_confident ? " c " : " - ") + std::to_string(from_node) + ">" +
                    std::to_string(to_node));
    token_edges.push_back({from_node, to_node});
  }
  void AddSequenceEndEdges(const std::vector<BulkInputLatticeBuilder::SequenceEnd>& ends,
                           int first_changed_node) override {
    // "ends from 1: 2c 5-" means that nodes from 1 on were open to change and that the sequences
    // ended at node 2, confident, and node 5, not confident.
    std::string line = "ends from " + std::to_string(first_changed_node) + ":";
    for (const auto& end : ends) {
      line += " " + std::to_string(end.node) + (end.is_confident ? "c" : "-");
    }
    calls.push_back(line);
    // Kept whole because the line above leaves out the scores.
    last_ends = ends;
  }
  void TruncateLattice(int node) override { calls.push_back("truncate " + std::to_string(node)); }

  std::vector<std::string> calls;
  std::vector<std::pair<int, int>> token_edges;
  std::vector<BulkInputLatticeBuilder::SequenceEnd> last_ends;
};

// Mind the argument order: `second` comes before `first`. S({"th"}, 0.5f, 0.25f) has a total score
// of 0.5, which decides the best sequence and arrives as secondary_score, and a spatial score of
// 0.25, which arrives as score.
SourceTokenSequence S(const std::vector<std::string>& texts, float second = 0.0f,
                      float first = 0.0f, int language = proto::UNKNOWN_LANGUAGE) {
  SourceTokenSequence sequence;
  for (const std::string& text : texts) sequence.tokens.push_back({text, language});
  sequence.spatial_score = first;
  sequence.total_score = second;
  return sequence;
}

struct BuildCase {
  const char* name;
  bool prune;
  bool best_only;
  // Run in order on one builder, so a later list meets the tree that the earlier ones left.
  std::vector<std::vector<SourceTokenSequence>> builds;
  // The delegate's calls of the last build.
  std::vector<std::string> calls;
  // Counts the root, so it is 1 when nothing was built.
  int node_count;
};

TEST(BulkInputLatticeBuilderTest, Builds) {
  const SourceTokenSequence th_e = S({"th", "e"});
  const SourceTokenSequence th_ey = S({"th", "ey"});
  const SourceTokenSequence th = S({"th"});
  // In "rebuild keeps the tree" the path th, ey already exists as 1, 3, so the second build adds
  // no token edge and truncates at 4, the node count. With pruning, all three nodes end a sequence
  // and go, so "ey" comes back as node 2. In "best only" the last sequence repeats a, b but scores
  // 0.5 against 0.7; its flag differs, so it shares nothing and gets nodes 4 and 5.
  const std::vector<BuildCase> cases = {
      {"one sequence",
       false,
       false,
       {{th_e}},
       {"truncate 1", "token th/26 c 0>1", "token e/26 c 1>2", "ends from 1: 2c"},
       3},
      {"shared prefix",
       false,
       false,
       {{th_e, th_ey, th}},
       {"truncate 1", "token th/26 c 0>1", "token e/26 c 1>2", "token ey/26 c 1>3",
        "ends from 1: 2c 3c 1c"},
       4},
      {"rebuild keeps the tree",
       false,
       false,
       {{th_e, th_ey, th}, {th_ey}},
       {"truncate 4", "ends from 4: 3c"},
       4},
      {"rebuild prunes the tail",
       true,
       false,
       {{th_e, th_ey, th}, {th_ey}},
       {"truncate 1", "token th/26 c 0>1", "token ey/26 c 1>2", "ends from 1: 2c"},
       3},
      {"no tokens end at the root",
       false,
       false,
       {{S({}), S({"a"}), S({})}},
       {"truncate 1", "token a/26 c 0>1", "ends from 1: 0c 1c 0c"},
       2},
      {"languages do not share",
       false,
       false,
       {{S({"a"}, 0, 0, 1), S({"a"}, 0, 0, 2)}},
       {"truncate 1", "token a/1 c 0>1", "token a/2 c 0>2", "ends from 1: 1c 2c"},
       3},
      {"best only",
       false,
       true,
       {{S({"a", "b"}, 0.7f), S({"c"}, 0.7f), S({"a", "b"}, 0.5f)}},
       {"truncate 1", "token a/26 c 0>1", "token b/26 c 1>2", "token c/26 c 0>3",
        "token a/26 - 0>4", "token b/26 - 4>5", "ends from 1: 2c 3c 5-"},
       6},
      {"best only with negative scores",
       false,
       true,
       {{S({"a"}, -5.0f), S({"b"}, -4.0f)}},
       {"truncate 1", "token a/26 - 0>1", "token b/26 c 0>2", "ends from 1: 1- 2c"},
       3},
      {"empty list", false, false, {{}}, {"truncate 1", "ends from 1:"}, 1},
  };
  for (const BuildCase& c : cases) {
    RecordingDelegate delegate;
    BulkInputLatticeBuilder builder(&delegate, c.prune, c.best_only);
    for (const auto& build : c.builds) {
      // Clears the record but not the builder, so that just the last build's calls are left to
      // compare.
      delegate.calls.clear();
      ASSERT_TRUE(builder.Build(build, 100)) << c.name;
    }
    EXPECT_EQ(c.calls, delegate.calls) << c.name;
    EXPECT_EQ(c.node_count, static_cast<int>(builder.nodes().size())) << c.name;
  }
}

TEST(BulkInputLatticeBuilderTest, SharedNodeHasTwoChildren) {
  RecordingDelegate delegate;
  BulkInputLatticeBuilder builder(&delegate, false, false);
  // The capacity of 5 is just enough: the sequences hold 2 + 2 + 1 tokens, although sharing leaves
  // three token edges.
  ASSERT_TRUE(builder.Build({S({"th", "e"}), S({"th", "ey"}), S({"th"}, 0.5f, 0.25f)}, 5));
  const auto& nodes = builder.nodes();
  EXPECT_EQ((std::vector<int32_t>{1}), nodes[0].children);
  EXPECT_EQ((std::vector<int32_t>{2, 3}), nodes[1].children);
  EXPECT_EQ("ey", nodes[3].text);
  EXPECT_EQ(1, nodes[3].parent);
  EXPECT_EQ(-1, nodes[0].parent);
  // In the order of the sequences, not of the node numbers: "th" came last and ends at node 1.
  EXPECT_EQ((std::vector<int32_t>{2, 3, 1}), builder.end_nodes());
  ASSERT_EQ(3u, delegate.last_ends.size());
  EXPECT_EQ(0.25f, delegate.last_ends[2].score);
  EXPECT_EQ(0.5f, delegate.last_ends[2].secondary_score);
}

// The builder prunes before building, so this also shows that the capacity is checked first:
// otherwise node 1, which ends a sequence, would be gone after the failed builds.
TEST(BulkInputLatticeBuilderTest, TooLittleCapacityChangesNothing) {
  RecordingDelegate delegate;
  BulkInputLatticeBuilder builder(&delegate, true, false);
  ASSERT_TRUE(builder.Build({S({"a"})}, 1));
  delegate.calls.clear();
  // The list holds three tokens, so 2 is one too few. The last value is the lowest int, written as
  // a subtraction because 2147483648 does not fit an int.
  for (int capacity : {2, 0, -1, -2147483647 - 1}) {
    // A new capture for each capacity, so every failed build has to log its own line.
    hmm_testing::ScopedLogCapture log;
    EXPECT_FALSE(builder.Build({S({"x", "y"}), S({"z"})}, capacity)) << capacity;
    EXPECT_TRUE(log.Contains("Failed to append bulk input due to lattice capacity limitation.\n"))
        << log.text();
  }
  EXPECT_TRUE(delegate.calls.empty());
  EXPECT_EQ(2u, builder.nodes().size());
  EXPECT_EQ((std::vector<int32_t>{1}), builder.end_nodes());
  // A capacity equal to the token count is enough.
  EXPECT_TRUE(builder.Build({S({"x", "y"}), S({"z"})}, 3));
}

TEST(BulkInputLatticeBuilderTest, PruneTrailingNodes) {
  struct PruneCase {
    const char* name;
    std::vector<SourceTokenSequence> sequences;
    int kept;
  };
  // In the third case the sorted ends are 1, 2, 2. Node 2 uses up one entry, the other 2 stays at
  // the back and hides the 1, and node 1 is kept because it has a child. In the fourth, nodes 3
  // ("c") and 2 ("b") end sequences and go, while node 1 ends none and has a child, so two nodes
  // remain.
  const std::vector<PruneCase> cases = {
      {"every node ends a sequence", {S({"a"}), S({"a", "b"})}, 1},
      {"an inner node with children stays", {S({"a", "b"})}, 2},
      {"a second end at one node stops the walk", {S({"a"}), S({"a", "b"}), S({"a", "b"})}, 2},
      {"the walk stops below the first kept branch", {S({"a", "b"}), S({"c"})}, 2},
      {"nothing built", {}, 1},
  };
  for (const PruneCase& c : cases) {
    RecordingDelegate delegate;
    // Pruning is off in the builder, so the direct call below is the only one.
    BulkInputLatticeBuilder builder(&delegate, false, false);
    ASSERT_TRUE(builder.Build(c.sequences, 10));
    EXPECT_EQ(c.kept, builder.PruneTrailingNodes()) << c.name;
    EXPECT_EQ(static_cast<size_t>(c.kept), builder.nodes().size()) << c.name;
    EXPECT_TRUE(builder.end_nodes().empty()) << c.name;
    for (const auto& node : builder.nodes()) {
      // No child list may still name a removed node, since its number is given out again by the
      // next build.
      for (int32_t child : node.children) EXPECT_LT(child, c.kept) << c.name;
    }
  }
}

// The first call removes node 2 and stops at node 1, which had a child when the walk reached it.
// By the second call node 1 is a leaf and the recorded ends are gone, so it is removed for having
// no children.
TEST(BulkInputLatticeBuilderTest, ALeafThatEndsNothingGoes) {
  RecordingDelegate delegate;
  BulkInputLatticeBuilder builder(&delegate, false, false);
  ASSERT_TRUE(builder.Build({S({"a", "b"})}, 10));
  EXPECT_EQ(2, builder.PruneTrailingNodes());
  EXPECT_TRUE(builder.nodes()[1].children.empty());
  EXPECT_EQ(1, builder.PruneTrailingNodes());
  EXPECT_TRUE(builder.nodes()[0].children.empty());
}

TEST(BulkInputLatticeBuilderTest, ResetLeavesTheRoot) {
  RecordingDelegate delegate;
  BulkInputLatticeBuilder builder(&delegate, false, false);
  ASSERT_TRUE(builder.Build({S({"a", "b"})}, 10));
  builder.Reset();
  ASSERT_EQ(1u, builder.nodes().size());
  EXPECT_TRUE(builder.nodes()[0].children.empty());
  EXPECT_EQ(proto::UNKNOWN_LANGUAGE, builder.nodes()[0].language_id);
  EXPECT_TRUE(builder.end_nodes().empty());
}

// Node numbering and edges against a prefix tree of (token, language, confident) paths.
TEST(BulkInputLatticeBuilderTest, RandomListsAgainstAPrefixTree) {
  std::mt19937 rng(103);
  const std::vector<std::string> texts = {"a", "b", "ab"};
  for (int round = 0; round < 300; ++round) {
    const bool best_only = rng() % 2 == 0;
    const bool prune = rng() % 2 == 0;
    RecordingDelegate delegate;
    BulkInputLatticeBuilder builder(&delegate, prune, best_only);
    // Path of every node, from the root: (confident, tokens).
    using Path = std::pair<bool, std::vector<Token>>;
    // Maps each path to its node number. The flag is part of the key because equal tokens with
    // different flags get separate nodes.
    std::map<Path, int> tree;
    std::vector<int> parent_of(1, -1);
    for (int build = 0; build < 3; ++build) {
      // Up to 4 sequences of up to 3 tokens make at most 12, which is the capacity passed to
      // Build, so no list is refused.
      std::vector<SourceTokenSequence> sequences(rng() % 5);
      float best = -3.4028235e38f;
      for (auto& sequence : sequences) {
        const int length = static_cast<int>(rng() % 4);
        for (int t = 0; t < length; ++t) {
          sequence.tokens.push_back({texts[rng() % texts.size()], static_cast<int>(rng() % 2)});
        }
        // Only the scores 0, 1 and 2 occur, so ties for the best are frequent, and floats hold
        // these values exactly.
        sequence.total_score = static_cast<float>(rng() % 3);
        best = std::max(best, sequence.total_score);
      }
      delegate.calls.clear();
      delegate.token_edges.clear();
      const size_t before = builder.nodes().size();
      ASSERT_TRUE(builder.Build(sequences, 12));
      if (prune) {
        // The tree was rebuilt from its kept part; start the model over from what remains.
        tree.clear();
        parent_of.assign(1, -1);
        for (size_t n = 1; n < builder.nodes().size(); ++n) {
          Path path;
          // Walks up to the root and puts each token in front, which restores reading order. Build
          // uses one flag for a whole sequence, so any node of the path gives the right one.
          for (int m = static_cast<int>(n); m > 0; m = builder.nodes()[m].parent) {
            path.first = builder.nodes()[m].is_confident;
            path.second.insert(path.second.begin(),
                               {builder.nodes()[m].text, builder.nodes()[m].language_id});
          }
          tree[path] = static_cast<int>(n);
        }
        continue;
      }
      // Without pruning, new nodes are numbered in first-seen order after the old ones.
      int next = static_cast<int>(before);
      std::vector<int> expected_ends;
      std::vector<std::pair<int, int>> expected_edges;
      for (const auto& sequence : sequences) {
        const bool confident = !best_only || sequence.total_score == best;
        Path path{confident, {}};
        int node = 0;
        for (const Token& token : sequence.tokens) {
          path.second.push_back(token);
          auto it = tree.find(path);
          if (it == tree.end()) {
            // The number is used up only for a path not seen before, just as the builder reports
            // an edge only for a new node.
            it = tree.emplace(path, next++).first;
            expected_edges.push_back({node, it->second});
          }
          node = it->second;
        }
        expected_ends.push_back(node);
      }
      // Compared first: with equal counts, `next` has stepped through exactly the nodes that the
      // builder added.
      ASSERT_EQ(static_cast<size_t>(next), builder.nodes().size()) << round;
      ASSERT_EQ(expected_edges, delegate.token_edges) << round;
      ASSERT_EQ(expected_ends.size(), delegate.last_ends.size());
      for (size_t i = 0; i < expected_ends.size(); ++i) {
        ASSERT_EQ(expected_ends[i], delegate.last_ends[i].node) << round;
        ASSERT_EQ(sequences[i].total_score, delegate.last_ends[i].secondary_score);
        ASSERT_EQ(!best_only || sequences[i].total_score == best,
                  delegate.last_ends[i].is_confident);
      }
    }
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
