// Time per byte of the table-driven CRC32 and CRC64 Extend beside zlib's crc32, on 4 KiB and
// 1 MiB buffers. Run: build/release/bench/crc_bench
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "util/hash/crc.h"

namespace {

// Times zlib's crc32 and the CRC class's Extend over prefixes of one buffer of pseudo-random
// bytes, filled on first use from a fixed seed so that runs read the same input. The registered
// Arg is the prefix length n and must not exceed 1 << 20, the buffer's size. Iterations times n
// goes to SetBytesProcessed, so the results also appear as throughput.
const std::vector<unsigned char>& Buffer() {
  static std::vector<unsigned char> data = [] {
    std::vector<unsigned char> d(1 << 20);  // the largest size benchmarked
    std::mt19937 rng(42);
    for (unsigned char& c : d) c = static_cast<unsigned char>(rng());
    return d;
  }();
  return data;
}

void BM_ZlibCrc32(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const unsigned char* p = Buffer().data();
  for (auto _ : state) {
    uLong c = crc32(0, p, static_cast<uInt>(n));
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}

void ExtendBench(benchmark::State& state, int degree) {
  const size_t n = static_cast<size_t>(state.range(0));
  const unsigned char* p = Buffer().data();
  const CRC* crc = CRC::Default(degree, 0);
  for (auto _ : state) {
    uint64_t lo, hi;
    // lo and hi start each iteration uninitialised, so this call has to fill them before Extend
    // reads them; its cost is part of the timing.
    crc->GetPolynomial(&lo, &hi);
    crc->Extend(&lo, &hi, p, n);
    benchmark::DoNotOptimize(lo);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}

void BM_CRC32Extend(benchmark::State& state) { ExtendBench(state, 32); }
void BM_CRC64Extend(benchmark::State& state) { ExtendBench(state, 64); }

BENCHMARK(BM_ZlibCrc32)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_CRC32Extend)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_CRC64Extend)->Arg(4096)->Arg(1 << 20);

}  // namespace
