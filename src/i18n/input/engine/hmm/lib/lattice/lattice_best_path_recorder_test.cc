/*
 * Tests two recorders that take the same lattice edges: one keeps the best score from vertex 0 to
 * each vertex, the other from each vertex to the newest one. Hand-worked cases pin down the rules,
 * then random edge sequences are compared with plain dynamic programs in EdgeModel, and runs of
 * edges with the same edges added singly. Edges must arrive with end vertices that do not fall,
 * until Truncate lowers the newest vertex. A score of -1000 marks a vertex that no path reaches or
 * that lies out of range.
 */
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// The vertices are narrowed to 16 bits, so arguments must fit int16_t; the tests stay between -1
// and 12.
ScoredEdge E(int start, int end, float score) {
  ScoredEdge edge;
  edge.start_vertex = static_cast<int16_t>(start);
  edge.end_vertex = static_cast<int16_t>(end);
  edge.score = score;
  return edge;
}

TEST(LatticeBestPathFromStartRecorderTest, Examples) {
  LatticeBestPathFromStartRecorder recorder;
  // Vertex 0 is where paths begin, so it scores 0 before any edge is added.
  EXPECT_EQ(0.0f, recorder.GetBestScore(0));
  EXPECT_EQ(-1000.0f, recorder.GetBestScore(1));
  EXPECT_EQ(-1000.0f, recorder.GetBestScore(-1));
  recorder.AddEdge(E(0, 1, 2.0f));
  // Parallel edges compete rather than add up: max(2, 3) = 3.
  recorder.AddEdge(E(0, 1, 3.0f));
  EXPECT_EQ(3.0f, recorder.GetBestScore(1));
  // Extends the path through vertex 1: 3 + -1 = 2. Vertex 2 is jumped over and stays unreached.
  recorder.AddEdge(E(1, 3, -1.0f));
  EXPECT_EQ(2.0f, recorder.GetBestScore(3));
  EXPECT_EQ(-1000.0f, recorder.GetBestScore(2));
  {
    hmm_testing::ScopedLogCapture log;
    // The newest end vertex is 3, so an edge ending at 2 comes too late: it is logged and leaves
    // the scores alone.
    recorder.AddEdge(E(0, 2, 1.0f));
    EXPECT_TRUE(log.Contains("Can't add edge end_vertex_index 2 smaller than 3\n")) << log.text();
  }
  EXPECT_EQ(-1000.0f, recorder.GetBestScore(2));
  // An unreached start passes nothing on.
  recorder.AddEdge(E(2, 4, 5.0f));
  EXPECT_EQ(-1000.0f, recorder.GetBestScore(4));
  // Edges that go nowhere add nothing.
  recorder.AddEdge(E(4, 4, 1.0f));
  recorder.AddEdge(E(-1, 5, 1.0f));
  EXPECT_EQ(-1000.0f, recorder.GetBestScore(5));
}

TEST(LatticeBestPathFromStartRecorderTest, Truncate) {
  LatticeBestPathFromStartRecorder recorder;
  recorder.AddEdge(E(0, 1, 2.0f));
  recorder.AddEdge(E(1, 2, 2.0f));
  // The newest vertex is 2, so 3 and -1 both lie outside what can be cut, and the path score 2 + 2
  // = 4 survives.
  recorder.Truncate(3);
  recorder.Truncate(-1);
  EXPECT_EQ(4.0f, recorder.GetBestScore(2));
  // The argument is the first vertex removed: vertex 2 goes, vertex 1 stays.
  recorder.Truncate(2);
  EXPECT_EQ(-1000.0f, recorder.GetBestScore(2));
  EXPECT_EQ(2.0f, recorder.GetBestScore(1));
  // Even a cut at 0 leaves vertex 0 with its score of 0, so recording can begin again.
  recorder.Truncate(0);
  EXPECT_EQ(0.0f, recorder.GetBestScore(0));
  EXPECT_EQ(-1000.0f, recorder.GetBestScore(1));
  // 1.5 is below the 2.0 recorded before the cut, so reading 1.5 back proves that the old best is
  // gone.
  recorder.AddEdge(E(0, 1, 1.5f));
  EXPECT_EQ(1.5f, recorder.GetBestScore(1));
}

