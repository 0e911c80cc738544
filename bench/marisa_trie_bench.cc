// MarisaTrie over the words of /usr/share/dict/words (wamerican, ~100,000 keys), in one run:
//   - Find against marisa::Trie::lookup on the same mapped image (time per key);
//   - for the keys of 8 to 12 bytes, pushing each key one byte at a time through the exact
//     iterator against one Find of the whole key;
//   - one push (and pop) of a byte after queries of growing length, on long keys: the cost of a
//     push must not depend on the length of the query before it;
//   - Load, which validates the whole image, beside a memcpy of its bytes and libmarisa's own map
//     of it, for wamerican, 100,000 rime-essay words and a 1,000,000-key set made from both.
// Run: build/release/bench/marisa_trie_bench
#include <benchmark/benchmark.h>
#include <marisa.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::hmm::IteratorPtr;
using i18n_input::engine::hmm::MarisaTrie;
using i18n_input::engine::hmm::TrieInterface;

// A loaded MarisaTrie and libmarisa mapped over the same image bytes.
struct Fixture {
  std::vector<std::string> keys;  // shuffled
  MemoryChunk chunk;
  MarisaTrie trie;
  marisa::Trie marisa_trie;

  explicit Fixture(std::vector<std::string> words) : keys(std::move(words)) {
    marisa::Keyset keyset;
    for (const std::string& key : keys) keyset.push_back(key.data(), key.size());
    marisa::Trie built;
    built.build(keyset, 0);
    std::ostringstream image;
    marisa::write(image, built);
    std::string bytes(16, '\0');
    const uint64_t size = image.str().size();
    std::memcpy(&bytes[0], &size, 8);
    bytes += image.str();
    bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
    chunk.Resize(static_cast<uint32_t>(bytes.size()));
    std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
    if (trie.Load(chunk) == 0) std::abort();
    marisa_trie.map(chunk.data() + 16, size);
    std::mt19937 rng(1);
    std::shuffle(keys.begin(), keys.end(), rng);
  }
};

std::vector<std::string> DictionaryWords() {
  std::ifstream in("/usr/share/dict/words");
  std::vector<std::string> words;
  for (std::string line; std::getline(in, line);) words.push_back(line);
  return words;
}

Fixture& Words() {
  static Fixture* fixture = new Fixture(DictionaryWords());
  return *fixture;
}

const std::vector<std::string>& MidLengthWords() {
  static std::vector<std::string>* words = [] {
    auto* result = new std::vector<std::string>();
    for (const std::string& w : Words().keys) {
      if (w.size() >= 8 && w.size() <= 12) result->push_back(w);
    }
    return result;
  }();
  return *words;
}

// 2,000 keys of 1,024 random bytes over a four-letter alphabet: long paths of short labels.
Fixture& LongKeys() {
  static Fixture* fixture = [] {
    std::mt19937 rng(2);
    std::vector<std::string> keys;
    for (int i = 0; i < 2000; ++i) {
      std::string key(1024, 'a');
      for (char& c : key) c = static_cast<char>('a' + rng() % 4);
      keys.push_back(key);
    }
    return new Fixture(keys);
  }();
  return *fixture;
}

void BM_MarisaLookup(benchmark::State& state) {
  Fixture& f = Words();
  marisa::Agent agent;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& key = f.keys[i++ % f.keys.size()];
    agent.set_query(key.data(), key.size());
    benchmark::DoNotOptimize(f.marisa_trie.lookup(agent));
  }
}
BENCHMARK(BM_MarisaLookup);

void BM_MarisaTrieFind(benchmark::State& state) {
  Fixture& f = Words();
  size_t i = 0;
  uint32_t id;
  for (auto _ : state) {
    const std::string& key = f.keys[i++ % f.keys.size()];
    benchmark::DoNotOptimize(f.trie.Find(key.data(), static_cast<int>(key.size()), &id));
  }
}
BENCHMARK(BM_MarisaTrieFind);

void BM_MarisaTrieFind_8To12Bytes(benchmark::State& state) {
  Fixture& f = Words();
  const std::vector<std::string>& keys = MidLengthWords();
  size_t i = 0;
  uint32_t id;
  for (auto _ : state) {
    const std::string& key = keys[i++ % keys.size()];
    benchmark::DoNotOptimize(f.trie.Find(key.data(), static_cast<int>(key.size()), &id));
  }
}
BENCHMARK(BM_MarisaTrieFind_8To12Bytes);

