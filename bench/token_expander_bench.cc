// Token expanders over 50,000 sources with 1 to 4 targets each, expanding every source in a
// shuffled order (Find and the whole iteration, summing ids and scores):
//   - the direct mapping expander beside std::lower_bound over a std::vector<uint32_t> of the same
//     keys with the same targets and score codes in plain vectors;
//   - the trie expander beside the MultiValueTrie's own exact iterator over the same varint keys.
// Run: build/release/bench/token_expander_bench --benchmark_repetitions=9
//        --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/proto/token_expander_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/storage/token/direct_mapping_token_expander.h"
#include "i18n/input/engine/hmm/internal/storage/token/trie_token_expander.h"
#include "i18n/input/engine/hmm/internal/storage/trie/multi_value_trie.h"
#include "i18n/input/engine/storage/flat_vector.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "strings/varint.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using namespace i18n_input::engine::hmm;  // NOLINT

// Also the number of items per iteration in all four benchmarks: an item is one source with all
// its targets, not one target.
constexpr int kSources = 50000;

// Appends the value least significant byte first on any host: 0x01020304 becomes 04 03 02 01.
void Put32(uint32_t v, std::string* out) {
  for (int b = 0; b < 4; ++b) out->push_back(static_cast<char>(v >> (8 * b)));
}
// Appends zeros up to the next multiple of 8: a size of 13 gets 3, and 16 gets none.
void Pad8(std::string* out) { out->append((8 - out->size() % 8) % 8, '\0'); }

std::string Saved(const FlatVector<32>& vector) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  vector.Save(8, &persister);
  return std::string(out.data(), out.size());
}

// Copies the bytes into a chunk of their own, so a temporary string may be passed.
MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

// One random data set in three forms: sorted plain vectors, an image for the direct mapping
// expander and an image for the trie expander. The constructor makes the vectors first, and the
// two build methods derive their images from them. Since all three hold the same sources and
// targets, the four benchmarks do comparable work.
struct Fixture {
  // Sorted distinct source keys, their targets (first index, count) and score codes.
  std::vector<uint32_t> keys;
  // Source keys[i] owns the positions first[i] to first[i] + count[i] - 1 in targets and codes,
  // which run in parallel.
  std::vector<uint32_t> first, count;
  std::vector<uint32_t> targets;
  std::vector<uint8_t> codes;
  // The benchmarks all query in this order, either directly or through varint_keys.
  std::vector<uint32_t> order;  // shuffled source keys
  DirectMappingTokenExpander direct;
  TrieTokenExpander trie_expander;
  // First the keys in sorted order for building the trie, later the queries in shuffled order.
  std::vector<std::string> varint_keys;

