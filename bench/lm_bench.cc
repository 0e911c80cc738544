// The LOUDS n-gram model on the essay model (a Louds16 order-3 model of the 65,000 most frequent
// entries of rime-essay's essay.txt, bigrams and trigrams from splitting longer entries into
// vocabulary words, absolute discounting), in one run:
//   - HistoryWordCost of unigram, bigram and trigram hits and of back-off misses (the trigram
//     and the bigram both absent), and 3-word NGramCost of stored trigrams;
//   - beside each, the bare LoudsTrie::FindChild calls the query makes (its floor);
//   - beside each, a back-off scorer over std::unordered_map holding the same n-grams;
//   - BigramModelReader::NGramCost of stored and missing essay bigrams (the bigram model of the
//     same unigrams and bigrams) beside the LOUDS model's HistoryWordCost of the same pairs;
//   - a composed model (that bigram model as base, one small sub-model over ids past the
//     vocabulary) scoring the same pairs, none in the sub-model, beside its base called directly.
// Every iteration runs 4096 precomputed queries; "query" is the time of one. Bytes per n-gram
// of both forms are printed at start.
// Run: build/release/bench/lm_bench --benchmark_repetitions=9
//        --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/lm/bigram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm/composed_ngram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm/louds_ngram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm/louds_ngram_model_testing.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/bigram_model_writer.h"
#include "kit/writers/louds_ngram_model_writer.h"

namespace {

using namespace i18n_input::engine;
using namespace i18n_input::engine::hmm;

constexpr uint32_t kQueries = 4096;
constexpr char kEssay[] = "/usr/share/rime-data/essay.txt";

// Bytes allocated through it, for the size of the hash map.
size_t allocated_bytes = 0;
template <typename T>
struct CountingAllocator {
  typedef T value_type;
  CountingAllocator() = default;
  template <typename U>
  CountingAllocator(const CountingAllocator<U>&) {}
  // NOLINTBEGIN(bugprone-sizeof-expression): T is the element type, a pointer for the buckets
  T* allocate(size_t n) {
    allocated_bytes += n * sizeof(T);
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) {
    allocated_bytes -= n * sizeof(T);
    ::operator delete(p);
  }
  // NOLINTEND(bugprone-sizeof-expression)
  template <typename U>
  bool operator==(const CountingAllocator<U>&) const {
    return true;
  }
  template <typename U>
  bool operator!=(const CountingAllocator<U>&) const {
    return false;
  }
};

// The back-off scorer over a hash map: n-grams keyed by their word ids + 1 in 20 bits each.
class HashScorer {
 public:
  struct Entry {
    float score;
    float backoff;
  };

  static uint64_t Key(int a, int b, int c) {
    return (static_cast<uint64_t>(a + 1) << 40) | (static_cast<uint64_t>(b + 1) << 20) |
           static_cast<uint64_t>(c + 1);
  }

  void Add(const std::vector<int>& words, float score, float backoff) {
    const int n = static_cast<int>(words.size());
    const int a = n >= 3 ? words[n - 3] : -1, b = n >= 2 ? words[n - 2] : -1;
    map_[Key(a, b, words[n - 1])] = Entry{score, backoff};
  }

  // Score of c after the context (a, b); -1 for a missing context word.
  float Cost(int a, int b, int c) const {
    float backoff = 0;
    if (a >= 0) {
      auto it = map_.find(Key(a, b, c));
      if (it != map_.end()) return it->second.score;
      auto context = map_.find(Key(-1, a, b));
      if (context != map_.end()) backoff += context->second.backoff;
    }
    if (b >= 0) {
      auto it = map_.find(Key(-1, b, c));
      if (it != map_.end()) return backoff + it->second.score;
      auto context = map_.find(Key(-1, -1, b));
      if (context != map_.end()) backoff += context->second.backoff;
    }
    auto it = map_.find(Key(-1, -1, c));
    return it == map_.end() ? backoff - 50.0f : backoff + it->second.score;
  }

  size_t size() const { return map_.size(); }

 private:
  std::unordered_map<uint64_t, Entry, std::hash<uint64_t>, std::equal_to<uint64_t>,
                     CountingAllocator<std::pair<const uint64_t, Entry>>>
      map_;
};

struct Query {
  uint64_t history;  // LOUDS node of the context
  int a, b, c;       // context words (-1 when absent) and the word
  int node1, node2;  // the FindChild calls of the query: (node1, c), (node2, c); -1 for none
  int label2;
};

struct Model {
  louds_writer::ModelSpec spec;
  louds_writer::Layout layout;
  std::string image;
  Louds16NgramModelReader reader;
  HashScorer hash;
  std::vector<Query> unigrams, bigrams, trigrams, misses, ngrams;
  std::string bigram_image, composed_image;
  BigramModelReader bigram;
  ComposedNGramModelReader composed;
  // Word pairs: stored bigrams, and pairs stored neither as bigrams nor as trigram prefixes.
  std::vector<std::pair<int, int>> pair_hits, pair_misses;

