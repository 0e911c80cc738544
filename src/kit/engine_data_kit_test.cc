#include "kit/engine_data_kit.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/road_data_kit_testing.h"
#include "i18n/input/engine/hmm/internal/decoder/source_token_sequence.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine_factory.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/mutable_dictionary_accessor.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/internal/storage/trie/lexicon_interface.h"
#include "i18n/input/engine/hmm/proto/data.pb.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "research/handwriting/proto/inkfeatures.pb.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using storage_testing::ReadFileOrDie;
using storage_testing::ScopedTempDir;
using storage_testing::WriteFile;

constexpr char kEmojiTest[] = "/usr/share/unicode/emoji/emoji-test.txt";

// The words of the test kit, with a capitalised and an upper-case spelling sharing a key.
const std::vector<std::string>& KitWords() {
  static const std::vector<std::string> words = {
      "hello", "Hello",    "world", "good",  "morning", "new",     "york",
      "York",  "keyboard", "dog",   "pizza", "the",     "us",      "US",
      "cat",   "day",      "news",  "zebra", "don't",   "o'clock", "caf\xc3\xa9"};
  return words;
}

// Counted by hand: good 5, morning 3, new 2, york 2 (as "York"), the 4, dog 1, hello 1 ("Hello"
// opens a sentence, but "Hello" is a spelling of its own), day 1, world 1, zebra 0.
const char kCorpus[] =
    "Hello world. The dog said good morning; good morning to the new day.\n"
    "123 | good morning, the new York! the Good news\n"
    "York good\n";

const char kPinyin[] =
    "# test\n---\nname: t\n...\n\n"
    "你\tni\t100\n好\thao\t90\n中\tzhong\t80\n国\tguo\t70\n"
    "你好\tni hao\t500\n中国\tzhong guo\t800\n拟好\tni hao\t3\n过重\tguo zhong\t20\n"
    "行\txing\t45\n行\thang\t45\n";

const char kEssay[] = "你好\t100\n中国\t200\n你\t50\n好\t40\n你好中国\t30\n中文\t70\n";

// A recognizer's alphabet: upper and lower case apart, the garbage label last. 文 is no label,
// so the essay's 中文 is no handwriting word.
const std::vector<std::string>& HandwritingLabels() {
  static const std::vector<std::string> labels = {"7",  "a",  "A",  "你",
                                                  "好", "中", "国", "\xe2\x8a\xa5"};
  return labels;
}

// The serialized feature reader of `labels` (its alphabet only).
std::string ReaderOf(const std::vector<std::string>& labels) {
  research_handwriting::InkReaderProto reader;
  for (const std::string& label : labels) reader.mutable_alphabet()->add_labels(label);
  return reader.SerializePartialAsString();
}

struct Sources {
  Sources() {
    std::string words;
    for (const std::string& w : KitWords()) words += w + "\n";
    WriteFile(dir.File("words"), words);
    WriteFile(dir.File("corpus"), kCorpus);
    WriteFile(dir.File("pinyin"), kPinyin);
    WriteFile(dir.File("essay"), kEssay);
    WriteFile(dir.File("reader"), ReaderOf(HandwritingLabels()));
    sources.word_list = dir.File("words");
    sources.corpus = {dir.File("corpus")};
    sources.emoji_test = kEmojiTest;
    sources.pinyin_dictionary = dir.File("pinyin");
    sources.essay = dir.File("essay");
    sources.handwriting_reader = dir.File("reader");
  }
  ScopedTempDir dir;
  data_kit::Sources sources;
};

// A factory with the kit enrolled through its schemes.
struct Enrolled {
  explicit Enrolled(const std::string& directory) {
    EXPECT_TRUE(
        factory.GetDataManager()->EnrollDataScheme(ReadFileOrDie(directory + "/data_scheme.pb")));
    for (const char* id : {data_kit::kEnglishSettingId, data_kit::kPinyinSettingId,
                           data_kit::kHandwritingSettingId}) {
      EXPECT_TRUE(factory.GetSettingManager()->SetSettingScheme(
          id, kDefaultUserId,
          ReadFileOrDie(directory + "/" + data_kit::SettingSchemeFileName(id))));
    }
  }
  std::unique_ptr<HmmEngine> Engine(const char* setting_id) {
    std::unique_ptr<HmmEngine> engine(factory.CreateEngine(setting_id, kDefaultUserId));
    if (engine != nullptr) engine->RefreshData();
    return engine;
  }
  HmmEngineFactory factory;
};

// The values of a dictionary key, in iteration order.
std::vector<std::string> ValuesOf(DataManager* data, const std::string& id,
                                  const std::string& key) {
  std::vector<std::string> values;
  RefHolder<DictionaryInterface>* holder = data->GetDictionary(id);
  if (holder == nullptr) return values;
  DictionaryInterface::Iterator* it = holder->object->CreateKeyIterator(0);
  if (it != nullptr) {
    if (it->Push(key.data(), static_cast<int32_t>(key.size()))) {
      for (; !it->IsEnd(); it->Next()) {
        std::string value;
        if (it->GetValueString(&value)) values.push_back(value);
      }
    }
    it->Release();
  }
  holder->Release();
  return values;
}

std::vector<std::string> Typed(HmmEngine* engine, const std::string& text) {
  engine->Reset();
  for (char c : text) engine->Append({{std::string(1, c), 0.0f}}, 0);
  std::vector<std::string> candidates;
  if (!engine->FillCandidateList(VertexRange(0, 0x7fff))) return candidates;
  for (int i = 0; i < engine->GetCandidateCount(); ++i) {
    candidates.push_back(engine->GetCandidateString(i));
  }
  return candidates;
}

bool Contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// The fields of `line` between the separators.
std::vector<std::string> Fields(const std::string& line, char separator) {
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == separator) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Pinyin typed as the pinyin keyboard does into a reset engine, the candidates filled after
// every step: a letter is a key, an apostrophe a syllable separator after the keys before it.
// The candidates after the last step.
std::vector<std::string> TypedPinyin(HmmEngine* engine, const std::string& text) {
  engine->Reset();
  std::vector<std::string> candidates;
  for (char c : text) {
    if (c == '\'') {
      EXPECT_TRUE(engine->SetSeparator(0x7fff, 1)) << text;
    } else {
      EXPECT_NE(-1, engine->Append({{std::string(1, c), 0.0f}}, 0)) << text;
    }
    candidates.clear();
    if (!engine->FillCandidateList(VertexRange(0, 0x7fff))) continue;
    for (int i = 0; i < engine->GetCandidateCount(); ++i) {
      candidates.push_back(engine->GetCandidateString(i));
    }
  }
  return candidates;
}

class EngineDataKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(data_kit::WriteKit(in_.sources, out_.path(), HMM_PROTOC,
                                   std::string(HMM_SOURCE_DIR) + "/src", &summary_, &error))
        << error;
  }
  Sources in_;
  ScopedTempDir out_;
  data_kit::Summary summary_;
};