  Fixture() {
    std::mt19937 rng(50000);
    std::vector<uint32_t> all(kSources * 4);
    // Slot i draws from its own range of 9 numbers, so no two values can be equal: slot 2 gives 18
    // to 26 and slot 3 starts at 27. Keeping a random quarter of the slots then leaves irregular
    // gaps between the keys.
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint32_t>(i * 9 + rng() % 9);
    std::shuffle(all.begin(), all.end(), rng);
    keys.assign(all.begin(), all.begin() + kSources);
    // Has to come before the targets are made, because first and count are indexed by sorted
    // position; std::lower_bound needs the order as well.
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < keys.size(); ++i) {
      first.push_back(static_cast<uint32_t>(targets.size()));
      count.push_back(1 + rng() % 4);
      for (uint32_t j = 0; j < count.back(); ++j) {
        // Targets are limited to 24 bits. BuildTrie shifts them left by 8 to make room for the
        // code, and BuildDirect needs their top bit clear to tell them from references.
        targets.push_back(rng() & 0xFFFFFF);
        codes.push_back(static_cast<uint8_t>(rng()));
      }
    }
    // Must be ready before BuildTrie, which ends by encoding the keys in this order.
    order = keys;
    std::shuffle(order.begin(), order.end(), rng);
    BuildDirect();
    BuildTrie();
  }

  // One run per key; its entry is the single target or a reference into a block after them.
  void BuildDirect() {
    std::vector<uint32_t> offsets(keys.size());
    std::vector<uint32_t> entries(keys.size());
    std::vector<uint8_t> entry_codes(keys.size());
    // Run i starts at entry i, so the first keys.size() entries belong to the keys one by one and
    // the blocks come after them.
    for (size_t i = 0; i < keys.size(); ++i) offsets[i] = static_cast<uint32_t>(i);
    for (size_t i = 0; i < keys.size(); ++i) {
      if (count[i] == 1) {
        entries[i] = targets[first[i]];
        entry_codes[i] = codes[first[i]];
        continue;
      }
      // The top bit marks a reference, and the other bits give the index where the block is about
      // to start. If the first such key has 3 targets, its entry is 0x80000000 | 50000, its code
      // slot holds the count 3, and the block fills entries 50000 to 50002. The next block starts
      // at 50003.
      entries[i] = 0x80000000u | static_cast<uint32_t>(entries.size());
      entry_codes[i] = static_cast<uint8_t>(count[i]);
      for (uint32_t j = 0; j < count[i]; ++j) {
        // Both vectors grow together, so a target and its code keep the same index.
        entries.push_back(targets[first[i] + j]);
        entry_codes.push_back(codes[first[i] + j]);
      }
    }
    FlatVector<32> key_vector, offset_vector;
    key_vector.Build(keys);
    offset_vector.Build(offsets);
    std::string image = MetadataBlock();
    image += Saved(key_vector) + Saved(offset_vector);
    std::string t;
    for (uint32_t e : entries) Put32(e, &t);
    // This length is in bytes, four for each entry. With the zero word after it the header takes 8
    // bytes, which keeps the data that follows aligned to 8.
    Put32(static_cast<uint32_t>(t.size()), &image);
    Put32(0, &image);
    image += t;
    Pad8(&image);
    // Codes take one byte each, so here the byte length equals the number of entries.
    Put32(static_cast<uint32_t>(entry_codes.size()), &image);
    Put32(0, &image);
    image.append(entry_codes.begin(), entry_codes.end());
    Pad8(&image);
    direct.Load(ChunkOf(image));
  }

  void BuildTrie() {
    // Sized once, up front. The entries keep pointers to the characters of these strings, and
    // moving or changing a string before the trie is built could leave them dangling.
    varint_keys.resize(keys.size());
    std::vector<TrieBuilderInterface::Entry> entries(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      AppendVarint32(&varint_keys[i], keys[i]);
      entries[i].key = varint_keys[i].data();
      entries[i].key_length = static_cast<int>(varint_keys[i].size());
      for (uint32_t j = 0; j < count[i]; ++j) {
        std::string word;
        // Packs a target and its code into one value, with the code in the low byte: target 0x123
        // and code 0x45 give 0x00012345.
        Put32((targets[first[i] + j] << 8) | codes[first[i] + j], &word);
        entries[i].values.push_back(ChunkOf(word));
      }
    }
    TrieBuilderInterface::Options options;
    options.key_trie_type = "DATrie";
    std::unique_ptr<TrieInterface> trie(MultiValueTrieBuilder().Build(options, &entries));
    MemoryChunk trie_bytes;
    MemoryChunkStoragePersister persister(&trie_bytes);
    trie->Save(&persister);
    std::string image = MetadataBlock() + std::string(trie_bytes.data(), trie_bytes.size());
    Pad8(&image);
    trie_expander.Load(ChunkOf(image));
    for (size_t i = 0; i < keys.size(); ++i) varint_keys[i].clear();
    // From here on, varint_keys[i] encodes order[i] and no longer keys[i]. This is possible only
    // because the trie has already been built and saved, so nothing needs the old characters.
    for (size_t i = 0; i < order.size(); ++i) {
      varint_keys[i].clear();
      AppendVarint32(&varint_keys[i], order[i]);
    }
  }

  // Both images open with this block: a 4-byte length, the serialized message, then zeros up to a
  // multiple of 8. The length counts only the message, not the padding.
  static std::string MetadataBlock() {
    i18n_input::engine::hmm::proto::TokenExpanderMetaData metadata;
    metadata.set_expander_type(i18n_input::engine::hmm::proto::TOKEN_EXPANDER_TYPE_1);
    metadata.set_token_category(-1);
    metadata.set_language_id(26);
    const std::string serialized = metadata.SerializeAsString();
    std::string block;
    Put32(static_cast<uint32_t>(serialized.size()), &block);
    block += serialized;
    Pad8(&block);
    return block;
  }
};

