// FlatVector::Get at random indexes over 1M elements of widths 5, 17 and 32, for both word
// sizes, beside reads of a std::vector<uint32_t> holding the same values, in one run. Each
// iteration sums the elements at 4096 precomputed random indexes.
// Run: build/release/bench/flat_vector_bench --benchmark_repetitions=9
//        --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "i18n/input/engine/storage/flat_vector.h"

namespace {

using i18n_input::engine::hmm::FlatVector;

constexpr uint32_t kElements = 1 << 20;
constexpr uint32_t kQueries = 1 << 20;

struct Data {
  std::vector<uint32_t> values;
  std::vector<uint32_t> indexes;
  FlatVector<32> narrow;
  FlatVector<64> wide;

  explicit Data(int width) {
    std::mt19937 rng(width);
    const uint64_t limit = uint64_t{1} << width;
    for (uint32_t i = 0; i < kElements; ++i) values.push_back(static_cast<uint32_t>(rng() % limit));
    values[0] = static_cast<uint32_t>(limit - 1);
    for (uint32_t i = 0; i < kQueries; ++i) indexes.push_back(rng() % kElements);
    if (!narrow.Build(values) || !wide.Build(values)) std::abort();
  }
};

const Data& DataOfWidth(int width) {
  static const Data* data[33] = {};
  if (data[width] == nullptr) data[width] = new Data(width);
  return *data[width];
}

// Scalar reads, as FlatVector's are: a vectorised sum of gathered elements is no lookup pattern
// of the readers.
__attribute__((optimize("no-tree-vectorize"))) void BM_StdVector(benchmark::State& state) {
  const Data& data = DataOfWidth(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    uint32_t sum = 0;
    for (uint32_t i : data.indexes) sum += data.values[i];
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}

template <int N>
void BM_FlatVector(benchmark::State& state) {
  const Data& data = DataOfWidth(static_cast<int>(state.range(0)));
  const FlatVector<N>& vector = [&]() -> const FlatVector<N>& {
    if constexpr (N == 32)
      return data.narrow;
    else
      return data.wide;
  }();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (uint32_t i : data.indexes) sum += vector.Get(i);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}

BENCHMARK(BM_StdVector)->Arg(5)->Arg(17)->Arg(32);
BENCHMARK_TEMPLATE(BM_FlatVector, 32)->Arg(5)->Arg(17)->Arg(32);
BENCHMARK_TEMPLATE(BM_FlatVector, 64)->Arg(5)->Arg(17)->Arg(32);

}  // namespace