  Model() {
    if (!louds_writer::BuildEssaySpec(kEssay, 65000, &spec)) {
      std::fprintf(stderr, "%s is missing: scripts/install-deps installs rime-essay\n", kEssay);
      std::exit(1);
    }
    layout = louds_writer::MakeLayout(spec);
    image = louds_writer::WriteModel(spec, louds_writer::Labels::k16);
    if (reader.LoadFromChunk(storage_testing::ChunkFromString(image)) == 0) std::abort();
    size_t counts[4] = {};
    std::vector<const louds_writer::NGram*> bigram_list, trigram_list;
    for (const louds_writer::NGram& g : spec.ngrams) {
      ++counts[g.words.size()];
      hash.Add(g.words, -louds_testing::CodeLevel(g.score_code),
               -louds_testing::CodeLevel(g.backoff_code));
      if (g.words.size() == 2) bigram_list.push_back(&g);
      if (g.words.size() == 3) trigram_list.push_back(&g);
    }
    const size_t total = spec.ngrams.size();
    std::printf("essay model: %zu unigrams, %zu bigrams, %zu trigrams\n", counts[1], counts[2],
                counts[3]);
    std::printf("bytes per n-gram: LOUDS image %.2f (%zu bytes), unordered_map %.2f (%zu bytes)\n",
                static_cast<double>(image.size()) / total, image.size(),
                static_cast<double>(allocated_bytes) / total, allocated_bytes);

    std::mt19937 rng(1);
    const int vocabulary = static_cast<int>(spec.vocabulary.size());
    auto node = [&](const std::vector<int>& words) {
      return static_cast<int>(layout.node_of.at(words));
    };
    for (uint32_t i = 0; i < kQueries; ++i) {
      const int w = static_cast<int>(rng() % vocabulary);
      unigrams.push_back({0, -1, -1, w, -1, -1, 0});
      const auto& bg = bigram_list[rng() % bigram_list.size()]->words;
      bigrams.push_back({static_cast<uint64_t>(bg[0] + 1), -1, bg[0], bg[1], bg[0] + 1, -1, 0});
      const auto& tg = trigram_list[rng() % trigram_list.size()]->words;
      const int context = node({tg[0], tg[1]});
      trigrams.push_back({static_cast<uint64_t>(context), tg[0], tg[1], tg[2], context, -1, 0});
      ngrams.push_back({0, tg[0], tg[1], tg[2], tg[0] + 1, context, 0});
    }
    // Misses: a stored bigram context followed by a word that extends neither it nor its last word.
    while (misses.size() < kQueries) {
      const auto& bg = bigram_list[rng() % bigram_list.size()]->words;
      const int w = static_cast<int>(rng() % vocabulary);
      if (layout.node_of.count({bg[0], bg[1], w}) || layout.node_of.count({bg[1], w})) continue;
      const int context = node(bg);
      misses.push_back({static_cast<uint64_t>(context), bg[0], bg[1], w, context, bg[1] + 1, 0});
    }
    // The bare calls of NGramCost: FindChild(a + 1, b) then FindChild(node(a b), c).
    for (Query& q : ngrams) q.label2 = q.b;

    // The bigram model of the same unigrams and bigrams.
    bigram_writer::BigramSpec bigram_spec;
    bigram_spec.lists.resize(vocabulary);
    for (const louds_writer::NGram& g : spec.ngrams) {
      if (g.words.size() == 1) {
        bigram_spec.unigrams.push_back(g.score_code);
        bigram_spec.backoffs.push_back(g.backoff_code);
      } else if (g.words.size() == 2) {
        bigram_spec.lists[g.words[0]].push_back({static_cast<uint16_t>(g.words[1]), g.score_code});
      }
    }
    bigram_spec.default_unigram = 255;
    bigram_image = bigram_writer::BigramImage(
        bigram_writer::TableImage(
            {vocabulary - 1, spec.sentence_start, spec.sentence_end, spec.unknown, -1, -1}),
        bigram_spec);
    if (bigram.LoadFromChunk(storage_testing::ChunkFromString(bigram_image)) == 0) std::abort();
    bigram_writer::BigramSpec small;
    small.lists.resize(70010);
    small.unigrams.assign(70010, 10);
    small.backoffs.assign(70010, 1);
    composed_image = bigram_writer::ComposedImage(
        bigram_image,
        {{70000, 70009, 70000,
          bigram_writer::BigramImage(bigram_writer::TableImage({70009, 0, 1, 2, -1, -1}), small)}});
    if (composed.LoadFromChunk(storage_testing::ChunkFromString(composed_image)) == 0) {
      std::abort();
    }
    std::printf("bigram model: %zu bytes (%.2f per unigram and bigram)\n", bigram_image.size(),
                static_cast<double>(bigram_image.size()) / (counts[1] + counts[2]));
    for (uint32_t i = 0; i < kQueries; ++i) {
      const auto& bg = bigram_list[rng() % bigram_list.size()]->words;
      pair_hits.push_back({bg[0], bg[1]});
    }
    while (pair_misses.size() < kQueries) {
      const int p = static_cast<int>(rng() % vocabulary), w = static_cast<int>(rng() % vocabulary);
      if (layout.node_of.count({p, w}) == 0) pair_misses.push_back({p, w});
    }
  }
};

const Model& GetModel() {
  static const Model* model = new Model();
  return *model;
}

const std::vector<Query>& QueriesOf(const Model& m, int kind) {
  switch (kind) {
    case 0:
      return m.unigrams;
    case 1:
      return m.bigrams;
    case 2:
      return m.trigrams;
    case 3:
      return m.misses;
    default:
      return m.ngrams;
  }
}

void SetCounters(benchmark::State& state) {
  state.counters["query"] = benchmark::Counter(
      kQueries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_HistoryWordCost(benchmark::State& state) {
  const Model& m = GetModel();
  const std::vector<Query>& queries = QueriesOf(m, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    float sum = 0;
    for (const Query& q : queries) {
      uint64_t history;
      sum += m.reader.HistoryWordCost(&q.history, q.c, &history, nullptr);
      benchmark::DoNotOptimize(history);
    }
    benchmark::DoNotOptimize(sum);
  }
  SetCounters(state);
}

void BM_NGramCost(benchmark::State& state) {
  const Model& m = GetModel();
  for (auto _ : state) {
    float sum = 0;
    for (const Query& q : m.ngrams) {
      const int words[3] = {q.a, q.b, q.c};
      sum += m.reader.NGramCost(words, 3, nullptr, nullptr);
    }
    benchmark::DoNotOptimize(sum);
  }
  SetCounters(state);
}

// The FindChild calls each query of the kind makes, and nothing else.
void BM_BareFindChild(benchmark::State& state) {
  const Model& m = GetModel();
  const int kind = static_cast<int>(state.range(0));
  const std::vector<Query>& queries = QueriesOf(m, kind);
  const auto& trie = *m.reader.louds_trie();
  for (auto _ : state) {
    int sum = 0;
    for (const Query& q : queries) {
      if (kind == 4) {  // NGramCost: the context's child, then the word's
        sum += trie.FindChild(q.node1, static_cast<uint16_t>(q.label2));
        sum += trie.FindChild(q.node2, static_cast<uint16_t>(q.c));
        continue;
      }
      if (q.node1 >= 0) sum += trie.FindChild(q.node1, static_cast<uint16_t>(q.c));
      if (q.node2 >= 0) sum += trie.FindChild(q.node2, static_cast<uint16_t>(q.c));
    }
    benchmark::DoNotOptimize(sum);
  }
  SetCounters(state);
}

void BM_HashScorer(benchmark::State& state) {
  const Model& m = GetModel();
  const std::vector<Query>& queries = QueriesOf(m, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    float sum = 0;
    for (const Query& q : queries) sum += m.hash.Cost(q.a, q.b, q.c);
    benchmark::DoNotOptimize(sum);
  }
  SetCounters(state);
}

const std::vector<std::pair<int, int>>& PairsOf(const Model& m, int kind) {
  return kind == 0 ? m.pair_hits : m.pair_misses;
}

// Both models are called through the interface, as the decoders call them: the pointer is
// hidden from the optimizer so neither call is devirtualized.
void ScorePairs(benchmark::State& state, const LanguageModelReaderBase* model) {
  const std::vector<std::pair<int, int>>& pairs =
      PairsOf(GetModel(), static_cast<int>(state.range(0)));
  benchmark::DoNotOptimize(model);
  const LanguageModelReaderBase& reader = *model;
  for (auto _ : state) {
    float sum = 0;
    for (const auto& p : pairs) {
      const int words[2] = {p.first, p.second};
      sum += reader.NGramCost(words, 2, nullptr, nullptr);
    }
    benchmark::DoNotOptimize(sum);
  }
  SetCounters(state);
}

// Pairs: 0 stored bigrams, 1 missing ones (back-off).
void BM_BigramModelNGramCost(benchmark::State& state) { ScorePairs(state, &GetModel().bigram); }
void BM_ComposedNGramCost(benchmark::State& state) { ScorePairs(state, &GetModel().composed); }

// The same pairs on the LOUDS model, from the history of the first word.
void BM_LoudsBigram(benchmark::State& state) {
  const Model& m = GetModel();
  const std::vector<std::pair<int, int>>& pairs = PairsOf(m, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    float sum = 0;
    for (const auto& p : pairs) {
      const uint64_t history = static_cast<uint64_t>(p.first) + 1;
      sum += m.reader.HistoryWordCost(&history, p.second, nullptr, nullptr);
    }
    benchmark::DoNotOptimize(sum);
  }
  SetCounters(state);
}

BENCHMARK(BM_BigramModelNGramCost)->DenseRange(0, 1);
BENCHMARK(BM_ComposedNGramCost)->DenseRange(0, 1);
BENCHMARK(BM_LoudsBigram)->DenseRange(0, 1);

// Kinds: 0 unigram hit, 1 bigram hit, 2 trigram hit, 3 back-off miss, 4 3-word NGramCost.
BENCHMARK(BM_HistoryWordCost)->DenseRange(0, 3);
BENCHMARK(BM_NGramCost);
BENCHMARK(BM_BareFindChild)->DenseRange(1, 4);
BENCHMARK(BM_HashScorer)->DenseRange(0, 4);

}  // namespace
