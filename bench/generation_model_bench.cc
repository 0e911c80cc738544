// WordScoreInterpolator::Interpolate beside the exact mixture computed with libm (std::exp and
// std::log in float, the same three weighted terms), in one run. Every iteration scores 4096
// precomputed entries with inputs in [-60, 0] and about one input in eight missing.
// Run: build/release/bench/generation_model_bench --benchmark_repetitions=9
//        --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/lm/word_score_interpolator.h"

namespace {

using i18n_input::engine::hmm::GenerationEntry;
using i18n_input::engine::hmm::WordScoreInterpolator;

constexpr int kEntries = 4096;

std::vector<GenerationEntry> MakeEntries() {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> score(-60.0f, 0.0f);
  std::vector<GenerationEntry> entries(kEntries);
  auto pick = [&]() { return rng() % 8 == 0 ? GenerationEntry::kNoScore : score(rng); };
  for (GenerationEntry& e : entries) {
    e.main_score = pick();
    e.secondary_score = pick();
    e.user_score = pick();
  }
  return entries;
}

WordScoreInterpolator MakeInterpolator() {
  WordScoreInterpolator w;
  w.SetTotalCount(15000);
  return w;
}

void BM_Interpolate(benchmark::State& state) {
  std::vector<GenerationEntry> entries = MakeEntries();
  const WordScoreInterpolator w = MakeInterpolator();
  for (auto _ : state) {
    for (GenerationEntry& e : entries) w.Interpolate(&e);
    benchmark::DoNotOptimize(entries.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_ExactLogSumExp(benchmark::State& state) {
  std::vector<GenerationEntry> entries = MakeEntries();
  const WordScoreInterpolator w = MakeInterpolator();
  const float missing = GenerationEntry::kNoScore;
  for (auto _ : state) {
    for (GenerationEntry& e : entries) {
      const float m = e.main_score == missing ? -23.0f : e.main_score;
      const float s = e.secondary_score == missing ? -23.0f : e.secondary_score;
      const float u = e.user_score == missing ? -23.0f : e.user_score + w.source_weight();
      const float x1 = m + w.log_main_weight(), x2 = s + w.log_secondary_weight(),
                  x3 = u + w.log_user_weight();
      const float top = std::max(x1, std::max(x2, x3));
      e.score = top + std::log(std::exp(x1 - top) + std::exp(x2 - top) + std::exp(x3 - top));
    }
    benchmark::DoNotOptimize(entries.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

BENCHMARK(BM_Interpolate);
BENCHMARK(BM_ExactLogSumExp);

}  // namespace
