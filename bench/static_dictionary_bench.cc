// The static dictionary over wamerican (key = the lower-cased word, value = the word) in the
// basic and the compact layout, in one run, on shuffled keys:
//   - exact key lookup through one reused key iterator (Reset, Push, GetEntryId over the run)
//     beside marisa::Trie::lookup with one reused agent on a libmarisa trie of the same keys;
//   - GetValueString of each entry beside marisa::Trie::reverse_lookup on a libmarisa trie of the
//     same values.
// Run: build/release/bench/static_dictionary_bench --benchmark_repetitions=9
//        --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <marisa.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/dictionary/static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/static_dictionary_builder.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::hmm::DictionaryBuilderInterface;
using i18n_input::engine::hmm::DictionaryBuilderOptions;
using i18n_input::engine::hmm::DictionaryInterface;
using i18n_input::engine::hmm::EntryId;
using i18n_input::engine::hmm::StaticDictionaryBuilder;

// Holds one dictionary layout together with two libmarisa tries over the same words, plus the
// shuffled queries for each benchmark. The constructor does all the work: it reads the words,
// builds the three structures, then collects the ids that the timed loops replay. Any failure
// aborts, so a benchmark never runs on a partial fixture.
struct Fixture {
  // words[i] and keys[i] belong to the same line. Keys can repeat where words do not: "Polish" and
  // "polish" both have the key "polish".
  std::vector<std::string> words, keys;
  std::vector<std::string> query_keys;  // shuffled distinct keys
  std::vector<EntryId> entry_ids;       // shuffled entries (key-id form)
  std::vector<uint32_t> value_ids;      // libmarisa value ids, same order
  std::unique_ptr<DictionaryInterface> dictionary;
  marisa::Trie key_trie, value_trie;

  explicit Fixture(bool compact) {
    std::ifstream in("/usr/share/dict/words");
    for (std::string line; std::getline(in, line);) {
      if (line.empty()) continue;
      words.push_back(line);
      std::string key = line;
      // std::tolower is undefined for negative values other than EOF, so a char above 127 has to
      // pass through unsigned char first.
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      keys.push_back(key);
    }
    if (words.empty()) std::abort();
    std::vector<DictionaryBuilderInterface::Entry> entries(words.size());
    MemoryChunk payload;
    payload.Resize(1);
    payload.mutable_data()[0] = 1;
    for (size_t i = 0; i < words.size(); ++i) {
      // The entries hold bare pointers into keys and words. Neither vector may change while
      // entries is in use, which lasts until the value lookups below.
      entries[i].key = keys[i].data();
      entries[i].key_length = static_cast<int32_t>(keys[i].size());
      entries[i].value = words[i].data();
      entries[i].value_length = static_cast<int32_t>(words[i].size());
      entries[i].payload = payload;
    }
    DictionaryBuilderOptions options;
    options.compact = compact;
    // Build receives the entries by pointer; the key_entry_id read from them further down is not
    // set anywhere in this constructor, so the entries must be kept after the call.
    dictionary.reset(StaticDictionaryBuilder().Build(options, &entries));
    if (dictionary == nullptr) std::abort();
    marisa::Keyset key_set, value_set;
    for (size_t i = 0; i < words.size(); ++i) {
      key_set.push_back(keys[i].data(), keys[i].size());
      value_set.push_back(words[i].data(), words[i].size());
    }
    key_trie.build(key_set, MARISA_LABEL_ORDER);
    value_trie.build(value_set, MARISA_LABEL_ORDER);
    // The fixed seed repeats the same sequence of random numbers in each run, which keeps
    // repetitions comparable.
    std::mt19937 rng(1);
    // The entries are shuffled before either id list is filled, so entry_ids[i] and value_ids[i]
    // refer to the same word and both benchmarks visit the words in one order.
    std::shuffle(entries.begin(), entries.end(), rng);
    for (const auto& entry : entries) {
      entry_ids.push_back(entry.key_entry_id);
      marisa::Agent agent;
      agent.set_query(entry.value, entry.value_length);
      if (!value_trie.lookup(agent)) std::abort();
      value_ids.push_back(static_cast<uint32_t>(agent.key().id()));
    }
    query_keys = keys;
    // std::unique removes only neighbouring duplicates, hence the sort. A key shared by several
    // words is then queried once, and its iterator run yields all of its entries.
    std::sort(query_keys.begin(), query_keys.end());
    query_keys.erase(std::unique(query_keys.begin(), query_keys.end()), query_keys.end());
    std::shuffle(query_keys.begin(), query_keys.end(), rng);
  }
};