void BM_ExactIteratorBytewise_8To12Bytes(benchmark::State& state) {
  Fixture& f = Words();
  const std::vector<std::string>& keys = MidLengthWords();
  IteratorPtr it(f.trie.CreateIterator(0));
  size_t i = 0;
  for (auto _ : state) {
    const std::string& key = keys[i++ % keys.size()];
    it->Reset();
    for (size_t b = 0; b < key.size(); ++b) it->Push(&key[b], 1);
    benchmark::DoNotOptimize(it->IsEnd());
  }
}
BENCHMARK(BM_ExactIteratorBytewise_8To12Bytes);

// One byte pushed (and popped again) after a query of state.range(0) bytes.
void BM_ExactIteratorPushAtDepth(benchmark::State& state) {
  Fixture& f = LongKeys();
  const size_t depth = static_cast<size_t>(state.range(0));
  std::vector<IteratorPtr> iterators;
  for (size_t k = 0; k < 64; ++k) {
    IteratorPtr it(f.trie.CreateIterator(0));
    if (!it->Push(f.keys[k].data(), static_cast<int>(depth))) std::abort();
    iterators.push_back(std::move(it));
  }
  size_t i = 0;
  for (auto _ : state) {
    const size_t k = i++ % iterators.size();
    benchmark::DoNotOptimize(iterators[k]->Push(&f.keys[k][depth], 1));
    iterators[k]->Pop();
  }
}
BENCHMARK(BM_ExactIteratorPushAtDepth)->Arg(1)->Arg(8)->Arg(64)->Arg(512)->Arg(1000);

// The first 100,000 words of rime-essay's essay.txt (UTF-8 Chinese, one "word<TAB>count" a line).
std::vector<std::string> EssayWords() {
  std::ifstream in("/usr/share/rime-data/essay.txt");
  std::vector<std::string> words;
  for (std::string line; words.size() < 100000 && std::getline(in, line);) {
    words.push_back(line.substr(0, line.find('\t')));
  }
  return words;
}

Fixture& Essay() {
  static Fixture* fixture = new Fixture(EssayWords());
  return *fixture;
}

// About 1,000,000 keys: the wamerican and essay words, and each of them joined with a later one.
Fixture& MillionKeys() {
  static Fixture* fixture = [] {
    std::vector<std::string> words = DictionaryWords();
    const std::vector<std::string> essay = EssayWords();
    words.insert(words.end(), essay.begin(), essay.end());
    std::vector<std::string> keys = words;
    for (size_t round = 1; keys.size() < 1000000; ++round) {
      for (size_t i = 0; i + round < words.size() && keys.size() < 1000000; ++i) {
        keys.push_back(words[i] + words[i + round]);
      }
    }
    return new Fixture(keys);
  }();
  return *fixture;
}

// Arg 0: the wamerican image (~100,000 keys); arg 1: the essay's 100,000 words; arg 2: the image
// of about 1,000,000 keys.
Fixture& LoadFixture(const benchmark::State& state) {
  switch (state.range(0)) {
    case 0:
      return Words();
    case 1:
      return Essay();
    default:
      return MillionKeys();
  }
}

void SetLoadCounters(benchmark::State& state, const Fixture& f) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.chunk.size());
  state.SetLabel(std::to_string(f.keys.size()) + " keys, " + std::to_string(f.chunk.size()) +
                 " bytes");
}

void BM_MarisaTrieLoad(benchmark::State& state) {
  Fixture& f = LoadFixture(state);
  for (auto _ : state) {
    MarisaTrie trie;
    benchmark::DoNotOptimize(trie.Load(f.chunk));
  }
  SetLoadCounters(state, f);
}
BENCHMARK(BM_MarisaTrieLoad)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A plain copy of the same bytes: what reading the image once costs.
void BM_MemcpyOfTheImage(benchmark::State& state) {
  Fixture& f = LoadFixture(state);
  std::vector<char> copy(f.chunk.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), f.chunk.data(), f.chunk.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  SetLoadCounters(state, f);
}
BENCHMARK(BM_MemcpyOfTheImage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// libmarisa's own map of the same image, which checks little more than the array sizes: the
// floor under a load that validates the whole structure.
void BM_MarisaMap(benchmark::State& state) {
  Fixture& f = LoadFixture(state);
  uint64_t size;
  std::memcpy(&size, f.chunk.data(), 8);
  for (auto _ : state) {
    marisa::Trie trie;
    trie.map(f.chunk.data() + 16, size);
    benchmark::DoNotOptimize(trie.num_keys());
  }
  SetLoadCounters(state, f);
}
BENCHMARK(BM_MarisaMap)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
