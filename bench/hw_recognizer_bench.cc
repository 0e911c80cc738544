// One handwritten character, start to end, beside zinnia (0.06, the tegaki-zinnia Simplified
// Chinese model) on the same strokes in the same writing area:
//
//   Recognize  the built-in recognizer's RecognizeImpl of a one-shot request (the strokes, the
//              writing area, the language, external segmentation asked): preparation, cutting,
//              lattice, edge recognition on the worker pool, labelling, decoding through the
//              engine of the engine data kit's handwriting setting (a token and a word per label
//              of the built-in feature reader, and the essay's words written in labels), results.
//              The recognizer is built as the compiled road builds it, from the built-in
//              RecognizerSpec, feature reader, compiled classifiers and character classes, with
//              the kit's engine in place of a host engine.
//              The edge result cache is emptied before every request (untimed), so that the
//              character is recognized as a new one.
//   Zinnia     zinnia::Recognizer::classify of the same points, 10 best.
//
// Real time: the recognizer's edge recognition runs on its workers. Compare within one run:
// --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <zinnia.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "hw_bench_ink.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine_factory.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/engine_data_kit.h"
#include "research/handwriting/segmentation/overlapping.h"
#include "research/handwriting/segmentation/overlapping_testing.h"

namespace {

using namespace research_handwriting;
namespace data_kit = i18n_input::engine::hmm::data_kit;
using i18n_input::engine::hmm::HmmEngineFactory;

// The host's writing area, in device pixels: the character sits inside it.
constexpr int kWidth = 480;
constexpr int kHeight = 480;
constexpr int kBest = 10;

// The engine data kit written to a scratch directory and enrolled through its schemes; the
// files are removed once the engine has loaded them (their mappings stay).
class KitEngine {
 public:
  KitEngine() {
    // Removed, with the files, when the set-up ends.
    i18n_input::engine::storage_testing::ScopedTempDir scratch;
    if (scratch.path().empty()) return;
    const std::string& dir = scratch.path();
    data_kit::Sources sources;
    sources.word_list = "/usr/share/dict/american-english";
    sources.corpus.push_back("/usr/share/wordnet/data.noun");
    sources.pinyin_dictionary = "/usr/share/rime-data/pinyin_simp.dict.yaml";
    sources.essay = HMM_BENCH_ESSAY;
    sources.handwriting_reader = HMM_BUILTIN_READER_PB;
    const std::string setting = data_kit::kHandwritingSettingId;
    std::string error;
    ok_ = data_kit::WriteKit(sources, dir, "", "", nullptr, &error) &&
          factory_.GetDataManager()->EnrollDataScheme(
              i18n_input::engine::storage_testing::ReadFileOrDie(std::string(dir) +
                                                                 "/data_scheme.pb")) &&
          factory_.GetSettingManager()->SetSettingScheme(
              setting, i18n_input::engine::hmm::kDefaultUserId,
              i18n_input::engine::storage_testing::ReadFileOrDie(
                  std::string(dir) + "/" + data_kit::SettingSchemeFileName(setting)));
    if (!ok_) fprintf(stderr, "engine data kit: %s\n", error.c_str());
    if (ok_) {
      engine_.reset(factory_.CreateEngine(setting, i18n_input::engine::hmm::kDefaultUserId));
      ok_ = engine_ != nullptr && engine_->initialized();
    }
  }

  // The engine, once; null when the kit failed.
  std::unique_ptr<i18n_input::engine::hmm::HmmEngine> Take() {
    return ok_ ? std::move(engine_) : nullptr;
  }

 private:
  HmmEngineFactory factory_;
  std::unique_ptr<i18n_input::engine::hmm::HmmEngine> engine_;
  bool ok_ = false;
};

// The built-in recognizer decoding through the kit's engine: the RecognizerSpec gets an
// hmm_engine section and stops decoding on the device, as a host engine handle does.
struct Recognizer {
  Recognizer() {
    engine = kit.Take();
    if (engine == nullptr) return;
    RecognizerSpec spec = overlapping_testing::BuiltInSpec();
    spec.mutable_hmm_engine();
    spec.MutableExtension(overlapping_spec)->set_decode_on_device(false);
    recognizer = overlapping_testing::BuildRecognizer(spec, overlapping_testing::BuiltInReader(),
                                                      nullptr, engine.get());
  }
  KitEngine kit;
  // Lent to the recognizer, so it outlives it.
  std::unique_ptr<i18n_input::engine::hmm::HmmEngine> engine;
  std::unique_ptr<OverlappingRecognizer> recognizer;
};

Recognizer& GetRecognizer() {
  static Recognizer* recognizer = new Recognizer();
  return *recognizer;
}

// The request recognizeJNI makes of the host's strokes.
RecognitionRequest Request() {
  RecognitionRequest request;
  Ink* ink = request.mutable_ink();
  *ink = BenchCharacter(true);
  WritingGuide* guide = ink->mutable_writing_guide();
  guide->set_writing_area_left(0);
  guide->set_writing_area_top(0);
  guide->set_writing_area_width(static_cast<float>(kWidth));
  guide->set_writing_area_height(static_cast<float>(kHeight));
  ink->set_language("zh");
  request.set_enable_external_segmentation(true);
  return request;
}

void BM_Recognize(benchmark::State& state) {
  OverlappingRecognizer* recognizer = GetRecognizer().recognizer.get();
  if (recognizer == nullptr) return state.SkipWithError("no recognizer");
  const RecognitionRequest request = Request();
  int results = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      ScopedMutexLock lock(recognizer->edge_cache_mutex());
      recognizer->edge_cache()->Clear();
    }
    RecognitionResponse response;
    state.ResumeTiming();
    recognizer->RecognizeImpl(request, &response);
    results = response.result_size();
    benchmark::DoNotOptimize(results);
  }
  if (results == 0) state.SkipWithError("no results");
  state.counters["classes"] = HMM_HW_BUILTIN_CLASSES;
  state.counters["results"] = results;
}
BENCHMARK(BM_Recognize)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Zinnia(benchmark::State& state) {
  std::unique_ptr<zinnia::Recognizer> recognizer(zinnia::Recognizer::create());
  if (!recognizer->open(HMM_ZINNIA_MODEL)) return state.SkipWithError(recognizer->what());
  std::unique_ptr<zinnia::Character> character(zinnia::Character::create());
  character->set_width(kWidth);
  character->set_height(kHeight);
  const Ink ink = BenchCharacter(true);
  for (int s = 0; s < ink.strokes_size(); ++s) {
    const Stroke& stroke = ink.strokes(s);
    for (int i = 0; i < stroke.x_size(); ++i) {
      character->add(static_cast<size_t>(s), static_cast<int>(std::lround(stroke.x(i))),
                     static_cast<int>(std::lround(stroke.y(i))));
    }
  }
  int results = 0;
  for (auto _ : state) {
    std::unique_ptr<zinnia::Result> result(recognizer->classify(*character, kBest));
    results = result == nullptr ? 0 : static_cast<int>(result->size());
    benchmark::DoNotOptimize(results);
  }
  if (results == 0) state.SkipWithError("no results");
  state.counters["classes"] = static_cast<double>(recognizer->size());
  state.counters["results"] = results;
}
BENCHMARK(BM_Zinnia)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
