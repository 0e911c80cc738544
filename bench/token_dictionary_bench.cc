// The trie token dictionary over the words of wamerican (~100,000) and over rime-essay's Chinese
// words (~300,000), in one run, on shuffled keys:
//   - LookupToken through one reused iterator beside marisa::Trie::lookup with one reused agent,
//     on the trie image inside the saved dictionary;
//   - GetTokenString of each token beside marisa::Trie::reverse_lookup of its key id.
// Run: build/release/bench/token_dictionary_bench --benchmark_repetitions=9
//        --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <marisa.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/token/token_dict_utils.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_builder.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::hmm::LookupToken;
using i18n_input::engine::hmm::TokenDictionary;
using i18n_input::engine::hmm::TokenDictionaryBuilder;
using i18n_input::engine::hmm::TokenDictionaryBuilderInterface;
using i18n_input::engine::hmm::TokenDictionaryIterator;
using i18n_input::engine::hmm::TokenValue;

// A dictionary loaded from its saved bytes and libmarisa mapped over the trie image inside them.
struct Fixture {
  // keys, tokens and key_ids are parallel: index i is the same word in all three, so each
  // benchmark visits the words in the same order.
  std::vector<std::string> keys;   // shuffled
  std::vector<TokenValue> tokens;  // the token of each key
  std::vector<uint32_t> key_ids;   // libmarisa's key id of each key
  // The mapped trie points into these bytes without copying them. The chunk must stay unchanged,
  // and it is declared before trie so that it is destroyed after it.
  MemoryChunk saved;
  TokenDictionary dict;
  marisa::Trie trie;

  // Takes the words by value because it sorts and shrinks them. The dictionary goes through a full
  // save and load, and the libmarisa side is then mapped over the very bytes that were saved, so
  // both sides search one trie image.
  explicit Fixture(std::vector<std::string> words) {
    std::sort(words.begin(), words.end());
    // Only adjacent duplicates are removed, so this depends on the sort above.
    words.erase(std::unique(words.begin(), words.end()), words.end());
    std::vector<TokenDictionaryBuilderInterface::Entry> entries(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
      entries[i].text = words[i];
      // Indexes follow the sorted order and start at 1: the first word gets 1, not 0.
      entries[i].index = static_cast<uint32_t>(i + 1);
    }
    // Build is handed the entries by pointer. The ids copied into tokens below are read from them
    // afterwards, so entries must outlive this call.
    std::unique_ptr<i18n_input::engine::hmm::TokenDictionaryInterface> built(
        TokenDictionaryBuilder().Build(TokenDictionaryBuilderInterface::Options(), &entries));
    if (built == nullptr) std::abort();
    MemoryChunkStoragePersister persister(&saved);
    // Save has to succeed before Load reads the chunk; the || keeps that order and skips the load
    // if saving failed.
    if (!built->Save(&persister) || dict.Load(saved) == 0) std::abort();
    // The saved bytes begin with the image size in 8 bytes, and the image itself starts at offset
    // 16. A size of 1000 therefore covers offsets 16 to 1015. The memcpy avoids reading the number
    // through a possibly misaligned pointer.
    uint64_t image_size;
    std::memcpy(&image_size, saved.data(), 8);
    trie.map(saved.data() + 16, image_size);
    std::mt19937 rng(1);
    // Shuffling the entries, rather than the three lists, keeps the lists in step.
    std::shuffle(entries.begin(), entries.end(), rng);
    for (const auto& entry : entries) {
      keys.push_back(entry.text);
      TokenValue token;
      token.id = entry.id;
      tokens.push_back(token);
      marisa::Agent agent;
      agent.set_query(entry.text.data(), entry.text.size());
      // Each word must also be found by libmarisa; a miss would mean that the image was mapped
      // wrongly, so the run stops here rather than in a timed loop.
      if (!trie.lookup(agent)) std::abort();
      key_ids.push_back(static_cast<uint32_t>(agent.key().id()));
    }
  }
};