TEST(LatticeBestPathToEndRecorderTest, DirectEdgeBeatsThePath) {
  LatticeBestPathToEndRecorder recorder;
  EXPECT_EQ(0.0f, recorder.GetBestScore(0));
  // The limit has to be set before edges are added, since a new recorder keeps none.
  recorder.SetMaxEdgesPerVertex(10);
  recorder.AddEdge(E(0, 1, 1.0f));
  recorder.AddEdge(E(1, 2, 1.0f));
  recorder.AddEdge(E(0, 2, 3.0f));
  // Scores are now measured to vertex 2. Vertex 1 has its edge of 1, and vertex 0 takes the better
  // of the direct 3 and the path 1 + 1 = 2.
  EXPECT_EQ(0.0f, recorder.GetBestScore(2));
  EXPECT_EQ(1.0f, recorder.GetBestScore(1));
  EXPECT_EQ(3.0f, recorder.GetBestScore(0));
  EXPECT_EQ(-1000.0f, recorder.GetBestScore(3));
  EXPECT_EQ(-1000.0f, recorder.GetBestScore(-1));
  // Repeats of one start update its entry in place.
  recorder.AddEdge(E(0, 2, 2.0f));
  EXPECT_EQ(3.0f, recorder.GetBestScore(0));
  recorder.AddEdge(E(0, 2, 4.0f));
  EXPECT_EQ(4.0f, recorder.GetBestScore(0));
  recorder.AddEdge(E(1, 2, 0.5f));
  EXPECT_EQ(1.0f, recorder.GetBestScore(1));
}

// The limit counts distinct starts, not edges. If the repeated 0 to 2 edge took a slot of its own,
// its score of 2 would push out start 1, which has only 1.
TEST(LatticeBestPathToEndRecorderTest, OneEntryPerStart) {
  LatticeBestPathToEndRecorder recorder;
  recorder.SetMaxEdgesPerVertex(2);
  recorder.AddEdge(E(0, 2, 3.0f));
  recorder.AddEdge(E(1, 2, 1.0f));
  recorder.AddEdge(E(0, 2, 2.0f));
  EXPECT_EQ(3.0f, recorder.GetBestScore(0));
  EXPECT_EQ(1.0f, recorder.GetBestScore(1));
  // With both entries kept, a repeat of start 1 raises its entry rather than evicting one.
  recorder.AddEdge(E(1, 2, 5.0f));
  EXPECT_EQ(3.0f, recorder.GetBestScore(0));
  EXPECT_EQ(5.0f, recorder.GetBestScore(1));
}

TEST(LatticeBestPathToEndRecorderTest, LimitOne) {
  LatticeBestPathToEndRecorder recorder;
  recorder.SetMaxEdgesPerVertex(1);
  recorder.AddEdge(E(0, 2, 1.0f));
  recorder.AddEdge(E(1, 2, 2.0f));
  // The list of vertex 2 holds one entry, so the 2 of start 1 evicts the 1 of start 0, which then
  // has no path to the end.
  EXPECT_EQ(-1000.0f, recorder.GetBestScore(0));
  EXPECT_EQ(2.0f, recorder.GetBestScore(1));
  recorder.AddEdge(E(0, 2, 5.0f));
  EXPECT_EQ(5.0f, recorder.GetBestScore(0));
  EXPECT_EQ(-1000.0f, recorder.GetBestScore(1));
  // Start 1 comes back only by beating the kept entry.
  recorder.AddEdge(E(1, 2, 4.0f));
  EXPECT_EQ(-1000.0f, recorder.GetBestScore(1));
  recorder.AddEdge(E(1, 2, 6.0f));
  EXPECT_EQ(6.0f, recorder.GetBestScore(1));
  EXPECT_EQ(-1000.0f, recorder.GetBestScore(0));
}

TEST(LatticeBestPathToEndRecorderTest, LimitZeroKeepsNothing) {
  LatticeBestPathToEndRecorder recorder;
  recorder.AddEdge(E(0, 2, 1.0f));
  // The edge is not kept, yet it still makes vertex 2 the newest and so the end that scores 0.
  // Vertex 0 loses its initial 0 because it is no longer the end.
  EXPECT_EQ(0.0f, recorder.GetBestScore(2));
  EXPECT_EQ(-1000.0f, recorder.GetBestScore(0));
  // After the limit changes, vertex 2 is unreached again, and the following edge may end at 1
  // although an earlier one ended at 2. A negative limit keeps no edges, as 0 does.
  recorder.SetMaxEdgesPerVertex(-5);
  EXPECT_EQ(-1000.0f, recorder.GetBestScore(2));
  recorder.AddEdge(E(0, 1, 1.0f));
  EXPECT_EQ(-1000.0f, recorder.GetBestScore(0));
}

