// Test support for feeding handwriting into an engine: lattices written as edges per end
// position, and a fixture over a small engine that takes them.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_HANDWRITING_FEED_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_HANDWRITING_FEED_TESTING_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine_factory.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace feed_testing {

// One lattice edge; an empty label stands for a null one.
struct EdgeSpec {
  int start, end;
  std::string label;
  std::vector<int32_t> strokes;
  bool kept;
  float score;
};
// The edges ending at each position.
using LatticeSpec = std::vector<std::vector<EdgeSpec>>;

// "abc" written in strokes 0-1, 2, 3-4.
inline const LatticeSpec kAbc = {
    {},
    {{0, 1, "a", {0, 1}, false, 1.0f}},
    {{1, 2, "b", {2}, false, 2.0f}},
    {{2, 3, "c", {3, 4}, false, 3.0f}},
};

// An engine over a factory without data, with room for 32 input vertices.
class HandwritingEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    proto::DecoderSetting s;
    s.set_decoder_enabled(true);
    s.set_max_input_length(32);
    s.set_max_input_edges_per_vertex(8);
    s.set_max_token_edges_per_vertex(8);
    s.set_max_states_per_vertex(8);
    ASSERT_TRUE(factory_.GetSettingManager()->Set("hw", "default_user", 28, s.SerializeAsString()));
    engine_.reset(factory_.CreateEngine("hw", "default_user"));
    ASSERT_TRUE(engine_->initialized());
  }
  // The texts of the engine's input edges ending at the vertex.
  std::vector<std::string> TextsAt(int vertex) {
    std::vector<std::string> out;
    const InputLattice& lattice = engine_->input_decoder().lattice();
    out.reserve(lattice.GetEdgeCount(vertex));
    for (int i = 0; i < lattice.GetEdgeCount(vertex); ++i) {
      out.push_back(lattice.GetEdge(vertex, i).text);
    }
    return out;
  }

  HmmEngineFactory factory_;
  std::unique_ptr<HmmEngine> engine_;
};

}  // namespace feed_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_HANDWRITING_FEED_TESTING_H_