// The first call builds both layouts, whichever argument is running. Benchmarks call this before
// their timed loop so that the building is not measured.
const Fixture& Of(const benchmark::State& state) {
  static const Fixture* basic = new Fixture(false);
  static const Fixture* compact = new Fixture(true);
  return state.range(0) == 0 ? *basic : *compact;
}

// Items are counted per pass over the query list, so the reported rate is in lookups per second
// rather than passes.
void SetLabel(benchmark::State& state, size_t items) {
  state.SetLabel(state.range(0) == 0 ? "basic" : "compact");
  state.SetItemsProcessed(state.iterations() * items);
}

void BM_KeyLookup(benchmark::State& state) {
  const Fixture& f = Of(state);
  DictionaryInterface::Iterator* it = f.dictionary->CreateKeyIterator(0);
  EntryId id;
  for (auto _ : state) {
    for (const std::string& key : f.query_keys) {
      // The iterator is shared by all keys, so the previous key has to be cleared before the next
      // is pushed.
      it->Reset();
      if (!it->Push(key.data(), static_cast<int32_t>(key.size()))) std::abort();
      // One key can have several entries, and the loop visits the whole run. The time per item
      // thus covers more than finding the key.
      for (; !it->IsEnd(); it->Next()) {
        it->GetEntryId(&id);
        benchmark::DoNotOptimize(id.id);
      }
    }
  }
  // The iterator is given back through Release, not delete, after its last use.
  it->Release();
  SetLabel(state, f.query_keys.size());
}

// Each lookup gives a single key id, since libmarisa stores a repeated key once. There is no run
// of entries to walk as in BM_KeyLookup.
void BM_MarisaLookup(benchmark::State& state) {
  const Fixture& f = Of(state);
  marisa::Agent agent;
  for (auto _ : state) {
    for (const std::string& key : f.query_keys) {
      agent.set_query(key.data(), key.size());
      if (!f.key_trie.lookup(agent)) std::abort();
      benchmark::DoNotOptimize(agent.key().id());
    }
  }
  SetLabel(state, f.query_keys.size());
}

void BM_GetValueString(benchmark::State& state) {
  const Fixture& f = Of(state);
  // Declared outside the loops so that its capacity can be reused from one value to the next.
  std::string text;
  for (auto _ : state) {
    for (const EntryId& id : f.entry_ids) {
      if (!f.dictionary->GetValueString(id.id, id.flags, &text)) std::abort();
      benchmark::DoNotOptimize(text.data());
    }
  }
  SetLabel(state, f.entry_ids.size());
}

void BM_MarisaReverseLookup(benchmark::State& state) {
  const Fixture& f = Of(state);
  marisa::Agent agent;
  for (auto _ : state) {
    for (uint32_t value_id : f.value_ids) {
      // Selects the query by id. The restored text belongs to the agent and holds only until its
      // next query, so it is consumed at once.
      agent.set_query(static_cast<size_t>(value_id));
      f.value_trie.reverse_lookup(agent);
      benchmark::DoNotOptimize(agent.key().ptr());
    }
  }
  SetLabel(state, f.value_ids.size());
}

// Argument 0 selects the basic fixture and 1 the compact one. The libmarisa tries are built from
// the same words in both, so their two results serve as a baseline for each layout.
BENCHMARK(BM_KeyLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarisaLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetValueString)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarisaReverseLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
