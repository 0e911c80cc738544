// One keystroke's column of the Viterbi search: truncate at the last vertex, add the ~24 states
// ending there (starting 1 to 6 vertices back), decode and read the best paths; N = 4, B = 77,
// over an order-3 model scored by history (word-id triples) or by packed history keys. Beside it,
// the same column's language-model calls replayed alone. The "allocs" counter is the number of
// heap allocations per column inside AddPath and Decode.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/decoder/ngram_viterbi_decoder_delegate.h"
#include "i18n/input/engine/lib/viterbi/viterbi_decoder.h"
#include "i18n/input/engine/lib/viterbi/viterbi_testing.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using Decoder = ViterbiDecoder<DecodingState>;

// The toy model, optionally recording the calls it answers.
class RecordingModel : public viterbi_testing::ToyModel {
 public:
  struct Call {
    int words[3];
    uint64_t history;
    int word;
  };
  RecordingModel(bool packed) : ToyModel(3, packed), packed_(packed) {}
  float NGramCost(const int* words, int nwords, uint64_t* h, int* f) const override {
    if (recording && !packed_) calls.push_back(Call{{words[0], words[1], words[2]}, 0, 0});
    return ToyModel::NGramCost(words, nwords, h, f);
  }
  float HistoryWordCost(const uint64_t* old_history, int word, uint64_t* new_history,
                        int* f) const override {
    if (recording) calls.push_back(Call{{0, 0, 0}, *old_history, word});
    return ToyModel::HistoryWordCost(old_history, word, new_history, f);
  }
  bool recording = false;
  mutable std::vector<Call> calls;

 private:
  bool packed_;
};

struct World {
  std::vector<DecodingState> states;
  RecordingModel model;
  NGramViterbiDecoderDelegate delegate;
  Decoder decoder;

  World(int vertices, bool packed) : model(packed) {
    std::mt19937 rng(104);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int e = 1; e <= vertices; ++e) {
      for (int k = 0; k < 24; ++k) {
        DecodingState s;
        s.start_vertex = static_cast<int16_t>(std::max(0, e - 1 - k % 6));
        s.end_vertex = static_cast<int16_t>(e);
        s.word_id = 2 + static_cast<int>(rng() % 5000);
        s.path_score = -3.0f * unit(rng);
        s.entry_score = -8.0f * unit(rng);
        s.extra_score = -unit(rng);
        states.push_back(s);
      }
    }
    proto::DecoderSetting setting;
    setting.set_ngram_delegate_probability(0.3f);
    delegate.ApplySetting(setting);  // Field 39 defaults to 77.
    delegate.SetLanguageModel(&model);
    Decoder::Options options;
    options.max_vertex = 64;
    options.paths_per_group = 4;
    decoder.Initialize(options, &delegate);
    for (int e = 1; e < vertices; ++e) AddColumn(e);
    decoder.Decode(vertices - 1);
  }

  void AddColumn(int e) {
    for (const DecodingState& s : states) {
      if (s.end_vertex == e) decoder.AddPath(s.start_vertex, e, &s);
    }
  }
};

void BM_ViterbiColumn(benchmark::State& state) {
  const int vertices = static_cast<int>(state.range(0));
  World world(vertices, state.range(1) != 0);
  std::vector<Decoder::Path> paths;
  long allocations = 0;
  long columns = 0;
  for (auto _ : state) {
    world.decoder.Truncate(vertices);
    const long before = g_allocations.load(std::memory_order_relaxed);
    world.AddColumn(vertices);
    world.decoder.Decode(vertices);
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
    world.decoder.GetBestPaths(vertices, &paths);
    benchmark::DoNotOptimize(paths.data());
    ++columns;
  }
  // The first pass may grow storage; count from the second on by subtracting it.
  state.counters["allocs"] = columns > 1 ? static_cast<double>(allocations) / columns : 0.0;
  state.counters["paths"] = static_cast<double>(paths.size());
}
BENCHMARK(BM_ViterbiColumn)->ArgsProduct({{10, 30, 60}, {0, 1}});

// The language-model calls of one column, replayed alone.
void BM_ViterbiColumnModelCalls(benchmark::State& state) {
  const int vertices = static_cast<int>(state.range(0));
  const bool packed = state.range(1) != 0;
  World world(vertices, packed);
  world.decoder.Truncate(vertices);
  world.model.recording = true;
  world.AddColumn(vertices);
  world.decoder.Decode(vertices);
  world.model.recording = false;
  const std::vector<RecordingModel::Call> calls = world.model.calls;
  const viterbi_testing::ToyModel& model = world.model;
  for (auto _ : state) {
    float sum = 0.0f;
    for (const RecordingModel::Call& c : calls) {
      if (packed) {
        uint64_t next;
        sum += model.ToyModel::HistoryWordCost(&c.history, c.word, &next, nullptr);
      } else {
        sum += model.ToyModel::NGramCost(c.words, 3, nullptr, nullptr);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["calls"] = static_cast<double>(calls.size());
}
BENCHMARK(BM_ViterbiColumnModelCalls)->ArgsProduct({{10, 30, 60}, {0, 1}});

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
