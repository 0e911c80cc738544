// The decoder over a real input engine, built by this library's CreateVantrelHmmEngine from the
// decoding road's data kit written to files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The corrector the road's setting names registers from its header.
#include "i18n/input/engine/hmm/internal/corrector/latin_correction_model.h"
#include "i18n/input/engine/hmm/internal/decoder/road_data_kit_testing.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine_interface.h"
#include "i18n/input/engine/hmm/internal/engine/vantrel_hmm_engine.h"
#include "i18n/input/engine/hmm/proto/data.pb.h"
#include "research/handwriting/segmentation/lattice.h"
#include "research/handwriting/segmentation/vantrel_hmm_decoder.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

namespace road = i18n_input::engine::hmm::road_testing;
using i18n_input::engine::hmm::CreateVantrelHmmEngine;
using i18n_input::engine::hmm::HmmEngineInterface;
using i18n_input::engine::hmm::ScoredInput;
using i18n_input::engine::hmm::VertexRange;
using Results = std::vector<std::pair<std::string, double>>;

// An empty or reversed range gives an empty set, so Letters with no steps still has a valid
// argument for the lattice.
IntervalSet Span(int begin, int end) {
  IntervalSet set;
  if (begin < end) set.Add({begin, end});
  return set;
}

// The road's files in a temporary directory, named by a data scheme, and its setting scheme.
class EngineKit {
 public:
  // Encodes the setting scheme, builds the three images from it and the words, then writes them to
  // disk. Both scheme strings are stored only in the last step, so a Build that returns false
  // leaves them empty.
  bool Build(std::string* error) {
    const std::vector<road::KitWord> words = {{"cat", 10}, {"cot", 40}, {"cut", 80},
                                              {"at", 20},  {"ox", 60},  {"cab", 30}};
    std::string scheme;
    if (!road::ProtocEncodeSettingScheme(HMM_PROTOC, HMM_SOURCE_DIR,
                                         road::SettingSchemeText(road::RoadSetting()), &scheme,
                                         error)) {
      return false;
    }
    road::RoadDataKit kit;
    if (!kit.Build(words, scheme, false, error)) return false;
    // mkdtemp writes the chosen name over the XXXXXX in place, so this must be a writable array,
    // not a pointer to a literal.
    char dir[] = "/tmp/hw_engine_kit_XXXXXX";
    if (mkdtemp(dir) == nullptr) {
      *error = "mkdtemp failed";
      return false;
    }
    // Set only once the directory exists, because the destructor takes a non-empty dir_ as one it
    // has to remove.
    dir_ = dir;
    i18n_input::engine::hmm::proto::DataScheme data;
    const struct {
      const char* id;
      int type;
      const std::string& image;
    } files[] = {{road::kLettersId, 4, kit.letters_image()},
                 {road::kCorrectorLettersId, 4, kit.corrector_image()},
                 {road::kLexiconId, 1, kit.lexicon_image()}};
    for (const auto& file : files) {
      const std::string path = dir_ + "/" + file.id;
      // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
      // file before an engine opens it by path.
      std::ofstream(path, std::ios::binary) << file.image;
      paths_.push_back(path);
      i18n_input::engine::hmm::proto::DataInfo* info = data.add_data_info();
      info->set_data_type(static_cast<i18n_input::engine::hmm::proto::DataType>(file.type));
      info->set_data_id(file.id);
      info->set_location_type(i18n_input::engine::hmm::proto::FILE_PATH);
      info->set_location(path);
    }
    data_scheme_ = data.SerializeAsString();
    setting_scheme_ = scheme;
    return true;
  }
  // Files go first, since rmdir removes only an empty directory. If Build stopped before mkdtemp,
  // both members are empty and nothing is touched.
  ~EngineKit() {
    for (const std::string& path : paths_) std::remove(path.c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
  }

  // Parses the same bytes that Engine() passes on raw, so the decoder's engine and the hand-fed
  // one are set up alike. Weight 1.0 on "f" makes an edge's cost equal to its feature value, which
  // the hand-fed scores rely on.
  RecognizerSpec Spec() const {
    RecognizerSpec spec;
    VantrelHmmEngineSetting* setting = spec.mutable_hmm_engine()->mutable_engine_setting();
    setting->set_engine_id(road::kRoadSettingId);
    ParseInto(data_scheme_, setting->mutable_data_scheme());
    ParseInto(setting_scheme_, setting->mutable_setting_scheme());
    varkel::DecoderWeights::Weight* weight = spec.mutable_decoder_weights()->add_weight();
    weight->set_name("f");
    weight->set_weight(1.0);
    return spec;
  }

  // The result may be null, so the caller has to check it. On success the unique_ptr owns the
  // engine.
  std::unique_ptr<HmmEngineInterface> Engine() const {
    return std::unique_ptr<HmmEngineInterface>(CreateVantrelHmmEngine(
        road::kRoadSettingId, static_cast<int32_t>(std::string(road::kRoadSettingId).size()),
        data_scheme_.data(), static_cast<int32_t>(data_scheme_.size()), setting_scheme_.data(),
        static_cast<int32_t>(setting_scheme_.size())));
  }

 private:
  // ASSERT_TRUE returns without a value and so needs a void function, which Spec() is not. A parse
  // failure marks the test as failed, but Spec() carries on.
  template <typename Message>
  static void ParseInto(const std::string& bytes, Message* message) {
    ASSERT_TRUE(message->ParseFromString(bytes));
  }

  std::string dir_;
  std::vector<std::string> paths_;
  std::string data_scheme_;
  std::string setting_scheme_;
};

// Parallel letter edges, step k from state k to k + 1, with the cost as feature "f".
struct Letter {
  const char* text;
  double cost;
};

std::unique_ptr<SegmentationLattice> Letters(const std::vector<std::vector<Letter>>& steps) {
  const int n = static_cast<int>(steps.size());
  auto lattice = std::make_unique<SegmentationLattice>(Span(0, n));
  const int32_t f = lattice->GetOrAddFeatureIndex("f");
  // GetOrAddState gives back the existing state for a span seen before, so parallel letters share
  // both end states instead of forking the lattice.
  auto state = [&](int k) {
    return k == 0 ? lattice->begin_
                  : lattice->GetOrAddState(lattice->begin_, Span(0, k), 0, -1).first;
  };
  for (int k = 0; k < n; ++k) {
    for (const Letter& letter : steps[k]) {
      lattice->AddEdge(state(k), state(k + 1), nullptr, letter.text)
          ->features.emplace_back(f, letter.cost);
    }
  }
  return lattice;
}

// Path costs are sums: "cat" is 0.5 + 0.25 + 0.5 = 1.25, "cot" 2.0, "cab" 2.25 and "cut" 4.0.
TEST(HwEngineDecoderRealEngineTest, DecodesAsTheSameEdgesFedByHand) {
  EngineKit kit;
  std::string error;
  ASSERT_TRUE(kit.Build(&error)) << error;
  const std::vector<std::vector<Letter>> steps = {
      {{"c", 0.5}, {"o", 2.0}}, {{"a", 0.25}, {"o", 1.0}, {"u", 3.0}}, {{"t", 0.5}, {"b", 1.5}}};

  Results decoded;
  {
    VantrelHmmDecoder decoder;
    ASSERT_TRUE(decoder.Init(kit.Spec()));
    std::unique_ptr<SegmentationLattice> lattice = Letters(steps);
    decoder.Decode(lattice.get(), "", &decoded);
    // A second decode of the same input gives the same candidates: nothing carries over.
    Results again;
    std::unique_ptr<SegmentationLattice> same = Letters(steps);
    decoder.Decode(same.get(), "", &again);
    EXPECT_EQ(again, decoded);
    // Replacing the engine destroys the first one (ASan reports a leak or a double free).
    ASSERT_TRUE(decoder.Init(kit.Spec()));
  }

  // The same edges by hand, into a second engine.
  std::unique_ptr<HmmEngineInterface> engine = kit.Engine();
  ASSERT_NE(engine, nullptr);
  // The same two calls, in the same order, with which the decoder starts a decode.
  engine->RefreshData();
  engine->Reset();
  for (size_t k = 0; k < steps.size(); ++k) {
    for (const Letter& letter : steps[k]) {
      ScoredInput input;
      input.input_string = letter.text;
      // A lattice holds costs and the engine takes scores, so the sign flips: cost 0.25 goes in as
      // -0.25.
      input.score = -static_cast<float>(letter.cost);
      // A taken edge returns its end vertex. Input type 2 is what the decoder feeds unless
      // use_plain_input_type is set.
      ASSERT_EQ(engine->AddInputEdge(static_cast<int>(k), static_cast<int>(k) + 1, input, 2),
                static_cast<int>(k) + 1);
    }
  }
  ASSERT_TRUE(engine->FillCandidateList(VertexRange(0, 32767)));
  Results expected;
  const int last = engine->GetDecodingRange().second;
  for (int i = 0; i < engine->GetCandidateCount(); ++i) {
    // Candidates that stop early are left out but still use up their index, so the scores may have
    // gaps, such as 0 followed by -2.
    if (engine->GetCandidateRange(i).second == last) {
      expected.emplace_back(engine->GetCandidateString(i), -static_cast<double>(i));
    }
  }
  // Two empty lists would compare equal and prove nothing.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(decoded, expected);
  // The cheapest letters spell a word of the lexicon.
  EXPECT_EQ(decoded[0].first, "cat");
}

TEST(HwEngineDecoderRealEngineTest, RefusedSchemesGiveNoEngine) {
  hmm_testing::ScopedLogCapture capture;
  // A lone 0xff byte is an unfinished varint, so the data scheme cannot be parsed.
  EXPECT_EQ(CreateVantrelHmmEngine("x", 1, "\xff", 1, "", 0), nullptr);
  // A negative length, and below it a null id with a positive length, must also give null instead
  // of a read.
  EXPECT_EQ(CreateVantrelHmmEngine("x", -1, "", 0, "", 0), nullptr);
  EXPECT_EQ(CreateVantrelHmmEngine(nullptr, 3, "", 0, "", 0), nullptr);
  VantrelHmmDecoder decoder;
  RecognizerSpec spec;
  VantrelHmmEngineSetting* setting = spec.mutable_hmm_engine()->mutable_engine_setting();
  // All three parts of the setting are filled in, so Init gets past its checks for missing parts
  // and fails on building the engine.
  setting->set_engine_id("none");
  setting->mutable_data_scheme()->set_bundle_library("no_such_library.so");
  setting->mutable_setting_scheme()->set_scheme_name("none");
  EXPECT_FALSE(decoder.Init(spec));
  // With no earlier engine to keep, a refused Init leaves the decoder without one.
  EXPECT_FALSE(decoder.initialized());
}

}  // namespace
}  // namespace research_handwriting