// Built on the first call, which each benchmark makes before its timed loop, and kept until the
// process ends.
Fixture& GetFixture() {
  static Fixture* fixture = new Fixture();
  return *fixture;
}

// Looks up each source and adds up its targets through the common iterator interface, so both
// expanders run the same loop. Adding the low bit of the id makes the result depend on the target
// as well as the score, so neither can be dropped as unused.
float Sum(TokenExpanderInterface::Iterator* it, const std::vector<uint32_t>& order) {
  float sum = 0;
  TokenValue source, target;
  float score;
  for (uint32_t key : order) {
    source.id = key;
    it->Find(source);
    for (; !it->IsEnd(); it->Next()) {
      it->GetTarget(&target, &score);
      sum += score + static_cast<float>(target.id & 1);
    }
  }
  return sum;
}

void BM_DirectMapping(benchmark::State& state) {
  Fixture& f = GetFixture();
  TokenExpanderIteratorPtr it(f.direct.CreateIterator());
  for (auto _ : state) benchmark::DoNotOptimize(Sum(it.get(), f.order));
  state.SetItemsProcessed(state.iterations() * kSources);
}
BENCHMARK(BM_DirectMapping);

void BM_SortedVector(benchmark::State& state) {
  Fixture& f = GetFixture();
  for (auto _ : state) {
    float sum = 0;
    for (uint32_t key : f.order) {
      const auto found = std::lower_bound(f.keys.begin(), f.keys.end(), key);
      // std::lower_bound returns the first key that is not smaller, which need not be the one
      // asked for, so equality has to be tested too.
      if (found == f.keys.end() || *found != key) continue;
      const size_t i = static_cast<size_t>(found - f.keys.begin());
      for (uint32_t j = 0; j < f.count[i]; ++j) {
        const uint32_t e = f.first[i] + j;
        // Maps a code linearly to a score from 0 down to -20: code 0 gives 0, 51 gives -4 and 255
        // gives -20.
        sum += -static_cast<float>(f.codes[e]) * (20.0f / 255.0f) +
               static_cast<float>(f.targets[e] & 1);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSources);
}
BENCHMARK(BM_SortedVector);

void BM_TrieExpander(benchmark::State& state) {
  Fixture& f = GetFixture();
  TokenExpanderIteratorPtr it(f.trie_expander.CreateIterator());
  for (auto _ : state) benchmark::DoNotOptimize(Sum(it.get(), f.order));
  state.SetItemsProcessed(state.iterations() * kSources);
}
BENCHMARK(BM_TrieExpander);

// Goes to the trie inside the expander directly, with keys already encoded as varints. Encoding
// the source id and unpacking the target and score are left out, so the gap to BM_TrieExpander
// shows what the expander adds.
void BM_MultiValueTrieLookup(benchmark::State& state) {
  Fixture& f = GetFixture();
  IteratorPtr it(f.trie_expander.trie()->CreateIterator(0));
  MemoryChunk value;
  for (auto _ : state) {
    uint32_t sum = 0;
    for (const std::string& key : f.varint_keys) {
      // The iterator is shared by all keys and must drop the previous one before the next Push.
      it->Reset();
      if (!it->Push(key.data(), static_cast<int>(key.size()))) continue;
      for (; !it->IsEnd(); it->Next()) {
        it->GetValue(&value);
        uint32_t word;
        memcpy(&word, value.data(), 4);
        // Adds the packed words as they are. The sum may pass 32 bits, but unsigned arithmetic
        // wraps, and the total only serves to keep the reads alive.
        sum += word;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSources);
}
BENCHMARK(BM_MultiValueTrieLookup);

}  // namespace
