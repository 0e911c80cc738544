// Test kit of the gesture engine: engine data written by the test image writers from a word list
// (wamerican's lower-case words), enrolled in a real DataManager, and the gesture configuration
// over it in a real SettingManager.
//
// Data ids: "lexicon" a single-trie static dictionary of the words (data type 22); "forward" a
// forward token dictionary of the same words (typed blob, type 4); "lm" a Louds16 bigram model
// (type 31) of unigrams and a few bigrams, "wit" its word-id table (type 28); "expander" an
// in-memory type-2 token expander (type 5) that maps every token to itself and "colour" also to
// "color". Each word has one score code (0 best, step 20/255), shared by lexicon and model.

#ifndef I18N_INPUT_ENGINE_GESTURE_INTERNAL_GESTURE_DATA_TESTING_H_
#define I18N_INPUT_ENGINE_GESTURE_INTERNAL_GESTURE_DATA_TESTING_H_

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "i18n/input/engine/gesture/proto/config.pb.h"
#include "i18n/input/engine/hmm/internal/proto/token_expander_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "i18n/input/engine/hmm/proto/setting_type.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/forward_token_dictionary_writer.h"
#include "kit/writers/image_writer.h"
#include "kit/writers/louds_ngram_model_writer.h"
#include "kit/writers/single_trie_static_dictionary_writer.h"

namespace gesture_testing {

namespace hmm = i18n_input::engine::hmm;
using Config = i18n_input::engine::gesture::proto::Config;
using DataInfo = i18n_input::engine::gesture::proto::Config_DataInfo;

// wamerican's words of two or more letters a-z only, every `stride`-th, at most `count`. A
// missing word list stops the program with a message: an empty list would pass for data.
inline std::vector<std::string> WamericanWords(size_t count, size_t stride = 1) {
  std::ifstream in("/usr/share/dict/american-english");
  if (!in) {
    std::fprintf(stderr, "Cannot read /usr/share/dict/american-english (Debian's wamerican)\n");
    std::abort();
  }
  std::vector<std::string> words;
  std::string line;
  size_t index = 0;
  while (words.size() < count && std::getline(in, line)) {
    if (line.size() < 2) continue;
    bool plain = true;
    for (char c : line) plain = plain && c >= 'a' && c <= 'z';
    if (!plain) continue;
    if (index++ % stride == 0) words.push_back(line);
  }
  return words;
}

// Every `stride`-th of wamerican's plain words, with the words the kit's bigrams, expander and
// tests name; sorted, once each.
inline std::vector<std::string> KitWords(size_t stride) {
  std::vector<std::string> words = WamericanWords(~size_t{0}, stride);
  for (const char* extra : {"new", "york", "city", "good", "morning", "hello", "world", "keyboard",
                            "colour", "color"}) {
    words.push_back(extra);
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

// The score code of a word: longer words are rarer; a hash spreads words of one length.
inline uint8_t ScoreCode(const std::string& word) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : word) hash = (hash ^ c) * 16777619u;
  const size_t length = word.size() < 14 ? word.size() : 14;
  return static_cast<uint8_t>(40 + 8 * length + hash % 24);
}

// The bigrams of the kit's model: (first, second, score code), where both words are in the list.
inline std::vector<std::pair<std::pair<std::string, std::string>, uint8_t>> Bigrams() {
  return {{{"new", "york"}, 20}, {{"york", "city"}, 24}, {{"good", "morning"}, 20}};
}

inline std::string SingleTrieLexiconImage(const std::vector<std::string>& words) {
  hmm::single_trie_writer::Spec spec;
  spec.self_entries = true;
  for (const std::string& word : words) {
    spec.keys[word] = {{word, 0}};
    spec.score_levels[word] = ScoreCode(word);
  }
  return hmm::single_trie_writer::ImageParts(spec).Join();
}

inline std::string ForwardLexiconBlob(const std::vector<std::string>& words) {
  hmm::forward_writer::Spec spec;
  constexpr uint32_t kCategory = 1;
  for (size_t i = 0; i < words.size(); ++i) {
    const uint32_t id = (kCategory << 28) | static_cast<uint32_t>(i + 1);
    spec.keys.push_back({words[i], {{id, ScoreCode(words[i])}}});
  }
  spec.metadata.set_token_category(kCategory);
  spec.metadata.set_language_id(hmm::kUnknownLanguageId);
  spec.metadata.set_has_word_scores(true);
  return hmm::image_writer::ImageWriter()
      .TypedBlob("ForwardTokenDictionary", hmm::forward_writer::Image(spec))
      .str();
}

inline hmm::louds_writer::ModelSpec ModelSpecOf(const std::vector<std::string>& words) {
  hmm::louds_writer::ModelSpec spec;
  spec.order = 2;
  spec.vocabulary = {"<s>", "</s>", "<unk>"};
  std::map<std::string, int> id_of;
  for (const std::string& word : std::set<std::string>(words.begin(), words.end())) {
    id_of[word] = static_cast<int>(spec.vocabulary.size());
    spec.vocabulary.push_back(word);
  }
  for (size_t id = 0; id < spec.vocabulary.size(); ++id) {
    hmm::louds_writer::NGram unigram;
    unigram.words = {static_cast<int>(id)};
    unigram.score_code = id < 3 ? 200 : ScoreCode(spec.vocabulary[id]);
    spec.ngrams.push_back(unigram);
  }
  for (const auto& bigram : Bigrams()) {
    const auto first = id_of.find(bigram.first.first);
    const auto second = id_of.find(bigram.first.second);
    if (first == id_of.end() || second == id_of.end()) continue;
    spec.ngrams.push_back({{first->second, second->second}, bigram.second, 0});
  }
  return spec;
}

inline std::string ModelImage(const hmm::louds_writer::ModelSpec& spec) {
  return hmm::louds_writer::WriteModel(spec, hmm::louds_writer::Labels::k16);
}

inline std::string PaddedWordIdTableImage(const hmm::louds_writer::ModelSpec& spec) {
  return hmm::image_writer::ImageWriter()
      .Bytes(hmm::louds_writer::WordIdTableImage(spec))
      .Pad8()
      .str();
}

// Every token to itself; "colour" (when a word) also to "color".
inline std::string ExpanderBlob(const std::vector<std::string>& words) {
  hmm::proto::TokenExpanderMetaData metadata;
  metadata.set_expander_type(static_cast<hmm::proto::TokenExpanderType>(2));
  metadata.set_token_category(-1);
  metadata.set_language_id(hmm::kUnknownLanguageId);
  metadata.set_expand_unmatched_to_self(true);
  hmm::image_writer::ImageWriter body;
  body.AlignedLengthPrefixed(metadata.SerializeAsString());
  uint32_t colour = 0;
  uint32_t color = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const uint32_t id = (1u << 28) | static_cast<uint32_t>(i + 1);
    if (words[i] == "colour") colour = id;
    if (words[i] == "color") color = id;
  }
  if (colour != 0 && color != 0) {
    body.U32(1).U32(colour).U32(2).U32(colour).F32(0.0f).U32(color).F32(-1.0f);
  } else {
    body.U32(0);
  }
  return hmm::image_writer::ImageWriter().TypedBlob("InMemoryTokenExpander", body.str()).str();
}

