// Exact lookup per key: DartsCloneTrie::Find beside DATrie::Find and marisa::Trie::lookup, over
// the 3,000 fixture words (the real darts-clone's zero-valued array under our key-id table) and
// over 100,000 words of /usr/share/dict/words (an array from the test builder). Keys are looked
// up in one fixed shuffled order, the same for every trie. The key-id table's share of Find is
// measured alone as PerfectHashLookup.

#include <marisa.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/storage/trie/da_trie_builder.h"
#include "i18n/input/engine/hmm/internal/storage/trie/darts_clone_testing.h"
#include "i18n/input/engine/hmm/internal/storage/trie/darts_clone_trie.h"
#include "i18n/input/engine/hmm/internal/storage/trie/perfect_hash_table.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_testing.h"

namespace {

using namespace i18n_input::engine;
using namespace i18n_input::engine::hmm;

// Times single exact lookups in three tries, and in the key-id table alone, over two sets of keys.
// FixtureWords and DictionaryWords each build their set once: they choose the keys, make the
// darts-clone and hash images, and pass them to Finish, which adds the other two tries and the
// shuffled queries. The four timing functions do one lookup per iteration, walking the queries in
// a circle, so time per iteration is time per key. They read a query before testing for the end,
// so a set needs at least one key.
struct KeySet {
  std::vector<std::string> keys;     // build order
  std::vector<std::string> queries;  // lookup order
  MemoryChunk darts_image;
  MemoryChunk hash_image;
  std::unique_ptr<TrieInterface> da_trie;
  marisa::Trie marisa;
};

// The caller must have filled set->keys first, because both tries and the queries are derived from
// it here.
void Finish(KeySet* set, const std::string& darts_image, const std::string& hash_image) {
  set->darts_image = storage_testing::ChunkFromString(darts_image);
  set->hash_image = storage_testing::ChunkFromString(hash_image);
  std::vector<TrieBuilderInterface::Entry> entries(set->keys.size());
  for (size_t i = 0; i < set->keys.size(); ++i) {
    entries[i].key = set->keys[i].data();
    entries[i].key_length = static_cast<int>(set->keys[i].size());
    MemoryChunk value;
    value.Resize(4);
    // The values are four zero bytes per key, the same as both callers put in the darts-clone
    // image, so the tries carry equal payloads.
    std::memset(value.mutable_data(), 0, 4);
    entries[i].values.push_back(value);
  }
  set->da_trie.reset(DATrieBuilder().Build(TrieBuilderInterface::Options(), &entries));
  marisa::Keyset keyset;
  for (const std::string& key : set->keys) keyset.push_back(key.data(), key.size());
  set->marisa.build(keyset);
  set->queries = set->keys;
  // A generator freshly seeded for each set makes the order depend only on the keys, and shuffling
  // a copy leaves keys in build order.
  std::shuffle(set->queries.begin(), set->queries.end(), std::mt19937(1));
}

const KeySet& FixtureWords() {
  static KeySet* set = [] {
    KeySet* s = new KeySet;
    s->keys = darts_clone_testing::FixtureWords("words.txt");
    const darts_clone_testing::PerfectHash hash = darts_clone_testing::BuildPerfectHash(s->keys);
    // One joined block with 4 bytes per key, matching the value size of 4 passed below: 3,000 keys
    // give 12,000 bytes.
    const std::string values(4 * s->keys.size(), '\0');
    // The same hash image goes inside the trie image and into the set on its own, so
    // PerfectHashLookup measures the very table that Find uses.
    Finish(s,
           darts_clone_testing::AssembleTrieImage(s->keys.size(), 4,
                                                  darts_clone_testing::FixtureUnits("words0.darts"),
                                                  hash.image, values),
           hash.image);
    return s;
  }();
  return *set;
}

const KeySet& DictionaryWords() {
  static KeySet* set = [] {
    KeySet* s = new KeySet;
    std::ifstream in("/usr/share/dict/words");
    std::set<std::string> seen;
    // The line is read before the count is tested, so once 100,000 keys are held one more line is
    // read and dropped. A shorter file simply gives a smaller set.
    for (std::string line; std::getline(in, line) && s->keys.size() < 100000;) {
      // insert().second is true only for the first occurrence, so repeats are skipped and the keys
      // keep the file's order.
      if (!line.empty() && seen.insert(line).second) s->keys.push_back(line);
    }
    // BuildTrieImage takes one string per key, unlike the single joined block used for the
    // fixture, and fills in the hash as well.
    const std::vector<std::string> values(s->keys.size(), std::string(4, '\0'));
    darts_clone_testing::PerfectHash hash;
    const std::string image = darts_clone_testing::BuildTrieImage(s->keys, values, 4, &hash);
    Finish(s, image, hash.image);
    return s;
  }();
  return *set;
}

void DartsCloneFind(benchmark::State& state, const KeySet& set) {
  DartsCloneTrie trie;
  // A result of 0 is treated as a failed load. Loading comes before the loop, so it is not timed.
  if (trie.Load(set.darts_image) == 0) {
    state.SkipWithError("image does not load");
    return;
  }
  size_t i = 0;
  int64_t found = 0;
  for (auto _ : state) {
    const std::string& key = set.queries[i];
    uint32_t id;
    found += trie.Find(key.data(), static_cast<int>(key.size()), &id);
    benchmark::DoNotOptimize(id);
    // Wraps by comparing and resetting, which spares the timed loop a division: with 3 queries, i
    // runs 0, 1, 2, 0.
    if (++i == set.queries.size()) i = 0;
  }
  // One lookup per iteration means that found must equal the iteration count, even when the run
  // stops partway through the queries.
  if (found != state.iterations()) state.SkipWithError("a key was not found");
}

void PerfectHashLookup(benchmark::State& state, const KeySet& set) {
  PerfectHashTable table;
  if (table.Load(set.hash_image) == 0) {
    state.SkipWithError("table does not load");
    return;
  }
  size_t i = 0;
  for (auto _ : state) {
    const std::string& key = set.queries[i];
    // The result is only kept from being optimised away; unlike the trie benchmarks, this one does
    // not count hits.
    benchmark::DoNotOptimize(table.Lookup(key.data(), static_cast<uint32_t>(key.size())));
    if (++i == set.queries.size()) i = 0;
  }
}

// The trie was built by Finish and is shared through the set, so there is nothing to load here.
void DATrieFind(benchmark::State& state, const KeySet& set) {
  size_t i = 0;
  int64_t found = 0;
  for (auto _ : state) {
    const std::string& key = set.queries[i];
    uint32_t id;
    found += set.da_trie->Find(key.data(), static_cast<int>(key.size()), &id);
    benchmark::DoNotOptimize(id);
    if (++i == set.queries.size()) i = 0;
  }
  if (found != state.iterations()) state.SkipWithError("a key was not found");
}

void MarisaLookup(benchmark::State& state, const KeySet& set) {
  marisa::Agent agent;
  size_t i = 0;
  int64_t found = 0;
  for (auto _ : state) {
    const std::string& key = set.queries[i];
    agent.set_query(key.data(), key.size());
    found += set.marisa.lookup(agent);
    // Reading the id from the agent matches the other two tries, whose Find hands back an id.
    benchmark::DoNotOptimize(agent.key().id());
    if (++i == set.queries.size()) i = 0;
  }
  if (found != state.iterations()) state.SkipWithError("a key was not found");
}

// The key set is an argument, so it is built, if this is its first use, before the timed loop
// begins; later benchmarks on the same words reuse it.
void BM_Fixture3000_DartsCloneTrieFind(benchmark::State& state) {
  DartsCloneFind(state, FixtureWords());
}
void BM_Fixture3000_PerfectHashLookup(benchmark::State& state) {
  PerfectHashLookup(state, FixtureWords());
}
void BM_Fixture3000_DATrieFind(benchmark::State& state) { DATrieFind(state, FixtureWords()); }
void BM_Fixture3000_MarisaLookup(benchmark::State& state) { MarisaLookup(state, FixtureWords()); }
void BM_Dict100k_DartsCloneTrieFind(benchmark::State& state) {
  DartsCloneFind(state, DictionaryWords());
}
void BM_Dict100k_PerfectHashLookup(benchmark::State& state) {
  PerfectHashLookup(state, DictionaryWords());
}
void BM_Dict100k_DATrieFind(benchmark::State& state) { DATrieFind(state, DictionaryWords()); }
void BM_Dict100k_MarisaLookup(benchmark::State& state) { MarisaLookup(state, DictionaryWords()); }

// No iteration count is fixed here, unlike for slow builds: a single lookup is so short that the
// library must choose a large count itself.
BENCHMARK(BM_Fixture3000_DartsCloneTrieFind);
BENCHMARK(BM_Fixture3000_PerfectHashLookup);
BENCHMARK(BM_Fixture3000_DATrieFind);
BENCHMARK(BM_Fixture3000_MarisaLookup);
BENCHMARK(BM_Dict100k_DartsCloneTrieFind);
BENCHMARK(BM_Dict100k_PerfectHashLookup);
BENCHMARK(BM_Dict100k_DATrieFind);
BENCHMARK(BM_Dict100k_MarisaLookup);

}  // namespace
