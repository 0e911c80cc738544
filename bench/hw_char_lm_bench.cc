// The character language model's costs. Select of HwrSuccinctBitVector beside
// MarisaBitVector::Select1 over the same 1M random bits (dense: half set; sparse: 1 in 1,000),
// and HwrProdLM::LabelCost over a wamerican order-5 model beside a std::unordered_map lookup of
// the same quantized n-gram costs with the same back-off walk. The same queries run in each pair.

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_bit_vector.h"
#include "research/handwriting/language/succinct.h"
#include "research/handwriting/language/trie.h"
#include "research/handwriting/language/trie_writer.h"

namespace {

using i18n_input::engine::hmm::MarisaBitVector;
using research_handwriting::CharLmCosts;
using research_handwriting::HwrSuccinctBitVector;
using research_handwriting::HwrTrie;

// One set of random bits in both encodings, with the ranks that both select benchmarks ask for.
// The serialized image stays in the struct, so its bytes live as long as the vector deserialized
// from it.
struct Bits {
  std::string image;
  HwrSuccinctBitVector hwr;
  MarisaBitVector marisa;
  std::vector<uint32_t> queries;  // 1-based ranks
};

Bits* MakeBits(double density) {
  Bits* bits = new Bits;
  // The fixed seed makes runs repeatable. The one generator draws the bits first and the query
  // ranks afterwards.
  std::mt19937 rng(11);
  std::bernoulli_distribution bit(density);
  std::vector<bool> values(1 << 20);
  for (size_t i = 0; i < values.size(); ++i) {
    values[i] = bit(rng);
    bits->marisa.PushBack(values[i]);
  }
  // Build comes after the last PushBack and before any Select1.
  bits->marisa.Build(false, true);
  bits->image = research_handwriting::SerializeHwrSuccinctBitVector(
      values, research_handwriting::kCharLmOnesPerBlock, research_handwriting::kCharLmOnesPerEntry,
      research_handwriting::kCharLmSparseSpan);
  std::string error;
  bits->hwr.Deserialize(reinterpret_cast<const uint8_t*>(bits->image.data()), bits->image.size(),
                        &error);
  const uint32_t ones = static_cast<uint32_t>(bits->hwr.num_ones());
  // The modulo plus one keeps each rank within 1..ones. The count is a power of two, so the
  // benchmarks can wrap their index with `& 4095`. At density 0.001 there are only about 1,000
  // ones, so ranks repeat.
  for (int i = 0; i < 4096; ++i) bits->queries.push_back(1 + rng() % ones);
  return bits;
}

const Bits& GetBits(bool dense) {
  // Both vectors are built on the first call, whichever is asked for; the benchmarks call this
  // before their loops, so the building is not timed.
  static const Bits* d = MakeBits(0.5);
  static const Bits* s = MakeBits(0.001);
  return dense ? *d : *s;
}

void BM_HwrSelect(benchmark::State& state) {
  const Bits& bits = GetBits(state.range(0) == 1);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bits.hwr.Select(bits.queries[i++ & 4095]));
  }
}
BENCHMARK(BM_HwrSelect)->Arg(1)->Arg(0);

void BM_MarisaSelect1(benchmark::State& state) {
  const Bits& bits = GetBits(state.range(0) == 1);
  size_t i = 0;
  for (auto _ : state) {
    // Select1 is given 0-based ranks: the stored rank 1, the first set bit, becomes 0.
    benchmark::DoNotOptimize(bits.marisa.Select1(bits.queries[i++ & 4095] - 1));
  }
}
BENCHMARK(BM_MarisaSelect1)->Arg(1)->Arg(0);

struct Model {
  std::string file;
  HwrTrie trie;
  // Reversed n-gram joined by '\t' -> quantized cost; nodes without a cost hold NaN.
  std::unordered_map<std::string, float> map;
  // Taken from the trie, so that the map walk caps its history at the model's own depth.
  int depth = 0;
  std::vector<std::vector<std::string>> queries;  // symbol sequences from "<S>"
};

