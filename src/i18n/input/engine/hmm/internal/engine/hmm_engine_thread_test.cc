// Engines of one factory on their own threads, sharing the factory's managers and data.

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine_factory.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/louds_ngram_model_writer.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// A bigram model over five words: every id gets a unigram, and the one bigram is 3 then 4, that is
// "a" then "b". The loop bound 5 has to match the vocabulary size.
std::string Model() {
  louds_writer::ModelSpec spec;
  spec.order = 2;
  spec.vocabulary = {"<s>", "</s>", "<unk>", "a", "b"};
  for (int w = 0; w < 5; ++w) spec.ngrams.push_back({{w}, 40, 10});
  spec.ngrams.push_back({{3, 4}, 5, 0});
  return louds_writer::WriteModel(spec, louds_writer::Labels::k16);
}

TEST(EngineThreadTest, TwoEnginesTypeAndRefreshWhileTheModelIsReEnrolled) {
  HmmEngineFactory factory;
  const std::string model = Model();
  const MemoryChunk chunk = storage_testing::ChunkFromString(model);
  ASSERT_TRUE(factory.GetDataManager()->EnrollData("lm", DataEnrollmentInfo(31, chunk)));
  proto::DecoderSetting s;
  s.set_decoder_enabled(true);
  s.set_max_input_length(8);
  s.set_max_input_edges_per_vertex(4);
  s.set_max_token_edges_per_vertex(8);
  s.set_max_states_per_vertex(8);
  s.set_viterbi_limit(2);
  proto::DataIdList lm;
  lm.add_data_id("lm");
  // Both settings are stored before CreateEngine, and every ASSERT comes before the first thread
  // starts, because a return with a joinable std::thread alive would end the process.
  SettingManager* settings = factory.GetSettingManager();
  ASSERT_TRUE(settings->Set("t", "default_user", 28, s.SerializeAsString()));
  ASSERT_TRUE(settings->Set("t", "default_user", 24, lm.SerializeAsString()));
  std::unique_ptr<HmmEngine> first(factory.CreateEngine("t", "default_user"));
  std::unique_ptr<HmmEngine> second(factory.CreateEngine("t", "default_user"));
  ASSERT_TRUE(first->initialized() && second->initialized());

  std::atomic<bool> done(false);
  // Each engine gets 40 rounds of three keys. RefreshData must leave the empty range (0, 0), so no
  // round starts with input left from the one before and the length limit of 8 is never reached.
  auto type = [&](HmmEngine* engine) {
    for (int round = 0; round < 40; ++round) {
      for (const char* key : {"a", "b", "a"}) engine->Append({{key, 0.0f}}, 2);
      engine->FillCandidateList(VertexRange(0, 0x7fff));
      engine->RefreshData();
      EXPECT_EQ(VertexRange(0, 0), engine->GetDecodingRange());
    }
  };
  std::thread enrol([&] {
    // Each pass withdraws and then enrolls, so the loop can't stop between the two and leave "lm"
    // withdrawn.
    while (!done.load()) {
      factory.GetDataManager()->WithdrawData("lm");
      factory.GetDataManager()->EnrollData("lm", DataEnrollmentInfo(31, chunk));
    }
  });
  std::thread a(type, first.get());
  std::thread b(type, second.get());
  a.join();
  b.join();
  // Set only after both typing threads have joined, so the model keeps being replaced for as long
  // as they type; joining enrol before this store would wait forever.
  done.store(true);
  enrol.join();
  first->RefreshData();
  EXPECT_NE(nullptr, first->language_model());
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
