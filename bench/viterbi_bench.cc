// One keystroke's column of the Viterbi search: truncate at the last vertex, add the 24 states
// ending there (starting 1 to 6 vertices back), decode and read the best paths; N = 4, B = 77,
// over the order-3 LOUDS essay model (see lm_bench.cc) scored by history (word-id triples) or by
// packed history keys; state words are among the 2,000 most frequent. Beside it, the same
// column's language-model calls replayed alone. The "allocs" counter is the number of heap
// allocations per column inside AddPath and Decode, after the first column.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/engine/ngram_viterbi_decoder_delegate.h"
#include "i18n/input/engine/hmm/internal/storage/lm/louds_ngram_model_reader.h"
#include "i18n/input/engine/lib/viterbi/viterbi_decoder.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/louds_ngram_model_writer.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

// Out of line, so the compiler never pairs an inlined malloc with a free it cannot see.
__attribute__((noinline)) void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using Decoder = ViterbiDecoder<DecodingState>;

constexpr char kEssay[] = "/usr/share/rime-data/essay.txt";

// The essay model, scored by history keys or (packed false) by word-id triples, optionally
// recording the calls it answers.
class RecordingModel : public Louds16NgramModelReader {
 public:
  struct Call {
    int words[3];
    uint64_t history;
    int word;
  };
  bool HasPackedHistory() const override { return packed; }
  float NGramCost(const int* words, int nwords, uint64_t* h, int* f) const override {
    ++count;
    if (recording) calls.push_back(Call{{words[0], words[1], words[2]}, 0, 0});
    return Louds16NgramModelReader::NGramCost(words, nwords, h, f);
  }
  float HistoryWordCost(const uint64_t* old_history, int word, uint64_t* new_history,
                        int* f) const override {
    ++count;
    if (recording) calls.push_back(Call{{0, 0, 0}, *old_history, word});
    return Louds16NgramModelReader::HistoryWordCost(old_history, word, new_history, f);
  }
  bool packed = true;
  bool recording = false;
  mutable std::vector<Call> calls;
  // Calls answered.
  mutable long count = 0;
};

// Built once: making the ModelSpec from the essay word list takes seconds.
RecordingModel* EssayModel() {
  static RecordingModel* model = [] {
    louds_writer::ModelSpec spec;
    if (!louds_writer::BuildEssaySpec(kEssay, 65000, &spec)) {
      std::fprintf(stderr, "%s is missing: scripts/install-deps installs rime-essay\n", kEssay);
      std::exit(1);
    }
    static const std::string image = louds_writer::WriteModel(spec, louds_writer::Labels::k16);
    RecordingModel* m = new RecordingModel;
    if (m->LoadFromChunk(storage_testing::ChunkFromString(image)) == 0) std::abort();
    return m;
  }();
  return model;
}

struct World {
  std::vector<DecodingState> states;
  RecordingModel& model;
  NGramViterbiDecoderDelegate delegate;
  Decoder decoder;

  World(int vertices, bool packed) : model(*EssayModel()) {
    model.packed = packed;
    model.calls.clear();
    std::mt19937 rng(104);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int e = 1; e <= vertices; ++e) {
      for (int k = 0; k < 24; ++k) {
        DecodingState s;
        s.start_vertex = static_cast<int16_t>(std::max(0, e - 1 - k % 6));
        s.end_vertex = static_cast<int16_t>(e);
        s.word_id = 3 + static_cast<int>(rng() % 2000);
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
  const long calls_before = world.model.count;
  for (auto _ : state) {
    world.decoder.Truncate(vertices);
    const long before = g_allocations.load(std::memory_order_relaxed);
    world.AddColumn(vertices);
    world.decoder.Decode(vertices);
    if (columns > 0) allocations += g_allocations.load(std::memory_order_relaxed) - before;
    world.decoder.GetBestPaths(vertices, &paths);
    benchmark::DoNotOptimize(paths.data());
    ++columns;
  }
  state.counters["allocs"] = columns > 1 ? static_cast<double>(allocations) / (columns - 1) : 0.0;
  state.counters["paths"] = static_cast<double>(paths.size());
  state.counters["calls"] =
      columns > 0 ? static_cast<double>(world.model.count - calls_before) / columns : 0.0;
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
  const RecordingModel& model = world.model;
  for (auto _ : state) {
    float sum = 0.0f;
    for (const RecordingModel::Call& c : calls) {
      if (packed) {
        uint64_t next;
        sum += model.Louds16NgramModelReader::HistoryWordCost(&c.history, c.word, &next, nullptr);
      } else {
        sum += model.Louds16NgramModelReader::NGramCost(c.words, 3, nullptr, nullptr);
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