TEST(LatticeBestPathToEndRecorderTest, RefusedEdgeKeepsTheScores) {
  LatticeBestPathToEndRecorder recorder;
  recorder.SetMaxEdgesPerVertex(10);
  recorder.AddEdge(E(0, 1, 1.0f));
  recorder.AddEdge(E(1, 3, 2.0f));
  {
    hmm_testing::ScopedLogCapture log;
    recorder.AddEdge(E(0, 2, 9.0f));
    EXPECT_TRUE(log.Contains("Can't add edge end_vertex_index equals to 2 smaller than 3\n"))
        << log.text();
  }
  // Still 1 + 2 = 3 by way of vertex 1; the refused 9 must not show up here, nor may vertex 2
  // become known.
  EXPECT_EQ(3.0f, recorder.GetBestScore(0));
  EXPECT_EQ(-1000.0f, recorder.GetBestScore(2));
  // An edge that goes nowhere does not make start 1 look new.
  recorder.AddEdge(E(5, 4, 1.0f));
  recorder.AddEdge(E(1, 3, 4.0f));
  // The repeat raises the entry of start 1 from 2 to 4, and vertex 0 must follow through it: 1 + 4
  // = 5.
  EXPECT_EQ(4.0f, recorder.GetBestScore(1));
  EXPECT_EQ(5.0f, recorder.GetBestScore(0));
}

TEST(LatticeBestPathToEndRecorderTest, Truncate) {
  LatticeBestPathToEndRecorder recorder;
  recorder.SetMaxEdgesPerVertex(10);
  recorder.AddEdge(E(1, 2, 1.0f));
  recorder.AddEdge(E(2, 3, 1.0f));
  recorder.Truncate(4);  // Beyond the newest vertex.
  recorder.Truncate(-1);
  EXPECT_EQ(2.0f, recorder.GetBestScore(1));
  // Removing vertex 3 makes vertex 2 the end again, so vertex 1 drops from 1 + 1 = 2 to its single
  // edge of 1.
  recorder.Truncate(3);
  EXPECT_EQ(1.0f, recorder.GetBestScore(1));
  EXPECT_EQ(-1000.0f, recorder.GetBestScore(3));
  // An end of 2 is accepted because the cut lowered the newest vertex from 3 to 2.
  recorder.AddEdge(E(0, 2, 9.0f));
  EXPECT_EQ(9.0f, recorder.GetBestScore(0));
  EXPECT_EQ(1.0f, recorder.GetBestScore(1));
  // Start 1 was recorded before the cut, and its surviving entry must be found again and raised
  // from 1 to 4.
  recorder.AddEdge(E(1, 2, 4.0f));
  EXPECT_EQ(4.0f, recorder.GetBestScore(1));
  recorder.Truncate(0);
  EXPECT_EQ(0.0f, recorder.GetBestScore(0));
  EXPECT_EQ(-1000.0f, recorder.GetBestScore(1));
  recorder.Truncate(1);  // Nothing recorded: only 0 is accepted.
  EXPECT_EQ(-1000.0f, recorder.GetBestScore(1));
}

// Every accepted edge in order; both recorders are checked against dynamic programs over them.
struct EdgeModel {
  // Holds only edges with start below end and with ends that never fall, which the random test
  // ensures when it draws them.
  std::vector<ScoredEdge> edges;
  int newest = 0;

  // Drops edges ending at v or later. Callers pass 0 to newest + 1: a larger v would raise newest,
  // while newest + 1 changes nothing. Both 0 and 1 empty the model and leave newest at 0.
  void Truncate(int v) {
    std::vector<ScoredEdge> kept;
    for (const ScoredEdge& e : edges) {
      if (e.end_vertex < v) kept.push_back(e);
    }
    edges.swap(kept);
    newest = std::max(v - 1, 0);
  }

  // Visits vertices upward; as each edge starts below its end, best[start] is final when it is
  // read. The size must be at least 1 for vertex 0 to exist.
  std::vector<float> FromStart(int size) const {
    std::vector<float> best(static_cast<size_t>(size), -1000.0f);
    best[0] = 0.0f;
    for (int v = 1; v < size; ++v) {
      for (const ScoredEdge& e : edges) {
        // Unreached starts are skipped, because -1000 + 5 = -995 would pass for a real score.
        if (e.end_vertex == v && best[e.start_vertex] != -1000.0f) {
          best[v] = std::max(best[v], best[e.start_vertex] + e.score);
        }
      }
    }
    return best;
  }