// Every file loads through a real data manager as the object of its data type.
TEST_F(EngineDataKitTest, EveryFileLoadsThroughTheDataScheme) {
  proto::DataScheme scheme;
  ASSERT_TRUE(scheme.ParseFromString(ReadFileOrDie(out_.File("data_scheme.pb"))));
  ASSERT_EQ(16, scheme.data_info_size());
  Enrolled kit(out_.path());
  DataManager* data = kit.factory.GetDataManager();
  for (const proto::DataInfo& info : scheme.data_info()) {
    SCOPED_TRACE(info.data_id());
    EXPECT_EQ(proto::FILE_PATH, info.location_type());
    EXPECT_EQ(out_.File(info.data_id() + ".data"), info.location());
    bool loaded = false;
    switch (info.data_type()) {
      case proto::STATIC_DICTIONARY:
      case proto::DOUBLE_TRIE_USER_DICTIONARY:
      case proto::SINGLE_TRIE_STATIC_DICTIONARY:
        if (auto* h = data->GetDictionary(info.data_id())) loaded = true, h->Release();
        break;
      case proto::TOKEN_DICTIONARY:
        if (auto* h = data->GetTokenDictionary(info.data_id())) loaded = true, h->Release();
        break;
      case proto::TOKEN_EXPANDER:
        if (auto* h = data->GetTokenExpander(info.data_id())) loaded = true, h->Release();
        break;
      case proto::WORD_ID_TABLE:
        if (auto* h = data->GetWordIdTable(info.data_id())) loaded = true, h->Release();
        break;
      case proto::BIGRAM_MODEL:
      case proto::LOUDS16_NGRAM_MODEL:
        if (auto* h = data->GetLanguageModel(info.data_id())) loaded = true, h->Release();
        break;
      default:
        ADD_FAILURE() << "unexpected data type " << info.data_type();
    }
    EXPECT_TRUE(loaded);
  }
  // The user dictionary, created empty, takes the category of the typed keys and of the lexicon.
  ASSERT_EQ("en_user", scheme.data_info(3).data_id());
  ASSERT_TRUE(scheme.data_info(3).has_token_category());
  RefHolder<TokenDictionaryInterface>* letters = data->GetTokenDictionary("en_letters");
  RefHolder<DictionaryInterface>* lexicon = data->GetDictionary("en_lexicon");
  RefHolder<DictionaryInterface>* user = data->GetDictionary("en_user");
  ASSERT_TRUE(letters != nullptr && lexicon != nullptr && user != nullptr);
  EXPECT_EQ(letters->object->GetTokenCategory(), scheme.data_info(3).token_category());
  EXPECT_EQ(letters->object->GetTokenCategory(), lexicon->object->GetTokenCategory());
  EXPECT_EQ(letters->object->GetTokenCategory(), user->object->GetTokenCategory());
  letters->Release(), lexicon->Release(), user->Release();
  // The decoded dumps name what the binary schemes hold.
  const std::string dump = ReadFileOrDie(out_.File("setting_scheme_en.txt"));
  EXPECT_NE(std::string::npos, dump.find("class_name: \"LatinCorrectionModel\""));
  EXPECT_NE(std::string::npos, ReadFileOrDie(out_.File("data_scheme.txt")).find("en_lexicon"));
}

