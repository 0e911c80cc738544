// A token dictionary manager of the wamerican trie dictionary and a direct dictionary (a-z, another
// category), beside the same calls on the trie dictionary alone, on shuffled keys:
//   - LookupToken through one reused iterator;
//   - GetTokenString of each token (the manager dispatches by category and language).
// Run: build/release/bench/token_dictionary_manager_bench --benchmark_repetitions=9
//        --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/data/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/token_dictionary_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token/direct_token_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dict_utils.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_builder.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"

namespace {

using namespace i18n_input::engine;       // NOLINT
using namespace i18n_input::engine::hmm;  // NOLINT

// Copies the saved bytes into a string, so the result does not depend on the local chunk. A failed
// save aborts.
std::string Saved(const TokenDictionaryInterface& dict) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  if (!dict.Save(&persister)) std::abort();
  return std::string(out.data(), out.size());
}

// The typed blob the data manager reads.
MemoryChunk Blob(const std::string& alias, const std::string& body) {
  // Byte 0 holds the alias length and the next three stay zero. The alias follows, then zeros up
  // to a multiple of 8, then the body. "TrieTokenDictionary" has 19 characters, so 4 + 19 = 23
  // takes one zero and the body starts at 24. The length has only one byte, so an alias must be
  // shorter than 256.
  std::string bytes(4, '\0');
  bytes[0] = static_cast<char>(alias.size());
  bytes += alias;
  // The outer % 8 adds nothing when the size is already a multiple of 8; without it, 8 needless
  // zeros would be added.
  bytes.append((8 - bytes.size() % 8) % 8, '\0');
  bytes += body;
  bytes.append((8 - bytes.size() % 8) % 8, '\0');
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

// Sets up two routes to the same words: dict, loaded directly, and manager, which finds its
// dictionaries through enrolled data and a setting. The keys and tokens are shared, so the two
// benchmark arguments differ only in the object that answers.
struct Fixture {
  std::vector<std::string> keys;
  std::vector<TokenValue> tokens;
  TokenDictionary dict;
  MemoryChunk saved;
  // The manager is given pointers to data and settings. Both are declared before it, so they are
  // destroyed after it.
  DataManager data;
  SettingManager settings;
  std::unique_ptr<TokenDictionaryManager> manager;

  Fixture() {
    std::ifstream in("/usr/share/dict/words");
    std::vector<std::string> words;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) words.push_back(line);
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    std::vector<TokenDictionaryBuilderInterface::Entry> entries(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
      entries[i].text = words[i];
      // Numbered from 1 in sorted order.
      entries[i].index = static_cast<uint32_t>(i + 1);
    }
    std::unique_ptr<TokenDictionaryInterface> built(
        TokenDictionaryBuilder().Build(TokenDictionaryBuilderInterface::Options(), &entries));
    if (built == nullptr) std::abort();
    // The same bytes are loaded into dict and enrolled for the manager, so a token id taken from
    // the entries is valid for either route.
    const std::string trie_bytes = Saved(*built);
    saved.Resize(static_cast<uint32_t>(trie_bytes.size()));
    memcpy(saved.mutable_data(), trie_bytes.data(), trie_bytes.size());
    if (dict.Load(saved) == 0) std::abort();

    std::vector<TokenDictionaryBuilderInterface::Entry> letters;
    for (char c = 'a'; c <= 'z'; ++c) {
      letters.emplace_back();
      letters.back().text = std::string(1, c);
      // The index of a letter is its character code, so "a" gets 97 and "z" 122.
      letters.back().index = static_cast<unsigned char>(c);
    }
    TokenDictionaryBuilderInterface::Options options;
    // Sets the letters apart from the words, which were built with default options; this gives the
    // manager two categories to choose between.
    options.category = 1;
    std::unique_ptr<TokenDictionaryInterface> direct(
        DirectTokenDictionaryBuilder().Build(options, &letters));
    if (direct == nullptr) std::abort();
    data.EnrollData("words", DataEnrollmentInfo(4, Blob("TrieTokenDictionary", trie_bytes)));
    data.EnrollData("letters",
                    DataEnrollmentInfo(4, Blob("DirectTokenDictionary", Saved(*direct))));
    // These ids must match the names passed to EnrollData, since the list carries names and not
    // the data itself.
    proto::DataIdList list;
    list.add_data_id("words");
    list.add_data_id("letters");
    // The first two arguments have to be the same strings the manager is constructed with below,
    // or it would look under another name.
    settings.Set("s", "u", kTokenDictionaryIdsSettingType, list.SerializeAsString());
    manager.reset(new TokenDictionaryManager(&data, &settings, "s", "u", false));
    // Comes after both enrolments and the setting, as it works from them. The size check then
    // stops the run if either dictionary was not taken up, because a manager with one dictionary
    // would make the comparison meaningless.
    manager->RefreshData();
    if (manager->dictionaries().size() != 2) std::abort();

    std::mt19937 rng(1);
    std::shuffle(entries.begin(), entries.end(), rng);
    for (const auto& entry : entries) {
      keys.push_back(entry.text);
      TokenValue token;
      // Only the id is filled in; the other fields of TokenValue keep their defaults.
      token.id = entry.id;
      tokens.push_back(token);
    }
  }
};

// The timed loops call this too, but after the first call it costs no more than a check that the
// static is initialized.
const Fixture& F() {
  static const Fixture* fixture = new Fixture();
  return *fixture;
}

// Returns the common interface for both arguments, so the calls take the same virtual path and
// only the implementation differs. The cast gives the conditional a base type to which the manager
// can convert.
const TokenDictionaryInterface& Of(const benchmark::State& state) {
  return state.range(0) == 0 ? static_cast<const TokenDictionaryInterface&>(F().dict)
                             : *F().manager;
}

void SetLabel(benchmark::State& state) {
  state.SetLabel(state.range(0) == 0 ? "trie dictionary" : "manager");
  state.SetItemsProcessed(state.iterations() * F().keys.size());
}

void BM_LookupToken(benchmark::State& state) {
  // A plain pointer that has to be released by hand after the loop.
  TokenDictionaryIterator* it = Of(state).CreateIterator();
  TokenValue token;
  for (auto _ : state) {
    for (const std::string& key : F().keys) {
      // Both routes must find each word. The manager also holds the letter dictionary, and a miss
      // there aborts rather than counting as a quick answer.
      if (!LookupToken(it, key, false, 26, true, &token)) std::abort();
      benchmark::DoNotOptimize(token.id);
    }
  }
  it->Release();
  SetLabel(state);
}
BENCHMARK(BM_LookupToken)->Arg(0)->Arg(1);

// Turns each token back into its text. With argument 1 the manager must first pick the dictionary
// that owns the token, and that choice is the extra cost being measured.
void BM_GetTokenString(benchmark::State& state) {
  const TokenDictionaryInterface& dict = Of(state);
  std::string text;
  for (auto _ : state) {
    for (const TokenValue& token : F().tokens) {
      if (!dict.GetTokenString(token, &text)) std::abort();
      benchmark::DoNotOptimize(text.data());
    }
  }
  SetLabel(state);
}
BENCHMARK(BM_GetTokenString)->Arg(0)->Arg(1);

}  // namespace