  // The best `limit` of the per-start maxima of every vertex, then the best path to the newest.
  std::vector<float> ToEnd(size_t limit) const {
    std::vector<float> best(static_cast<size_t>(newest) + 1, -1000.0f);
    best[static_cast<size_t>(newest)] = 0.0f;
    // Runs downward so that best[v] is final before it is handed to the starts of the edges ending
    // at v.
    for (int v = newest; v >= 1; --v) {
      std::map<int, float> maxima;
      for (const ScoredEdge& e : edges) {
        if (e.end_vertex != v) continue;
        // emplace leaves an existing entry untouched and returns it, so the next line works for
        // first and repeated starts alike.
        auto it = maxima.emplace(e.start_vertex, e.score).first;
        it->second = std::max(it->second, e.score);
      }
      std::vector<std::pair<float, int>> entries;
      entries.reserve(maxima.size());
      for (const auto& m : maxima) entries.push_back({m.second, m.first});
      std::sort(entries.begin(), entries.end(), std::greater<std::pair<float, int>>());
      // Cutting after taking the maxima matches the recorder whatever the order of arrival. With
      // limit 1, the edges 0 to 2 at 1, 1 to 2 at 2 and 0 to 2 at 5 leave only start 0 with 5.
      entries.resize(std::min(entries.size(), limit));
      if (best[static_cast<size_t>(v)] == -1000.0f) continue;
      for (const auto& entry : entries) {
        float& to = best[static_cast<size_t>(entry.second)];
        to = std::max(to, best[static_cast<size_t>(v)] + entry.first);
      }
    }
    return best;
  }
};

TEST(LatticeBestPathRecorderTest, RandomEdgesAgainstDynamicPrograms) {
  std::mt19937 rng(104);
  for (int limit : {0, 1, 2, 10}) {
    for (int round = 0; round < 250; ++round) {
      LatticeBestPathFromStartRecorder from_start;
      LatticeBestPathToEndRecorder to_end;
      to_end.SetMaxEdgesPerVertex(limit);
      EdgeModel model;
      int from_start_size = 1;
      // Distinct scores: no tie decides what a bounded list keeps.
      std::vector<float> scores(80);
      // Gives -4 to 5.875 in steps of 1/8. Such sums are exact in float, so adding from either end
      // of a path gives equal results, and no path of at most 12 edges comes near -1000.
      for (size_t i = 0; i < scores.size(); ++i) scores[i] = static_cast<float>(i) / 8.0f - 4.0f;
      std::shuffle(scores.begin(), scores.end(), rng);
      for (size_t step = 0; step < scores.size(); ++step) {
        const std::string where = "limit " + std::to_string(limit) + " round " +
                                  std::to_string(round) + " step " + std::to_string(step);
        if (rng() % 12 == 0) {
          // Draws 0 to newest + 1, so the cut just past the newest vertex, which must change
          // nothing, is tried too.
          const int v = static_cast<int>(rng() % static_cast<unsigned>(model.newest + 2));
          from_start.Truncate(v);
          if (v < from_start_size) from_start_size = std::max(v, 1);
          to_end.Truncate(v);
          model.Truncate(v);
        } else {
          // The end stays at the newest vertex three times in four and otherwise moves up by one.
          // From an empty lattice it is 1 or 2, as an edge needs a lower start; 2 leaves vertex 1
          // without incoming edges.
          const int end =
              model.newest + static_cast<int>(rng() % 4 == 0) + (model.newest == 0 ? 1 : 0);
          if (end > 12) break;
          // The start is below the end and the end never falls, so both recorders accept the edge
          // and the model can store it unchecked.
          const int start = static_cast<int>(rng() % static_cast<unsigned>(end));
          const ScoredEdge edge = E(start, end, scores[step]);
          from_start.AddEdge(edge);
          to_end.AddEdge(edge);
          model.edges.push_back(edge);
          model.newest = end;
          from_start_size = std::max(from_start_size, end + 1);
        }
        const std::vector<float> forward = model.FromStart(from_start_size);
        // Goes one vertex past the known ones, which must read as unreached.
        for (int v = 0; v <= from_start_size; ++v) {
          const float expected = v < from_start_size ? forward[static_cast<size_t>(v)] : -1000.0f;
          ASSERT_EQ(expected, from_start.GetBestScore(v)) << where << " vertex " << v;
        }
        const std::vector<float> backward = model.ToEnd(static_cast<size_t>(limit));
        for (int v = 0; v <= model.newest + 1; ++v) {
          const float expected = v <= model.newest ? backward[static_cast<size_t>(v)] : -1000.0f;
          ASSERT_EQ(expected, to_end.GetBestScore(v)) << where << " vertex " << v;
        }
      }
    }
  }
}

