// Golden files of the single-trie static dictionary (loaded from the layout writer's image and
// saved) and its encoded form, checked by SHA-256 against the committed table on both ABIs
// (testing/golden_files.h). Their rows form the group "single_trie"; the user dictionaries'
// rows, in the same test program, are the group "dictionary".

#include "testing/golden_files.h"

#include <map>
#include <string>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/encoded_single_trie_static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/single_trie_static_dictionary.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/image_writer.h"
#include "kit/writers/single_trie_static_dictionary_writer.h"
#include "testing/fixtures.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

template <typename D>
std::string LoadedAndSaved(const std::string& image) {
  D dict;
  if (dict.Load(storage_testing::ChunkFromString(image)) != static_cast<int32_t>(image.size())) {
    return "";
  }
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  return dict.Save(&persister) ? storage_testing::ChunkToString(out) : std::string();
}

// The first 300 words of the words fixture: each its own value, every fourth also capitalized;
// compact table, self entries, fingerprints, 3-byte records.
single_trie_writer::Spec WordsSpec() {
  const std::vector<std::string> words =
      hmm_testing::ReadLinesOrDie(hmm_testing::FixturePath("words.txt"));
  single_trie_writer::Spec spec;
  for (size_t i = 0; i < 300; ++i) {
    std::vector<single_trie_writer::Entry>& entries = spec.keys[words[i]];
    entries.push_back({words[i], static_cast<uint8_t>(i)});
    if (i % 4 == 0) {
      std::string capital = words[i];
      capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
      entries.push_back({capital, static_cast<uint8_t>(i * 3)});
    }
    spec.score_levels[words[i]] = static_cast<uint8_t>(i * 7);
  }
  spec.compact = true;
  spec.self_entries = true;
  spec.fingerprints = true;
  spec.record_width = 3;
  spec.last_payload = 0x5A;
  return spec;
}

TEST(SingleTrieGoldenFilesTest, EveryWrittenFileHasItsCommittedDigest) {
  single_trie_writer::Spec raw = WordsSpec();
  raw.compact = false;
  raw.fingerprints = false;
  // Devanagari encoding, separator enabled.
  const std::string encoding_blob =
      image_writer::ImageWriter()
          .TypedBlob("UnicodeBlockEncoding",
                     image_writer::ImageWriter().I32(35).Pad8().U8(9).Pad8().U8(1).Pad8().str())
          .str();
  std::map<std::string, std::string> files;
  files["SingleTrieStaticDictionary"] =
      LoadedAndSaved<SingleTrieStaticDictionary>(single_trie_writer::Image(WordsSpec()));
  files["EncodedSingleTrieStaticDictionary"] = LoadedAndSaved<EncodedSingleTrieStaticDictionary>(
      single_trie_writer::Image(raw) + encoding_blob);
  hmm_testing::ExpectGoldenDigests("single_trie", files);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
