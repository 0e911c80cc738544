// Incremental decoding equals decoding afresh: after every step of a random run the engine's
// token and state lattices and Viterbi best paths equal those of a new engine fed the final
// input at once (suspended, then resumed).

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/road_data_kit_testing.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using road_testing::KitWord;
using road_testing::RoadSetting;

// One input step: a key with its alternatives, or a gesture's results.
struct Step {
  std::vector<ScoredInput> key;
  std::vector<gesture::SourceTokenSequence> gesture;
  // The vertices the step added.
  int vertices = 1;
};

// What the comparison sees of a lattice column, order-free.
using TokenRow = std::tuple<int, int, int, std::string, float>;
// Entry ids are left out: they number the decoders' own records.
using StateRow = std::tuple<int, int, int, int, std::string, float, float>;

// Empty columns at the end say nothing about what was decoded.
template <typename Row>
std::vector<std::vector<Row>> Trimmed(std::vector<std::vector<Row>> columns) {
  while (!columns.empty() && columns.back().empty()) columns.pop_back();
  return columns;
}

std::vector<std::vector<TokenRow>> Tokens(const HmmEngine& e) {
  std::vector<std::vector<TokenRow>> out;
  const TokenLattice& lattice = e.token_decoder()->token_lattice();
  for (int v = 0; v < lattice.GetVertexCount(); ++v) {
    out.emplace_back();
    for (int i = 0; i < lattice.GetEdgeCount(v); ++i) {
      const TokenEdge& t = lattice.GetEdge(v, i);
      // Ids are left out: a gesture's tokens are numbered by the build that made them.
      out.back().emplace_back(t.start_vertex, t.end_vertex, t.token.language, t.token.text,
                              t.score);
    }
    std::sort(out.back().begin(), out.back().end());
  }
  return Trimmed(out);
}

std::vector<std::vector<StateRow>> States(const HmmEngine& e) {
  std::vector<std::vector<StateRow>> out;
  const StateLattice& lattice = e.state_decoder()->state_lattice();
  for (int v = 0; v < lattice.GetVertexCount(); ++v) {
    out.emplace_back();
    for (int i = 0; i < lattice.GetEdgeCount(v); ++i) {
      const DecodingState& s = lattice.GetEdge(v, i);
      std::string text;
      s.GetString(&text);
      out.back().emplace_back(s.start_vertex, s.end_vertex, s.GetStateType(), s.flags, text,
                              s.total_score, s.path_score);
    }
    std::sort(out.back().begin(), out.back().end());
  }
  return Trimmed(out);
}

std::vector<std::pair<float, std::string>> BestPaths(HmmEngine* e) {
  std::vector<ViterbiPath<DecodingState>> paths;
  e->viterbi()->GetBestPaths(e->GetDecodingRange().second, &paths);
  std::vector<std::pair<float, std::string>> out;
  for (const auto& p : paths) {
    std::string text;
    for (const DecodingState* s : p.values) {
      std::string word;
      s->GetString(&word);
      text += word + "|";
    }
    out.emplace_back(p.score, text);
  }
  return out;
}

gesture::SourceTokenSequence Gesture(const std::string& word, float score) {
  gesture::SourceTokenSequence s;
  s.tokens.emplace_back(word, kUnknownLanguageId);
  s.spatial_score = score;
  s.total_score = score;
  return s;
}

// Gestures stay out of the runs: which of their alternatives the next input prunes depends on
// whether their tokens were decoded by then, so a replay decoded at once can differ there.
constexpr bool kWithGestures = false;

