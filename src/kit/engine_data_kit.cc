#include "kit/engine_data_kit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/input/engine/gesture/proto/config.pb.h"
#include "i18n/input/engine/hmm/internal/proto/token_expander_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/storage/data/key_generator.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/static_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/token/direct_token_dictionary_builder.h"
// Registers the forward token dictionary wherever the kit is linked, so its files load.
#include "i18n/input/engine/hmm/internal/storage/token/forward_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dict_utils.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_builder.h"
#include "i18n/input/engine/hmm/proto/data.pb.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "kit/writers/bigram_model_writer.h"
#include "kit/writers/forward_token_dictionary_writer.h"
#include "kit/writers/image_writer.h"
#include "kit/writers/louds_ngram_model_writer.h"
#include "kit/writers/token_entries.h"
#include "research/handwriting/proto/inkfeatures.pb.h"
#include "strings/util.h"
#include "util/utf8/rune.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace data_kit {
namespace {

using image_writer::ImageWriter;

// The token category of the typed English keys: the letters' and the lexicon's. A user
// dictionary created empty takes it from its data item, so that the keys typed match its entries.
constexpr int32_t kEnglishCategory = 0;
// The forward token dictionary's token category.
constexpr uint32_t kForwardCategory = 1;
// The English letters: the characters of both letter token dictionaries and of the correction
// model.
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz'";

bool ReadLines(const std::string& path, std::vector<std::string>* lines, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(line);
  }
  return true;
}

std::vector<std::string> Split(const std::string& s, char separator) {
  std::vector<std::string> out;
  std::string::size_type start = 0;
  while (true) {
    const std::string::size_type at = s.find(separator, start);
    out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

std::string Lower(std::string s) {
  AsciiToLowerInPlace(&s);
  return s;
}

// Letters a-z and "'" only (after folding), at least one letter.
bool IsPlainWord(const std::string& lower) {
  bool letter = false;
  for (char c : lower) {
    if (c >= 'a' && c <= 'z') {
      letter = true;
    } else if (c != '\'') {
      return false;
    }
  }
  return letter;
}

bool IsLowerLetters(const std::string& word) {
  if (word.empty()) return false;
  for (char c : word) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

// The level of a probability: -log(p) in steps of 20/255, clamped to 0 .. 255.
uint8_t LevelOf(double probability) { return louds_writer::QuantizeScore(std::log(probability)); }

// The share of a word's log-probability that the English lexicon scores it by. The counts rank
// spoken words, and at full weight a frequent word one edit away outranks the rarer word a typo
// or a misspelling is nearer to; chosen with the edit penalty on the typing dev set
// (bench/en_typing_dev_set_bench.cc).
constexpr double kEnglishLexiconWeight = 0.4;

std::string Saved(const TokenDictionaryInterface& dictionary, const char* class_name) {
  return ImageWriter().TypedBlob(class_name, image_writer::SavedBytes(dictionary)).str();
}

// Keys of words typed as tokens: the key generator's key over one token dictionary, joined last
// typed first (the depth-first dictionary decoder's order).
class Keys {
 public:
  explicit Keys(const TokenDictionaryInterface* tokens) : generator_(tokens, nullptr, "") {}
  // Empty when a token is unknown.
  std::string Of(const std::vector<std::string>& typed, const std::string& word) {
    const std::vector<int32_t> languages(typed.size(), 0);
    const std::vector<KeyGenerator::ScoredKey> keys =
        generator_.GenerateKeys(typed, languages, word, true);
    if (keys.size() != 1) return std::string();
    std::vector<std::string> strings;
    for (const TokenValue& token : keys[0].tokens) strings.push_back(token.text);
    std::string joined;
    JoinTokenStrings(strings, true, &joined);
    return joined;
  }

 private:
  KeyGenerator generator_;
};

std::vector<std::string> Letters(const std::string& word) {
  std::vector<std::string> typed;
  for (char c : word) typed.push_back(std::string(1, c));
  return typed;
}

struct StaticEntry {
  std::string key, value, value_data;
};

// A static dictionary of (key, value, value data) with one-byte zero payloads; entries need not
// be sorted.
bool StaticDictionaryImage(const std::vector<StaticEntry>& source, std::string* out,
                           std::string* error) {
  std::vector<DictionaryBuilderInterface::Entry> entries(source.size());
  for (size_t i = 0; i < source.size(); ++i) {
    entries[i].key = source[i].key.data();
    entries[i].key_length = static_cast<int32_t>(source[i].key.size());
    entries[i].value = source[i].value.data();
    entries[i].value_length = static_cast<int32_t>(source[i].value.size());
    entries[i].payload = image_writer::ChunkOf(std::string(1, '\0'));
    entries[i].value_data = image_writer::ChunkOf(source[i].value_data);
  }
  DictionaryBuilderOptions options;
  options.key_trie_options.type_name = "MarisaTrie";
  options.value_trie_options.type_name = "MarisaTrie";
  std::unique_ptr<DictionaryInterface> dictionary(
      StaticDictionaryBuilder().Build(options, &entries));
  if (dictionary == nullptr) {
    *error = "static dictionary builder failed";
    return false;
  }
  *out = image_writer::SavedBytes(*dictionary);
  if (out->empty()) {
    *error = "static dictionary save failed";
    return false;
  }
  return true;
}

// Adds the file "<id>.data" to the kit.
void AddFile(Kit* kit, const char* id, proto::DataType type, const std::string& bytes) {
  File file;
  file.data_id = id;
  file.data_type = type;
  file.file_name = std::string(id) + ".data";
  file.bytes = bytes;
  kit->files.push_back(file);
}

// ---- English

struct English {
  // Spellings in word-list order, once each; their lower-case keys.
  std::vector<std::string> spellings;
  std::map<std::string, double> counts;  // corpus count per spelling
  // (first, second) -> count, spellings only.
  std::map<std::pair<std::string, std::string>, double> bigrams;
  std::vector<std::pair<std::string, std::string>> emoji;  // (name, emoji)
};

// Words of a corpus line: runs of letters and "'", trimmed of "'"; a run ends a sentence when
// followed by '.', ';', '!' or '?'.
void CountLine(const std::string& line, const std::map<std::string, std::string>& spelling_of,
               English* english, size_t* tokens) {
  std::string previous;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'';
    if (!letter) {
      if (c == '.' || c == ';' || c == '!' || c == '?' || c == '(' || c == ')' || c == '"') {
        previous.clear();
      }
      ++i;
      continue;
    }
    size_t end = i;
    while (end < line.size() && ((line[end] >= 'a' && line[end] <= 'z') ||
                                 (line[end] >= 'A' && line[end] <= 'Z') || line[end] == '\'')) {
      ++end;
    }
    std::string word = line.substr(i, end - i);
    i = end;
    while (!word.empty() && word.front() == '\'') word.erase(word.begin());
    while (!word.empty() && word.back() == '\'') word.pop_back();
    if (word.empty()) continue;
    ++*tokens;
    // The spelling itself, else its lower-case form (a capital at a sentence start).
    auto found = spelling_of.find(word);
    if (found == spelling_of.end()) found = spelling_of.find(Lower(word));
    if (found == spelling_of.end()) {
      previous.clear();
      continue;
    }
    english->counts[found->second] += 1;
    if (!previous.empty()) english->bigrams[{previous, found->second}] += 1;
    previous = found->second;
  }
}

// Replaces the corpus counts of the spellings by the list's (see Sources::word_counts); a
// bigram's count is scaled by its first word's list count over its corpus count.
bool ReadWordCounts(const std::string& path, English* english, std::string* error) {
  std::vector<std::string> lines;
  if (!ReadLines(path, &lines, error)) return false;
  std::map<std::string, double> listed;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::string::size_type tab = line.find('\t');
    if (tab == std::string::npos || tab == 0) continue;
    // The whole field is the count; inf, nan, a value past the double range or one that is not
    // above 0 would reach the score quantizer as a non-finite score.
    const char* text = line.c_str() + tab + 1;
    char* end = nullptr;
    const double count = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(count) || !(count > 0)) {
      *error = path + ":" + std::to_string(i + 1) + ": the count \"" + std::string(text) +
               "\" is not a finite positive number";
      return false;
    }
    listed[line.substr(0, tab)] += count;
  }
  if (listed.empty()) {
    *error = "no word count in " + path;
    return false;
  }
  // The list's counts of a word in any case go to one spelling of it: the lower-case spelling,
  // else the first in word-list order. So US and NOW do not take the counts of us and now, and a
  // word typed in lower case is not outranked by its capitalised twin (Jack, Oxford).
  std::map<std::string, double> by_lower;
  for (const auto& l : listed) by_lower[Lower(l.first)] += l.second;
  std::map<std::string, std::string> spelling_of_lower;
  for (const std::string& w : english->spellings) {
    const std::string lower = Lower(w);
    auto found = spelling_of_lower.find(lower);
    if (found == spelling_of_lower.end()) {
      spelling_of_lower.emplace(lower, w);
    } else if (w == lower) {
      found->second = w;
    }
  }
  std::map<std::string, double> counts;
  for (const auto& s : spelling_of_lower) {
    const auto any = by_lower.find(s.first);
    if (any != by_lower.end()) counts[s.second] = any->second;
  }
  for (auto& b : english->bigrams) {
    const auto corpus = english->counts.find(b.first.first);
    const auto list = counts.find(b.first.first);
    const double from = corpus == english->counts.end() ? 1.0 : std::max(1.0, corpus->second);
    b.second *= (list == counts.end() ? 1.0 : list->second) / from;
  }
  english->counts.swap(counts);
  return true;
}

