// Test support: the decoding road's data kit. Every file is made at test time by the library's own
// builders and enrolled in a real DataManager; the setting scheme is encoded by protoc from its
// text form and stored in a real SettingManager.
//
//   "road_letters"            data type 4: a direct token dictionary of a-z and "'", typed blob
//                             "DirectTokenDictionary". Its tokens are the characters themselves
//                             (text = the character, id bit 23, never the literal bit 24, so
//                             completions run).
//   "road_corrector_letters"  data type 4: the corrector's generating token dictionary, the same
//                             characters; the breadth-first iterator the corrector needs makes a
//                             token of every candidate text, so a corrected token has the same
//                             kind of text as a typed one.
//   "road_lexicon"            data type 1: the words in a static dictionary, each filed under the
//                             key that the key generator gives a word typed exactly, joined as
//                             the dictionary accessor joins it: last typed first (its default
//                             forward token order), or in typing order for the breadth-first
//                             dictionary decoder, which walks keys from their first token. The
//                             first byte of the value data is the word's score level (score =
//                             -level x 20 / 255), the one-byte payload is level 0.
//
// The scheme (setting id kRoadSettingId, user "default_user") sets types 20 (road_letters), 22
// and 23 (road_lexicon as a main dictionary), 28 (the decoder setting), 30 (the generation model
// setting) and 32 (road_corrector_letters).

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_ROAD_DATA_KIT_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_ROAD_DATA_KIT_TESTING_H_

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/input_decoder.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/key_generator.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager_interface.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/static_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/token/direct_token_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dict_utils.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/image_writer.h"
#include "kit/writers/token_entries.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace road_testing {

constexpr char kRoadSettingId[] = "road";
constexpr char kLettersId[] = "road_letters";
constexpr char kCorrectorLettersId[] = "road_corrector_letters";
constexpr char kLexiconId[] = "road_lexicon";
// The characters of both token dictionaries and of the correction model.
constexpr char kRoadCharacters[] = "abcdefghijklmnopqrstuvwxyz'";

// One lexicon word and its score level.
struct KitWord {
  std::string text;
  uint8_t level = 0;
};

// The score a level stands for.
inline float ScoreOfLevel(uint8_t level) { return -static_cast<float>(level) * (20.0f / 255.0f); }

// What varies between the road's settings.
struct RoadSetting {
  // "LatinCorrectionModel" at one edit, each edit costing 3.0; empty for no corrector.
  std::string correction_model = "LatinCorrectionModel";
  std::string token_decoder = "TokenDecoder";
  // Sub decoder types, in order: 7 (confident, with ConfidentInputTexts), 4 (dictionary), 2
  // (breadth-first dictionary, exact), 1 (completion).
  std::vector<int> sub_decoders = {7, 4, 1};
  // DecoderSetting UseViterbiHistories.
  bool use_viterbi_histories = false;
  // Limits.
  int max_input_length = 64;
  int input_edges_per_vertex = 8;
  int token_edges_per_vertex = 128;
  int states_per_vertex = 64;
  int viterbi_paths = 4;
  int viterbi_states_per_vertex = 16;
  int completions = 8;
};

// Whether the lexicon's keys run in typing order: only for a breadth-first dictionary decoder
// without the depth-first one (which pushes a path's last token first).
inline bool KeysInTypingOrder(const RoadSetting& s) {
  const auto has = [&s](int type) {
    return std::find(s.sub_decoders.begin(), s.sub_decoders.end(), type) != s.sub_decoders.end();
  };
  return has(2) && !has(4);
}

