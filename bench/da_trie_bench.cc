// DATrie::Find time per key beside marisa::Trie::lookup over the same shuffled queries, and the
// build time and image size of both, on the words of /usr/share/dict/words.
// Run: build/release/bench/da_trie_bench
#include <benchmark/benchmark.h>
#include <marisa.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/da_trie.h"
#include "i18n/input/engine/hmm/internal/storage/trie/da_trie_builder.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::hmm::DATrieBuilder;
using i18n_input::engine::hmm::TrieBuilderInterface;
using i18n_input::engine::hmm::TrieInterface;

// Builds a DATrie and a marisa trie from one sorted, duplicate-free word list, times looking up
// the whole list in each, then times the two builds. The word list, its shuffled copy and the two
// shared tries are function-local statics, made on first use and then reused. The lookup
// benchmarks fetch them before their loops, which keeps that setup out of the timing. The build
// benchmarks make a new trie in each iteration and report its size as a counter.
const std::vector<std::string>& Words() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> out;
    std::ifstream in("/usr/share/dict/words");
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty()) out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }();
  return words;
}

const std::vector<std::string>& Queries() {
  static const std::vector<std::string> queries = [] {
    std::vector<std::string> q = Words();
    // The fixed seed gives both lookup benchmarks the same order, and shuffling keeps neighbouring
    // queries from sharing long prefixes as they would in sorted order.
    std::shuffle(q.begin(), q.end(), std::mt19937(7));
    return q;
  }();
  return queries;
}

std::unique_ptr<TrieInterface> BuildDATrie() {
  const std::vector<std::string>& words = Words();
  std::vector<TrieBuilderInterface::Entry> entries(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    // The entry holds a pointer into the static word list, not a copy, so the bytes stay valid
    // throughout Build.
    entries[i].key = words[i].data();
    entries[i].key_length = static_cast<int>(words[i].size());
    MemoryChunk value;
    value.Resize(4);
    // The value is the word's index in sorted order, stored as four bytes in the machine's byte
    // order.
    const int32_t v = static_cast<int32_t>(i);
    std::memcpy(value.mutable_data(), &v, 4);
    entries[i].values.push_back(value);
  }
  return std::unique_ptr<TrieInterface>(
      DATrieBuilder().Build(TrieBuilderInterface::Options(), &entries));
}

// Marisa is given the keys alone, while BuildDATrie also hands over a 4-byte value per word, which
// matters when comparing file_bytes.
void BuildMarisa(marisa::Trie* trie) {
  marisa::Keyset keyset;
  for (const std::string& word : Words()) keyset.push_back(word.data(), word.size());
  trie->build(keyset);
}

const TrieInterface& SharedDATrie() {
  static std::unique_ptr<TrieInterface> trie(BuildDATrie());
  return *trie;
}

const marisa::Trie& SharedMarisa() {
  static marisa::Trie* trie = [] {
    marisa::Trie* t = new marisa::Trie;
    BuildMarisa(t);
    return t;
  }();
  return *trie;
}

void BM_DATrieFind(benchmark::State& state) {
  const TrieInterface& trie = SharedDATrie();
  const std::vector<std::string>& queries = Queries();
  size_t found = 0;
  for (auto _ : state) {
    for (const std::string& q : queries) {
      uint32_t id;
      found += trie.Find(q.data(), static_cast<int>(q.size()), &id);
    }
  }
  // Each hit adds 1, so 3 queries over 10 iterations must total 30; checking after the loop keeps
  // the comparison out of the timing.
  if (found != queries.size() * state.iterations()) state.SkipWithError("a word was not found");
  state.SetItemsProcessed(state.iterations() * queries.size());
}
BENCHMARK(BM_DATrieFind)->Unit(benchmark::kMillisecond);

void BM_MarisaLookup(benchmark::State& state) {
  const marisa::Trie& trie = SharedMarisa();
  const std::vector<std::string>& queries = Queries();
  // One agent serves all the queries, so its internal state is not allocated anew for each lookup.
  marisa::Agent agent;
  size_t found = 0;
  for (auto _ : state) {
    for (const std::string& q : queries) {
      agent.set_query(q.data(), q.size());
      found += trie.lookup(agent);
    }
  }
  if (found != queries.size() * state.iterations()) state.SkipWithError("a word was not found");
  state.SetItemsProcessed(state.iterations() * queries.size());
}
BENCHMARK(BM_MarisaLookup)->Unit(benchmark::kMillisecond);

void BM_DATrieBuild(benchmark::State& state) {
  uint32_t size = 0;
  for (auto _ : state) {
    std::unique_ptr<TrieInterface> trie(BuildDATrie());
    // The size is read here because the trie is destroyed at the end of the iteration; that
    // destruction is timed too.
    size = trie->GetSerializedSize();
  }
  state.counters["keys"] = static_cast<double>(Words().size());
  state.counters["file_bytes"] = size;
}
BENCHMARK(BM_DATrieBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MarisaBuild(benchmark::State& state) {
  size_t size = 0;
  for (auto _ : state) {
    marisa::Trie trie;
    BuildMarisa(&trie);
    size = trie.io_size();
  }
  state.counters["keys"] = static_cast<double>(Words().size());
  state.counters["file_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_MarisaBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