bool ReadEnglish(const Sources& sources, English* english, Summary* summary, std::string* error) {
  std::vector<std::string> lines;
  if (!ReadLines(sources.word_list, &lines, error)) return false;
  std::set<std::string> seen;
  std::map<std::string, std::string> spelling_of;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (!IsPlainWord(Lower(line))) {
      ++summary->skipped_words;
      continue;
    }
    if (!seen.insert(line).second) continue;
    english->spellings.push_back(line);
    spelling_of[line] = line;
  }
  if (english->spellings.empty()) {
    *error = "no usable word in " + sources.word_list;
    return false;
  }
  if (sources.corpus.empty()) {
    *error = "no corpus file";
    return false;
  }
  for (const std::string& path : sources.corpus) {
    std::vector<std::string> corpus;
    if (!ReadLines(path, &corpus, error)) return false;
    for (const std::string& line : corpus) {
      const std::string::size_type gloss = line.find("| ");
      CountLine(gloss == std::string::npos ? line : line.substr(gloss + 2), spelling_of, english,
                &summary->corpus_tokens);
    }
  }
  if (!sources.word_counts.empty() && !ReadWordCounts(sources.word_counts, english, error)) {
    return false;
  }
  if (!sources.emoji_test.empty()) {
    std::vector<std::string> emoji_lines;
    if (!ReadLines(sources.emoji_test, &emoji_lines, error)) return false;
    std::set<std::string> names;
    for (const std::string& line : emoji_lines) {
      // "1F600 ; fully-qualified # 😀 E1.0 grinning face"
      if (line.empty() || line[0] == '#' || line.find("; fully-qualified") == std::string::npos) {
        continue;
      }
      const std::string::size_type hash = line.find("# ");
      if (hash == std::string::npos) continue;
      const std::vector<std::string> parts = Split(line.substr(hash + 2), ' ');
      // emoji, version, then the name's words.
      if (parts.size() != 3 || parts[1].empty() || parts[1][0] != 'E') continue;
      const std::string& name = parts[2];
      if (!IsLowerLetters(name) || !names.insert(name).second) continue;
      english->emoji.emplace_back(name, parts[0]);
    }
  }
  return true;
}

std::string ForwardBlob(const std::vector<std::string>& words,
                        const std::map<std::string, uint8_t>& levels) {
  forward_writer::Spec spec;
  for (size_t i = 0; i < words.size(); ++i) {
    const uint32_t id = (kForwardCategory << 28) | static_cast<uint32_t>(i + 1);
    spec.keys.push_back({words[i], {{id, levels.at(words[i])}}});
    // Each prefix scores as the best word it can still become (the smallest level below it):
    // the gesture decoder ranks partial words by it.
    const uint8_t level = levels.at(words[i]);
    for (size_t n = 0; n <= words[i].size(); ++n) {
      const auto entry = spec.prefix_scores.emplace(words[i].substr(0, n), level);
      if (level < entry.first->second) entry.first->second = level;
    }
  }
  spec.metadata.set_token_category(kForwardCategory);
  spec.metadata.set_language_id(26);
  spec.metadata.set_has_word_scores(true);
  return ImageWriter().TypedBlob("ForwardTokenDictionary", forward_writer::Image(spec)).str();
}