const Model& GetModel() {
  static const Model* model = [] {
    Model* m = new Model;
    std::ifstream in("/usr/share/dict/american-english");
    std::vector<std::string> words;
    for (std::string w; std::getline(in, w);) words.push_back(w);
    const CharLmCosts costs = research_handwriting::CountCharLm(words, 5);
    std::string error;
    research_handwriting::WriteCharLmFile(costs, &m->file, &error);
    m->trie.DeserializeSuccinct(reinterpret_cast<const uint8_t*>(m->file.data()), m->file.size(),
                                &error);
    m->depth = m->trie.depth();
    // Indexed by n-gram length, up to the order of 5, hence six slots.
    std::vector<double> max_cost(6, 0);
    for (const auto& e : costs)
      max_cost[e.first.size()] = std::max(max_cost[e.first.size()], e.second);
    for (const auto& e : costs) {
      // Each length has its own step, with its largest cost at 254. If that cost is 12.7 the step
      // is 0.05, and a cost of 3.02 becomes 60 steps, or 3.0. A zero step would divide by zero, so
      // it yields cost 0.
      const float scale = static_cast<float>(max_cost[e.first.size()] / 254.0);
      const double v = scale > 0 ? std::min(254.0, std::round(e.second / scale)) : 0.0;
      std::string key;
      for (auto s = e.first.rbegin(); s != e.first.rend(); ++s) key += *s + "\t";
      // Assignment replaces a NaN that a longer n-gram may have left under this key, while the
      // emplace below never overwrites a cost, so the order of the n-grams does not matter.
      m->map[key] = static_cast<float>(v) * scale;
      // Inner nodes without a cost of their own.
      std::string prefix;
      // The walk in BM_UnorderedMapLookup stops at the first absent key, so every prefix of a
      // stored key must be present.
      for (auto s = e.first.rbegin(); s != e.first.rend(); ++s) {
        prefix += *s + "\t";
        m->map.emplace(prefix, NAN);
      }
    }
    std::mt19937 rng(5);
    for (int i = 0; i < 1000; ++i) {
      const std::string& w = words[rng() % words.size()];
      std::vector<std::string> q = {"<S>"};
      for (char c : w) q.push_back(std::string(1, c));  // bytes: wamerican is mostly ASCII
      m->queries.push_back(q);
    }
    return m;
  }();
  return *model;
}

// Runs the queries one after another, each from an empty history, through `lookup`, and
// counts nanoseconds per symbol.
template <typename Lookup>
void RunQueries(benchmark::State& state, Lookup lookup) {
  // Fetched before the loop, which keeps building the model out of the timing.
  const Model& m = GetModel();
  size_t i = 0, lookups = 0;
  for (auto _ : state) {
    std::deque<std::string> history;
    for (const std::string& s : m.queries[i++ % m.queries.size()]) {
      benchmark::DoNotOptimize(lookup(m, s, &history));
      ++lookups;
    }
  }
  // The rate divides the lookups by the elapsed time and the inversion turns that into time per
  // lookup: 2,000 lookups in 100 microseconds give 50 ns.
  state.counters["ns_per_lookup"] = benchmark::Counter(
      static_cast<double>(lookups), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_HwrTrieLookup(benchmark::State& state) {
  RunQueries(state, [](const Model& m, const std::string& s, std::deque<std::string>* history) {
    float cost = 0;
    m.trie.Lookup(s, history, &cost);
    return cost;
  });
}
BENCHMARK(BM_HwrTrieLookup);

void BM_UnorderedMapLookup(benchmark::State& state) {
  RunQueries(state, [](const Model& m, const std::string& s, std::deque<std::string>* history) {
    // The new symbol goes in before the cut from the front, so the oldest context is what drops
    // out.
    history->push_back(s);
    while (history->size() > static_cast<size_t>(m.depth)) history->pop_front();
    const size_t b = history->size();
    // Length of the longest match that has a cost. The history is cut to it at the end, so the
    // next symbol extends only matched context.
    size_t best = 0;
    std::string key;
    const auto root = m.map.find("");
    float cost = root == m.map.end() ? 0 : root->second + b * 0.916291f;
    for (size_t k = 1; k <= b; ++k) {
      // Adds symbols from newest to oldest, matching the reversed keys: history a, b, c tries "c",
      // then "c b", then "c b a", each symbol followed by a tab.
      key += (*history)[b - k] + "\t";
      const auto it = m.map.find(key);
      if (it == m.map.end()) break;
      // A NaN node lets the walk go on to longer matches but leaves cost and best alone. Each
      // history symbol beyond the match adds 0.916291: three symbols with a match of two pay it
      // once.
      if (!std::isnan(it->second)) {
        cost = it->second + static_cast<float>(b - k) * 0.916291f;
        best = k;
      }
    }
    while (history->size() > best) history->pop_front();
    return cost;
  });
}
BENCHMARK(BM_UnorderedMapLookup);

}  // namespace
