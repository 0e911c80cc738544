// Golden files of the storage layer: every file format that hmm_storage writes, made from fixed
// input, and the engine schemas, checked by SHA-256 against the committed table on both ABIs
// (testing/golden_files.h). A new writer adds its file below and its row to the table.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/gesture/proto/config.pb.h"
#include "i18n/input/engine/hmm/internal/proto/language_model_params.pb.h"
#include "i18n/input/engine/hmm/internal/proto/mutable_dictionary_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/storage/trie/darts_clone_testing.h"
#include "i18n/input/engine/hmm/internal/storage/trie/darts_clone_trie.h"
#include "i18n/input/engine/hmm/internal/storage/trie/succinct_bit_vector.h"
#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"
#include "i18n/input/engine/hmm/proto/data.pb.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/phrase_table.h"
#include "i18n/input/engine/storage/ptable.h"
#include "i18n/input/engine/storage/saved_testing.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "testing/fixtures.h"
#include "testing/golden_files.h"

namespace i18n_input {
namespace engine {
namespace {

using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;

using storage_testing::Saved;

std::string Le32(uint32_t value) {
  std::string bytes(4, '\0');
  EncodeFixed32(&bytes[0], value);
  return bytes;
}

// The fixed input: the first 300 words of the words fixture, each with values made from its
// index.
struct Input {
  Input() {
    const std::vector<std::string> words =
        hmm_testing::ReadLinesOrDie(hmm_testing::FixturePath("words.txt"));
    // The fixture must hold at least 300 lines for this range to exist.
    keys.assign(words.begin(), words.begin() + 300);
  }
  std::vector<std::string> keys;