// The setting scheme in protoc's text form.
inline std::string SettingSchemeText(const RoadSetting& s) {
  std::string t;
  t += "scheme_name: \"road\"\n";
  t += "token_dictionary_ids { data_id: \"" + std::string(kLettersId) + "\" }\n";
  t += "dictionary_setting { item { kind: DICTIONARY_KIND_1 data_id: \"" + std::string(kLexiconId) +
       "\" } }\n";
  t += "secondary_dictionary_setting { item { kind: DICTIONARY_KIND_1 data_id: \"" +
       std::string(kLexiconId) + "\" } }\n";
  t += "generation_model_setting { per_dictionary_setting { data_id: \"" + std::string(kLexiconId) +
       "\" } }\n";
  t += "secondary_token_dictionary_ids { data_id: \"" + std::string(kCorrectorLettersId) + "\" }\n";
  t += "decoder_setting {\n";
  t += "  decoder_enabled: true\n";
  t += "  max_input_length: " + std::to_string(s.max_input_length) + "\n";
  t += "  max_input_edges_per_vertex: " + std::to_string(s.input_edges_per_vertex) + "\n";
  t += "  max_token_edges_per_vertex: " + std::to_string(s.token_edges_per_vertex) + "\n";
  t += "  max_states_per_vertex: " + std::to_string(s.states_per_vertex) + "\n";
  t += "  decoder_int_31: " + std::to_string(s.completions) + "\n";
  t += "  viterbi_limit: " + std::to_string(s.viterbi_paths) + "\n";
  t += "  state_decoder_int_41: " + std::to_string(s.viterbi_states_per_vertex) + "\n";
  if (s.use_viterbi_histories) t += "  prediction_candidate_flag_43: true\n";
  t += "  token_decoder_setting { class_name: \"" + s.token_decoder + "\" }\n";
  if (!s.correction_model.empty()) {
    t += "  corrector_setting { class_name: \"" + s.correction_model +
         "\" corrector_int_2: 1 correction_model_setting { model_float_1: -3.0 characters: \"" +
         std::string(kRoadCharacters) + "\" } }\n";
  }
  for (int type : s.sub_decoders) {
    t += "  sub_state_decoder_setting { type: ";
    switch (type) {
      case 7:
        t += "CONFIDENT confident_flag_13: true";
        break;
      case 4:
        t += "DICTIONARY";
        break;
      case 2:
        t += "BFS_DICTIONARY option_mode: OPTION_MODE_0";
        break;
      case 1:
        t += "AUTO_COMPLETION option_value: 1";
        break;
      default:
        t += "SUB_STATE_DECODER_TYPE_0";
        break;
    }
    t += " }\n";
  }
  t += "}\n";
  return t;
}

// Runs `protoc --encode=i18n_input.engine.hmm.proto.SettingScheme` over the schema in
// `source_dir`/src on `text`. False, with *error set, when protoc fails.
inline bool ProtocEncodeSettingScheme(const std::string& protoc, const std::string& source_dir,
                                      const std::string& text, std::string* out,
                                      std::string* error) {
  char in_path[] = "/tmp/road_scheme_XXXXXX";
  const int fd = mkstemp(in_path);
  if (fd < 0) {
    *error = "mkstemp failed";
    return false;
  }
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  const std::string out_path = std::string(in_path) + ".pb";
  const std::string command = protoc + " -I" + source_dir + "/src" +
                              " --encode=i18n_input.engine.hmm.proto.SettingScheme " + source_dir +
                              "/src/i18n/input/engine/hmm/proto/setting.proto < " + in_path +
                              " > " + out_path;
  const int status = written ? std::system(command.c_str()) : -1;
  bool ok = written && status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (ok) {
    std::ifstream in(out_path, std::ios::binary);
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    *error = "protoc failed: " + command;
  }
  unlink(in_path);
  unlink(out_path.c_str());
  return ok;
}

// A tap on a QWERTY key: the key (score 0) and up to three neighbouring keys (score -3): left,
// right, then the nearest keys of the rows above and below.
inline std::vector<ScoredInput> KeyWithNeighbours(char c) {
  static const char* const rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  std::vector<ScoredInput> inputs = {{std::string(1, c), 0.0f}};
  for (size_t r = 0; r < 3; ++r) {
    const std::string row = rows[r];
    const size_t i = row.find(c);
    if (i == std::string::npos) continue;
    std::vector<char> near;
    if (i > 0) near.push_back(row[i - 1]);
    if (i + 1 < row.size()) near.push_back(row[i + 1]);
    if (r > 0) near.push_back(rows[r - 1][std::min(i, std::strlen(rows[r - 1]) - 1)]);
    if (r + 1 < 3) near.push_back(rows[r + 1][std::min(i, std::strlen(rows[r + 1]) - 1)]);
    for (size_t n = 0; n < near.size() && inputs.size() < 4; ++n) {
      inputs.push_back({std::string(1, near[n]), -3.0f});
    }
  }
  return inputs;
}

class RoadDataKit {
 public:
  RoadDataKit() = default;
  RoadDataKit(const RoadDataKit&) = delete;
  RoadDataKit& operator=(const RoadDataKit&) = delete;