// A type-2 expander without entries that expands every token to itself.
std::string ExpanderBlob() {
  proto::TokenExpanderMetaData metadata;
  metadata.set_expander_type(proto::TOKEN_EXPANDER_TYPE_2);
  metadata.set_token_category(-1);
  metadata.set_language_id(26);
  metadata.set_expand_unmatched_to_self(true);
  ImageWriter body;
  body.AlignedLengthPrefixed(metadata.SerializeAsString()).U32(0);
  return ImageWriter().TypedBlob("InMemoryTokenExpander", body.str()).str();
}

bool BuildEnglish(const Sources& sources, Kit* kit, std::string* error) {
  Summary* summary = &kit->summary;
  English english;
  if (!ReadEnglish(sources, &english, summary, error)) return false;

  std::vector<TokenDictionaryBuilderInterface::Entry> letter_entries =
      token_writer::CharacterEntries(kLetters);
  std::unique_ptr<TokenDictionaryInterface> letters(DirectTokenDictionaryBuilder().Build(
      TokenDictionaryBuilderInterface::Options(), &letter_entries));
  std::vector<TokenDictionaryBuilderInterface::Entry> corrector_entries =
      token_writer::CharacterEntries(kLetters);
  std::unique_ptr<TokenDictionaryInterface> corrector(DirectTokenDictionaryBuilder().Build(
      TokenDictionaryBuilderInterface::Options(), &corrector_entries));
  if (letters == nullptr || corrector == nullptr) {
    *error = "token dictionary builder failed";
    return false;
  }

  // Unigram probabilities with one added to every count.
  double total = 0;
  for (const std::string& w : english.spellings) {
    const auto c = english.counts.find(w);
    total += 1 + (c == english.counts.end() ? 0 : c->second);
  }
  std::map<std::string, uint8_t> levels;
  for (const std::string& w : english.spellings) {
    const auto c = english.counts.find(w);
    levels[w] = LevelOf((1 + (c == english.counts.end() ? 0 : c->second)) / total);
  }

  // Lexicon: key -> spellings (word-list order), then the emoji of the key's name. A static
  // dictionary with a key trie of its own: in one trie of keys and values every value would also
  // be a key standing for itself, so a word typed backwards would spell the word.
  Keys keys(letters.get());
  struct Lexicon {
    std::map<std::string, std::vector<std::string>> keys;
    std::map<std::string, uint8_t> score_levels;
  } lexicon;
  std::map<std::string, std::string> key_of_lower;
  for (const std::string& w : english.spellings) {
    const std::string lower = Lower(w);
    auto found = key_of_lower.find(lower);
    if (found == key_of_lower.end()) {
      found = key_of_lower.emplace(lower, keys.Of(Letters(lower), lower)).first;
    }
    if (found->second.empty()) {
      ++summary->skipped_words;
      continue;
    }
    lexicon.keys[found->second].push_back(w);
    lexicon.score_levels[w] = static_cast<uint8_t>(std::lround(kEnglishLexiconWeight * levels[w]));
    ++summary->english_words;
  }
  const uint8_t emoji_level = 200;
  std::vector<StaticEntry> emoji_entries;
  for (const auto& e : english.emoji) {
    const std::string key = keys.Of(Letters(e.first), e.first);
    if (key.empty()) continue;
    lexicon.keys[key].push_back(e.second);
    if (lexicon.score_levels.count(e.second) == 0) lexicon.score_levels[e.second] = emoji_level;
    emoji_entries.push_back({e.first, e.second, std::string("\x01\0\0\0", 4)});
  }
  summary->english_keys = lexicon.keys.size();
  summary->emoji = emoji_entries.size();

  // The models' vocabulary: the most frequent spellings (then word-list order).
  std::vector<size_t> order(english.spellings.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return levels[english.spellings[a]] < levels[english.spellings[b]];
  });
  louds_writer::ModelSpec model;
  model.order = 2;
  model.vocabulary = {"<s>", "</s>", "<unk>"};
  std::map<std::string, int> id_of;
  std::vector<double> unigram_counts = {1, 1, 1};
  for (size_t i = 0; i < order.size() && id_of.size() < sources.max_model_words; ++i) {
    const std::string& w = english.spellings[order[i]];
    id_of[w] = static_cast<int>(model.vocabulary.size());
    model.vocabulary.push_back(w);
    const auto c = english.counts.find(w);
    unigram_counts.push_back(1 + (c == english.counts.end() ? 0 : c->second));
  }
  std::map<std::vector<int>, double> bigram_counts;
  for (const auto& b : english.bigrams) {
    const auto first = id_of.find(b.first.first);
    const auto second = id_of.find(b.first.second);
    if (first == id_of.end() || second == id_of.end()) continue;
    bigram_counts[{first->second, second->second}] = b.second;
  }
  louds_writer::SetDiscountedNGrams(unigram_counts, bigram_counts, &model);
  summary->model_words = model.vocabulary.size();
  summary->model_bigrams = bigram_counts.size();

  // The prediction model over the same n-grams. Its word-id table gives each word its trie key
  // id (mode 0): a table that maps key ids (mode 1) has no text for an id, and predictions are
  // the texts of the next words' ids.
  std::vector<uint32_t> key_ids;
  const std::string prediction_trie =
      image_writer::MarisaTrieBlock(model.vocabulary, {}, 0, MARISA_LABEL_ORDER, &key_ids);
  const auto key_id = [&key_ids](int word) { return static_cast<int32_t>(key_ids[word]); };
  const std::string prediction_table = ImageWriter()
                                           .I32(static_cast<int32_t>(model.vocabulary.size()) - 1)
                                           .I32(key_id(model.sentence_start))
                                           .I32(key_id(model.sentence_end))
                                           .I32(key_id(model.unknown))
                                           .I32(model.invalid)
                                           .I32(model.reserved)
                                           .U32(1)
                                           .U32(0)
                                           .U64(0)
                                           .Bytes(prediction_trie)
                                           .Pad8()
                                           .str();
  bigram_writer::BigramSpec prediction;
  prediction.lists.resize(model.vocabulary.size());
  prediction.unigrams.assign(model.vocabulary.size(), 255);
  prediction.backoffs.assign(model.vocabulary.size(), 0);
  for (const louds_writer::NGram& g : model.ngrams) {
    const int32_t first = key_id(g.words[0]);
    if (g.words.size() == 1) {
      prediction.unigrams[first] = g.score_code;
      prediction.backoffs[first] = g.backoff_code;
    } else {
      prediction.lists[first].emplace_back(static_cast<uint16_t>(key_id(g.words[1])), g.score_code);
    }
  }
  for (auto& list : prediction.lists) std::sort(list.begin(), list.end());
  prediction.default_unigram = prediction.unigrams[key_id(model.unknown)];
  const std::string table = louds_writer::WordIdTableImage(model);

  // The gesture decoder's data: the lower-case words.
  std::vector<std::string> lower_words;
  for (const std::string& w : english.spellings) {
    if (IsLowerLetters(w)) lower_words.push_back(w);
  }
  std::sort(lower_words.begin(), lower_words.end());

  std::vector<StaticEntry> lexicon_entries;
  for (const auto& key : lexicon.keys) {
    for (const std::string& value : key.second) {
      lexicon_entries.push_back(
          {key.first, value, std::string(1, static_cast<char>(lexicon.score_levels[value]))});
    }
  }
  std::string lexicon_image;
  if (!StaticDictionaryImage(lexicon_entries, &lexicon_image, error)) return false;

  std::string emoji_image;
  if (emoji_entries.empty()) {
    emoji_entries.push_back({"\x01", "\x01", std::string("\x01\0\0\0", 4)});
  }
  if (!StaticDictionaryImage(emoji_entries, &emoji_image, error)) return false;

  auto add = [kit](const char* id, proto::DataType type, const std::string& bytes) {
    AddFile(kit, id, type, bytes);
  };
  add("en_letters", proto::TOKEN_DICTIONARY, Saved(*letters, "DirectTokenDictionary"));
  add("en_corrector_letters", proto::TOKEN_DICTIONARY, Saved(*corrector, "DirectTokenDictionary"));
  add("en_lexicon", proto::STATIC_DICTIONARY, lexicon_image);
  add("en_user", proto::DOUBLE_TRIE_USER_DICTIONARY, std::string());
  kit->files.back().user_token_category = kEnglishCategory;
  add("en_emoji", proto::STATIC_DICTIONARY, emoji_image);
  add("en_lm", proto::LOUDS16_NGRAM_MODEL,
      louds_writer::WriteModel(model, louds_writer::Labels::k16));
  add("en_lm_words", proto::WORD_ID_TABLE, ImageWriter().Bytes(table).Pad8().str());
  add("en_bigram", proto::BIGRAM_MODEL, bigram_writer::BigramImage(prediction_table, prediction));
  add("en_forward", proto::TOKEN_DICTIONARY, ForwardBlob(lower_words, levels));
  add("en_expander", proto::TOKEN_EXPANDER, ExpanderBlob());
  return true;
}