// Reads both plain word lists and tab-separated files. "word\t12" gives "word"; a line without a
// tab is kept whole, because find returns npos and substr then takes everything. Lines whose first
// column is empty are dropped, and a file that yields no words aborts.
std::vector<std::string> ReadFirstColumn(const char* path) {
  std::ifstream in(path);
  std::vector<std::string> words;
  for (std::string line; std::getline(in, line);) {
    const std::string word = line.substr(0, line.find('\t'));
    if (!word.empty()) words.push_back(word);
  }
  if (words.empty()) std::abort();
  return words;
}

// Built on first use and kept until the process ends. The essay fixture has its own function, so
// running only one argument loads only one file.
const Fixture& Words() {
  static const Fixture* fixture = new Fixture(ReadFirstColumn("/usr/share/dict/words"));
  return *fixture;
}
const Fixture& Essay() {
  static const Fixture* fixture = new Fixture(ReadFirstColumn("/usr/share/rime-data/essay.txt"));
  return *fixture;
}
const Fixture& Of(const benchmark::State& state) { return state.range(0) == 0 ? Words() : Essay(); }

void SetLabel(benchmark::State& state, const Fixture& f) {
  state.SetLabel(state.range(0) == 0 ? "wamerican" : "rime-essay");
  // Each iteration handles all keys of the fixture once, and tokens and key_ids have the same
  // length, so one count fits the four benchmarks.
  state.SetItemsProcessed(state.iterations() * f.keys.size());
}

void BM_LookupToken(benchmark::State& state) {
  const Fixture& f = Of(state);
  // The smart pointer owns the iterator and releases it on return; the raw pointer below only
  // borrows it for the calls.
  i18n_input::engine::hmm::TokenDictionaryIteratorPtr owned(f.dict.CreateIterator());
  TokenDictionaryIterator* it = owned.get();
  TokenValue token;
  for (auto _ : state) {
    for (const std::string& key : f.keys) {
      // Each key was in the dictionary when it was built, so a failed lookup is an error and must
      // not be timed as a fast miss.
      if (!LookupToken(it, key, false, 26, true, &token)) std::abort();
      benchmark::DoNotOptimize(token.id);
    }
  }
  SetLabel(state, f);
}

// Queries the same keys in the same order as BM_LookupToken, on the same image. The difference
// between the two is the cost of what the token dictionary adds around the trie search.
void BM_MarisaLookup(benchmark::State& state) {
  const Fixture& f = Of(state);
  marisa::Agent agent;
  for (auto _ : state) {
    for (const std::string& key : f.keys) {
      agent.set_query(key.data(), key.size());
      if (!f.trie.lookup(agent)) std::abort();
      benchmark::DoNotOptimize(agent.key().id());
    }
  }
  SetLabel(state, f);
}

void BM_GetTokenString(benchmark::State& state) {
  const Fixture& f = Of(state);
  // One string serves all tokens, so its buffer can be reused instead of allocated for each
  // result.
  std::string text;
  for (auto _ : state) {
    for (const TokenValue& token : f.tokens) {
      if (!f.dict.GetTokenString(token, &text)) std::abort();
      benchmark::DoNotOptimize(text.data());
    }
  }
  SetLabel(state, f);
}

void BM_MarisaReverseLookup(benchmark::State& state) {
  const Fixture& f = Of(state);
  marisa::Agent agent;
  for (auto _ : state) {
    for (uint32_t key_id : f.key_ids) {
      // The size_t form of set_query asks for a key by id, which is what reverse_lookup needs; the
      // text forms are for lookup.
      agent.set_query(static_cast<size_t>(key_id));
      f.trie.reverse_lookup(agent);
      benchmark::DoNotOptimize(agent.key().ptr());
    }
  }
  SetLabel(state, f);
}

// Argument 0 runs on the English words and 1 on the essay words.
BENCHMARK(BM_LookupToken)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarisaLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetTokenString)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarisaReverseLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
