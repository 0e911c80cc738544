// Golden files of the token dictionaries: the stored form of each kind, built from fixed input,
// checked by SHA-256 against the committed table on both ABIs (testing/golden_files.h).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/token/direct_token_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/token/simple_mapping_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/token/unicode_block_encoding.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "testing/fixtures.h"
#include "testing/golden_files.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using Entry = TokenDictionaryBuilderInterface::Entry;

std::string Built(const TokenDictionaryBuilderInterface& builder, int category, int language,
                  std::vector<Entry> entries) {
  TokenDictionaryBuilderInterface::Options options;
  options.category = category;
  options.language = language;
  std::unique_ptr<TokenDictionaryInterface> dict(builder.Build(options, &entries));
  if (dict == nullptr) return "";
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  return dict->Save(&persister) ? storage_testing::ChunkToString(out) : std::string();
}

std::map<std::string, std::string> GoldenFiles() {
  // Tokens: the first 200 words of the words fixture, indexes 1 to 200 and attributes 0 to 7.
  const std::vector<std::string> words =
      hmm_testing::ReadLinesOrDie(hmm_testing::FixturePath("words.txt"));
  std::vector<Entry> tokens;
  for (uint32_t i = 0; i < 200; ++i) {
    Entry entry;
    entry.text = words[i];
    entry.index = i + 1;
    entry.attributes = {i % 8};
    tokens.push_back(entry);
  }
  // Characters: a to z and two non-ASCII letters, each its own token.
  std::vector<Entry> characters;
  for (char c = 'a'; c <= 'z'; ++c) {
    Entry entry;
    entry.text = std::string(1, c);
    entry.index = static_cast<uint32_t>(c - 'a' + 1);
    characters.push_back(entry);
  }
  for (const char* text : {"\xC3\xA9", "\xC3\xB1"}) {
    Entry entry;
    entry.text = text;
    entry.index = static_cast<uint32_t>(characters.size() + 1);
    characters.push_back(entry);
  }
  std::map<std::string, std::string> files;
  files["TokenDictionary"] = Built(TokenDictionaryBuilder(), 3, 7, tokens);
  files["DirectTokenDictionary"] = Built(DirectTokenDictionaryBuilder(), 2, 4, characters);
  files["SimpleMappingTokenDictionary"] =
      Built(SimpleMappingTokenDictionaryBuilder(), 1, 4, characters);
  // The token encoding: Devanagari, separator enabled.
  UnicodeBlockEncoding encoding;
  encoding.SetLanguage(35);
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  files["UnicodeBlockEncoding"] =
      encoding.Save(&persister) ? storage_testing::ChunkToString(out) : std::string();
  return files;
}

TEST(TokenGoldenFilesTest, EveryWrittenFileHasItsCommittedDigest) {
  hmm_testing::ExpectGoldenDigests("token", GoldenFiles());
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