// ---- Pinyin

// The score of a syllable read from a part of it.
constexpr float kCompletionScore = 0.0f;

// A type-1 expander from each partial token to the syllables it begins (and a one-letter
// syllable to itself first); every other token expands to itself.
std::string CompletionExpanderBlob(
    const std::map<std::string, std::vector<std::string>>& completions,
    const std::set<std::string>& syllables,
    const std::vector<TokenDictionaryBuilderInterface::Entry>& entries,
    const std::map<std::string, size_t>& entry_of) {
  proto::TokenExpanderMetaData metadata;
  metadata.set_expander_type(proto::TOKEN_EXPANDER_TYPE_1);
  metadata.set_token_category(0);
  metadata.set_language_id(0);
  metadata.set_expand_unmatched_to_self(true);
  // Sources in ascending id order, as the expander saves them.
  std::map<uint32_t, std::vector<std::pair<uint32_t, float>>> lists;
  for (const auto& c : completions) {
    std::vector<std::pair<uint32_t, float>>& list = lists[entries[entry_of.at(c.first)].id];
    if (syllables.count(c.first) != 0) list.emplace_back(entries[entry_of.at(c.first)].id, 0.0f);
    for (const std::string& s : c.second) {
      list.emplace_back(entries[entry_of.at(s)].id, kCompletionScore);
    }
  }
  ImageWriter body;
  body.AlignedLengthPrefixed(metadata.SerializeAsString()).U32(static_cast<uint32_t>(lists.size()));
  for (const auto& l : lists) {
    body.U32(l.first).U32(static_cast<uint32_t>(l.second.size()));
    for (const auto& target : l.second) body.U32(target.first).F32(target.second);
  }
  return ImageWriter().TypedBlob("InMemoryTokenExpander", body.str()).str();
}

