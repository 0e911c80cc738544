// Golden files of the token dictionaries: the stored form of each kind, built from fixed input,
// checked by SHA-256 against the committed table on both ABIs (testing/golden_files.h).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/token/direct_token_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/token/forward_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/in_memory_token_expander.h"
#include "i18n/input/engine/hmm/internal/storage/token/simple_mapping_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/token/trie_token_expander.h"
#include "i18n/input/engine/hmm/internal/storage/token/unicode_block_encoding.h"
#include "i18n/input/engine/hmm/internal/storage/trie/multi_value_trie.h"
#include "i18n/input/engine/hmm/internal/storage/trie/text_helpers.h"
#include "i18n/input/engine/storage/saved_testing.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/forward_token_dictionary_writer.h"
#include "strings/varint.h"
#include "testing/fixtures.h"
#include "testing/golden_files.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using Entry = TokenDictionaryBuilderInterface::Entry;
using storage_testing::Saved;

// The entries come in by value because Build gets a pointer to the list and may change it;
// GoldenFiles hands the same characters list to two builders in turn, and each starts from the
// full input. A null result becomes an empty string rather than being dereferenced.
std::string Built(const TokenDictionaryBuilderInterface& builder, int category, int language,
                  std::vector<Entry> entries) {
  TokenDictionaryBuilderInterface::Options options;
  options.category = category;
  options.language = language;
  std::unique_ptr<TokenDictionaryInterface> dict(builder.Build(options, &entries));
  return dict == nullptr ? "" : Saved(*dict);
}

// Sources 1 to 300, each with (id % 4) + 1 targets id * 7 + j and scores -j / 4.
std::string InMemoryExpanderFile() {
  InMemoryTokenExpander expander;
  TokenExpanderInterface::Editor* editor = expander.CreateEditor();
  TokenValue source, target;
  for (uint32_t id = 1; id <= 300; ++id) {
    source.id = id;
    // Id 3 gets targets 21, 22, 23 and 24 with scores down to -0.75, while id 4 gets just target
    // 28.
    for (uint32_t j = 0; j <= id % 4; ++j) {
      target.id = id * 7 + j;
      // The minus applies to the float, so j = 0 gives negative zero, and Save writes its sign
      // bit. Changing the expression to yield plain 0.0f would change the file. Quarters are exact
      // in binary, so no rounding enters the stored bits.
      editor->Add(source, target, -static_cast<float>(j) / 4.0f);
    }
  }
  // No commit step is needed before Save: the editor writes straight into the expander's own map.
  editor->Release();
  return Saved(expander);
}

// The same map in a trie expander: values (target << 8) | (j * 51), over a DATrie key trie.
std::string TrieExpanderFile() {
  // Sized up front because each entry keeps a pointer into its key string; growing the vector
  // later could move the strings and leave those pointers dangling. Slot 0 stays unused so that
  // ids index directly.
  std::vector<std::string> keys(301);
  std::vector<std::string> words;
  std::vector<TrieBuilderInterface::Entry> entries;
  for (uint32_t id = 1; id <= 300; ++id) {
    // Varint keys differ in length: ids up to 127 take one byte, and 300 becomes the two bytes AC
    // 02.
    AppendVarint32(&keys[id], id);
    TrieBuilderInterface::Entry entry;
    entry.key = keys[id].data();
    entry.key_length = static_cast<int>(keys[id].size());
    for (uint32_t j = 0; j <= id % 4; ++j) {
      std::string word(4, '\0');
      // The low byte has room for j * 51, at most 153, so the OR leaves the target bits alone. Id
      // 3 with j = 2 gives target 23 and 102, that is 0x1766.
      const uint32_t v = ((id * 7 + j) << 8) | (j * 51);
      // Shifting writes the low byte first whatever the host's byte order: 0x1766 becomes 66 17 00
      // 00.
      for (int b = 0; b < 4; ++b) word[b] = static_cast<char>(v >> (8 * b));
      entry.values.push_back(storage_testing::ChunkFromString(word));
    }
    entries.push_back(entry);
  }
  TrieBuilderInterface::Options options;
  options.key_trie_type = "DATrie";
  std::unique_ptr<TrieInterface> trie(MultiValueTrieBuilder().Build(options, &entries));
  if (trie == nullptr) return "";
  MemoryChunk trie_bytes;
  MemoryChunkStoragePersister persister(&trie_bytes);
  if (!trie->Save(&persister)) return "";
  // Metadata: type 1, category -1, language 26; its block is padded to 8.
  proto::TokenExpanderMetaData metadata;
  metadata.set_expander_type(proto::TOKEN_EXPANDER_TYPE_1);
  metadata.set_token_category(-1);
  metadata.set_language_id(kUnknownLanguageId);
  const std::string serialized = metadata.SerializeAsString();
  // A four-byte length goes before the metadata. Just its first byte is set, which holds as long
  // as the serialized metadata stays under 256 bytes.
  std::string image(4, '\0');
  image[0] = static_cast<char>(serialized.size());
  image += serialized;
  // The outer % 8 keeps an aligned image as it is: a size of 20 gets 4 zero bytes, a size of 24
  // gets none instead of 8.
  image.append((8 - image.size() % 8) % 8, '\0');
  image += storage_testing::ChunkToString(trie_bytes);
  image.append((8 - image.size() % 8) % 8, '\0');
  // The hand-built image goes through Load and Save, so the digest covers the bytes the expander
  // writes. Load has to consume the whole image, tail padding included, or the result is empty.
  TrieTokenExpander expander;
  if (expander.Load(storage_testing::ChunkFromString(image)) != static_cast<int>(image.size())) {
    return "";
  }
  return Saved(expander);
}

