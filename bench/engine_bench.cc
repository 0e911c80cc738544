// Per-keystroke cost of the engine against the decoding road's driver over the same data: the
// road's kit over 10,000 lower-case wamerican words, words of 12 or more letters typed key by key,
// one input per key (a key press, so the corrector runs). Each case times only the keystroke at
// its position (1-12) after typing the letters before it.
//
//   Road/p          the road (the engine's decoding pipeline alone): Append of key p.
//   EngineAppend/p  the engine: Append of key p.
//   EngineFill/p    the engine: Append of key p, FillCandidateList(0, 0x7fff), five candidates
//   read. KitAppend/p, KitFill/p  the same over the English engine data kit (all of wamerican,
//   counts
//                   from wordnet's glosses, corrector on), the engine made by a factory from the
//                   kit's schemes; the same words typed.
//
// The road of one swipe over the English engine data kit (its engine, and the gesture decoder
// manager of its gesture configuration over the same factory's managers), for 10-letter
// wamerican words traced through their key centres:
//   SwipeRoad    the gesture decoder manager's Decode, the engine's BulkInput of its records and
//                FillCandidateList(0, 0x7fff), with the first candidate read.
//   SwipeDecode  the Decode alone.
// Each decode makes its session (the layout is set again before it, untimed).
//
// Compare within one run: --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "i18n/input/engine/gesture/internal/gesture_data_testing.h"
#include "i18n/input/engine/gesture/internal/gesture_decoder_manager.h"
#include "i18n/input/engine/hmm/internal/decoder/road_data_kit_testing.h"
#include "i18n/input/engine/hmm/internal/engine/decoding_road_testing.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine_factory.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "inputmethod/keyboard/decoder/internal/decoder_testing.h"
#include "kit/engine_data_kit.h"
#include "wamerican_words.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using road_testing::KitWord;
using road_testing::RoadSetting;

struct Data {
  Data() {
    std::vector<std::string> all = bench_words::LowerCaseWamerican(2, 16);
    std::mt19937 random(45);
    std::shuffle(all.begin(), all.end(), random);
    std::vector<KitWord> words;
    for (size_t i = 0; i < all.size() && words.size() < 10000; ++i) {
      words.push_back({all[i], static_cast<uint8_t>(random() % 200)});
      if (all[i].size() >= 12) long_words.push_back(all[i]);
    }
    RoadSetting setting;
    std::string scheme, error;
    ok = road_testing::ProtocEncodeSettingScheme(HMM_PROTOC, HMM_SOURCE_DIR,
                                                 road_testing::SettingSchemeText(setting), &scheme,
                                                 &error) &&
         kit.Build(words, scheme, road_testing::KeysInTypingOrder(setting), &error);
    if (!ok) return;
    road.reset(new road_testing::DecodingRoad(kit.data_manager(), kit.setting_manager(),
                                              road_testing::kRoadSettingId, kDefaultUserId));
    engine.reset(new HmmEngine(road_testing::kRoadSettingId, kDefaultUserId, kit.data_manager(),
                               kit.setting_manager()));
    engine->RefreshData();
    ok = road->Init() && engine->initialized() && !long_words.empty();
  }
  road_testing::RoadDataKit kit;
  std::unique_ptr<road_testing::DecodingRoad> road;
  std::unique_ptr<HmmEngine> engine;
  std::vector<std::string> long_words;
  bool ok = false;
};

Data& GetData() {
  static Data* data = new Data();
  return *data;
}

std::vector<ScoredInput> Key(char c) { return {{std::string(1, c), 0.0f}}; }