// Files that the engine only reads are 0644; the empty user dictionary is the user's own data
// and 0600, as every save that replaces it writes it.
TEST_F(EngineDataKitTest, UserDataIsTheOwnersOnly) {
  proto::DataScheme scheme;
  ASSERT_TRUE(scheme.ParseFromString(ReadFileOrDie(out_.File("data_scheme.pb"))));
  int user_files = 0;
  for (const proto::DataInfo& info : scheme.data_info()) {
    SCOPED_TRACE(info.data_id());
    struct stat st;
    ASSERT_EQ(stat(info.location().c_str(), &st), 0);
    const bool user = info.data_type() == proto::DOUBLE_TRIE_USER_DICTIONARY;
    user_files += user ? 1 : 0;
    EXPECT_EQ(st.st_mode & 0777, user ? 0600u : 0644u);
  }
  EXPECT_EQ(user_files, 1);
  struct stat st;
  ASSERT_EQ(stat(out_.File("data_scheme.pb").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// Every output is written through a temporary of its own: a link planted where a fixed
// temporary name would be is neither followed nor has its target's mode changed.
TEST_F(EngineDataKitTest, PlantedLinksBesideTheOutputsAreNotFollowed) {
  std::vector<std::string> names;
  DIR* listing = opendir(out_.path().c_str());
  ASSERT_NE(listing, nullptr);
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  }
  closedir(listing);
  ASSERT_GT(names.size(), 16u);
  ScopedTempDir out;
  const std::string victim = in_.dir.File("victim");
  WriteFile(victim, "victim");
  ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
  for (const std::string& name : names) {
    ASSERT_EQ(symlink(victim.c_str(), out.File(name + ".tmp").c_str()), 0);
  }
  std::string error;
  ASSERT_TRUE(data_kit::WriteKit(in_.sources, out.path(), HMM_PROTOC,
                                 std::string(HMM_SOURCE_DIR) + "/src", nullptr, &error))
      << error;
  EXPECT_EQ(ReadFileOrDie(victim), "victim");
  struct stat st;
  ASSERT_EQ(stat(victim.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_EQ(lstat(out.File(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // (The schemes name their directory.)
    if (name.find("scheme") == std::string::npos) {
      EXPECT_EQ(ReadFileOrDie(out.File(name)), ReadFileOrDie(out_.File(name)));
    }
  }
}

// A key holds every spelling of its lower-case form; the emoji dictionary maps a name to its
// emoji; words with other characters are left out.
TEST_F(EngineDataKitTest, KnownLookups) {
  Enrolled kit(out_.path());
  DataManager* data = kit.factory.GetDataManager();
  // Letter tokens are the letters themselves, last typed first.
  EXPECT_EQ(std::vector<std::string>({"US", "us"}), ValuesOf(data, "en_lexicon", "su"));
  EXPECT_EQ(std::vector<std::string>({"Hello", "hello"}), ValuesOf(data, "en_lexicon", "olleh"));
  // A word is no key of itself.
  EXPECT_TRUE(ValuesOf(data, "en_lexicon", "hello").empty());
  EXPECT_EQ(std::vector<std::string>({"don't"}), ValuesOf(data, "en_lexicon", "t'nod"));
  const std::vector<std::string> pizza = ValuesOf(data, "en_lexicon", "azzip");
  EXPECT_TRUE(Contains(pizza, "pizza") && Contains(pizza, "\xf0\x9f\x8d\x95"));
  EXPECT_EQ(std::vector<std::string>({"\xf0\x9f\x8d\x95"}), ValuesOf(data, "en_emoji", "pizza"));
  EXPECT_EQ(std::vector<std::string>({"\xf0\x9f\x90\x95"}), ValuesOf(data, "en_emoji", "dog"));
  EXPECT_EQ(20u, summary_.english_words);
  EXPECT_EQ(1u, summary_.skipped_words);  // café
}

// The gesture setting's lexicon is the forward token dictionary, whose positions score as the
// best word below them (good is the most counted word, new beats news).
TEST_F(EngineDataKitTest, GestureLexiconHasPrefixScores) {
  Enrolled kit(out_.path());
  proto::SettingScheme scheme;
  ASSERT_TRUE(scheme.ParseFromString(
      ReadFileOrDie(out_.File(data_kit::SettingSchemeFileName(data_kit::kEnglishSettingId)))));
  ASSERT_EQ(1, scheme.gesture_config().decoder_config_size());
  const auto& sub = scheme.gesture_config().decoder_config(0);
  ASSERT_GE(sub.data_info_size(), 1);
  EXPECT_EQ(gesture::proto::Config::DataInfo::TOKEN_DICTIONARY, sub.data_info(0).data_type());
  ASSERT_EQ("en_forward", sub.data_info(0).data_id());
  RefHolder<TokenDictionaryInterface>* holder =
      kit.factory.GetDataManager()->GetTokenDictionary("en_forward");
  ASSERT_NE(nullptr, holder);
  std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon(
      holder->object->CreateTraversableLexicon());
  ASSERT_NE(nullptr, lexicon);
  EXPECT_TRUE(lexicon->HasPrefixScores());
  // The node of a text, walked from the root by code point.
  const auto node_of = [&](const std::string& text) {
    keyboard::decoder::LexiconNode node = lexicon->Root();
    for (char c : text) {
      std::vector<keyboard::decoder::LexiconNode> children;
      lexicon->Children(node, &children);
      const auto found = std::find_if(children.begin(), children.end(),
                                      [c](const keyboard::decoder::LexiconNode& n) {
                                        return n.label == static_cast<unsigned char>(c);
                                      });
      EXPECT_NE(found, children.end()) << text;
      if (found == children.end()) break;
      node = *found;
    }
    return node;
  };
  const auto prefix = [&](const std::string& text) {
    float score = 1.0f;
    EXPECT_TRUE(lexicon->PrefixScore(node_of(text), &score)) << text;
    return score;
  };
  const auto word = [&](const std::string& text) {
    float score = 1.0f;
    EXPECT_TRUE(lexicon->WordScore(node_of(text), &score)) << text;
    return score;
  };
  EXPECT_LT(word("news"), word("new"));
  EXPECT_EQ(word("new"), prefix("ne"));
  EXPECT_EQ(word("news"), prefix("news"));
  EXPECT_EQ(word("good"), prefix(""));
  EXPECT_EQ(word("hello"), prefix("he"));
  lexicon.reset();
  holder->Release();
}

// The model's unigram scores are the log of the counts plus one over their total, to within one
// score step.
TEST_F(EngineDataKitTest, ModelScoresFollowTheCounts) {
  Enrolled kit(out_.path());
  RefHolder<LanguageModelReaderBase>* lm = kit.factory.GetDataManager()->GetLanguageModel("en_lm");
  ASSERT_NE(nullptr, lm);
  const std::map<std::string, int> counts = {{"good", 5},  {"morning", 3}, {"the", 4},
                                             {"new", 2},   {"York", 2},    {"dog", 1},
                                             {"zebra", 0}, {"Hello", 1},   {"hello", 0}};
  double total = 3;  // the sentence markers and the unknown word
  int counted = 0;
  for (const std::string& w : KitWords()) {
    if (w == "caf\xc3\xa9") continue;
    const auto c = counts.find(w);
    const int n = c == counts.end() ? 0 : c->second;
    // news, world and day once each; the rest as listed.
    const int extra = (w == "news" || w == "world" || w == "day") ? 1 : 0;
    total += 1 + n + extra;
    counted += n + extra;
  }
  EXPECT_EQ(21, counted);
  for (const auto& c : counts) {
    SCOPED_TRACE(c.first);
    const int id = lm->object->GetWordId(c.first);
    ASSERT_GE(id, 3);
    const float cost = lm->object->NGramCost(&id, 1, nullptr, nullptr);
    EXPECT_NEAR(std::log((1 + c.second) / total), cost, 20.0 / 255);
  }
  // A seen bigram beats the back-off to the same word.
  const int good = lm->object->GetWordId("good");
  const int morning = lm->object->GetWordId("morning");
  const int dog = lm->object->GetWordId("dog");
  const int seen[] = {good, morning};
  const int unseen[] = {dog, morning};
  EXPECT_GT(lm->object->NGramCost(seen, 2, nullptr, nullptr),
            lm->object->NGramCost(unseen, 2, nullptr, nullptr));
  lm->Release();
}

// With a word-count list the unigrams are the list's (a word's counts in any case go to its
// lower-case spelling, else to its first spelling), and the corpus still gives the bigrams.
TEST(EngineDataKitWordCountsTest, UnigramsFromTheListBigramsFromTheCorpus) {
  Sources in;
  WriteFile(in.dir.File("counts"),
            "zebra\t500\ngood\t20\nmorning\t20\nyork\t60\nthe\t1000\n"
            "malformed line\nDog\t7\nkeyboard\t9\nYork\t5\n"
            "US\t40\n");
  in.sources.word_counts = in.dir.File("counts");
  ScopedTempDir out;
  data_kit::Summary summary;
  std::string error;
  ASSERT_TRUE(data_kit::WriteKit(in.sources, out.path(), HMM_PROTOC,
                                 std::string(HMM_SOURCE_DIR) + "/src", &summary, &error))
      << error;
  Enrolled kit(out.path());
  RefHolder<LanguageModelReaderBase>* lm = kit.factory.GetDataManager()->GetLanguageModel("en_lm");
  ASSERT_NE(nullptr, lm);
  // Sentence markers, unknown word, then each spelling's count plus one.
  // york and York go to york, Dog to dog, US to us.
  const std::map<std::string, int> counts = {{"zebra", 500},  {"good", 20},  {"morning", 20},
                                             {"york", 65},    {"the", 1000}, {"dog", 7},
                                             {"keyboard", 9}, {"us", 40}};
  double total = 3;
  for (const std::string& w : KitWords()) {
    if (w == "caf\xc3\xa9") continue;
    const auto c = counts.find(w);
    total += 1 + (c == counts.end() ? 0 : c->second);
  }
  for (const char* w :
       {"zebra", "good", "york", "York", "the", "day", "dog", "keyboard", "us", "US"}) {
    SCOPED_TRACE(w);
    const int id = lm->object->GetWordId(w);
    ASSERT_GE(id, 3);
    const auto c = counts.find(w);
    const int n = c == counts.end() ? 0 : c->second;
    EXPECT_NEAR(std::log((1 + n) / total), lm->object->NGramCost(&id, 1, nullptr, nullptr),
                20.0 / 255);
  }
  // good morning is a corpus bigram: it beats the back-off to morning after zebra.
  const int good = lm->object->GetWordId("good");
  const int morning = lm->object->GetWordId("morning");
  const int zebra = lm->object->GetWordId("zebra");
  const int seen[] = {good, morning};
  const int unseen[] = {zebra, morning};
  EXPECT_GT(lm->object->NGramCost(seen, 2, nullptr, nullptr),
            lm->object->NGramCost(unseen, 2, nullptr, nullptr));
  lm->Release();
  // A list without one count is refused.
  WriteFile(in.dir.File("empty"), "no counts here\n");
  in.sources.word_counts = in.dir.File("empty");
  ScopedTempDir out2;
  EXPECT_FALSE(data_kit::WriteKit(in.sources, out2.path(), HMM_PROTOC,
                                  std::string(HMM_SOURCE_DIR) + "/src", &summary, &error));
  EXPECT_NE(error.find("no word count in"), std::string::npos) << error;
}

// A count that is not a finite positive number is refused with its line, and no kit is written.
TEST(EngineDataKitWordCountsTest, CountsThatAreNotFinitePositiveNumbersAreRefused) {
  for (const char* count :
       {"inf", "-inf", "1e400", "nan", "NAN", "0", "-4", "1e-400", "", "5x", "7 ", "x"}) {
    SCOPED_TRACE(count);
    Sources in;
    WriteFile(in.dir.File("counts"),
              std::string("good\t20\nmalformed line\nzebra\t") + count + "\nthe\t1000\n");
    in.sources.word_counts = in.dir.File("counts");
    ScopedTempDir out;
    std::string error;
    EXPECT_FALSE(data_kit::WriteKit(in.sources, out.path(), HMM_PROTOC,
                                    std::string(HMM_SOURCE_DIR) + "/src", nullptr, &error));
    EXPECT_EQ(error, in.dir.File("counts") + ":3: the count \"" + count +
                         "\" is not a finite positive number");
    EXPECT_FALSE(storage_testing::FileExists(out.File("data_scheme.pb")));
  }
}

// The English setting corrects as an autocorrect commits: a slip that spells no word lists the
// word first (ahead of the literal, and whether the word comes from a Viterbi path or a single
// state), while a word typed exactly stays first.
TEST_F(EngineDataKitTest, EnglishCorrectionsLeadAndTypedWordsStayFirst) {
  Enrolled kit(out_.path());
  std::unique_ptr<HmmEngine> en = kit.Engine(data_kit::kEnglishSettingId);
  ASSERT_NE(nullptr, en);
  const std::pair<const char*, const char*> cases[] = {
      {"wrld", "world"},  {"thw", "the"},         {"catt", "cat"},   {"goood", "good"},
      {"hellp", "Hello"}, {"mornign", "morning"}, {"piza", "pizza"}, {"dgo", "dog"},
      {"the", "the"},     {"dog", "dog"},         {"news", "news"},  {"new", "new"},
      {"cat", "cat"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const std::vector<std::string> candidates = Typed(en.get(), c.first);
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(c.second, candidates[0]) << ::testing::PrintToString(candidates);
  }
}

// In the English setting a candidate from a Viterbi path of one state scores as that state does
// alone (its path and lexicon scores), so the list orders the two kinds alike: the n-gram model
// adds at most a small share. Emoji, which the model does not know, are left out.
TEST_F(EngineDataKitTest, EnglishPathCandidatesScoreAsTheirStates) {
  Enrolled kit(out_.path());
  std::unique_ptr<HmmEngine> en = kit.Engine(data_kit::kEnglishSettingId);
  ASSERT_NE(nullptr, en);
  int paths = 0;
  for (const char* typed : {"wrld", "thw", "goood", "dog", "zebra", "morning", "piza"}) {
    SCOPED_TRACE(typed);
    Typed(en.get(), typed);
    for (int i = 0; i < en->GetCandidateCount(); ++i) {
      if (en->GetCandidateType(i) != 1 || en->GetCandidateDetailCount(i) != 1) continue;
      // Emoji are no words of the model.
      const std::string text = en->GetCandidateString(i);
      if (std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; })) continue;
      ++paths;
      const float alone = en->GetCandidatePathScore(i) + en->GetCandidatePathSecondaryScore(i);
      EXPECT_GE(en->GetCandidateScore(i), alone - 0.001f) << en->GetCandidateString(i);
      EXPECT_LE(en->GetCandidateScore(i), alone + 0.01f) << en->GetCandidateString(i);
    }
  }
  EXPECT_GE(paths, 3);
}

// Engines over both schemes type words into their lexicon's candidates.
TEST_F(EngineDataKitTest, EnginesOverBothSchemes) {
  Enrolled kit(out_.path());
  std::unique_ptr<HmmEngine> en = kit.Engine(data_kit::kEnglishSettingId);
  ASSERT_NE(nullptr, en);
  ASSERT_TRUE(en->initialized());
  EXPECT_TRUE(Contains(Typed(en.get(), "hello"), "hello"));
  EXPECT_TRUE(Contains(Typed(en.get(), "keyboard"), "keyboard"));
  const std::vector<std::string> pizza = Typed(en.get(), "pizza");
  EXPECT_TRUE(Contains(pizza, "pizza") && Contains(pizza, "\xf0\x9f\x8d\x95"))
      << ::testing::PrintToString(pizza);
  std::unique_ptr<HmmEngine> zh = kit.Engine(data_kit::kPinyinSettingId);
  ASSERT_NE(nullptr, zh);
  ASSERT_TRUE(zh->initialized());
  const std::vector<std::string> nihao = Typed(zh.get(), "nihao");
  EXPECT_TRUE(Contains(nihao, "你好")) << ::testing::PrintToString(nihao);
  const std::vector<std::string> zhongguo = Typed(zh.get(), "zhongguo");
  EXPECT_TRUE(Contains(zhongguo, "中国")) << ::testing::PrintToString(zhongguo);
}

// Words the host learns into the English user dictionary through an accessor, as its learning
// road does (the keys typed, each with a language id), are candidates once the engine is reset:
// the empty user dictionary is created in the letters' token category, so their keys match.
// The words differ from their keys by case, so the letters as typed are not them.
TEST_F(EngineDataKitTest, LearnedWordsBecomeCandidates) {
  Enrolled kit(out_.path());
  std::unique_ptr<HmmEngine> en = kit.Engine(data_kit::kEnglishSettingId);
  ASSERT_NE(nullptr, en);
  std::unique_ptr<MutableDictionaryAccessor> accessor(
      kit.factory.CreateDictionaryAccessor(data_kit::kEnglishSettingId, kDefaultUserId, "en_user"));
  ASSERT_NE(nullptr, accessor);
  accessor->RefreshData();
  struct Case {
    const char* typed;
    const char* word;
  };
  for (const Case& c : {Case{"kestrel", "Kestrel"}, Case{"mcfly", "McFly"}}) {
    SCOPED_TRACE(c.word);
    EXPECT_FALSE(Contains(Typed(en.get(), c.typed), c.word));
    std::vector<std::string> keys;
    for (const char* k = c.typed; *k != '\0'; ++k) keys.emplace_back(1, *k);
    EXPECT_TRUE(accessor->InsertOrUpdate(keys, std::vector<int32_t>(keys.size(), 0), c.word, 1,
                                         true, true));
    const std::vector<std::string> listed = Typed(en.get(), c.typed);
    EXPECT_TRUE(Contains(listed, c.word)) << ::testing::PrintToString(listed);
  }
}

// A word typed backwards does not list the word: its spelling is no key. (Short words may still
// come back through corrections of two of their keys.)
TEST_F(EngineDataKitTest, AWordTypedBackwardsIsNotListed) {
  Enrolled kit(out_.path());
  std::unique_ptr<HmmEngine> en = kit.Engine(data_kit::kEnglishSettingId);
  ASSERT_NE(nullptr, en);
  for (const std::string word : {"hello", "world", "keyboard", "pizza", "morning"}) {
    SCOPED_TRACE(word);
    const std::vector<std::string> listed =
        Typed(en.get(), std::string(word.rbegin(), word.rend()));
    EXPECT_FALSE(Contains(listed, word)) << ::testing::PrintToString(listed);
  }
}

// The first candidate of typed pinyin is its confident reading: the word whose key is the typed
// syllables' own (keys run last typed first), never the word of the syllables read backwards
// (中国 and 过重 are the same two syllables). The engine reads it from the first syllable on,
// after a reset too.
TEST_F(EngineDataKitTest, ConfidentPinyinCandidateIsTheSyllablesOwnWord) {
  Enrolled kit(out_.path());
  std::unique_ptr<HmmEngine> zh = kit.Engine(data_kit::kPinyinSettingId);
  ASSERT_NE(nullptr, zh);
  struct Case {
    const char* typed;
    const char* first;
  };
  const Case cases[] = {{"zhongguo", "中国"}, {"guozhong", "过重"}, {"nihao", "你好"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    hmm_testing::ScopedLogCapture log;
    const std::vector<std::string> candidates = Typed(zh.get(), c.typed);
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(c.first, candidates[0]) << ::testing::PrintToString(candidates);
    EXPECT_FALSE(log.Contains("Must decode from start vertex"));
  }
}

// Pinyin answers at every key: each prefix of a reading lists candidates, the typed letters among
// them, and initials alone spell the words they begin (zg is 中国), first.
TEST_F(EngineDataKitTest, EveryPrefixOfPinyinListsCandidates) {
  Enrolled kit(out_.path());
  std::unique_ptr<HmmEngine> zh = kit.Engine(data_kit::kPinyinSettingId);
  ASSERT_NE(nullptr, zh);
  for (const std::string typed : {"zhongguo", "nihao", "guozhong"}) {
    for (size_t n = 1; n <= typed.size(); ++n) {
      const std::string prefix = typed.substr(0, n);
      const std::vector<std::string> candidates = Typed(zh.get(), prefix);
      ASSERT_FALSE(candidates.empty()) << prefix;
      EXPECT_TRUE(Contains(candidates, prefix))
          << prefix << " " << ::testing::PrintToString(candidates);
    }
  }
  struct Case {
    const char* typed;
    const char* word;
  };
  const Case cases[] = {{"zg", "中国"},  {"zhg", "中国"}, {"zhongg", "中国"}, {"nh", "你好"},
                        {"nih", "你好"}, {"z", "中"},     {"zho", "中"},      {"gz", "过重"}};
  for (const Case& c : cases) {
    const std::vector<std::string> candidates = Typed(zh.get(), c.typed);
    ASSERT_FALSE(candidates.empty()) << c.typed;
    EXPECT_EQ(c.word, candidates[0]) << c.typed << " " << ::testing::PrintToString(candidates);
  }
}

// A pinyin word's score level comes from its essay count, else from the dictionary's weights of
// its readings: 好 (essay 40, weight 90) ranks below 国 (no essay count, weight 70), and 你
// (essay 50, weight 100) below 中 (weight 80).
TEST_F(EngineDataKitTest, PinyinLevelsFromTheEssayElseTheDictionary) {
  Enrolled kit(out_.path());
  RefHolder<DictionaryInterface>* holder =
      kit.factory.GetDataManager()->GetDictionary("zh_lexicon");
  ASSERT_NE(nullptr, holder);
  DictionaryInterface::Iterator* it = holder->object->CreateValueIterator(0);
  ASSERT_NE(nullptr, it);
  const auto level = [it](const std::string& word) {
    it->Reset();
    MemoryChunk data;
    EXPECT_TRUE(it->Push(word.data(), static_cast<int32_t>(word.size())) && !it->IsEnd() &&
                it->GetValueData(&data) && data.size() >= 1)
        << word;
    return data.size() >= 1 ? static_cast<int>(static_cast<uint8_t>(data.data()[0])) : -1;
  };
  EXPECT_GT(level("好"), level("国"));
  EXPECT_GT(level("你"), level("中"));
  EXPECT_LT(level("中国"), level("你好"));  // essay 200 and 100
  // 行, no essay word, weighs its two readings' 45 and 45: before 国 (70), as neither reading
  // alone would be.
  EXPECT_LT(level("行"), level("国"));
  it->Release();
  holder->Release();
}

// After "good" and a word boundary the English engine predicts the corpus's next words of "good"
// (the prediction model's word ids give back their texts).
TEST_F(EngineDataKitTest, PredictionsFollowTheCorpus) {
  Enrolled kit(out_.path());
  std::unique_ptr<HmmEngine> en = kit.Engine(data_kit::kEnglishSettingId);
  ASSERT_NE(nullptr, en);
  for (char c : std::string("good")) ASSERT_NE(-1, en->Append({{std::string(1, c), 0.0f}}, 2));
  ASSERT_TRUE(en->SetSeparator(4, 2));
  ASSERT_TRUE(en->FillPredictionCandidateList());
  std::vector<std::string> predicted;
  predicted.reserve(en->GetPredictionCandidateCount());
  for (int i = 0; i < en->GetPredictionCandidateCount(); ++i) {
    predicted.push_back(en->GetPredictionCandidateString(i));
  }
  EXPECT_TRUE(Contains(predicted, "morning")) << ::testing::PrintToString(predicted);
}

// The same sources give the same bytes, file by file.
TEST_F(EngineDataKitTest, RerunsAreByteIdentical) {
  std::vector<std::string> names = {
      "data_scheme.pb",          "setting_scheme_en.pb",  "setting_scheme_zh_pinyin.pb",
      "setting_scheme_zh_hw.pb", "setting_scheme_en.txt", data_kit::kHandwritingWordsFile};
  proto::DataScheme scheme;
  ASSERT_TRUE(scheme.ParseFromString(ReadFileOrDie(out_.File("data_scheme.pb"))));
  for (const proto::DataInfo& info : scheme.data_info()) names.push_back(info.data_id() + ".data");
  std::map<std::string, std::string> first;
  for (const std::string& name : names) first[name] = ReadFileOrDie(out_.File(name));
  std::string error;
  ASSERT_TRUE(data_kit::WriteKit(in_.sources, out_.path(), HMM_PROTOC,
                                 std::string(HMM_SOURCE_DIR) + "/src", nullptr, &error))
      << error;
  for (const std::string& name : names) {
    EXPECT_EQ(first[name], ReadFileOrDie(out_.File(name))) << name;
  }
}

// Handwriting input edges, one vector of (label, score) per position.
std::vector<std::string> Written(HmmEngine* engine,
                                 const std::vector<std::vector<ScoredInput>>& positions) {
  engine->Reset();
  for (size_t p = 0; p < positions.size(); ++p) {
    for (const ScoredInput& input : positions[p]) {
      EXPECT_EQ(static_cast<int>(p) + 1,
                engine->AddInputEdge(static_cast<int>(p), static_cast<int>(p) + 1, input, 2))
          << input.input_string;
    }
  }
  std::vector<std::string> candidates;
  if (!engine->FillCandidateList(VertexRange(0, 0x7fff))) return candidates;
  const int last = engine->GetDecodingRange().second;
  for (int i = 0; i < engine->GetCandidateCount(); ++i) {
    if (engine->GetCandidateRange(i).second == last) {
      candidates.push_back(engine->GetCandidateString(i));
    }
  }
  return candidates;
}

// Each label is a word under itself (case kept, the garbage label left out); the essay's words in
// labels lie under their labels, last first, and the word list gives every word its count.
TEST_F(EngineDataKitTest, HandwritingLabelsAndEssayWords) {
  EXPECT_EQ(7u, summary_.handwriting_labels);
  EXPECT_EQ(10u, summary_.handwriting_words);
  EXPECT_EQ("7\t0\na\t0\nA\t0\n你\t50\n好\t40\n中\t0\n国\t0\n你好\t100\n中国\t200\n你好中国\t30\n",
            ReadFileOrDie(out_.File(data_kit::kHandwritingWordsFile)));
  Enrolled kit(out_.path());
  DataManager* data = kit.factory.GetDataManager();
  const struct {
    const char* key;
    std::vector<std::string> words;
  } cases[] = {
      {"a", {"a"}},
      {"A", {"A"}},
      {"你", {"你"}},
      {"好你", {"你好"}},
      {"国中好你", {"你好中国"}},
      {"文中", {}},
      {"\xe2\x8a\xa5", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.words, ValuesOf(data, "zh_hw_lexicon", c.key)) << c.key;
  }
}

// The handwriting engine turns label edges into its words only: the cheaper edges' word first,
// the essay's more frequent word above a rarer one at equal edge scores.
TEST_F(EngineDataKitTest, HandwritingEngineDecodesLabelEdges) {
  Enrolled kit(out_.path());
  std::unique_ptr<HmmEngine> hw = kit.Engine(data_kit::kHandwritingSettingId);
  ASSERT_NE(nullptr, hw);
  ASSERT_TRUE(hw->initialized());
  std::vector<std::string> written = Written(hw.get(), {{{"你", 0}}, {{"好", 0}}});
  ASSERT_FALSE(written.empty());
  EXPECT_EQ("你好", written[0]) << ::testing::PrintToString(written);
  // Labels that spell no word give no candidate.
  EXPECT_TRUE(Written(hw.get(), {{{"你", 0}}, {{"国", 0}}}).empty());
  written = Written(hw.get(), {{{"你", 0}, {"中", 0}}, {{"好", 0}, {"国", 0}}});
  ASSERT_TRUE(Contains(written, "你好") && Contains(written, "中国"))
      << ::testing::PrintToString(written);
  EXPECT_LT(std::find(written.begin(), written.end(), "中国"),
            std::find(written.begin(), written.end(), "你好"))
      << ::testing::PrintToString(written);
  written = Written(hw.get(), {{{"你", 0}, {"中", -6}}, {{"好", 0}, {"国", -6}}});
  ASSERT_FALSE(written.empty());
  EXPECT_EQ("你好", written[0]) << ::testing::PrintToString(written);
}

// A missing source fails with its path; nothing is written.
TEST(EngineDataKitErrorTest, MissingSourcesFail) {
  Sources in;
  ScopedTempDir out;
  std::string error;
  data_kit::Sources missing = in.sources;
  missing.word_list = in.dir.File("absent");
  EXPECT_FALSE(data_kit::WriteKit(missing, out.path(), "", "", nullptr, &error));
  EXPECT_NE(std::string::npos, error.find("absent"));
  EXPECT_FALSE(storage_testing::FileExists(out.File("data_scheme.pb")));
  missing = in.sources;
  missing.pinyin_dictionary.clear();
  EXPECT_FALSE(data_kit::WriteKit(missing, out.path(), "", "", nullptr, &error));
  EXPECT_EQ("an essay needs a pinyin dictionary", error);
  // Feature readers that give no handwriting kit.
  const struct {
    std::string bytes;
    const char* error;
  } readers[] = {
      {"\xff\xff", "cannot read a feature reader from "},
      {ReaderOf({"a", "ab"}), "is not one character"},
      {ReaderOf({"a", "\xe4\xb8"}), "is not one character"},
      {ReaderOf({"\xe2\x8a\xa5"}), "no label in "},
  };
  for (const auto& reader : readers) {
    WriteFile(in.dir.File("bad_reader"), reader.bytes);
    missing = in.sources;
    missing.handwriting_reader = in.dir.File("bad_reader");
    EXPECT_FALSE(data_kit::WriteKit(missing, out.path(), "", "", nullptr, &error));
    EXPECT_NE(std::string::npos, error.find(reader.error)) << error;
  }
  missing = in.sources;
  missing.handwriting_reader = in.dir.File("absent_reader");
  EXPECT_FALSE(data_kit::WriteKit(missing, out.path(), "", "", nullptr, &error));
  EXPECT_NE(std::string::npos, error.find("absent_reader")) << error;
  EXPECT_FALSE(storage_testing::FileExists(out.File("data_scheme.pb")));
}

// The English kit of all of wamerican (counts from wordnet's adverb glosses) and the pinyin kit
// of rime's dictionary, written once for the suite.
class EngineQueryOverTheKitTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScopedTempDir();
    data_kit::Sources sources;
    sources.word_list = "/usr/share/dict/american-english";
    sources.corpus = {"/usr/share/wordnet/data.adv"};
    sources.pinyin_dictionary = "/usr/share/rime-data/pinyin_simp.dict.yaml";
    std::string error;
    ASSERT_TRUE(data_kit::WriteKit(sources, dir_->path(), "", "", nullptr, &error)) << error;
    kit_ = new Enrolled(dir_->path());
  }
  static void TearDownTestSuite() {
    delete kit_;
    kit_ = nullptr;
    delete dir_;
  }
  // A kit that could not be written fails every test instead of reaching a null kit.
  void SetUp() override { ASSERT_NE(kit_, nullptr) << "the suite's kit was not written"; }
  static ScopedTempDir* dir_;
  static Enrolled* kit_;
};
ScopedTempDir* EngineQueryOverTheKitTest::dir_ = nullptr;
Enrolled* EngineQueryOverTheKitTest::kit_ = nullptr;

// Typed key by key with three neighbours each, wamerican words list one of their spellings (the
// model: every word-list spelling under its lower-case form); typed non-words get no dictionary
// candidate spelling them.
TEST_F(EngineQueryOverTheKitTest, TypedWordsListOneOfTheirSpellings) {
  std::multimap<std::string, std::string> spellings;
  std::vector<std::string> typable;
  std::ifstream in("/usr/share/dict/american-english");
  for (std::string line; std::getline(in, line);) {
    std::string lower = line;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!std::all_of(lower.begin(), lower.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
      continue;
    }
    if (spellings.count(lower) == 0 && lower.size() >= 2 && lower.size() <= 10) {
      typable.push_back(lower);
    }
    spellings.emplace(lower, line);
  }
  std::mt19937 random(73);
  std::shuffle(typable.begin(), typable.end(), random);
  std::unique_ptr<HmmEngine> en = kit_->Engine(data_kit::kEnglishSettingId);
  ASSERT_TRUE(en != nullptr && en->initialized());
  auto type = [&](const std::string& text) {
    en->Reset();
    for (char c : text) ASSERT_NE(-1, en->Append(road_testing::KeyWithNeighbours(c), 2));
    ASSERT_TRUE(en->FillCandidateList(VertexRange(0, 0x7fff)));
  };
  for (size_t i = 0; i < 300; ++i) {
    const std::string& word = typable[i];
    SCOPED_TRACE(word);
    type(word);
    std::set<std::string> listed;
    for (int c = 0; c < en->GetCandidateCount(); ++c) listed.insert(en->GetCandidateString(c));
    const auto range = spellings.equal_range(word);
    bool found = false;
    for (auto it = range.first; it != range.second && !found; ++it) {
      found = listed.count(it->second) != 0;
    }
    EXPECT_TRUE(found);
  }
  int non_words = 0;
  for (size_t i = 300; non_words < 200 && i < typable.size(); ++i) {
    std::string text = typable[i];
    std::reverse(text.begin(), text.end());
    if (spellings.count(text) != 0) continue;
    ++non_words;
    SCOPED_TRACE(text);
    type(text);
    for (int c = 0; c < en->GetCandidateCount(); ++c) {
      if (en->GetCandidateType(c) != 2) continue;
      EXPECT_NE(text, en->GetCandidateString(c));
    }
  }
  EXPECT_EQ(200, non_words);
}

// Misspellings typed key by key with each key's neighbours list their word first: the lexicon's
// counts do not carry a frequent word one edit away past the word meant.
TEST_F(EngineQueryOverTheKitTest, MisspellingsListTheirWordFirst) {
  std::unique_ptr<HmmEngine> en = kit_->Engine(data_kit::kEnglishSettingId);
  ASSERT_TRUE(en != nullptr && en->initialized());
  // Misspellings made by the dev set's rules (tools/gen_typo_dev_set.py --part spelling).
  const std::pair<const char*, const char*> cases[] = {{"horrable", "horrible"},
                                                       {"terrable", "terrible"},
                                                       {"responsability", "responsibility"},
                                                       {"unbeleivable", "unbelievable"},
                                                       {"marreid", "married"},
                                                       {"iether", "either"},
                                                       {"werever", "wherever"},
                                                       {"happaning", "happening"},
                                                       {"patiants", "patients"},
                                                       {"parants", "parents"},
                                                       {"eviddence", "evidence"},
                                                       {"monney", "money"},
                                                       {"opinnion", "opinion"},
                                                       {"apreciate", "appreciate"},
                                                       {"asistant", "assistant"},
                                                       {"ouse", "house"},
                                                       {"sissors", "scissors"}};
  for (const auto& c : cases) {
    en->Reset();
    for (const char* k = c.first; *k != '\0'; ++k) {
      ASSERT_NE(-1, en->Append(road_testing::KeyWithNeighbours(*k), 0));
    }
    ASSERT_TRUE(en->FillCandidateList(VertexRange(0, 0x7fff)));
    std::vector<std::string> candidates;
    for (int i = 0; i < en->GetCandidateCount() && i < 5; ++i) {
      candidates.push_back(en->GetCandidateString(i));
    }
    EXPECT_TRUE(!candidates.empty() && candidates[0] == c.second)
        << c.first << " " << ::testing::PrintToString(candidates);
  }
}

// The readings of two-syllable words, typed letter by letter, list the word.
TEST_F(EngineQueryOverTheKitTest, PinyinReadingsListTheirWords) {
  std::vector<std::pair<std::string, std::string>> words;  // (word, reading without spaces)
  std::ifstream in("/usr/share/rime-data/pinyin_simp.dict.yaml");
  bool body = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "...") body = true;
    const size_t tab = line.find('\t');
    if (!body || tab == std::string::npos) continue;
    const size_t end = line.find('\t', tab + 1);
    const std::string reading =
        line.substr(tab + 1, end == std::string::npos ? end : end - tab - 1);
    if (std::count(reading.begin(), reading.end(), ' ') != 1) continue;
    std::string letters = reading;
    letters.erase(std::remove(letters.begin(), letters.end(), ' '), letters.end());
    words.emplace_back(line.substr(0, tab), letters);
  }
  ASSERT_GT(words.size(), 10000u);
  std::mt19937 random(73);
  std::shuffle(words.begin(), words.end(), random);
  std::unique_ptr<HmmEngine> zh = kit_->Engine(data_kit::kPinyinSettingId);
  ASSERT_TRUE(zh != nullptr && zh->initialized());
  for (size_t i = 0; i < 100; ++i) {
    SCOPED_TRACE(words[i].first + " " + words[i].second);
    const std::vector<std::string> candidates = TypedPinyin(zh.get(), words[i].second);
    EXPECT_TRUE(Contains(candidates, words[i].first));
    // The word converts the whole input, so the letters as typed follow it.
    ASSERT_FALSE(candidates.empty());
    EXPECT_NE(words[i].second, candidates[0]);
  }
}

// A whole reading, one with apostrophes between its syllables, and initials list the
// conversion first, never the letters (which stay in the list). The apostrophe is a syllable
// boundary: xian alone is one syllable, xi'an two.
TEST_F(EngineQueryOverTheKitTest, PinyinConversionsComeFirst) {
  std::unique_ptr<HmmEngine> zh = kit_->Engine(data_kit::kPinyinSettingId);
  ASSERT_TRUE(zh != nullptr && zh->initialized());
  struct Case {
    const char* typed;
    std::set<std::string> first;
  };
  const Case cases[] = {
      {"beijing", {"北京"}},    {"jintian", {"今天"}}, {"wanshang", {"晚上"}},
      {"diannao", {"电脑"}},    {"xi'an", {"西安"}},   {"ni'hao", {"你好"}},
      {"zhong'guo", {"中国"}},  {"nh", {"你好"}},      {"bj", {"北京", "比较"}},
      {"zg", {"中国", "这个"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::vector<std::string> candidates = TypedPinyin(zh.get(), c.typed);
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(1u, c.first.count(candidates[0])) << ::testing::PrintToString(candidates);
    std::string letters = c.typed;
    letters.erase(std::remove(letters.begin(), letters.end(), '\''), letters.end());
    EXPECT_TRUE(Contains(candidates, letters)) << ::testing::PrintToString(candidates);
  }
  const std::vector<std::string> xian = TypedPinyin(zh.get(), "xian");
  ASSERT_FALSE(xian.empty());
  EXPECT_NE("西安", xian[0]);
}

// Two initials alone list first the two-syllable word of those initials that the dictionary
// weighs most (or one within a few percent of it, which the kit's score levels may not tell
// apart), over the dictionary's most weighted initials that are no syllable's prefix.
TEST_F(EngineQueryOverTheKitTest, InitialsListTheirHeaviestWordFirst) {
  std::set<std::string> syllables;
  std::map<std::string, std::map<std::string, double>> words;  // initials -> word -> weight
  std::ifstream in("/usr/share/rime-data/pinyin_simp.dict.yaml");
  bool body = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "...") body = true;
    const std::vector<std::string> parts = Fields(line, '\t');
    if (!body || parts.size() < 3) continue;
    const std::vector<std::string> reading = Fields(parts[1], ' ');
    if (!std::all_of(reading.begin(), reading.end(), [](const std::string& s) {
          return !s.empty() &&
                 std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        })) {
      continue;
    }
    syllables.insert(reading.begin(), reading.end());
    if (reading.size() != 2) continue;
    double& weight = words[std::string{reading[0][0], reading[1][0]}][parts[0]];
    weight = std::max(weight, std::atof(parts[2].c_str()));
  }
  std::vector<std::pair<double, std::string>> heaviest;  // (top weight, initials)
  for (const auto& w : words) {
    const std::string& initials = w.first;
    const bool prefix = std::any_of(syllables.begin(), syllables.end(), [&](const std::string& s) {
      return s.compare(0, initials.size(), initials) == 0;
    });
    if (prefix || std::string("aeo").find(initials[0]) != std::string::npos ||
        std::string("aeo").find(initials[1]) != std::string::npos) {
      continue;
    }
    double top = 0;
    for (const auto& word : w.second) top = std::max(top, word.second);
    heaviest.emplace_back(top, initials);
  }
  std::sort(heaviest.rbegin(), heaviest.rend());
  ASSERT_GT(heaviest.size(), 40u);
  std::unique_ptr<HmmEngine> zh = kit_->Engine(data_kit::kPinyinSettingId);
  ASSERT_TRUE(zh != nullptr && zh->initialized());
  for (size_t i = 0; i < 40; ++i) {
    const std::string& initials = heaviest[i].second;
    const std::vector<std::string> candidates = TypedPinyin(zh.get(), initials);
    ASSERT_FALSE(candidates.empty()) << initials;
    const std::map<std::string, double>& of = words[initials];
    const auto first = of.find(candidates[0]);
    EXPECT_TRUE(first != of.end() && first->second >= 0.92 * heaviest[i].first)
        << initials << " " << ::testing::PrintToString(candidates);
  }
}

// Over the whole dictionary every key of a reading lists candidates, the letters as typed among
// them; after them comes the reading's most frequent word (within the first five for initials,
// where zg is 这个 before 中国, as in librime).
TEST_F(EngineQueryOverTheKitTest, PinyinAnswersAtEveryKey) {
  std::unique_ptr<HmmEngine> zh = kit_->Engine(data_kit::kPinyinSettingId);
  ASSERT_TRUE(zh != nullptr && zh->initialized());
  struct Case {
    const char* typed;
    const char* word;
    size_t within;
  };
  const Case cases[] = {
      {"zhongguo", "中国", 1}, {"nihao", "你好", 1}, {"shijian", "时间", 1}, {"zg", "中国", 5}};
  for (const Case& c : cases) {
    const std::string typed = c.typed;
    for (size_t n = 1; n <= typed.size(); ++n) {
      EXPECT_TRUE(Contains(Typed(zh.get(), typed.substr(0, n)), typed.substr(0, n)))
          << typed.substr(0, n);
    }
    std::vector<std::string> candidates = Typed(zh.get(), typed);
    candidates.erase(std::remove(candidates.begin(), candidates.end(), typed), candidates.end());
    const auto found = std::find(candidates.begin(), candidates.end(), c.word);
    EXPECT_TRUE(found != candidates.end() &&
                static_cast<size_t>(found - candidates.begin()) < c.within)
        << typed << " " << ::testing::PrintToString(candidates);
  }
}

// A gesture's list as the gesture decoder hands it over: one word a sequence, in the list's
// order by total score (falling by 2 from -5), each spatial score 3 above its total; with
// `worst_spatial_first` the first word has the worst spatial score of the list, its language
// score having put it first.
std::vector<gesture::SourceTokenSequence> GestureList(const std::vector<std::string>& words,
                                                      bool worst_spatial_first) {
  std::vector<gesture::SourceTokenSequence> list;
  for (size_t i = 0; i < words.size(); ++i) {
    gesture::SourceTokenSequence sequence;
    sequence.tokens.emplace_back(words[i], kUnknownLanguageId);
    sequence.total_score = -5.0f - 2.0f * static_cast<float>(i);
    sequence.spatial_score = sequence.total_score + 3.0f;
    list.push_back(sequence);
  }
  if (worst_spatial_first && !list.empty()) list[0].spatial_score = list.back().spatial_score - 1;
  return list;
}

// What a keyboard shows after a swipe: the list bulk-input at the end of the input, the
// candidates from the end of what is committed (converted) on.
std::vector<std::string> Swiped(HmmEngine* engine,
                                const std::vector<gesture::SourceTokenSequence>& list) {
  std::vector<std::string> candidates;
  if (engine->BulkInput(list, VertexRange(0x7fff, 0x7fff)).first < 0) return candidates;
  const int committed = engine->GetConvertedSegmentsRange().second;
  if (!engine->FillCandidateList(VertexRange(committed, 0x7fff))) return candidates;
  for (int i = 0; i < engine->GetCandidateCount(); ++i) {
    candidates.push_back(engine->GetCandidateString(i));
  }
  return candidates;
}

// The words of the gesture lists the demo showed for hello, world, the, quick, address,
// coffee, little and jazz, and lists for words that read as others backwards (but, not, is,
// ten), short and long words: after the bulk input the engine lists the gesture list's first
// word first, never a completion or another spelling before it, and every word of the list.
TEST_F(EngineQueryOverTheKitTest, SwipedWordsHeadTheirCandidates) {
  std::unique_ptr<HmmEngine> en = kit_->Engine(data_kit::kEnglishSettingId);
  ASSERT_TRUE(en != nullptr && en->initialized());
  const std::vector<std::vector<std::string>> lists = {
      {"hello", "help", "hell", "helping", "helped"},
      {"world", "worlds", "works", "wield", "worked"},
      {"the", "three", "there", "thee", "they"},
      {"quick", "quickly", "quicker", "wick", "quickest"},
      {"address", "addresses", "ass", "add", "adds"},
      {"coffee", "coffees", "coffer", "coffeehouse", "coffeepot"},
      {"little", "littler", "littlest", "littleness", "life"},
      {"jazz", "jazzed", "jazzy", "jazzing", "mass"},
      {"but", "butt", "bur", "bit", "buy"},
      {"not", "noted", "nor", "note", "nothing"},
      {"is", "its", "ids", "ifs"},
      {"ten", "tent", "teen"},
      {"a", "an", "as"},
      {"to", "too", "tool"},
      {"of", "off", "or"},
      {"environmental", "environment", "environmentally"},
      {"internationally", "international"},
  };
  for (const std::vector<std::string>& words : lists) {
    SCOPED_TRACE(words[0]);
    en->Reset();
    const std::vector<std::string> candidates = Swiped(en.get(), GestureList(words, false));
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(words[0], candidates[0]) << ::testing::PrintToString(candidates);
    for (const std::string& word : words) {
      EXPECT_TRUE(Contains(candidates, word)) << word << ::testing::PrintToString(candidates);
    }
  }
}

// A gesture list as long as the kit's gesture decoder makes it ends every word at one vertex of
// the engine's lattice; its first word still heads the candidates when its spatial score is the
// list's worst.
TEST_F(EngineQueryOverTheKitTest, AWholeGestureListReachesTheEngine) {
  proto::SettingScheme scheme;
  ASSERT_TRUE(scheme.ParseFromString(ReadFileOrDie(
      dir_->path() + "/" + data_kit::SettingSchemeFileName(data_kit::kEnglishSettingId))));
  const int length = scheme.gesture_config().decoder_config(0).num_top_results();
  const std::vector<std::string> words = {
      "can",   "cannot", "cab",    "cannon", "canned", "cannons", "cannonball",
      "canal", "candy",  "cancer", "cancel", "candle", "canyon",  "cane",
      "cans",  "canoe",  "canvas", "cant",   "canto",  "canst",   "canter"};
  ASSERT_LE(length, static_cast<int>(words.size()));
  std::unique_ptr<HmmEngine> en = kit_->Engine(data_kit::kEnglishSettingId);
  ASSERT_TRUE(en != nullptr && en->initialized());
  const std::vector<std::string> candidates = Swiped(
      en.get(), GestureList(std::vector<std::string>(words.begin(), words.begin() + length), true));
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ("can", candidates[0]) << ::testing::PrintToString(candidates);
}

// A second swipe, after a first swiped word is committed or after typed keys are, lists its
// own list's first word first.
TEST_F(EngineQueryOverTheKitTest, ASecondSwipeHeadsItsCandidates) {
  std::unique_ptr<HmmEngine> en = kit_->Engine(data_kit::kEnglishSettingId);
  ASSERT_TRUE(en != nullptr && en->initialized());
  const std::vector<std::vector<std::string>> second = {
      {"quick", "quickly", "quicker", "wick", "quickest"},
      {"but", "butt", "bur", "bit", "buy"},
      {"coffee", "coffees", "coffer", "coffeehouse", "coffeepot"}};
  for (const std::vector<std::string>& words : second) {
    SCOPED_TRACE(words[0]);
    // The first word swiped and committed.
    en->Reset();
    std::vector<std::string> first =
        Swiped(en.get(), GestureList({"the", "three", "there", "thee", "they"}, false));
    ASSERT_FALSE(first.empty());
    ASSERT_EQ("the", first[0]);
    ASSERT_TRUE(en->SelectCandidate(0));
    ASSERT_GT(en->GetConvertedSegmentsRange().second, 0);
    std::vector<std::string> candidates = Swiped(en.get(), GestureList(words, false));
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(words[0], candidates[0]) << "after a swipe " << ::testing::PrintToString(candidates);
    // The first word typed and committed.
    en->Reset();
    for (char c : std::string("the")) en->Append({{std::string(1, c), 0.0f}}, 0);
    ASSERT_TRUE(en->FillCandidateList(VertexRange(0, 0x7fff)));
    ASSERT_EQ("the", en->GetCandidateString(0));
    ASSERT_TRUE(en->SelectCandidate(0));
    ASSERT_EQ(VertexRange(0, 3), en->GetConvertedSegmentsRange());
    candidates = Swiped(en.get(), GestureList(words, false));
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(words[0], candidates[0]) << "after keys " << ::testing::PrintToString(candidates);
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
