// The engine data kit: every data file of an English and a pinyin engine, written from plain
// sources by the library's builders and the format writers (kit/writers/), with the data scheme
// that enrols them and one setting scheme per setting id. Used by the tests, the benchmarks and
// the demo (through the engine_data_kit command); never linked into the engine library.
//
// English (setting id "en", language 26), from a word list and a corpus:
//   en_letters            type 4   the letters a-z and "'" (direct token dictionary)
//   en_corrector_letters  type 4   the same letters, for the corrector
//   en_lexicon            type 1   static lexicon: each word filed under the key the key
//                                  generator gives its lower-case form typed letter by letter,
//                                  last typed first; every spelling of a key is a value; the
//                                  score level (value data) comes from the word's corpus count
//                                  (or its count in the word-count list, when given).
//                                  The emoji of one-word emoji names are values of their name's
//                                  key too.
//   en_user               type 2   an empty user dictionary (an empty file; created on load)
//   en_emoji              type 1   static dictionary: one-word emoji name -> emoji (value data:
//                                  u32 count 1)
//   en_lm, en_lm_words    type 31, 28  order-2 Louds16 model of the corpus over the most frequent
//                                  words, and its word-id table
//   en_bigram             type 29  bigram prediction model of the same counts
//   en_forward            type 4   forward token dictionary of the lower-case words, each
//                                  prefix scored as its best word: the gesture decoder's lexicon
//   en_expander           type 5   type-2 expander: every token to itself
// Pinyin (setting id "zh_pinyin"), from a Rime pinyin dictionary and optionally an essay:
//   zh_syllables          type 4   one token per syllable, and one per syllable prefix that is no
//                                  syllable; those and the one-letter syllables carry attribute 1
//                                  (an initial); stored reversed, as the token decoder walks input
//                                  backwards
//   zh_expander           type 5   type-1 expander: a prefix to every syllable it begins, a
//                                  one-letter syllable to itself and those it begins
//   zh_lexicon            type 1   the words under the key of their syllables; score levels from
//                                  the essay's counts (of the simplified text), else the
//                                  dictionary's weights
//   zh_lm                 type 31  order-3 Louds16 model of the essay (when given)
// Handwriting (setting id "zh_hw"), from the built-in recognizer's feature reader and optionally
// the essay; the engine that decodes the recognizer's labels:
//   zh_hw_labels          type 4   one token per recognizer label (direct token dictionary, case
//                                  sensitive)
//   zh_hw_lexicon         type 1   every label as a word, and the essay's words written in labels
//                                  only, each under the key of its labels (last first); score
//                                  levels from the essay's counts plus one
// and the text file zh_hw_words.txt: each word and its essay count, "word<TAB>count" lines.
//
// Everything is deterministic: the same sources give byte-identical files.

#ifndef KIT_ENGINE_DATA_KIT_H_
#define KIT_ENGINE_DATA_KIT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/proto/data.pb.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace data_kit {

constexpr char kEnglishSettingId[] = "en";
constexpr char kPinyinSettingId[] = "zh_pinyin";
constexpr char kHandwritingSettingId[] = "zh_hw";
// The handwriting kit's word list, beside the data files.
constexpr char kHandwritingWordsFile[] = "zh_hw_words.txt";

struct Sources {
  // One word a line (wamerican's form). Required.
  std::string word_list;
  // Plain text files; a line holding "| " counts only from there (wordnet's gloss lines).
  // At least one.
  std::vector<std::string> corpus;
  // Word counts ("word<TAB>count" lines; optional): when given, the list's counts of a word in
  // any case go to one spelling of it (the lower-case one, else the first in the word list; the
  // others get 0), for the lexicon's score levels and the models' unigrams; the corpus still
  // gives the bigrams, each scaled by its first word's list count over its corpus count.
  std::string word_counts;
  // unicode-data's emoji-test.txt; optional.
  std::string emoji_test;
  // A Rime dictionary ("text<TAB>syllables<TAB>weight" lines); optional.
  std::string pinyin_dictionary;
  // Rime's essay ("text<TAB>count" lines), in the dictionary's script; optional, needs the
  // pinyin dictionary.
  std::string essay;
  // The built-in recognizer's feature reader (a serialized InkReaderProto): the labels of its
  // alphabet, less the garbage label, make the handwriting kit; optional. The essay, when given,
  // adds its words and counts.
  std::string handwriting_reader;
  // At most this many words in the English language models (Louds16 labels are 16-bit).
  size_t max_model_words = 65000;
  // The pinyin model's vocabulary size.
  size_t max_essay_words = 65000;
};

// One data file of the kit.
struct File {
  std::string data_id;
  proto::DataType data_type = proto::DATA_TYPE_0;
  std::string file_name;
  std::string bytes;
  // A user dictionary's: the token category it is created with when empty; -1 for other files.
  int32_t user_token_category = -1;
};

// What the kit holds, for the header of a report.
struct Summary {
  size_t english_words = 0;
  size_t english_keys = 0;
  size_t skipped_words = 0;
  size_t corpus_tokens = 0;
  size_t model_words = 0;
  size_t model_bigrams = 0;
  size_t emoji = 0;
  size_t pinyin_words = 0;
  size_t syllables = 0;
  size_t essay_unigrams = 0;
  size_t essay_bigrams = 0;
  size_t essay_trigrams = 0;
  size_t handwriting_labels = 0;
  size_t handwriting_words = 0;
};

struct Kit {
  std::vector<File> files;
  // Serialized i18n_input.engine.hmm.proto.DataScheme naming every file by path.
  std::string data_scheme;
  // Serialized SettingSchemes, by setting id: English first, then pinyin and handwriting when
  // built.
  std::vector<std::pair<std::string, std::string>> setting_schemes;
  // The text of kHandwritingWordsFile; empty without the handwriting kit.
  std::string handwriting_words;
  Summary summary;
};

// Builds the kit in memory; the data scheme names each file as `directory`/file name. False, with
// *error set, when a source cannot be read or a builder fails.
bool BuildKit(const Sources& sources, const std::string& directory, Kit* kit, std::string* error);

// The file name of a setting id's scheme: "setting_scheme_<id>.pb".
std::string SettingSchemeFileName(const std::string& setting_id);

// Builds the kit and writes every file, "data_scheme.pb", the setting schemes and the
// handwriting word list into `directory` (which must exist), each through a temporary file
// renamed into place. When `protoc` is not empty, also writes "data_scheme.txt" and
// "setting_scheme_<id>.txt", the schemes decoded by `protoc --decode` over the schema files under
// `proto_path`.
bool WriteKit(const Sources& sources, const std::string& directory, const std::string& protoc,
              const std::string& proto_path, Summary* summary, std::string* error);

}  // namespace data_kit
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // KIT_ENGINE_DATA_KIT_H_
