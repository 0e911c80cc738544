// A single-trie static dictionary over wamerican (key: the lower-cased word, values: its
// spellings), raw key-value table, on shuffled keys, in one run:
//   - exact lookup through one reused key iterator (Reset, Push of the key, GetEntryId) beside
//     MarisaTrie::Find on the dictionary's own trie and marisa::Trie::lookup on the same image;
//   - GetValueString of the key's first entry beside MarisaTrie::GetKey and
//     marisa::Trie::reverse_lookup of the value's key id.
// Run: build/release/bench/single_trie_dictionary_bench --benchmark_repetitions=9
//        --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <marisa.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/dictionary/single_trie_static_dictionary.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "kit/writers/single_trie_static_dictionary_writer.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::hmm::DictionaryIteratorPtr;
using i18n_input::engine::hmm::EntryId;
using i18n_input::engine::hmm::SingleTrieStaticDictionary;
namespace single_trie_writer = i18n_input::engine::hmm::single_trie_writer;

// Builds a dictionary image in memory from the word list, then times lookups and string recovery
// through the dictionary, through its own trie and through libmarisa over the same trie bytes. The
// constructor works in a fixed order: write the image, load it, map the trie, then resolve each
// key to its first entry and that entry's value id. Index i refers to the same key in keys,
// first_entries and value_ids. A failed load or lookup aborts, so the benchmarks query only what
// was found here. libmarisa reads the mapped bytes in place, so image must outlive trie.
struct Fixture {
  std::vector<std::string> keys;       // shuffled
  std::vector<EntryId> first_entries;  // of each key
  std::vector<uint32_t> value_ids;     // key id of each first entry's value
  MemoryChunk image;
  SingleTrieStaticDictionary dict;
  marisa::Trie trie;

  Fixture() {
    std::ifstream in("/usr/share/dict/words");
    single_trie_writer::Spec spec;
    for (std::string line; std::getline(in, line);) {
      if (line.empty()) continue;
      std::string key = line;
      // The inner cast keeps bytes above 127 from reaching tolower as negative values. Lines such
      // as "Polish" and "polish" fall under one key with two values.
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      spec.keys[key].push_back({line, 0});
    }
    if (spec.keys.empty()) std::abort();
    const single_trie_writer::Parts parts = single_trie_writer::ImageParts(spec);
    const std::string bytes = parts.Join();
    if (!image.Resize(static_cast<uint32_t>(bytes.size()))) std::abort();
    std::memcpy(image.mutable_data(), bytes.data(), bytes.size());
    // The load has to account for every byte of the image; any other result aborts.
    if (dict.Load(image) != static_cast<int32_t>(bytes.size())) std::abort();
    // The trie part follows these four parts. Its first 8 bytes give the length of the marisa
    // image, which itself starts 16 bytes in.
    const size_t trie_offset = parts.header.size() + parts.kv_nodes.size() + parts.payloads.size() +
                               parts.range_bits.size();
    uint64_t image_size;
    std::memcpy(&image_size, image.data() + trie_offset, 8);
    trie.map(image.data() + trie_offset + 16, image_size);
    for (const auto& key : spec.keys) keys.push_back(key.first);
    std::mt19937 rng(1);
    // The fixed seed repeats the same order in each run, and shuffling keeps successive queries
    // from walking neighbouring keys.
    std::shuffle(keys.begin(), keys.end(), rng);
    DictionaryIteratorPtr it(dict.CreateKeyIterator(0));
    for (const std::string& key : keys) {
      it->Reset();
      EntryId id;
      std::string value;
      if (!it->Push(key.data(), static_cast<int32_t>(key.size())) || !it->GetEntryId(&id) ||
          !it->GetValueString(&value)) {
        std::abort();
      }
      first_entries.push_back(id);
      marisa::Agent agent;
      agent.set_query(value.data(), value.size());
      // Values are stored in the same trie as the keys, so each spelling has a key id there. The
      // two reverse benchmarks turn these ids back into strings.
      if (!trie.lookup(agent)) std::abort();
      value_ids.push_back(static_cast<uint32_t>(agent.key().id()));
    }
  }
};

const Fixture& Words() {
  // Built on first use and never freed; each benchmark calls Words() before its loop, so setup is
  // not timed.
  static const Fixture* fixture = new Fixture();
  return *fixture;
}

// One iteration is a pass over all keys, so the reported time is per pass and the item rate gives
// the cost per key. A key that Push fails to match shows up as a failed GetEntryId.
void BM_KeyIteratorLookup(benchmark::State& state) {
  const Fixture& f = Words();
  DictionaryIteratorPtr it(f.dict.CreateKeyIterator(0));
  EntryId id;
  for (auto _ : state) {
    for (const std::string& key : f.keys) {
      it->Reset();
      it->Push(key.data(), static_cast<int32_t>(key.size()));
      if (!it->GetEntryId(&id)) std::abort();
      benchmark::DoNotOptimize(id.id);
    }
  }
  state.SetItemsProcessed(state.iterations() * f.keys.size());
}

// Stops at the key id, so the gap to BM_KeyIteratorLookup covers the iterator and the step from
// key to entry.
void BM_TrieFind(benchmark::State& state) {
  const Fixture& f = Words();
  uint32_t key_id = 0;
  for (auto _ : state) {
    for (const std::string& key : f.keys) {
      if (!f.dict.trie()->Find(key.data(), static_cast<int>(key.size()), &key_id)) std::abort();
      benchmark::DoNotOptimize(key_id);
    }
  }
  state.SetItemsProcessed(state.iterations() * f.keys.size());
}

void BM_MarisaLookup(benchmark::State& state) {
  const Fixture& f = Words();
  // One agent serves all queries, so its internal state is allocated once and not for each key.
  marisa::Agent agent;
  for (auto _ : state) {
    for (const std::string& key : f.keys) {
      agent.set_query(key.data(), key.size());
      if (!f.trie.lookup(agent)) std::abort();
      benchmark::DoNotOptimize(agent.key().id());
    }
  }
  state.SetItemsProcessed(state.iterations() * f.keys.size());
}

void BM_GetValueString(benchmark::State& state) {
  const Fixture& f = Words();
  // Reused across calls, so its buffer need not be allocated anew for each value.
  std::string value;
  for (auto _ : state) {
    for (const EntryId& id : f.first_entries) {
      if (!f.dict.GetValueString(id.id, id.flags, &value)) std::abort();
      benchmark::DoNotOptimize(value.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * f.first_entries.size());
}

void BM_TrieGetKey(benchmark::State& state) {
  const Fixture& f = Words();
  std::string value;
  for (auto _ : state) {
    for (uint32_t id : f.value_ids) {
      if (!f.dict.trie()->GetKey(id, &value)) std::abort();
      benchmark::DoNotOptimize(value.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * f.value_ids.size());
}

void BM_MarisaReverseLookup(benchmark::State& state) {
  const Fixture& f = Words();
  marisa::Agent agent;
  for (auto _ : state) {
    for (uint32_t id : f.value_ids) {
      // Passing a number sets an id query, which is what reverse_lookup reads. The resulting key
      // points into the agent's own buffer and lasts only until the next query.
      agent.set_query(static_cast<size_t>(id));
      f.trie.reverse_lookup(agent);
      benchmark::DoNotOptimize(agent.key().ptr());
    }
  }
  state.SetItemsProcessed(state.iterations() * f.value_ids.size());
}

BENCHMARK(BM_KeyIteratorLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrieFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarisaLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetValueString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrieGetKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarisaReverseLookup)->Unit(benchmark::kMillisecond);

}  // namespace