// Comparing bits tells -0 from 0, which == treats as equal, and lets a NaN match an identical NaN,
// which == never does.
uint32_t Bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}

// A run of edges with one start and end given at once leaves both recorders as the same edges
// added one at a time do, to the bit: ties, -0, NaN and full lists included.
TEST(LatticeBestPathRecorderTest, AddEdgesEqualsAddEdgeInTurn) {
  std::mt19937 rng(114);
  // The doubled -1 and 0.5 make ties likelier, and -1000 is a real score here that equals the
  // unreached mark.
  const float kScores[] = {-2.0f, -1.0f,    -0.5f, -0.0f,         0.0f,  0.5f,
                           1.0f,  -1000.0f, 2.0f,  std::nanf(""), -1.0f, 0.5f};
  const size_t kScoreCount = sizeof(kScores) / sizeof(kScores[0]);
  for (int limit : {0, 1, 2, 3, 10}) {
    for (int round = 0; round < 200; ++round) {
      LatticeBestPathFromStartRecorder from_start_each;
      LatticeBestPathFromStartRecorder from_start_run;
      LatticeBestPathToEndRecorder to_end_each;
      LatticeBestPathToEndRecorder to_end_run;
      to_end_each.SetMaxEdgesPerVertex(limit);
      to_end_run.SetMaxEdgesPerVertex(limit);
      // An empty run adds nothing, to a recorder that has no list yet too.
      from_start_run.AddEdges(0, 1, nullptr, 0);
      to_end_run.AddEdges(0, 1, nullptr, 0);
      int newest = 0;
      for (int step = 0; step < 30; ++step) {
        const std::string where = "limit " + std::to_string(limit) + " round " +
                                  std::to_string(round) + " step " + std::to_string(step);
        if (rng() % 10 == 0) {
          const int v = static_cast<int>(rng() % static_cast<unsigned>(newest + 2));
          from_start_each.Truncate(v);
          from_start_run.Truncate(v);
          to_end_each.Truncate(v);
          to_end_run.Truncate(v);
          newest = std::min(newest, std::max(v - 1, 0));
          // A cut is not compared at once; a difference shows at the next step that adds a run,
          // even an empty one.
          continue;
        }
        const int end = std::min(newest + static_cast<int>(rng() % 3 == 0) + (newest == 0), 8);
        const int start = static_cast<int>(rng() % static_cast<unsigned>(end));
        // Zero to four scores, so empty runs also occur in the middle of a sequence.
        std::vector<float> scores(rng() % 5);
        for (float& score : scores) score = kScores[rng() % kScoreCount];
        for (float score : scores) {
          from_start_each.AddEdge(E(start, end, score));
          to_end_each.AddEdge(E(start, end, score));
        }
        from_start_run.AddEdges(start, end, scores.data(), scores.size());
        to_end_run.AddEdges(start, end, scores.data(), scores.size());
        // An empty run must not move the newest vertex, even when the drawn end lies beyond it.
        if (!scores.empty()) newest = end;
        for (int v = 0; v <= 9; ++v) {
          ASSERT_EQ(Bits(from_start_each.GetBestScore(v)), Bits(from_start_run.GetBestScore(v)))
              << where << " from start " << v;
          ASSERT_EQ(Bits(to_end_each.GetBestScore(v)), Bits(to_end_run.GetBestScore(v)))
              << where << " to end " << v;
          // Both start from the same value, so the bit comparison also holds when neither call
          // writes a score.
          float each = 0.0f;
          float run = 0.0f;
          ASSERT_EQ(to_end_each.GetNewestEntryScore(newest, v, &each),
                    to_end_run.GetNewestEntryScore(newest, v, &run))
              << where << " entry " << v;
          ASSERT_EQ(Bits(each), Bits(run)) << where << " entry " << v;
        }
      }
    }
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