bool BuildPinyin(const Sources& sources, Kit* kit, std::string* error) {
  std::vector<std::string> lines;
  if (!ReadLines(sources.pinyin_dictionary, &lines, error)) return false;
  struct Word {
    std::string text;
    std::vector<std::string> syllables;
    double weight;
  };
  std::vector<Word> words;
  std::set<std::string> syllables;
  bool body = false;
  for (const std::string& line : lines) {
    if (line == "...") {
      body = true;
      continue;
    }
    if (!body || line.empty() || line[0] == '#') continue;
    const std::vector<std::string> parts = Split(line, '\t');
    if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) continue;
    Word w;
    w.text = parts[0];
    w.syllables = Split(parts[1], ' ');
    bool plain = true;
    for (const std::string& s : w.syllables) plain = plain && IsLowerLetters(s);
    if (!plain) continue;
    w.weight = parts.size() > 2 ? std::atof(parts[2].c_str()) : 0.0;
    for (const std::string& s : w.syllables) syllables.insert(s);
    words.push_back(w);
  }
  if (words.empty()) {
    *error = "no usable entry in " + sources.pinyin_dictionary;
    return false;
  }
  // Partial input: every prefix of a syllable that is no syllable itself is a token too, marked
  // as an initial (attribute 1, which the least-initial filter counts), and the expander turns it
  // into each syllable it begins. A one-letter syllable (a, e, m, n, o) also stands for the
  // syllables it begins, so that "nh" reads as ni hao, and counts as an initial too: the filter
  // then prefers "an" to a n.
  std::map<std::string, std::vector<std::string>> completions;
  for (const std::string& s : syllables) {
    for (size_t n = 1; n < s.size(); ++n) {
      const std::string prefix = s.substr(0, n);
      if (syllables.count(prefix) == 0 || n == 1) completions[prefix].push_back(s);
    }
  }
  // Syllables are stored reversed: the token decoder feeds input from the last typed back.
  std::vector<TokenDictionaryBuilderInterface::Entry> entries;
  std::map<std::string, size_t> entry_of;
  std::set<std::string> texts = syllables;
  for (const auto& c : completions) texts.insert(c.first);
  for (const std::string& s : texts) {
    TokenDictionaryBuilderInterface::Entry entry;
    entry.text = std::string(s.rbegin(), s.rend());
    entry.index = static_cast<uint32_t>(entries.size() + 1);
    if (syllables.count(s) == 0 || completions.count(s) != 0) entry.attributes = {1};
    entry_of[s] = entries.size();
    entries.push_back(entry);
  }
  TokenDictionaryBuilderInterface::Options options;
  options.language = 0;
  std::unique_ptr<TokenDictionaryInterface> tokens(
      TokenDictionaryBuilder().Build(options, &entries));
  if (tokens == nullptr) {
    *error = "syllable token dictionary builder failed";
    return false;
  }
  // A word's count is its essay count (the essay's counts of one text add up), else the
  // dictionary's weights of its readings added up: the lexicon keeps one score per text, so a
  // text read two ways (还有 hai you and huan you) scores as both readings, not as either one.
  std::map<std::string, double> weights;
  for (const Word& w : words) weights[w.text] += std::max(0.0, w.weight);
  std::map<std::string, double> essay_counts;
  if (!sources.essay.empty()) {
    std::vector<std::string> essay;
    if (!ReadLines(sources.essay, &essay, error)) return false;
    for (const std::string& line : essay) {
      const std::vector<std::string> parts = Split(line, '\t');
      if (parts.size() < 2 || parts[0].empty()) continue;
      essay_counts[parts[0]] += std::max(0.0, std::atof(parts[1].c_str()));
    }
  }
  for (Word& w : words) {
    const auto found = essay_counts.find(w.text);
    w.weight = found != essay_counts.end() ? found->second : weights[w.text];
  }
  double total = 0;
  for (const Word& w : words) total += 1 + w.weight;
  Keys keys(tokens.get());
  std::vector<StaticEntry> lexicon;
  std::set<std::pair<std::string, std::string>> filed;
  for (const Word& w : words) {
    // The dictionary reverses looked-up texts itself.
    const std::string key = keys.Of(w.syllables, w.text);
    if (key.empty() || !filed.insert({key, w.text}).second) continue;
    lexicon.push_back(
        {key, w.text, std::string(1, static_cast<char>(LevelOf((1 + w.weight) / total)))});
  }
  std::string lexicon_image;
  if (!StaticDictionaryImage(lexicon, &lexicon_image, error)) return false;
  kit->summary.pinyin_words = lexicon.size();
  kit->summary.syllables = syllables.size();

  auto add = [kit](const char* id, proto::DataType type, const std::string& bytes) {
    AddFile(kit, id, type, bytes);
  };
  add("zh_syllables", proto::TOKEN_DICTIONARY, Saved(*tokens, "TrieTokenDictionary"));
  add("zh_lexicon", proto::STATIC_DICTIONARY, lexicon_image);
  add("zh_expander", proto::TOKEN_EXPANDER,
      CompletionExpanderBlob(completions, syllables, entries, entry_of));
  if (!sources.essay.empty()) {
    louds_writer::ModelSpec model;
    if (!louds_writer::BuildEssaySpec(sources.essay, sources.max_essay_words, &model)) {
      *error = "cannot read " + sources.essay;
      return false;
    }
    for (const louds_writer::NGram& g : model.ngrams) {
      size_t* count = g.words.size() == 1   ? &kit->summary.essay_unigrams
                      : g.words.size() == 2 ? &kit->summary.essay_bigrams
                                            : &kit->summary.essay_trigrams;
      ++*count;
    }
    add("zh_lm", proto::LOUDS16_NGRAM_MODEL,
        louds_writer::WriteModel(model, louds_writer::Labels::k16));
  }
  return true;
}

// ---- Handwriting

// The characters of `text`; false when it is not valid UTF-8.
bool Characters(const std::string& text, std::vector<std::string>* out) {
  out->clear();
  for (size_t i = 0; i < text.size();) {
    int32_t rune = 0;
    int used = 0;
    if (!Utf8DecodeRuneChecked(text.data() + i, static_cast<int>(text.size() - i), &rune, &used)) {
      return false;
    }
    out->push_back(text.substr(i, static_cast<size_t>(used)));
    i += static_cast<size_t>(used);
  }
  return true;
}

// The recognizer's garbage class, which stands for no character.
constexpr char kGarbageLabel[] = "\xe2\x8a\xa5";