template <typename Prepare, typename Step>
void Keystroke(benchmark::State& state, Prepare prepare, Step step) {
  Data& data = GetData();
  if (!data.ok) {
    state.SkipWithError("kit failed");
    return;
  }
  const int position = static_cast<int>(state.range(0));
  size_t next = 0;
  for (auto _ : state) {
    const std::string& word = data.long_words[next++ % data.long_words.size()];
    prepare(data, word, position);
    const auto start = std::chrono::steady_clock::now();
    step(data, word[static_cast<size_t>(position - 1)]);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

void Road(benchmark::State& state) {
  Keystroke(
      state,
      [](Data& d, const std::string& word, int p) {
        d.road->Reset();
        for (int i = 0; i + 1 < p; ++i) d.road->Append(Key(word[i]));
      },
      [](Data& d, char c) { benchmark::DoNotOptimize(d.road->Append(Key(c))); });
}

void PrepareEngine(Data& d, const std::string& word, int p) {
  d.engine->Reset();
  for (int i = 0; i + 1 < p; ++i) d.engine->Append(Key(word[i]), 0);
}

void EngineAppend(benchmark::State& state) {
  Keystroke(state, PrepareEngine,
            [](Data& d, char c) { benchmark::DoNotOptimize(d.engine->Append(Key(c), 0)); });
}

void EngineFill(benchmark::State& state) {
  Keystroke(state, PrepareEngine, [](Data& d, char c) {
    d.engine->Append(Key(c), 0);
    d.engine->FillCandidateList(VertexRange(0, 0x7fff));
    for (int i = 0; i < 5 && i < d.engine->GetCandidateCount(); ++i) {
      benchmark::DoNotOptimize(d.engine->GetCandidateString(i));
    }
  });
}

// The English kit written to a scratch directory, enrolled through its schemes; the files are
// removed once the engine has loaded them (their mappings stay).
struct KitData {
  KitData() {
    // Removed, with the files, when the set-up ends.
    storage_testing::ScopedTempDir scratch;
    if (scratch.path().empty()) return;
    const std::string& dir = scratch.path();
    data_kit::Sources sources;
    sources.word_list = "/usr/share/dict/american-english";
    for (const char* part : {"noun", "verb", "adj", "adv"}) {
      sources.corpus.push_back(std::string("/usr/share/wordnet/data.") + part);
    }
    std::string error;
    ok = data_kit::WriteKit(sources, dir, "", "", nullptr, &error) &&
         factory.GetDataManager()->EnrollDataScheme(
             storage_testing::ReadFileOrDie(std::string(dir) + "/data_scheme.pb")) &&
         factory.GetSettingManager()->SetSettingScheme(
             data_kit::kEnglishSettingId, kDefaultUserId,
             storage_testing::ReadFileOrDie(std::string(dir) + "/" +
                                            data_kit::SettingSchemeFileName("en")));
    if (ok) engine.reset(factory.CreateEngine(data_kit::kEnglishSettingId, kDefaultUserId));
    ok = ok && engine != nullptr && engine->initialized();
    // The gesture decoder manager of the kit's configuration, its data loaded before the files go.
    gestures.reset(new gesture::GestureDecoderManager(factory.GetDataManager(),
                                                      factory.GetSettingManager(),
                                                      data_kit::kEnglishSettingId, kDefaultUserId));
    gestures->ReloadOnDataOrSettingChanged();
  }
  HmmEngineFactory factory;
  std::unique_ptr<HmmEngine> engine;
  std::unique_ptr<gesture::GestureDecoderManager> gestures;
  bool ok = false;
};

KitData& GetKitData() {
  static KitData* data = new KitData();
  return *data;
}

void PrepareKit(Data&, const std::string& word, int p) {
  HmmEngine* engine = GetKitData().engine.get();
  engine->Reset();
  for (int i = 0; i + 1 < p; ++i) engine->Append(Key(word[i]), 0);
}

void KitAppend(benchmark::State& state) {
  if (!GetKitData().ok) {
    state.SkipWithError("engine data kit failed");
    return;
  }
  Keystroke(state, PrepareKit, [](Data&, char c) {
    benchmark::DoNotOptimize(GetKitData().engine->Append(Key(c), 0));
  });
}

void KitFill(benchmark::State& state) {
  if (!GetKitData().ok) {
    state.SkipWithError("engine data kit failed");
    return;
  }
  Keystroke(state, PrepareKit, [](Data&, char c) {
    HmmEngine* engine = GetKitData().engine.get();
    engine->Append(Key(c), 0);
    engine->FillCandidateList(VertexRange(0, 0x7fff));
    for (int i = 0; i < 5 && i < engine->GetCandidateCount(); ++i) {
      benchmark::DoNotOptimize(engine->GetCandidateString(i));
    }
  });
}

struct SwipeData {
  SwipeData() {
    KitData& kit = GetKitData();
    if (!kit.ok || kit.gestures->sub_decoders().empty()) return;
    for (const std::string& word : gesture_testing::WamericanWords(~size_t{0}, 7)) {
      if (word.size() == 10 && traces.size() < 20) {
        traces.push_back(keyboard::decoder::decoder_testing::MakeTrace(
            keyboard::decoder::decoder_testing::QwertyLayout(), word,
            keyboard::decoder::decoder_testing::TraceOptions()));
      }
    }
    engine = kit.engine.get();
    gestures = kit.gestures.get();
    layout = keyboard::decoder::decoder_testing::QwertyLayout();
    ok = !traces.empty();
  }
  HmmEngine* engine = nullptr;
  gesture::GestureDecoderManager* gestures = nullptr;
  keyboard::decoder::KeyboardLayout layout;
  std::vector<keyboard::decoder::TouchData> traces;
  bool ok = false;
};

SwipeData& GetSwipeData() {
  static SwipeData* data = new SwipeData();
  return *data;
}

void Swipe(benchmark::State& state, bool road) {
  SwipeData& data = GetSwipeData();
  if (!data.ok) {
    state.SkipWithError("kit failed");
    return;
  }
  size_t next = 0;
  for (auto _ : state) {
    data.engine->Reset();
    data.gestures->SetKeyboardLayout(26, data.layout);
    std::vector<gesture::SourceTokenSequence> records;
    const auto start = std::chrono::steady_clock::now();
    data.gestures->Decode(data.traces[next++ % data.traces.size()], &records);
    if (road) {
      data.engine->BulkInput(records, VertexRange(0, 0));
      data.engine->FillCandidateList(VertexRange(0, 0x7fff));
      if (data.engine->GetCandidateCount() > 0) {
        benchmark::DoNotOptimize(data.engine->GetCandidateString(0));
      }
    }
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

void SwipeRoad(benchmark::State& state) { Swipe(state, true); }
void SwipeDecode(benchmark::State& state) { Swipe(state, false); }

BENCHMARK(SwipeRoad)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SwipeDecode)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Road)->DenseRange(1, 12)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(EngineAppend)->DenseRange(1, 12)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(EngineFill)->DenseRange(1, 12)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(KitAppend)->DenseRange(1, 12)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(KitFill)->DenseRange(1, 12)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
