// Test-only builders of darts-clone data: double-array units, perfect hash tables, and whole
// DartsCloneTrie images (the library itself never builds these: they come from offline tools);
// and readers of the fixture files.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_DARTS_CLONE_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_DARTS_CLONE_TESTING_H_

#include <cstdint>
#include <string>
#include <vector>

namespace i18n_input {
namespace engine {
namespace hmm {
namespace darts_clone_testing {

// Units of a plain (unshared) double-array trie over `keys`, which must be sorted bytewise,
// distinct and free of zero bytes; key i's leaf holds values[i] (0 to 2^31 - 1). The array is
// padded to whole blocks of 256 units, unused units zero.
std::vector<uint32_t> BuildUnits(const std::vector<std::string>& keys,
                                 const std::vector<int32_t>& values);

// A perfect hash table over distinct keys in its stored form (seed, n, two stored bit vectors),
// and the id it gives each key.
struct PerfectHash {
  std::string image;
  std::vector<uint32_t> ids;  // ids[i]: the id of keys[i]
  uint64_t seed = 0;
  uint32_t n = 0;
};
PerfectHash BuildPerfectHash(const std::vector<std::string>& keys);

// A whole DartsCloneTrie image: N, V, the units (every leaf value 0), the perfect hash table and
// the value table, each value `value_size` bytes. values[i] is the value of keys[i]; keys need
// not be sorted but must be distinct and free of zero bytes.
std::string BuildTrieImage(const std::vector<std::string>& keys,
                           const std::vector<std::string>& values, uint32_t value_size,
                           PerfectHash* hash = nullptr);

// The serialized form around given parts (no checking), for tests that need odd images.
std::string AssembleTrieImage(uint64_t num_keys, uint64_t value_size,
                              const std::vector<uint32_t>& units, const std::string& hash_image,
                              const std::string& value_table);

// Fixture files (the real darts-clone's and libmarisa's images and their word lists).
std::string ReadFixture(const std::string& name);
std::vector<std::string> FixtureWords(const std::string& name);  // one per line
std::vector<uint32_t> FixtureUnits(const std::string& name);     // a bare unit array

}  // namespace darts_clone_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_DARTS_CLONE_TESTING_H_
