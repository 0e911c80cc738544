// One keystroke's candidate fill beside that keystroke's decoding, over the decoding road's
// set-up (road_bench_typing.h: 10,000 wamerican words in the road's data kit, 300 typed key by
// key, 4 scored inputs per key, the road's setting with the corrector and sub decoders
// {7, 4, 1}). After each keystroke's Append (the road's whole decoding: input, tokens,
// corrections, states, Viterbi) the road's candidate list fills (0, last).
//
// Counters by position p (1..12): decode_us_p and fill_us_p (mean per keystroke), ratio_p
// (fill / decode, the goal at most 0.5), candidates_p and allocations_p (mean per fill).
//
// Compare within one run: --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "benchmark/benchmark.h"
#include "road_bench_typing.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// The counting operator new above hands out malloc'ed blocks.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using road_bench::CpuMicros;
using road_bench::kPositions;

struct Totals {
  double decode_us[kPositions + 1] = {};
  double fill_us[kPositions + 1] = {};
  double candidates[kPositions + 1] = {};
  double allocations[kPositions + 1] = {};
  int count[kPositions + 1] = {};
};

void TypeAll(road_bench::road_testing::DecodingRoad* road, Totals* totals) {
  for (const std::string& word : road_bench::GetWords().typed) {
    road->Reset();
    const int keys = std::min<int>(kPositions, static_cast<int>(word.size()));
    for (int p = 1; p <= keys; ++p) {
      const auto inputs = road_bench::Inputs(word[static_cast<size_t>(p - 1)]);
      const double t0 = CpuMicros();
      const int last = road->Append(inputs);
      const double t1 = CpuMicros();
      const long allocations = g_allocations.load(std::memory_order_relaxed);
      const double t2 = CpuMicros();
      road->Fill({0, last});
      const double t3 = CpuMicros();
      totals->decode_us[p] += t1 - t0;
      totals->fill_us[p] += t3 - t2;
      totals->candidates[p] += road->candidate_list()->GetCount();
      totals->allocations[p] +=
          static_cast<double>(g_allocations.load(std::memory_order_relaxed) - allocations);
      ++totals->count[p];
    }
  }
}

void BM_FillBesideDecoding(benchmark::State& state) {
  road_bench::RoadWorld world{road_bench::road_testing::RoadSetting()};
  if (!world.road->Init()) std::abort();
  Totals totals;
  for (auto _ : state) TypeAll(world.road.get(), &totals);
  for (int p = 1; p <= kPositions; ++p) {
    if (totals.count[p] == 0) continue;
    const double n = totals.count[p];
    const std::string s = std::to_string(p);
    state.counters["decode_us_" + s] = totals.decode_us[p] / n;
    state.counters["fill_us_" + s] = totals.fill_us[p] / n;
    state.counters["ratio_" + s] = totals.fill_us[p] / totals.decode_us[p];
    state.counters["candidates_" + s] = totals.candidates[p] / n;
    state.counters["allocations_" + s] = totals.allocations[p] / n;
  }
}
BENCHMARK(BM_FillBesideDecoding)->Unit(benchmark::kMillisecond);

}  // namespace
