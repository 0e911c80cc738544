// Bytes per second of structural and interchange validity and of CaseFoldUtf8, beside ICU's
// strict UTF-8 decoding loop (U8_NEXT) and ICU's full case folding of UTF-8 (ucasemap), on 4 KiB
// of ASCII, of French (mostly ASCII with accented letters), of Greek and of Chinese text.
// Run: build/release/bench/utf8_bench
#include <benchmark/benchmark.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <string>
#include <vector>

#include "util/utf8/internal/unicodetext.h"
#include "util/utf8/internal/unilib.h"

namespace {

// The kind indexes the seeds in order and is not range-checked, so it must be 0 to 3. The samples
// are built once and the reference stays valid afterwards.
const std::string& Sample(int kind) {
  static const std::vector<std::string> samples = [] {
    // A hex escape takes in all hex digits that follow it, so a letter from a to f right after one
    // needs a split literal.
    const char* const kSeeds[] = {
        "The quick brown fox jumps over the lazy dog. ",
        "D\xC3\xA9j\xC3\xA0 l'\xC3\xA9t\xC3\xA9 \xC3\xA0 No\xC3\xABl: o\xC3\xB9 est le "
        "Ma\xC3\xAEtre? ",
        "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 \xCE\x9A\xCF\x8C\xCF\x83"
        "\xCE\xBC\xCE\xB5 \xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91 ",
        "\xE4\xB8\xAD\xE6\x96\x87\xE8\xBE\x93\xE5\x85\xA5\xE6\xB3\x95\xE7\x9A\x84\xE6\xB5\x8B\xE8"
        "\xAF\x95\xE6\x96\x87\xE6\x9C\xAC\xEF\xBC\x8C",
    };
    std::vector<std::string> out;
    for (const char* seed : kSeeds) {
      // Appends whole seeds, so no multi-byte character is cut at the end. The size therefore
      // passes 4096 a little: the 45-byte ASCII seed is repeated 92 times, giving 4,140 bytes.
      std::string s;
      while (s.size() < 4096) s += seed;
      out.push_back(s);
    }
    return out;
  }();
  return samples[kind];
}

// Must stay in the order of kSeeds, since one index picks both the text and its label.
const char* const kNames[] = {"ascii", "french", "greek", "chinese"};

// Runs after the loop, when iterations() is final, and counts the real sample size instead of a
// nominal 4096.
void Label(benchmark::State& state, const std::string& s) {
  state.SetLabel(kNames[state.range(0)]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * s.size());
}

void BM_IsStructurallyValid(benchmark::State& state) {
  const std::string& s = Sample(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The samples are well-formed, so the check has to cover the whole text and can't stop early.
    benchmark::DoNotOptimize(UniLib::IsStructurallyValid(s.data(), static_cast<int>(s.size())));
  }
  Label(state, s);
}

void BM_IsInterchangeValid(benchmark::State& state) {
  const std::string& s = Sample(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(UniLib::IsInterchangeValid(s.data(), static_cast<int>(s.size())));
  }
  Label(state, s);
}

void BM_IcuStrictDecode(benchmark::State& state) {
  const std::string& s = Sample(static_cast<int>(state.range(0)));
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
  const int32_t n = static_cast<int32_t>(s.size());
  for (auto _ : state) {
    bool valid = true;
    for (int32_t i = 0; i < n;) {
      UChar32 c;
      // The macro advances i itself by the bytes it consumed, hence the loop has no increment. It
      // sets c negative on an ill-formed sequence.
      U8_NEXT(p, i, n, c);
      if (c < 0) {
        valid = false;
        break;
      }
    }
    benchmark::DoNotOptimize(valid);
  }
  Label(state, s);
}

void BM_CaseFoldUtf8(benchmark::State& state) {
  const std::string& s = Sample(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(CaseFoldUtf8(s));
  Label(state, s);
}

void BM_IcuFoldCaseUtf8(benchmark::State& state) {
  const std::string& s = Sample(static_cast<int>(state.range(0)));
  UErrorCode status = U_ZERO_ERROR;
  UCaseMap* map = ucasemap_open("", U_FOLD_CASE_DEFAULT, &status);
  // Leaves room for folding to lengthen the text: 4,140 bytes of input get a 12,436-byte buffer.
  // It is allocated once, outside the timing.
  std::vector<char> out(s.size() * 3 + 16);
  for (auto _ : state) {
    // ICU calls return without working if status already holds a failure, so it is cleared for
    // each call.
    status = U_ZERO_ERROR;
    int32_t n = ucasemap_utf8FoldCase(map, out.data(), static_cast<int32_t>(out.size()), s.data(),
                                      static_cast<int32_t>(s.size()), &status);
    // Built into a string like CaseFoldUtf8's result, so both pay for one allocation.
    std::string result(out.data(), n);
    benchmark::DoNotOptimize(result);
  }
  ucasemap_close(map);
  Label(state, s);
}

void BM_CodepointCount(benchmark::State& state) {
  const std::string& s = Sample(static_cast<int>(state.range(0)));
  UnicodeText text;
  // Wrapped once before the loop, so only the counting is timed.
  text.WrapUtf8(s.data(), static_cast<int>(s.size()));
  for (auto _ : state) benchmark::DoNotOptimize(text.CodepointCount());
  Label(state, s);
}

// DenseRange includes both ends, so 0 to 3 covers the four samples. Another seed needs a name in
// kNames and a wider range in these registrations.
BENCHMARK(BM_IsStructurallyValid)->DenseRange(0, 3);
BENCHMARK(BM_IsInterchangeValid)->DenseRange(0, 3);
BENCHMARK(BM_IcuStrictDecode)->DenseRange(0, 3);
BENCHMARK(BM_CaseFoldUtf8)->DenseRange(0, 3);
BENCHMARK(BM_IcuFoldCaseUtf8)->DenseRange(0, 3);
BENCHMARK(BM_CodepointCount)->DenseRange(0, 3);

}  // namespace
