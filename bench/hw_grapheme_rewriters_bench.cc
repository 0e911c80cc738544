// Grapheme splits of a 12-grapheme Devanagari label: the "graphemes" rewriter, the warm
// "subgraphemes" rewriter (every grapheme cached), and ICU's default character iterator cloned
// per call over the same UTF-8 text as the reference.

#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <memory>
#include <string>
#include <vector>

#include "research/handwriting/segmentation/grapheme_rewriters.h"

namespace {

// क्षा मि त्र हि न्दी ... : twelve graphemes with conjuncts, signs and a nasal.
const std::string kLabel =
    "\u0915\u094D\u0937\u093E\u092E\u093F\u0924\u094D\u0930\u0939\u093F\u0928\u094D\u0926\u0940"
    "\u0915\u093E\u0902\u0938\u094D\u0924\u0930\u0928\u0947\u0917\u093E\u0935\u094B\u0902"
    "\u0926\u094D\u0927\u093E";

void BM_GraphemesRewriter(benchmark::State& state) {
  research_handwriting::GraphemeRewriter rewriter;
  std::vector<std::string> symbols;
  rewriter.SplitIntoSymbols(kLabel, &symbols);
  state.counters["graphemes"] = static_cast<double>(symbols.size());
  for (auto _ : state) {
    symbols.clear();
    rewriter.SplitIntoSymbols(kLabel, &symbols);
    benchmark::DoNotOptimize(symbols.data());
  }
}
BENCHMARK(BM_GraphemesRewriter);

void BM_SubgraphemesRewriterWarm(benchmark::State& state) {
  research_handwriting::SubGraphemeRewriter rewriter;
  std::vector<std::string> symbols;
  rewriter.SplitIntoSymbols(kLabel, &symbols);  // fills the cache
  for (auto _ : state) {
    symbols.clear();
    rewriter.SplitIntoSymbols(kLabel, &symbols);
    benchmark::DoNotOptimize(symbols.data());
  }
}
BENCHMARK(BM_SubgraphemesRewriterWarm);

void BM_IcuCharacterIteratorCloned(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> prototype(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  std::vector<std::string> symbols;
  for (auto _ : state) {
    symbols.clear();
    std::unique_ptr<icu::BreakIterator> it(prototype->clone());
    UErrorCode s = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, kLabel.data(), static_cast<int64_t>(kLabel.size()), &s);
    it->setText(ut, s);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
      symbols.emplace_back(kLabel, start, end - start);
    }
    utext_close(ut);
    benchmark::DoNotOptimize(symbols.data());
  }
}
BENCHMARK(BM_IcuCharacterIteratorCloned);

}  // namespace
