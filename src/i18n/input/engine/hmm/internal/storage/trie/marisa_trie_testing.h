// Test support for the marisa trie tests: images built by libmarisa itself, and key sets that
// exercise its tails and nested tries.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_MARISA_TRIE_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_MARISA_TRIE_TESTING_H_

#include <marisa.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/fixtures.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace marisa_testing {

// The image libmarisa writes for `keys` (weights 1 unless given) under `flags`.
inline std::string BuildImage(const std::vector<std::string>& keys, int flags,
                              const std::vector<float>* weights = nullptr) {
  marisa::Keyset keyset;
  for (size_t i = 0; i < keys.size(); ++i) {
    keyset.push_back(keys[i].data(), keys[i].size(), weights == nullptr ? 1.0f : (*weights)[i]);
  }
  marisa::Trie trie;
  trie.build(keyset, flags);
  std::ostringstream out;
  marisa::write(out, trie);
  return out.str();
}

// Files that cannot be read stop the test with their path.
inline std::string ReadFile(const std::string& path) { return hmm_testing::ReadFileOrDie(path); }
inline std::vector<std::string> ReadLines(const std::string& path) {
  return hmm_testing::ReadLinesOrDie(path);
}
using hmm_testing::FixturePath;

// The word list of Debian's wamerican (about 100,000 lines), deduplicated.
inline std::vector<std::string> DictionaryWords() {
  std::vector<std::string> words = ReadLines("/usr/share/dict/words");
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

// What a shell command prints on standard output (the marisa command-line tools as oracles).
inline std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) output.append(buffer, n);
  pclose(pipe);
  return output;
}

// Random keys of any bytes (0x00 and 0xFF included), lengths 0 to max_length.
inline std::vector<std::string> RandomBinaryKeys(uint32_t seed, size_t count, size_t max_length) {
  std::mt19937 rng(seed);
  std::vector<std::string> keys;
  for (size_t i = 0; i < count; ++i) {
    std::string key(rng() % (max_length + 1), '\0');
    for (char& c : key) c = static_cast<char>(rng() % 256);
    keys.push_back(key);
  }
  return keys;
}

// Keys made of a short random head, one of a few long shared bodies and a short random end:
// long labels that go to the tail and to nested tries, with heavy suffix sharing.
inline std::vector<std::string> SharedSuffixKeys(uint32_t seed, size_t count) {
  std::mt19937 rng(seed);
  std::vector<std::string> bodies;
  for (int b = 0; b < 6; ++b) {
    std::string body(20 + rng() % 280, '\0');
    for (char& c : body) c = static_cast<char>('a' + rng() % 4);
    bodies.push_back(body);
  }
  std::vector<std::string> keys;
  for (size_t i = 0; i < count; ++i) {
    std::string key;
    for (size_t n = rng() % 4; n > 0; --n) key.push_back(static_cast<char>('a' + rng() % 6));
    const std::string& body = bodies[rng() % bodies.size()];
    key += body.substr(rng() % (body.size() / 2));
    for (size_t n = rng() % 3; n > 0; --n) key.push_back(static_cast<char>(rng() % 256));
    keys.push_back(key);
  }
  return keys;
}

// Every configuration axis of marisa's builder.
inline std::vector<int> AllConfigurations() {
  std::vector<int> configs;
  for (int tries : {1, 2, 3, 4, 127}) {
    for (int tail : {MARISA_TEXT_TAIL, MARISA_BINARY_TAIL}) {
      for (int order : {MARISA_LABEL_ORDER, MARISA_WEIGHT_ORDER}) {
        configs.push_back(tries | tail | order);
      }
    }
  }
  configs.push_back(3 | MARISA_HUGE_CACHE);
  configs.push_back(3 | MARISA_TINY_CACHE);
  return configs;
}

// (key id, key) of libmarisa's predictive search for `prefix`, at most `limit` results.
inline std::vector<std::pair<uint32_t, std::string>> MarisaPredict(const marisa::Trie& trie,
                                                                   const std::string& prefix,
                                                                   size_t limit) {
  marisa::Agent agent;
  agent.set_query(prefix.data(), prefix.size());
  std::vector<std::pair<uint32_t, std::string>> results;
  while (results.size() < limit && trie.predictive_search(agent)) {
    results.emplace_back(static_cast<uint32_t>(agent.key().id()),
                         std::string(agent.key().ptr(), agent.key().length()));
  }
  return results;
}

}  // namespace marisa_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_MARISA_TRIE_TESTING_H_