// The data of a word list, enrolled under the kit's ids.
struct Kit {
  explicit Kit(const std::vector<std::string>& word_list) : words(word_list) {
    const hmm::louds_writer::ModelSpec spec = ModelSpecOf(words);
    files["lexicon"] = {22, SingleTrieLexiconImage(words)};
    files["forward"] = {4, ForwardLexiconBlob(words)};
    files["lm"] = {31, ModelImage(spec)};
    files["wit"] = {28, PaddedWordIdTableImage(spec)};
    files["expander"] = {5, ExpanderBlob(words)};
  }

  // Enrols (again) one id of the kit.
  bool Enroll(hmm::DataManagerInterface* data, const std::string& id) const {
    const auto& file = files.at(id);
    return data->EnrollData(
        id, hmm::DataEnrollmentInfo(
                file.first, i18n_input::engine::storage_testing::ChunkFromString(file.second)));
  }
  void EnrollAll(hmm::DataManagerInterface* data) const {
    for (const auto& file : files) Enroll(data, file.first);
  }

  std::vector<std::string> words;
  // Data id -> (data type, bytes).
  std::map<std::string, std::pair<int32_t, std::string>> files;
};

inline DataInfo Lexicon(DataInfo::DataType type, const std::string& id) {
  DataInfo info;
  info.set_role(DataInfo::ROLE_LEXICON);
  info.set_data_type(type);
  info.set_data_id(id);
  return info;
}

inline DataInfo Model(const std::string& id, const std::string& word_id_table) {
  DataInfo info;
  info.set_role(DataInfo::ROLE_LANGUAGE_MODEL);
  info.set_data_type(DataInfo::LANGUAGE_MODEL);
  info.set_data_id(id);
  if (!word_id_table.empty()) info.set_word_id_table_data_id(word_id_table);
  return info;
}

// One sub-decoder over the single-trie lexicon and the model with its word-id table.
inline Config::SubDecoderConfig SubDecoder(const std::string& name,
                                           int language_id = hmm::kUnknownLanguageId) {
  Config::SubDecoderConfig sub;
  sub.set_name(name);
  if (language_id != hmm::kUnknownLanguageId) sub.set_language_id(language_id);
  *sub.add_data_info() = Lexicon(DataInfo::DICTIONARY, "lexicon");
  *sub.add_data_info() = Model("lm", "wit");
  return sub;
}

inline Config KitConfig() {
  Config config;
  *config.add_decoder_config() = SubDecoder("en");
  return config;
}

// The setting id and user the kit's configuration is stored under.
constexpr char kSettingId[] = "en";

inline void StoreConfig(hmm::SettingManagerInterface* settings, const Config& config) {
  settings->Set(kSettingId, hmm::kDefaultUserId, hmm::kGestureConfigSettingType,
                config.SerializeAsString());
}

// The token expansion setting of `setting_id`: the kit's expander.
inline void StoreExpansionSetting(hmm::SettingManagerInterface* settings,
                                  const std::string& setting_id) {
  hmm::proto::DataIdList list;
  list.add_data_id("expander");
  settings->Set(setting_id, hmm::kDefaultUserId, hmm::kTokenExpanderIdsSettingType,
                list.SerializeAsString());
}

}  // namespace gesture_testing

#endif  // I18N_INPUT_ENGINE_GESTURE_INTERNAL_GESTURE_DATA_TESTING_H_