  // One entry per key with `values_per_key` values of `length` bytes (4: little-endian words).
  std::vector<hmm::TrieBuilderInterface::Entry> Entries(int values_per_key, uint32_t length) const {
    std::vector<hmm::TrieBuilderInterface::Entry> entries(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      // The entry points into keys, so the Input must stay alive and unchanged until the builder
      // is done with the list.
      entries[i].key = keys[i].data();
      entries[i].key_length = static_cast<int>(keys[i].size());
      entries[i].weight = static_cast<float>(i % 7);
      for (int v = 0; v < values_per_key; ++v) {
        // Key 2 with v = 1 gives 2000006 + 7919 = 2007925. The largest product, 299 * 1000003,
        // fits 32 bits, so the width of size_t makes no difference.
        std::string value = Le32(static_cast<uint32_t>(i * 1000003 + v * 7919));
        // Length 4 keeps the word, 3 drops its top byte and 5 appends one more byte. For i = 2, v
        // = 0 and length 5 the value is 86 84 1E 00 02 in hex.
        value.resize(length, static_cast<char>(i + v));
        entries[i].values.push_back(ChunkFromString(value));
      }
    }
    return entries;
  }
};

// Builds one trie by type name and returns its saved bytes. A name without a builder or a failed
// build gives an empty string, which then stands as the file's contents in the digest check.
std::string BuiltTrie(const Input& input, const std::string& type, int node_order,
                      const std::string& key_trie_type, int values_per_key, uint32_t length) {
  std::unique_ptr<hmm::TrieBuilderInterface> builder(hmm::CreateTrieBuilderByName(type));
  if (builder == nullptr) return "";
  hmm::TrieBuilderInterface::Options options;
  options.node_order = node_order;
  options.key_trie_type = key_trie_type;
  options.value_length = static_cast<int32_t>(length);
  auto entries = input.Entries(values_per_key, length);
  std::unique_ptr<hmm::TrieInterface> trie(builder->Build(options, &entries));
  return trie == nullptr ? "" : Saved(*trie);
}

// The image comes from the testing helper, not from a named builder; it is loaded and saved again,
// so the digest covers what Save writes after a Load. The value of a key is its index.
std::string DartsCloneTrieFile(const Input& input) {
  std::vector<std::string> values;
  for (size_t i = 0; i < input.keys.size(); ++i) values.push_back(Le32(static_cast<uint32_t>(i)));
  const std::string image = hmm::darts_clone_testing::BuildTrieImage(input.keys, values, 4);
  hmm::DartsCloneTrie trie;
  const MemoryChunk chunk = ChunkFromString(image);
  return trie.Load(chunk) == 0 ? "" : Saved(trie);
}

std::string PTableFile() {
  PTable table;
  if (!table.Init()) return "";
  // Ranges allocated, grown and freed, so that the file holds occupied slots and free runs.
  std::vector<PTable::Range> ranges(12);
  // Range 8 asks for 1 + 8 % 4 = 1 and then takes 8 % 3 = 2 insertions, 1080 and 1081, so it has
  // to grow; range 3 asks for 4 and takes none.
  for (int i = 0; i < 12; ++i) {
    if (!table.Allocate(1 + i % 4, &ranges[i])) return "";
    for (int p = 0; p < i % 3; ++p) {
      if (!table.InsertValue(1000 + i * 10 + p, 0, &ranges[i])) return "";
    }
  }
  // Frees ranges 1, 4, 7 and 10, which received one insertion each, and leaves the other eight
  // allocated.
  for (int i = 1; i < 12; i += 3) {
    if (!table.Free(ranges[i])) return "";
  }
  return Saved(table);
}

std::string FixedPhraseTableFile() {
  FixedPhraseTable table(6);
  if (!table.Init()) return "";
  for (int i = 0; i < 41; ++i) {
    // Six bytes: the product as a word, the letter r, and i as a raw byte. The product wraps
    // modulo 2^32 by unsigned arithmetic: i = 2 gives 1013904226. Record 0 contains zero bytes, so
    // the length is passed to AddPhrase instead of relying on a terminator.
    const std::string record =
        Le32(static_cast<uint32_t>(i * 2654435761u)) + "r" + static_cast<char>(i);
    if (!table.AddPhrase(record.data(), 6, nullptr)) return "";
  }
  return Saved(table);
}

std::string SuccinctBitVectorFile() {
  hmm::SuccinctBitVector bits;
  // An irregular but fixed pattern: i = 7 gives (49 + 1) % 5 = 0 and sets the bit, i = 3 gives 9 %
  // 5 = 4 and clears it. The largest square, 4999 * 4999, fits 32 bits.
  for (uint32_t i = 0; i < 5000; ++i) bits.push_back((i * i + i / 7) % 5 < 2);
  bits.build();
  return Saved(bits);
}

// The bytes come straight from SerializeAsString, whose output protobuf does not promise to keep
// across library releases, so a changed schema digest can come from the library as well as from
// the schema.
std::string DataSchemeFile() {
  hmm::proto::DataScheme scheme;
  scheme.set_bundle_library("libbundle.so");
  for (int i = 0; i < 3; ++i) {
    hmm::proto::DataInfo* info = scheme.add_data_info();
    info->set_data_type(i == 0 ? hmm::proto::TOKEN_DICTIONARY : hmm::proto::LOUDS16_NGRAM_MODEL);
    info->set_data_id("data_" + std::to_string(i));
    info->set_location_type(i == 2 ? hmm::proto::BUILT_IN : hmm::proto::FILE_PATH);
    info->set_location("/data/item" + std::to_string(i));
    // Categories 0, -5 and 600 cover zero, a negative number and one that needs more than seven
    // bits.
    info->set_token_category(i == 1 ? -5 : i * 300);
  }
  return scheme.SerializeAsString();
}

std::string SettingSchemeFile() {
  hmm::proto::SettingScheme scheme;
  scheme.set_scheme_name("en-US");
  scheme.mutable_token_dictionary_ids()->add_data_id("tokens");
  scheme.mutable_token_dictionary_ids()->add_data_id("more_tokens");
  hmm::proto::DictionaryDataSetting::Item* item = scheme.mutable_dictionary_setting()->add_item();
  item->set_kind(hmm::proto::USER_DICTIONARY);
  item->set_data_id("user");
  hmm::proto::ContextModelSetting* context = scheme.mutable_context_model_setting();
  context->set_string_1("context");
  context->set_float_4(0.125f);
  context->set_float_5(-3.5e-7f);
  // Called for its effect: it creates the empty submessage, which is then present in the output
  // with length zero.
  scheme.mutable_gesture_config();
  return scheme.SerializeAsString();
}

std::string MetadataFile() {
  hmm::proto::MutableDictionaryMetaData metadata;
  metadata.set_payload_size(12);
  metadata.set_value_data_size(4);
  metadata.set_has_key_attribute(true);
  metadata.set_entry_count(123456789);
  metadata.set_token_category(-1);
  return metadata.SerializeAsString();
}

std::string LanguageModelParamsFile() {
  hmm::proto::ComposedNGramModelParams params;
  params.mutable_common_params()->set_word_id_bits(20);
  params.mutable_common_params()->set_flag_3(true);
  for (int i = 0; i < 2; ++i) {
    hmm::proto::ComposedNGramModelParams::NGramModelParams* model =
        params.add_ngram_model_params_list();
    model->set_string_1("model" + std::to_string(i));
    model->set_int_3(i + 2);
    // Gives 0 for the first model and -1 for the second.
    model->set_int_5(-i);
  }
  return params.SerializeAsString();
}

std::string GestureConfigFile() {
  gesture::proto::Config config;
  gesture::proto::Config::SubDecoderConfig* decoder = config.add_decoder_config();
  decoder->set_name("gesture");
  decoder->set_num_top_results(10);
  gesture::proto::Config::DataInfo* data = decoder->add_data_info();
  data->set_role(gesture::proto::Config::DataInfo::ROLE_LANGUAGE_MODEL);
  data->set_data_id("lm");
  data->mutable_term_expander_config()->set_setting_id("expansion");
  return config.SerializeAsString();
}

// name -> file bytes, for every file this build writes.
std::map<std::string, std::string> GoldenFiles() {
  const Input input;
  std::map<std::string, std::string> files;
  files["DATrie"] = BuiltTrie(input, "DATrie", 0, "", 1, 4);
  files["MarisaTrie.label_order"] = BuiltTrie(input, "MarisaTrie", 0, "", 1, 4);
  // Differs from the file above in value length as well as in node order: 3 bytes instead of 4.
  files["MarisaTrie.weight_order"] = BuiltTrie(input, "MarisaTrie", 1, "", 1, 3);
  files["DartsCloneTrie"] = DartsCloneTrieFile(input);
  // The two types below are the ones given a key_trie_type; pairing both with either key trie
  // gives four files.
  for (const char* key_trie : {"DATrie", "MarisaTrie"}) {
    files[std::string("MultiValueTrie.") + key_trie] =
        BuiltTrie(input, "MultiValueTrie", 0, key_trie, 3, 4);
    files[std::string("VariableValueLengthTrie.") + key_trie] =
        BuiltTrie(input, "VariableValueLengthTrie", 0, key_trie, 1, 5);
  }
  files["PTable"] = PTableFile();
  files["FixedPhraseTable"] = FixedPhraseTableFile();
  files["SuccinctBitVector"] = SuccinctBitVectorFile();
  files["schema.DataScheme"] = DataSchemeFile();
  files["schema.SettingScheme"] = SettingSchemeFile();
  files["schema.MutableDictionaryMetaData"] = MetadataFile();
  files["schema.ComposedNGramModelParams"] = LanguageModelParamsFile();
  files["schema.gesture.Config"] = GestureConfigFile();
  return files;
}

// A helper that failed contributes empty bytes, so its failure shows up here as a digest mismatch
// and not at the call that failed.
TEST(GoldenFilesTest, EveryWrittenFileHasItsCommittedDigest) {
  hmm_testing::ExpectGoldenDigests("storage", GoldenFiles());
}

}  // namespace
}  // namespace engine
}  // namespace i18n_input