TEST(EngineDriverDifferentialTest, IncrementalEqualsAfresh) {
  road_testing::RoadDataKit kit;
  RoadSetting setting;
  std::string scheme, error;
  ASSERT_TRUE(road_testing::ProtocEncodeSettingScheme(
      HMM_PROTOC, HMM_SOURCE_DIR, road_testing::SettingSchemeText(setting), &scheme, &error))
      << error;
  const std::vector<KitWord> words = {{"the", 10}, {"then", 20}, {"there", 30}, {"they", 40},
                                      {"he", 15},  {"hen", 50},  {"tea", 60},   {"at", 25},
                                      {"eat", 35}, {"ate", 45},  {"here", 55},  {"heat", 65}};
  ASSERT_TRUE(kit.Build(words, scheme, road_testing::KeysInTypingOrder(setting), &error)) << error;
  auto make = [&] {
    std::unique_ptr<HmmEngine> e(new HmmEngine(road_testing::kRoadSettingId, kDefaultUserId,
                                               kit.data_manager(), kit.setting_manager()));
    e->RefreshData();
    return e;
  };
  std::unique_ptr<HmmEngine> engine = make();
  ASSERT_TRUE(engine->initialized());

  const std::string letters = "thearn";
  std::mt19937 random(7201);
  for (int run = 0; run < 300; ++run) {
    SCOPED_TRACE(run);
    engine->Reset();
    std::vector<Step> steps;
    // Marks set by the run, by vertex.
    std::map<int, int8_t> marks;
    bool suspended = false;
    const int length = 3 + static_cast<int>(random() % 8);
    for (int n = 0; n < length; ++n) {
      const int op = static_cast<int>(random() % (kWithGestures ? 10 : 8));
      const int last = engine->GetDecodingRange().second;
      if (op < 5 || steps.empty()) {
        Step step;
        step.key.push_back({std::string(1, letters[random() % letters.size()]), 0.0f});
        if (random() % 2 == 0) {
          step.key.push_back({std::string(1, letters[random() % letters.size()]), -2.0f});
        }
        ASSERT_NE(-1, engine->Append(step.key, 2));
        steps.push_back(step);
      } else if (op == 5) {
        // Delete back to a step boundary.
        size_t keep = random() % steps.size();
        // Never between a gesture and the key that pruned it: the gesture goes too.
        while (keep > 0 && !steps[keep - 1].gesture.empty()) --keep;
        int vertex = 0;
        for (size_t i = 0; i < keep; ++i) {
          vertex += steps[i].vertices;
        }
        steps.resize(keep);
        ASSERT_TRUE(engine->Delete(VertexRange(vertex, 0x7fff)));
        marks.erase(marks.upper_bound(vertex), marks.end());
      } else if (op == 6) {
        const int vertex = static_cast<int>(random() % (last + 1));
        const int8_t mark = static_cast<int8_t>(random() % 3);
        ASSERT_TRUE(engine->SetSeparator(vertex, mark));
        marks[vertex] = mark;
      } else if (op == 7) {
        if (suspended) {
          engine->ResumeDecoding();
        } else {
          engine->SuspendDecoding();
        }
        suspended = !suspended;
      } else {
        Step step;
        step.gesture = {Gesture(words[random() % words.size()].text, -1.0f),
                        Gesture(words[random() % words.size()].text, -2.0f)};
        const VertexRange r = engine->BulkInput(step.gesture, VertexRange(last, last));
        if (r.first == -1) continue;
        step.vertices = r.second - r.first;
        steps.push_back(step);
        // A key at once: its prune of the gesture's dead ends is the same in both engines.
        Step key;
        key.key.push_back({std::string(1, letters[random() % letters.size()]), 0.0f});
        if (engine->Append(key.key, 2) != -1) steps.push_back(key);
      }
      if (suspended) continue;
      // A fresh engine fed the same input at once.
      std::unique_ptr<HmmEngine> fresh = make();
      fresh->SuspendDecoding();
      // Each final mark is set as soon as its vertex exists, so tokens see it as in the run.
      size_t next_mark = 0;
      std::vector<std::pair<int, int8_t>> final_marks(marks.begin(), marks.end());
      auto set_marks = [&] {
        const int last = fresh->GetDecodingRange().second;
        while (next_mark < final_marks.size() && final_marks[next_mark].first <= last) {
          fresh->SetSeparator(final_marks[next_mark].first, final_marks[next_mark].second);
          ++next_mark;
        }
      };
      set_marks();
      for (const Step& step : steps) {
        if (step.gesture.empty()) {
          ASSERT_NE(-1, fresh->Append(step.key, 2));
        } else {
          const int end = fresh->GetDecodingRange().second;
          ASSERT_NE(-1, fresh->BulkInput(step.gesture, VertexRange(end, end)).first);
          // The next input prunes the gesture's alternatives that lead nowhere in the token
          // lattice too: that needs the gesture's tokens.
          fresh->ResumeDecoding();
          fresh->SuspendDecoding();
        }
        set_marks();
      }
      fresh->ResumeDecoding();
      ASSERT_EQ(fresh->GetDecodingRange(), engine->GetDecodingRange());
      ASSERT_EQ(Tokens(*fresh), Tokens(*engine)) << "step " << n;
      ASSERT_EQ(States(*fresh), States(*engine)) << "step " << n;
      ASSERT_EQ(BestPaths(fresh.get()), BestPaths(engine.get())) << "step " << n;
    }
    if (suspended) engine->ResumeDecoding();
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
