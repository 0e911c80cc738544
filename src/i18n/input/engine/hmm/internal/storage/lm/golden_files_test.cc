// Golden files of the language-model storage: the packed vectors' stored form, built from fixed
// input, checked by SHA-256 against the committed table on both ABIs (testing/golden_files.h).

#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/storage/flat_vector.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "testing/golden_files.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// 1,000 values of up to 19 bits: elements straddle words of either size.
template <int N>
std::string FlatVectorFile() {
  std::vector<uint32_t> values;
  for (uint32_t i = 0; i < 1000; ++i) values.push_back((i * 2654435761u) >> 13);
  FlatVector<N> vector;
  if (!vector.Build(values)) return "";
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  return vector.Save(8, &persister) ? storage_testing::ChunkToString(out) : std::string();
}

TEST(LmGoldenFilesTest, EveryWrittenFileHasItsCommittedDigest) {
  hmm_testing::ExpectGoldenDigests(
      "lm", {{"FlatVector32", FlatVectorFile<32>()}, {"FlatVector64", FlatVectorFile<64>()}});
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