  // Builds the three files, enrols them and stores the scheme. Keys run in typing order when
  // `keys_in_typing_order`, else last typed first. False, with *error set, when a builder, the
  // key generator, an enrolment or the scheme fails; a word whose key cannot be made fails the
  // build.
  bool Build(const std::vector<KitWord>& words, const std::string& setting_scheme,
             bool keys_in_typing_order, std::string* error) {
    keys_in_typing_order_ = keys_in_typing_order;
    std::vector<TokenDictionaryBuilderInterface::Entry> letters =
        token_writer::CharacterEntries(kRoadCharacters);
    letters_.reset(
        DirectTokenDictionaryBuilder().Build(TokenDictionaryBuilderInterface::Options(), &letters));
    std::vector<TokenDictionaryBuilderInterface::Entry> corrector =
        token_writer::CharacterEntries(kRoadCharacters);
    std::unique_ptr<TokenDictionaryInterface> corrector_letters(
        DirectTokenDictionaryBuilder().Build(TokenDictionaryBuilderInterface::Options(),
                                             &corrector));
    if (letters_ == nullptr || corrector_letters == nullptr) {
      *error = "token dictionary builder failed";
      return false;
    }
    letters_image_ = LettersBlob(*letters_);
    corrector_image_ = LettersBlob(*corrector_letters);
    if (!BuildLexicon(words, error)) return false;
    if (!Enroll(kLettersId, 4, letters_image_) ||
        !Enroll(kCorrectorLettersId, 4, corrector_image_) ||
        !Enroll(kLexiconId, 1, lexicon_image_)) {
      *error = "enrolment failed";
      return false;
    }
    if (!settings_.SetSettingScheme(kRoadSettingId, kDefaultUserId, setting_scheme)) {
      *error = "setting scheme refused";
      return false;
    }
    return true;
  }

  // The lexicon key of a word: the key generator's key for the word typed letter by letter,
  // joined in the kit's order. Empty when none.
  std::string KeyOf(const std::string& word) {
    if (key_generator_ == nullptr) {
      key_generator_.reset(new KeyGenerator(letters_.get(), nullptr, ""));
    }
    std::vector<std::string> typed;
    for (char c : word) typed.push_back(std::string(1, c));
    // A dictionary of the unknown language takes any language but refuses source tokens of the
    // unknown language.
    const std::vector<int32_t> languages(typed.size(), 0);
    const std::vector<KeyGenerator::ScoredKey> keys =
        key_generator_->GenerateKeys(typed, languages, word, true);
    if (keys.size() != 1) return std::string();
    std::vector<std::string> strings;
    for (const TokenValue& token : keys[0].tokens) strings.push_back(token.text);
    std::string joined;
    JoinTokenStrings(strings, !keys_in_typing_order_, &joined);
    return joined;
  }

  DataManager* data_manager() { return &data_; }
  SettingManager* setting_manager() { return &settings_; }
  const std::string& letters_image() const { return letters_image_; }
  const std::string& corrector_image() const { return corrector_image_; }
  const std::string& lexicon_image() const { return lexicon_image_; }
  // The key each word was filed under, in the order given.
  const std::vector<std::string>& keys() const { return keys_; }

 private:
  // A letter dictionary as its data file holds it: a typed blob of the saved dictionary.
  static std::string LettersBlob(const TokenDictionaryInterface& letters) {
    return image_writer::ImageWriter()
        .TypedBlob("DirectTokenDictionary", image_writer::SavedBytes(letters))
        .str();
  }

  bool BuildLexicon(const std::vector<KitWord>& words, std::string* error) {
    keys_.clear();
    std::vector<std::string> levels;
    for (const KitWord& word : words) {
      keys_.push_back(KeyOf(word.text));
      if (keys_.back().empty()) {
        *error = "no key for a word of " + std::to_string(word.text.size()) + " bytes";
        return false;
      }
      levels.push_back(std::string(1, static_cast<char>(word.level)));
    }
    std::vector<DictionaryBuilderInterface::Entry> entries(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
      entries[i].key = keys_[i].data();
      entries[i].key_length = static_cast<int32_t>(keys_[i].size());
      entries[i].value = words[i].text.data();
      entries[i].value_length = static_cast<int32_t>(words[i].text.size());
      entries[i].payload = storage_testing::ChunkFromString(std::string(1, '\0'));
      entries[i].value_data = storage_testing::ChunkFromString(levels[i]);
    }
    DictionaryBuilderOptions options;
    options.key_trie_options.type_name = "MarisaTrie";
    options.value_trie_options.type_name = "MarisaTrie";
    std::unique_ptr<DictionaryInterface> lexicon(
        StaticDictionaryBuilder().Build(options, &entries));
    if (lexicon == nullptr) {
      *error = "static dictionary builder failed";
      return false;
    }
    lexicon_image_ = image_writer::SavedBytes(*lexicon);
    if (lexicon_image_.empty()) {
      *error = "static dictionary save failed";
      return false;
    }
    return true;
  }

  bool Enroll(const char* id, int32_t type, const std::string& bytes) {
    return data_.EnrollData(id, DataEnrollmentInfo(type, storage_testing::ChunkFromString(bytes)));
  }

  DataManager data_;
  SettingManager settings_;
  std::unique_ptr<TokenDictionaryInterface> letters_;
  std::unique_ptr<KeyGenerator> key_generator_;
  bool keys_in_typing_order_ = false;
  std::string letters_image_;
  std::string corrector_image_;
  std::string lexicon_image_;
  std::vector<std::string> keys_;
};

}  // namespace road_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_ROAD_DATA_KIT_TESTING_H_