// A forward token dictionary of encode type 2 (Devanagari) with scores and prefix scores:
// two-letter keys with one token each, and single letters that also hold forward matches.
std::string ForwardFile() {
  forward_writer::Spec spec;
  spec.metadata.set_token_category(2);
  spec.metadata.set_language_id(35);
  spec.metadata.set_has_word_scores(true);
  spec.metadata.set_encode_type(proto::UNICODE_BLOCK);
  spec.encoding_body = forward_writer::EncodingBody(35);
  for (uint32_t i = 0; i < 40; ++i) {
    // The first letter repeats after 20 steps while the second moves on every other step, so i = 5
    // and i = 25 share a first letter but form different keys.
    const std::string first = CodepointToUtf8(static_cast<int32_t>(0x915 + i % 20));
    const std::string pair = first + CodepointToUtf8(static_cast<int32_t>(0x915 + i / 2));
    spec.keys.push_back({pair, {{(2u << 28) | (i + 1), i * 6, 0}}});
    // Each first letter comes up twice and the later value stays: the letter of i = 5 ends with
    // 25.
    spec.prefix_scores[first] = static_cast<uint8_t>(i);
  }
  for (uint32_t i = 0; i < 20; ++i) {
    // Both tokens of a letter carry the category in the high bits: for i = 0 the ids are
    // 0x20000001 and 0x20000015.
    spec.keys.push_back({CodepointToUtf8(static_cast<int32_t>(0x915 + i)),
                         {{(2u << 28) | (i + 1), i, 6}, {(2u << 28) | (i + 21), i * 2, 6}}});
  }
  // Duplicate texts keep their first entry.
  std::map<std::string, forward_writer::Key> unique;
  // The map also puts the keys in byte order of their text, so the image does not depend on the
  // order of the loops above.
  for (const forward_writer::Key& key : spec.keys) unique.emplace(key.text, key);
  spec.keys.clear();
  for (const auto& entry : unique) spec.keys.push_back(entry.second);
  const std::string image = forward_writer::Image(spec);
  ForwardTokenDictionary dict;
  if (dict.Load(storage_testing::ChunkFromString(image)) != static_cast<int>(image.size())) {
    return "";
  }
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  return dict.Save(&persister) ? storage_testing::ChunkToString(out) : std::string();
}

// Maps a name to stored bytes. Where a helper reports failure the name stays in the map with an
// empty string, so the failed kind still reaches the digest check.
std::map<std::string, std::string> GoldenFiles() {
  // Tokens: the first 200 words of the words fixture, indexes 1 to 200 and attributes 0 to 7.
  const std::vector<std::string> words =
      hmm_testing::ReadLinesOrDie(hmm_testing::FixturePath("words.txt"));
  std::vector<Entry> tokens;
  // The fixture needs at least 200 lines, and their order counts: editing or moving one of the
  // first 200 changes the TokenDictionary file.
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
    // The size is read before the push, so the two letters continue the numbering after z with 27
    // and 28.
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
  // The same language id that ForwardFile uses for its encoding body.
  encoding.SetLanguage(35);
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  files["UnicodeBlockEncoding"] =
      encoding.Save(&persister) ? storage_testing::ChunkToString(out) : std::string();
  files["InMemoryTokenExpander"] = InMemoryExpanderFile();
  files["ForwardTokenDictionary"] = ForwardFile();
  files["TrieTokenExpander"] = TrieExpanderFile();
  return files;
}

TEST(TokenGoldenFilesTest, EveryWrittenFileHasItsCommittedDigest) {
  hmm_testing::ExpectGoldenDigests("token", GoldenFiles());
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
