// A forward token dictionary of encode type 0 over the words of wamerican made of a-z only
// (63,875: candidate indexes are 16-bit, so the whole list does not fit), one candidate per
// key, on shuffled keys, beside libmarisa mapped over the trie image inside the same bytes:
//   - the depth-first lookup (Reset, PushSource of the word, Start, first GetToken) through one
//     reused iterator beside marisa::Trie::lookup with one reused agent;
//   - GetTokenString of each token beside marisa::Trie::reverse_lookup of its key id;
//   - a full walk of the gesture lexicon (NodeText and IsWord at each word's node) beside
//     libmarisa's predictive search from "".
// Run: build/release/bench/forward_token_dictionary_bench --benchmark_repetitions=9
//        --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <marisa.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/token/forward_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/trie/lexicon_interface.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "kit/writers/forward_token_dictionary_writer.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::hmm::ForwardTokenDictionary;
using i18n_input::engine::hmm::TokenDictionaryIterator;
using i18n_input::engine::hmm::TokenValue;
using keyboard::decoder::LexiconInterface;
using keyboard::decoder::LexiconNode;
namespace forward_writer = i18n_input::engine::hmm::forward_writer;

struct Fixture {
  std::vector<std::string> keys;   // shuffled
  std::vector<TokenValue> tokens;  // the token of each key
  std::vector<uint32_t> key_ids;   // libmarisa's key id of each key
  MemoryChunk image;
  ForwardTokenDictionary dict;
  marisa::Trie trie;

  Fixture() {
    std::ifstream in("/usr/share/dict/words");
    std::vector<std::string> words;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() &&
          line.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos) {
        words.push_back(line);
      }
    }
    if (words.empty()) std::abort();
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    forward_writer::Spec spec;
    spec.metadata.set_token_category(1);
    spec.metadata.set_language_id(26);
    for (size_t i = 0; i < words.size(); ++i) {
      spec.keys.push_back({words[i], {{(1u << 28) | static_cast<uint32_t>(i + 1), 0, 0}}});
    }
    const std::string bytes = forward_writer::Image(spec);
    if (!image.Resize(static_cast<uint32_t>(bytes.size()))) std::abort();
    std::memcpy(image.mutable_data(), bytes.data(), bytes.size());
    if (dict.Load(image) != static_cast<int>(bytes.size())) std::abort();
    uint64_t image_size;
    std::memcpy(&image_size, image.data(), 8);
    trie.map(image.data() + 16, image_size);
    std::vector<size_t> order(words.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::mt19937 rng(1);
    std::shuffle(order.begin(), order.end(), rng);
    for (size_t i : order) {
      keys.push_back(words[i]);
      TokenValue token;
      token.id = (1u << 28) | static_cast<uint32_t>(i + 1);
      tokens.push_back(token);
      marisa::Agent agent;
      agent.set_query(words[i].data(), words[i].size());
      if (!trie.lookup(agent)) std::abort();
      key_ids.push_back(static_cast<uint32_t>(agent.key().id()));
    }
  }
};

const Fixture& Words() {
  static const Fixture* fixture = new Fixture();
  return *fixture;
}

void BM_DFSLookup(benchmark::State& state) {
  const Fixture& f = Words();
  TokenDictionaryIterator* it = f.dict.CreateIterator();
  TokenValue token;
  for (auto _ : state) {
    for (const std::string& key : f.keys) {
      it->Reset();
      it->PushSource(-1, 26, key.data(), static_cast<int>(key.size()));
      it->Start();
      if (!it->GetToken(&token)) std::abort();
      benchmark::DoNotOptimize(token.id);
    }
  }
  it->Release();
  state.SetItemsProcessed(state.iterations() * f.keys.size());
}

void BM_MarisaLookup(benchmark::State& state) {
  const Fixture& f = Words();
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

void BM_GetTokenString(benchmark::State& state) {
  const Fixture& f = Words();
  std::string text;
  for (auto _ : state) {
    for (const TokenValue& token : f.tokens) {
      if (!f.dict.GetTokenString(token, &text)) std::abort();
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * f.tokens.size());
}

void BM_MarisaReverseLookup(benchmark::State& state) {
  const Fixture& f = Words();
  marisa::Agent agent;
  for (auto _ : state) {
    for (uint32_t key_id : f.key_ids) {
      agent.set_query(static_cast<size_t>(key_id));
      f.trie.reverse_lookup(agent);
      benchmark::DoNotOptimize(agent.key().ptr());
    }
  }
  state.SetItemsProcessed(state.iterations() * f.key_ids.size());
}

// Depth first over every node; the text of each word is made where it ends.
size_t WalkAll(LexiconInterface* lexicon) {
  std::vector<LexiconNode> stack = {lexicon->Root()};
  std::vector<LexiconNode> children;
  size_t words = 0;
  while (!stack.empty()) {
    const LexiconNode node = stack.back();
    stack.pop_back();
    if (lexicon->IsWord(node)) {
      benchmark::DoNotOptimize(lexicon->NodeText(node).size());
      ++words;
    }
    lexicon->Children(node, &children);
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  return words;
}

void BM_LexiconWalk(benchmark::State& state) {
  const Fixture& f = Words();
  std::unique_ptr<LexiconInterface> lexicon(f.dict.CreateTraversableLexicon());
  for (auto _ : state) {
    if (WalkAll(lexicon.get()) != f.keys.size()) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * f.keys.size());
}

void BM_MarisaPredictiveSearch(benchmark::State& state) {
  const Fixture& f = Words();
  for (auto _ : state) {
    marisa::Agent agent;
    agent.set_query("");
    size_t count = 0;
    while (f.trie.predictive_search(agent)) {
      benchmark::DoNotOptimize(agent.key().ptr());
      ++count;
    }
    if (count != f.keys.size()) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * f.keys.size());
}

BENCHMARK(BM_DFSLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarisaLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetTokenString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarisaReverseLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LexiconWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarisaPredictiveSearch)->Unit(benchmark::kMillisecond);

}  // namespace