bool BuildHandwriting(const Sources& sources, Kit* kit, std::string* error) {
  std::ifstream in(sources.handwriting_reader, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  research_handwriting::InkReaderProto reader;
  // Only the alphabet is read: the rest of the reader may be absent.
  if (!in || !reader.ParsePartialFromString(bytes)) {
    *error = "cannot read a feature reader from " + sources.handwriting_reader;
    return false;
  }
  std::vector<std::string> labels;
  std::set<std::string> label_set;
  std::vector<std::string> characters;
  for (const std::string& label : reader.alphabet().labels()) {
    if (label == kGarbageLabel) continue;
    if (!Characters(label, &characters) || characters.size() != 1) {
      *error = "a label of " + sources.handwriting_reader + " is not one character";
      return false;
    }
    if (label_set.insert(label).second) labels.push_back(label);
  }
  if (labels.empty()) {
    *error = "no label in " + sources.handwriting_reader;
    return false;
  }
  std::vector<TokenDictionaryBuilderInterface::Entry> entries;
  for (const std::string& label : labels) {
    TokenDictionaryBuilderInterface::Entry entry;
    entry.text = label;
    entry.index = static_cast<uint32_t>(entries.size() + 1);
    entries.push_back(entry);
  }
  std::unique_ptr<TokenDictionaryInterface> tokens(
      DirectTokenDictionaryBuilder().Build(TokenDictionaryBuilderInterface::Options(), &entries));
  if (tokens == nullptr) {
    *error = "label token dictionary builder failed";
    return false;
  }

  // Every label is a word, and so is every essay word written in labels only; the essay's
  // counts of a word add up.
  std::map<std::string, double> counts;
  std::vector<std::string> words = labels;
  for (const std::string& label : labels) counts[label] = 0;
  if (!sources.essay.empty()) {
    std::vector<std::string> lines;
    if (!ReadLines(sources.essay, &lines, error)) return false;
    for (const std::string& line : lines) {
      const std::vector<std::string> parts = Split(line, '\t');
      if (parts.size() < 2 || !Characters(parts[0], &characters) || characters.empty() ||
          !std::all_of(characters.begin(), characters.end(),
                       [&](const std::string& c) { return label_set.count(c) != 0; })) {
        continue;
      }
      auto found = counts.find(parts[0]);
      if (found == counts.end()) {
        found = counts.emplace(parts[0], 0).first;
        words.push_back(parts[0]);
      }
      found->second += std::max(0.0, std::atof(parts[1].c_str()));
    }
  }
  double total = 0;
  for (const auto& c : counts) total += 1 + c.second;
  Keys keys(tokens.get());
  std::vector<StaticEntry> lexicon;
  std::string listing;
  for (const std::string& word : words) {
    Characters(word, &characters);
    const std::string key = keys.Of(characters, word);
    if (key.empty()) continue;
    const double count = counts[word];
    lexicon.push_back({key, word, std::string(1, static_cast<char>(LevelOf((1 + count) / total)))});
    listing += word + "\t" + std::to_string(std::llround(count)) + "\n";
  }
  std::string lexicon_image;
  if (!StaticDictionaryImage(lexicon, &lexicon_image, error)) return false;
  kit->summary.handwriting_labels = labels.size();
  kit->summary.handwriting_words = lexicon.size();
  kit->handwriting_words = listing;
  AddFile(kit, "zh_hw_labels", proto::TOKEN_DICTIONARY, Saved(*tokens, "DirectTokenDictionary"));
  AddFile(kit, "zh_hw_lexicon", proto::STATIC_DICTIONARY, lexicon_image);
  return true;
}

// ---- Schemes

void AddIds(proto::DataIdList* list, std::initializer_list<const char*> ids) {
  for (const char* id : ids) list->add_data_id(id);
}

void AddItem(proto::DictionaryDataSetting* setting, proto::DictionaryKind kind, const char* id) {
  proto::DictionaryDataSetting::Item* item = setting->add_item();
  item->set_kind(kind);
  item->set_data_id(id);
}

// The decoder setting of both schemes: the decoding road's limits and sub decoders (confident,
// dictionary, completion), the Viterbi search over the language model; English corrects.
proto::DecoderSetting DecoderSettingOf(bool correct) {
  proto::DecoderSetting s;
  s.set_decoder_enabled(true);
  s.set_max_input_length(64);
  s.set_max_input_edges_per_vertex(8);
  s.set_max_token_edges_per_vertex(128);
  s.set_max_states_per_vertex(64);
  s.set_decoder_int_31(8);
  s.set_viterbi_limit(4);
  s.set_state_decoder_int_41(16);
  s.mutable_token_decoder_setting()->set_class_name("TokenDecoder");
  if (correct) {
    proto::CorrectorSetting* corrector = s.mutable_corrector_setting();
    corrector->set_class_name("LatinCorrectionModel");
    corrector->set_corrector_int_2(1);
    // An edit costs a little more than a neighbouring key (-3 in the taps): chosen with the
    // lexicon's weight on the typing dev set (bench/en_typing_dev_set_bench.cc).
    corrector->mutable_correction_model_setting()->set_model_float_1(-5.0f);
    corrector->mutable_correction_model_setting()->set_characters(kLetters);
  }
  proto::SubStateDecoderSetting* confident = s.add_sub_state_decoder_setting();
  confident->set_type(proto::CONFIDENT);
  confident->set_confident_flag_13(true);
  s.add_sub_state_decoder_setting()->set_type(proto::DICTIONARY);
  proto::SubStateDecoderSetting* completion = s.add_sub_state_decoder_setting();
  completion->set_type(proto::AUTO_COMPLETION);
  completion->set_option_value(1);
  return s;
}

// Drops the sub decoders of one type.
void RemoveSubDecoders(proto::DecoderSetting* setting, proto::SubStateDecoderType type) {
  google::protobuf::RepeatedPtrField<proto::SubStateDecoderSetting>* subs =
      setting->mutable_sub_state_decoder_setting();
  subs->erase(std::remove_if(
                  subs->begin(), subs->end(),
                  [type](const proto::SubStateDecoderSetting& sub) { return sub.type() == type; }),
              subs->end());
}

void PerDictionary(proto::GenerationModelSetting* setting, const char* id) {
  setting->add_per_dictionary_setting()->set_data_id(id);
}

// The words of a gesture's list, and the input edges the English lattice keeps at a vertex: a
// list's bulk input ends every word at one vertex, an edge each, and the lattice keeps the edges
// of the best first (spatial) scores, so a longer list would lose words that the list ranks
// first by their language scores. Taps bring at most a key and its neighbours to a vertex.
// Eight words keep the bulk input and the fill at their cost with the eight edges kept before;
// the configuration's default of 18, all kept, doubled it on the gesture dev set.
constexpr int kGestureResults = 8;

std::string EnglishScheme() {
  proto::SettingScheme scheme;
  scheme.set_scheme_name(kEnglishSettingId);
  AddIds(scheme.mutable_token_dictionary_ids(), {"en_letters"});
  AddIds(scheme.mutable_token_expander_ids(), {"en_expander"});
  AddItem(scheme.mutable_dictionary_setting(), proto::DICTIONARY_KIND_1, "en_lexicon");
  AddItem(scheme.mutable_dictionary_setting(), proto::USER_DICTIONARY, "en_user");
  AddItem(scheme.mutable_secondary_dictionary_setting(), proto::DICTIONARY_KIND_1, "en_lexicon");
  AddIds(scheme.mutable_language_model_ids(), {"en_lm"});
  scheme.mutable_twiddler_ids();
  *scheme.mutable_decoder_setting() = DecoderSettingOf(true);
  // Chosen on the typing dev set (bench/en_typing_dev_set_bench.cc). The Viterbi paths weigh the
  // lexicon's own score at 0.9999 against the n-gram model's, so a path's score is its single
  // state's score (plus at most a small n-gram share) and the list orders the two alike; a
  // correction leads over a literal that is no word when its promotion score passes -5.
  scheme.mutable_decoder_setting()->set_ngram_delegate_probability(0.9999f);
  scheme.mutable_decoder_setting()->set_candidate_list_float_52(-5.0f);
  // Every word of a gesture's list reaches the engine.
  scheme.mutable_decoder_setting()->set_max_input_edges_per_vertex(kGestureResults);
  // Completions stay below the other candidates (the decoder setting's default): ranked by score
  // with them, a swiped word's completions ("and": "android", "androids") push the gesture
  // list's other words out of the first five, for a point or less on the typing dev set.
  AddIds(scheme.mutable_prediction_language_model_ids(), {"en_bigram"});
  PerDictionary(scheme.mutable_generation_model_setting(), "en_lexicon");
  PerDictionary(scheme.mutable_generation_model_setting(), "en_user");
  scheme.mutable_mutable_dictionary_accessor_setting();
  AddIds(scheme.mutable_secondary_token_dictionary_ids(), {"en_corrector_letters"});
  gesture::proto::Config::SubDecoderConfig* sub =
      scheme.mutable_gesture_config()->add_decoder_config();
  sub->set_name(kEnglishSettingId);
  sub->set_num_top_results(kGestureResults);
  // Chosen on the gesture dev set (bench/gesture_dev_set_bench.cc); the rest are the defaults.
  keyboard::decoder::DecoderParams* params = sub->mutable_decoder_params();
  params->set_prefix_score_weight(0.75f);
  params->mutable_gesture_spatial_params()->set_spatial_sigma(0.7f);
  // The forward token dictionary, whose prefixes carry their best word's score.
  gesture::proto::Config::DataInfo* lexicon = sub->add_data_info();
  lexicon->set_role(gesture::proto::Config::DataInfo::ROLE_LEXICON);
  lexicon->set_data_type(gesture::proto::Config::DataInfo::TOKEN_DICTIONARY);
  lexicon->set_data_id("en_forward");
  gesture::proto::Config::DataInfo* model = sub->add_data_info();
  model->set_role(gesture::proto::Config::DataInfo::ROLE_LANGUAGE_MODEL);
  model->set_data_type(gesture::proto::Config::DataInfo::LANGUAGE_MODEL);
  model->set_data_id("en_lm");
  model->set_word_id_table_data_id("en_lm_words");
  model->mutable_term_expander_config()->set_token_dictionary_data_id("en_forward");
  model->mutable_term_expander_config()->set_setting_id(kEnglishSettingId);
  AddIds(scheme.mutable_emoji_dictionary_ids(), {"en_emoji"});
  return scheme.SerializeAsString();
}

std::string PinyinScheme(bool with_model) {
  proto::SettingScheme scheme;
  scheme.set_scheme_name(kPinyinSettingId);
  AddIds(scheme.mutable_token_dictionary_ids(), {"zh_syllables"});
  AddIds(scheme.mutable_token_expander_ids(), {"zh_expander"});
  AddItem(scheme.mutable_dictionary_setting(), proto::DICTIONARY_KIND_1, "zh_lexicon");
  AddItem(scheme.mutable_secondary_dictionary_setting(), proto::DICTIONARY_KIND_1, "zh_lexicon");
  if (with_model) AddIds(scheme.mutable_language_model_ids(), {"zh_lm"});
  *scheme.mutable_decoder_setting() = DecoderSettingOf(false);
  // Of the readings that reach a key, those with the fewest partial syllables are kept.
  scheme.mutable_decoder_setting()->set_least_initial_filter_enabled(true);
  scheme.mutable_decoder_setting()->set_least_initial_filter_language(0);
  // Chosen on the pinyin dev set (bench/zh_pinyin_dev_set_bench.cc) and on initials: four
  // Viterbi paths, the n-gram delegate at 0.75 (shijian lists 时间 first) and 16 states a vertex,
  // which also cut the time of a key. A word that a Viterbi path reaches scores the path's mix of
  // its own and the n-gram score, and a lower delegate weight ranks it below words that only a
  // dictionary state lists (nh would list 您好 before 你好). The paths a column keeps shrink from
  // a base of 30 (the default 77 costs the four paths more time a key and no phrase).
  scheme.mutable_decoder_setting()->set_viterbi_limit(4);
  scheme.mutable_decoder_setting()->set_ngram_delegate_probability(0.75f);
  scheme.mutable_decoder_setting()->set_ngram_delegate_int_39(30);
  scheme.mutable_decoder_setting()->set_max_states_per_vertex(16);
  // No completion sub decoder: a partial last syllable already reads as the syllables it begins,
  // and on the dev set the completions cost a seventh of a key's time and no phrase.
  RemoveSubDecoders(scheme.mutable_decoder_setting(), proto::AUTO_COMPLETION);
  // The first confident sub decoder offers lexicon matches only: its best-path fallback would
  // list a word of the path's key at the fixed fallback score, and that state, ranked above the
  // same word's dictionary state, would drop the word's own score from the list.
  scheme.mutable_decoder_setting()->mutable_sub_state_decoder_setting(0)->set_confident_flag_11(
      false);
  // The letters as typed are always a candidate: a second confident sub decoder without lexicon
  // matching offers the best path's confident input text at every key.
  proto::SubStateDecoderSetting* verbatim =
      scheme.mutable_decoder_setting()->add_sub_state_decoder_setting();
  verbatim->set_type(proto::CONFIDENT);
  verbatim->set_confident_flag_13(true);
  verbatim->set_confident_flag_14(false);
  // Candidates are ordered by the input they cover, then by score, not by the class rank, which
  // puts every confident state first: so the letters, whose state scores the fixed fallback score,
  // follow every conversion of the whole input, and initials list their most frequent phrase first.
  scheme.mutable_decoder_setting()->set_candidate_list_flag_34(false);
  PerDictionary(scheme.mutable_generation_model_setting(), "zh_lexicon");
  return scheme.SerializeAsString();
}

std::string HandwritingScheme() {
  proto::SettingScheme scheme;
  scheme.set_scheme_name(kHandwritingSettingId);
  AddIds(scheme.mutable_token_dictionary_ids(), {"zh_hw_labels"});
  AddItem(scheme.mutable_dictionary_setting(), proto::DICTIONARY_KIND_1, "zh_hw_lexicon");
  AddItem(scheme.mutable_secondary_dictionary_setting(), proto::DICTIONARY_KIND_1, "zh_hw_lexicon");
  *scheme.mutable_decoder_setting() = DecoderSettingOf(false);
  PerDictionary(scheme.mutable_generation_model_setting(), "zh_hw_lexicon");
  // Candidates are the lexicon's words only: no search over a language model, and no confident
  // sub decoder, which would offer the first label of each position as it stands.
  scheme.mutable_decoder_setting()->set_viterbi_limit(0);
  RemoveSubDecoders(scheme.mutable_decoder_setting(), proto::CONFIDENT);
  return scheme.SerializeAsString();
}

// Writes `bytes` to `path` as every save does (a temporary of its own beside it, fsynced and
// renamed over the file); the file gets `mode`.
bool WriteFileDurably(const std::string& path, const std::string& bytes, mode_t mode,
                      std::string* error) {
  FileStoragePersister file;
  if (bytes.size() > UINT32_MAX || !file.Open(path, mode) ||
      !file.Write(bytes.data(), static_cast<uint32_t>(bytes.size())) || !file.Close()) {
    file.Discard();
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

// Runs `protoc --decode=<type> -I<proto_path> <schema>` with `input` as its standard input and
// *output as its standard output; no shell is involved.
bool ProtocDecode(const std::string& protoc, const std::string& proto_path, const char* type,
                  const char* schema, const std::string& input, const std::string& output,
                  std::string* error) {
  const int in = open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    *error = "cannot read " + input;
    return false;
  }
  std::string tmp;
  const int out = CreateTemporaryFile(output, &tmp);
  if (out < 0) {
    close(in);
    *error = "cannot create a temporary file beside " + output;
    return false;
  }
  const std::string include = "-I" + proto_path;
  const std::string decode = std::string("--decode=") + type;
  const std::string schema_path = proto_path + "/" + schema;
  const pid_t pid = fork();
  if (pid == 0) {
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(127);
    execl(protoc.c_str(), protoc.c_str(), include.c_str(), decode.c_str(), schema_path.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in);
  int status = 0;
  const bool ran = pid > 0 && waitpid(pid, &status, 0) == pid;
  const bool synced = fchmod(out, 0644) == 0 && fsync(out) == 0;
  close(out);
  if (!ran || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !synced ||
      rename(tmp.c_str(), output.c_str()) != 0) {
    unlink(tmp.c_str());
    *error = "protoc --decode=" + std::string(type) + " failed on " + input;
    return false;
  }
  return true;
}

}  // namespace

std::string SettingSchemeFileName(const std::string& setting_id) {
  return "setting_scheme_" + setting_id + ".pb";
}

bool BuildKit(const Sources& sources, const std::string& directory, Kit* kit, std::string* error) {
  *kit = Kit();
  if (!BuildEnglish(sources, kit, error)) return false;
  kit->setting_schemes.emplace_back(kEnglishSettingId, EnglishScheme());
  if (!sources.pinyin_dictionary.empty()) {
    if (!BuildPinyin(sources, kit, error)) return false;
    kit->setting_schemes.emplace_back(kPinyinSettingId, PinyinScheme(!sources.essay.empty()));
  } else if (!sources.essay.empty()) {
    *error = "an essay needs a pinyin dictionary";
    return false;
  }
  if (!sources.handwriting_reader.empty()) {
    if (!BuildHandwriting(sources, kit, error)) return false;
    kit->setting_schemes.emplace_back(kHandwritingSettingId, HandwritingScheme());
  }
  proto::DataScheme scheme;
  for (const File& file : kit->files) {
    proto::DataInfo* info = scheme.add_data_info();
    info->set_data_type(file.data_type);
    info->set_data_id(file.data_id);
    info->set_location_type(proto::FILE_PATH);
    info->set_location(directory + "/" + file.file_name);
    if (file.user_token_category >= 0) info->set_token_category(file.user_token_category);
  }
  kit->data_scheme = scheme.SerializeAsString();
  return true;
}

bool WriteKit(const Sources& sources, const std::string& directory, const std::string& protoc,
              const std::string& proto_path, Summary* summary, std::string* error) {
  Kit kit;
  if (!BuildKit(sources, directory, &kit, error)) return false;
  for (const File& file : kit.files) {
    // User data is the user's own, as the saves that replace it later write it.
    const bool user_data = file.data_type == proto::DOUBLE_TRIE_USER_DICTIONARY ||
                           file.data_type == proto::DOUBLE_TRIE_USER_DICTIONARY_3 ||
                           file.data_type == proto::SINGLE_TRIE_USER_DICTIONARY ||
                           file.data_type == proto::SINGLE_TRIE_USER_DICTIONARY_24;
    if (!WriteFileDurably(directory + "/" + file.file_name, file.bytes, user_data ? 0600 : 0644,
                          error)) {
      return false;
    }
  }
  const std::string data_scheme = directory + "/data_scheme.pb";
  if (!WriteFileDurably(data_scheme, kit.data_scheme, 0644, error)) return false;
  if (!protoc.empty() && !ProtocDecode(protoc, proto_path, "i18n_input.engine.hmm.proto.DataScheme",
                                       "i18n/input/engine/hmm/proto/data.proto", data_scheme,
                                       directory + "/data_scheme.txt", error)) {
    return false;
  }
  for (const auto& setting : kit.setting_schemes) {
    const std::string path = directory + "/" + SettingSchemeFileName(setting.first);
    if (!WriteFileDurably(path, setting.second, 0644, error)) return false;
    if (!protoc.empty() &&
        !ProtocDecode(protoc, proto_path, "i18n_input.engine.hmm.proto.SettingScheme",
                      "i18n/input/engine/hmm/proto/setting.proto", path,
                      path.substr(0, path.size() - 3) + ".txt", error)) {
      return false;
    }
  }
  if (!kit.handwriting_words.empty() && !WriteFileDurably(directory + "/" + kHandwritingWordsFile,
                                                          kit.handwriting_words, 0644, error)) {
    return false;
  }
  if (summary != nullptr) *summary = kit.summary;
  return true;
}

}  // namespace data_kit
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
