/*
 * Tests GestureDecoderManager end to end over a small data kit, with a real data manager and a
 * setting manager that counts reads. A typical test stores a configuration, makes a manager, sets
 * a layout and decodes a generated trace; the first decode is what fetches and applies the
 * configuration. Expected records come from a bare decoder session passed through an independently
 * written filter, or from an earlier decode by a manager known to be configured. Decode and
 * GetFilteredResults append to the vector they get and return its full size, so tests clear it, or
 * count what was already in it, before they compare.
 */
#include "i18n/input/engine/gesture/internal/gesture_decoder_manager.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/gesture/internal/gesture_data_testing.h"
#include "i18n/input/engine/gesture/internal/lexicon_wrapper.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/lm/language_model_reader_base.h"
#include "inputmethod/keyboard/decoder/internal/decoder.h"
#include "inputmethod/keyboard/decoder/internal/decoder_testing.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace gesture {
namespace {

using gesture_testing::Config;
using gesture_testing::DataInfo;
using gesture_testing::Kit;
using keyboard::decoder::DecoderResult;
using keyboard::decoder::KeyboardLayout;
using keyboard::decoder::TouchData;
using keyboard::decoder::decoder_testing::MakeTrace;
using keyboard::decoder::decoder_testing::QwertyLayout;
using keyboard::decoder::decoder_testing::TraceOptions;
// Pairs of term and language id, in the form a record keeps its tokens, so that whole token lists
// compare in one expectation.
typedef std::vector<std::pair<std::string, int32_t>> Tokens;

// The records of raw results as a sub-decoder of these counts and language makes them, written
// from the rule: keep the first `num_top`; after that only new first terms, until `num_distinct`
// first terms have been seen; both counts unsigned.
std::vector<SourceTokenSequence> ReferenceFilter(const std::vector<DecoderResult>& raw,
                                                 int32_t num_top, int32_t num_distinct,
                                                 int32_t language) {
  // Going through uint32_t turns -1 into 4294967295, so a negative count acts as no limit; a
  // direct cast to 64 bits would give a different value.
  const uint64_t top = static_cast<uint32_t>(num_top);
  const uint64_t distinct = static_cast<uint32_t>(num_distinct);
  std::vector<SourceTokenSequence> out;
  std::vector<std::string> seen;
  for (const DecoderResult& r : raw) {
    // Splits at whitespace, so a result of several words becomes one record with a token for each.
    // A result without a word gives no record and counts towards neither limit.
    std::istringstream words(r.word);
    std::vector<std::string> terms;
    for (std::string term; words >> term;) terms.push_back(term);
    if (terms.empty()) continue;
    const bool known = std::find(seen.begin(), seen.end(), terms[0]) != seen.end();
    // Until `top` records exist, repeats of a first term are kept too. With 3/6 the first three
    // results stay whatever they start with, then only new first terms until six are seen. With
    // 18/0 the loop ends at the 19th usable result, since 0 distinct terms are already reached.
    // With 0/4 the second phase applies from the start and yields at most four records.
    if (out.size() >= top) {
      if (seen.size() >= distinct) break;
      if (known) continue;
    }
    SourceTokenSequence record;
    for (const std::string& term : terms) record.tokens.emplace_back(term, language);
    record.spatial_score = r.spatial_score;
    // The volatile forces the sum to be stored as a float after the addition. Without it, extra
    // precision held in a register could reach total_score, which the tests compare exactly.
    volatile float sum = r.spatial_score;
    sum += r.language_score;
    record.total_score = sum;
    out.push_back(record);
    // Each first term goes in once, so the size of `seen` is the number of distinct first terms,
    // those from the first phase included.
    if (!known) seen.push_back(terms[0]);
  }
  return out;
}

// Scores are compared for exact equality, not within a tolerance, so both sides must add and round
// in the same way. When the sizes differ, the ASSERT leaves only this helper and the calling test
// goes on.
void ExpectSameRecords(const std::vector<SourceTokenSequence>& got,
                       const std::vector<SourceTokenSequence>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].tokens, want[i].tokens) << i;
    EXPECT_EQ(got[i].spatial_score, want[i].spatial_score) << i;
    EXPECT_EQ(got[i].total_score, want[i].total_score) << i;
  }
}

// The real setting manager, counting reads.
class CountingSettingManager : public hmm::SettingManager {
 public:
  // Counts before forwarding, so a read that finds no setting counts as well. The tests use this
  // to tell a decode that fetches from one that does not.
  hmm::RefHolder<std::string>* Get(const std::string& setting_id, const std::string& user_id,
                                   int32_t type) override {
    ++gets;
    return hmm::SettingManager::Get(setting_id, user_id, type);
  }
  int gets = 0;
};

// The managers under test borrow data_ and settings_, so each must be destroyed before the
// fixture. The tests hold them in local unique_ptrs, which go at the end of the test body.
class GestureDecoderManagerTest : public testing::Test {
 public:
  // The kit is built once and shared by the whole suite; the data and setting managers are members
  // and start afresh for each test.
  static void SetUpTestSuite() { kit_ = new Kit(gesture_testing::KitWords(16)); }
  static void TearDownTestSuite() {
    delete kit_;
    kit_ = nullptr;
  }

  // data_ is new for each test, so the shared kit's data has to be enrolled again each time.
  void SetUp() override { kit_->EnrollAll(&data_); }

  // Tests store most configurations under the default user, while the manager asks for user "u";
  // it finds them because "u" has no configuration of its own.
  std::unique_ptr<GestureDecoderManager> NewManager(const std::string& user = "u") {
    return std::unique_ptr<GestureDecoderManager>(
        new GestureDecoderManager(&data_, &settings_, gesture_testing::kSettingId, user));
  }
  // The trace is always made on the plain QWERTY layout, so a decode only fits it when the
  // manager's layout has the same key positions.
  static TouchData Trace(const std::string& word) {
    return MakeTrace(QwertyLayout(), word, TraceOptions());
  }
  // A manager over the kit's configuration and a QWERTY layout; *hello gets its records of
  // "hello".
  std::unique_ptr<GestureDecoderManager> KitManager(std::vector<SourceTokenSequence>* hello) {
    // The layout is set before any sub-decoder exists. The manager keeps it and hands it out when
    // the decode below fetches the configuration and builds them.
    gesture_testing::StoreConfig(&settings_, gesture_testing::KitConfig());
    std::unique_ptr<GestureDecoderManager> manager = NewManager();
    manager->SetKeyboardLayout(hmm::kUnknownLanguageId, QwertyLayout());
    manager->Decode(Trace("hello"), hello);
    return manager;
  }
  // The first terms of the records.
  static std::vector<std::string> FirstTerms(const std::vector<SourceTokenSequence>& records) {
    // Takes tokens[0] unchecked, so each record needs at least one token. Repeated first terms
    // stay in the list, in record order.
    std::vector<std::string> terms;
    terms.reserve(records.size());
    for (const SourceTokenSequence& r : records) terms.push_back(r.tokens[0].first);
    return terms;
  }
  // The holder's references, without the one asked for here.
  template <class T>
  static int References(hmm::RefHolder<T>* holder) {
    // The count is read while this call's own reference still holds the object; after Release the
    // holder may be gone. Subtracting 1 takes that reference out again. The holder must not be
    // null.
    const int count = holder->ref_count.load();
    holder->Release();
    return count - 1;
  }

  static Kit* kit_;
  hmm::DataManager data_;
  CountingSettingManager settings_;
};

Kit* GestureDecoderManagerTest::kit_ = nullptr;

// The manager must add nothing to the decoder's own answer but the filter and the language id. A
// session over the same lexicon, model and word-id table gives the raw results, and
// ReferenceFilter turns them into the expected records.
TEST_F(GestureDecoderManagerTest, RecordsAreTheBareSessionsResultsFiltered) {
  // 18/0 exercises a plain cut, 3/6 both phases, 0/4 distinct first terms alone, and -1/0 the
  // unsigned reading, under which every raw result with a word is kept.
  struct Case {
    int32_t num_top, num_distinct;
  } cases[] = {{18, 0}, {3, 6}, {0, 4}, {-1, 0}};
  const char* const words[] = {"hello", "world", "keyboard", "morning", "color"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.num_top) + "/" + std::to_string(c.num_distinct));
    Config config = gesture_testing::KitConfig();
    config.mutable_decoder_config(0)->set_num_top_results(c.num_top);
    config.mutable_decoder_config(0)->set_num_distinct_first_terms(c.num_distinct);
    gesture_testing::StoreConfig(&settings_, config);
    std::unique_ptr<GestureDecoderManager> manager = NewManager();
    manager->SetKeyboardLayout(hmm::kUnknownLanguageId, QwertyLayout());

    // The bare session over the same lexicon and model, straight from the data manager.
    LexiconWrapper<hmm::DictionaryInterface> lexicon(
        hmm::RefPtr<hmm::DictionaryInterface>(data_.GetDictionary("lexicon")));
    // The decoder below receives plain pointers to the lexicon and this model. Both are declared
    // before it and so are destroyed after it and its session.
    LanguageModelWrapper model(
        hmm::RefPtr<hmm::LanguageModelReaderBase>(data_.GetLanguageModel("lm")),
        hmm::RefPtr<hmm::WordIDTable>(data_.GetWordIdTable("wit")));
    keyboard::decoder::DecoderFactory factory;
    // Default parameters here: the comparison holds only while the kit's configuration makes its
    // sub-decoder search in the same way.
    std::unique_ptr<keyboard::decoder::DecoderInterface> decoder(factory.CreateDecoder(
        keyboard::decoder::DecoderParams::default_instance(), {&lexicon}, {&model}));
    std::unique_ptr<keyboard::decoder::DecoderSessionInterface> session(
        decoder->CreateSession(QwertyLayout()));
    ASSERT_NE(session, nullptr);

    for (const char* word : words) {
      SCOPED_TRACE(word);
      std::vector<SourceTokenSequence> records;
      const int count = manager->Decode(Trace(word), &records);
      ASSERT_EQ(count, static_cast<int>(records.size()));
      std::vector<DecoderResult> raw;
      session->SetInput(Trace(word), "", "");
      session->Decode(&raw, nullptr);
      // Two empty lists would compare equal and prove nothing, so the raw results must hold
      // something first.
      ASSERT_FALSE(raw.empty());
      ExpectSameRecords(records,
                        ReferenceFilter(raw, c.num_top, c.num_distinct, hmm::kUnknownLanguageId));
      // The reference takes its order from the same session, so it cannot show that the ranking is
      // good. This check does: the traced word itself has to come first.
      if (c.num_top == 18) {
        EXPECT_EQ(records[0].tokens, (Tokens{{word, hmm::kUnknownLanguageId}}));
      }
      // The raw results come through DecodeTerms unfiltered.
      std::vector<DecoderResult> terms;
      // DecodeTerms returns as many results as the bare session whatever the two counts say, which
      // shows that the filter belongs to Decode alone.
      manager->DecodeTerms(Trace(word), &terms);
      ASSERT_EQ(terms.size(), raw.size());
      for (size_t i = 0; i < raw.size(); ++i) EXPECT_EQ(terms[i].word, raw[i].word);
    }
  }
}

TEST_F(GestureDecoderManagerTest, KeyCentreTracesFindTheirWordInTheFirstThree) {
  gesture_testing::StoreConfig(&settings_, gesture_testing::KitConfig());
  std::unique_ptr<GestureDecoderManager> manager = NewManager();
  manager->SetKeyboardLayout(hmm::kUnknownLanguageId, QwertyLayout());
  const std::vector<std::string>& words = kit_->words;
  int tried = 0;
  // The step spreads the samples over the list: 1000 words give a step of 10 and the indexes 0,
  // 10, 20 and so on. The list needs at least 97 words, because a shorter one would make the step
  // 0.
  for (size_t i = 0; tried < 50 && i < words.size(); i += words.size() / 97) {
    const std::string& word = words[i];
    // Words under three bytes are passed over and do not count towards the 50.
    if (word.size() < 3) continue;
    ++tried;
    std::vector<SourceTokenSequence> records;
    manager->Decode(Trace(word), &records);
    std::vector<std::string> first = FirstTerms(records);
    // These are the first three records, not three different terms: a first term that occurs twice
    // among them takes two places.
    if (first.size() > 3) first.resize(3);
    EXPECT_NE(std::find(first.begin(), first.end(), word), first.end())
        << word << " not in the first three";
  }
  // Guards against a list that runs out early, which would let the loop pass with fewer words
  // tried.
  EXPECT_EQ(tried, 50);
}

// Layouts told apart by their key width.
KeyboardLayout Layout(float key_width) {
  // Only the key width differs between these layouts, so reading it back from a sub-decoder shows
  // which stored layout it was handed last.
  KeyboardLayout layout = QwertyLayout();
  layout.set_key_width(key_width);
  return layout;
}

// The cases share one fixture, and each makes its own managers. A failed ASSERT inside a case
// returns from that lambda only, so the later cases still run.
TEST_F(GestureDecoderManagerTest, EdgeCases) {
  using Manager = GestureDecoderManager;
  struct Case {
    const char* name;
    std::function<void(GestureDecoderManagerTest*)> run;
  };
  const Case cases[] = {
      {"sub-decoders answer in the byte order of their names",
       [](GestureDecoderManagerTest* t) {
         // The entries are added as b, then a, so that an answer in configuration order would
         // fail. The language ids 7 and 3 tell afterwards which sub-decoder made a record.
         Config config;
         *config.add_decoder_config() = gesture_testing::SubDecoder("b", 7);
         *config.add_decoder_config() = gesture_testing::SubDecoder("a", 3);
         gesture_testing::StoreConfig(&t->settings_, config);
         std::unique_ptr<Manager> m = t->NewManager();
         m->SetKeyboardLayout(hmm::kUnknownLanguageId, QwertyLayout());
         std::vector<SourceTokenSequence> records(1);  // kept: results are appended
         const int count = m->Decode(Trace("hello"), &records);
         ASSERT_EQ(count, static_cast<int>(records.size()));
         // The count includes the record that was there before, and both sub-decoders find equally
         // many, so it must be odd. With 10 records each, count is 21 and half is 10: those of "a"
         // stand at 1 to 10 and those of "b" at 11 to 20.
         ASSERT_EQ(count % 2, 1);
         const size_t half = records.size() / 2;
         for (size_t i = 0; i < half; ++i) {
           EXPECT_EQ(records[1 + i].tokens[0].second, 3);
           EXPECT_EQ(records[1 + half + i].tokens[0].second, 7);
           // Both sub-decoders work over the same data, so beyond the language id their records
           // must agree pairwise.
           EXPECT_EQ(records[1 + i].tokens[0].first, records[1 + half + i].tokens[0].first);
           EXPECT_EQ(records[1 + i].total_score, records[1 + half + i].total_score);
         }
         EXPECT_EQ(records[1].tokens, (Tokens{{"hello", 3}}));
         // Filtered results, in the same order.
         std::vector<SourceTokenSequence> filtered;
         // No words given means no restriction, so all the records of the last decode return. The
         // vector starts empty here, hence one fewer than count, and the first record of "b" moves
         // to index half.
         EXPECT_EQ(m->GetFilteredResults({}, &filtered), count - 1);
         EXPECT_EQ(filtered[0].tokens, (Tokens{{"hello", 3}}));
         EXPECT_EQ(filtered[half].tokens, (Tokens{{"hello", 7}}));
       }},
      {"of two entries with one name the second remains",
       [](GestureDecoderManagerTest* t) {
         Config config;
         *config.add_decoder_config() = gesture_testing::SubDecoder("x", 3);
         *config.add_decoder_config() = gesture_testing::SubDecoder("x", 5);
         gesture_testing::StoreConfig(&t->settings_, config);
         std::unique_ptr<Manager> m = t->NewManager();
         m->ReloadOnDataOrSettingChanged();
         ASSERT_EQ(m->sub_decoders().size(), 1u);
         // Sub-decoders are keyed by name, so the later entry takes the place of the earlier one.
         // The holder lists only grow while a configuration is applied: two entries with a
         // lexicon, a model and a word-id table each make 2 * 3 = 6.
         EXPECT_EQ(m->sub_decoders().at("x")->config().language_id(), 5);
         // The lists keep the replaced one's data until the next rebuild.
         EXPECT_EQ(m->num_holders(), 6);
       }},
      {"layouts 3, 5, then 26, then 3",
       [](GestureDecoderManagerTest* t) {
         Config config;
         *config.add_decoder_config() = gesture_testing::SubDecoder("p", 3);
         *config.add_decoder_config() = gesture_testing::SubDecoder("q", 5);
         *config.add_decoder_config() = gesture_testing::SubDecoder("r", hmm::kUnknownLanguageId);
         gesture_testing::StoreConfig(&t->settings_, config);
         std::unique_ptr<Manager> m = t->NewManager();
         m->SetKeyboardLayout(3, Layout(101));
         m->ReloadOnDataOrSettingChanged();  // stored layouts reach new sub-decoders
         m->SetKeyboardLayout(5, Layout(102));
         // Looks the sub-decoder up by name on each call instead of keeping a pointer, which a
         // rebuild would leave dangling.
         auto width = [&m](const char* name) {
           return m->sub_decoders().at(name)->keyboard_layout().key_width();
         };
         auto stored = [&m]() {
           std::vector<int> ids;
           for (const auto& entry : m->keyboard_layouts()) ids.push_back(entry.first);
           return ids;
         };
         // Layout 5 joins layout 3, as neither is the layout of 26. Sub-decoder "r" has language
         // 26 and takes any layout, so it goes from 101 to 102.
         EXPECT_EQ(stored(), (std::vector<int>{3, 5}));
         EXPECT_EQ(width("p"), 101);
         EXPECT_EQ(width("q"), 102);
         EXPECT_EQ(width("r"), 102);  // the highest id is handed out last
         // The layout of 26 fits every sub-decoder and clears the others from the store, so all
         // three widths become 103.
         m->SetKeyboardLayout(hmm::kUnknownLanguageId, Layout(103));
         EXPECT_EQ(stored(), (std::vector<int>{hmm::kUnknownLanguageId}));
         EXPECT_EQ(width("p"), 103);
         EXPECT_EQ(width("q"), 103);
         EXPECT_EQ(width("r"), 103);
         // Storing layout 3 removes that of 26. Nothing stored fits "q" any more, but it keeps the
         // 103 it was handed before, because handing out never takes a layout away.
         m->SetKeyboardLayout(3, Layout(104));
         EXPECT_EQ(stored(), (std::vector<int>{3}));
         EXPECT_EQ(width("p"), 104);
         EXPECT_EQ(width("q"), 103);
         EXPECT_EQ(width("r"), 104);
       }},
      {"roles and data types that do not fit add nothing",
       [](GestureDecoderManagerTest* t) {
         Config config;
         Config::SubDecoderConfig* sub = config.add_decoder_config();
         sub->set_name("odd");
         // A real dictionary under the role of a language model: the id exists, so only the check
         // of role against data type can leave it out.
         DataInfo model_on_dictionary = gesture_testing::Lexicon(DataInfo::DICTIONARY, "lexicon");
         model_on_dictionary.set_role(DataInfo::ROLE_LANGUAGE_MODEL);
         *sub->add_data_info() = model_on_dictionary;
         DataInfo lexicon_on_model = gesture_testing::Model("lm", "");
         // The reverse mismatch, a real language model under the lexicon role.
         lexicon_on_model.set_role(DataInfo::ROLE_LEXICON);
         *sub->add_data_info() = lexicon_on_model;
         // Data the manager cannot provide, and a trie token dictionary without lexicon.
         *sub->add_data_info() = gesture_testing::Lexicon(DataInfo::DICTIONARY, "missing");
         *sub->add_data_info() = gesture_testing::Model("missing", "wit");
         gesture_testing::StoreConfig(&t->settings_, config);
         std::unique_ptr<Manager> m = t->NewManager();
         m->SetKeyboardLayout(hmm::kUnknownLanguageId, QwertyLayout());
         std::vector<SourceTokenSequence> records;
         hmm_testing::ScopedLogCapture log;
         // The capture has to be open before this call, because the first decode applies the
         // configuration and that is when the entries are logged.
         EXPECT_EQ(m->Decode(Trace("hello"), &records), 0);
         // One ERROR line for each entry left out.
         for (const char* line :
              {"Gesture language model lexicon of data type 2 (not LANGUAGE_MODEL): left out",
               "Gesture lexicon lm of data type 1 (no lexicon type): left out",
               "Gesture lexicon missing is no dictionary the data manager has: left out",
               "Gesture language model missing is no language model the data manager has"}) {
           EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.text();
         }
         // Only priority 6 is counted, so that lines of other priorities, such as the data
         // manager's warnings for missing ids, do not disturb the number.
         int errors = 0;
         for (const auto& entry : log.entries()) errors += entry.priority == 6 ? 1 : 0;
         EXPECT_EQ(errors, 4) << log.text();
         ASSERT_TRUE(m->configured());
         // The sub-decoder itself is still built, with nothing in it. No holder remains either:
         // the word-id table "wit" exists but is not kept for a model that is left out.
         EXPECT_EQ(m->sub_decoders().at("odd")->num_language_models(), 0);
         EXPECT_EQ(m->sub_decoders().at("odd")->num_lexicons(), 0);
         EXPECT_EQ(m->num_holders(), 0);
       }},
      {"a layout hands every stored layout out again",
       [](GestureDecoderManagerTest* t) {
         Config config;
         *config.add_decoder_config() = gesture_testing::SubDecoder("three", 3);
         *config.add_decoder_config() = gesture_testing::SubDecoder("five", 5);
         gesture_testing::StoreConfig(&t->settings_, config);
         std::unique_ptr<Manager> m = t->NewManager();
         m->SetKeyboardLayout(3, QwertyLayout());
         m->SetKeyboardLayout(5, QwertyLayout());
         std::vector<SourceTokenSequence> records;
         const int count = m->Decode(Trace("world"), &records);
         ASSERT_GT(count, 0);
         // The filtered records are appended to those of the decode above, so the size doubles to
         // 2 * count.
         EXPECT_EQ(m->GetFilteredResults({}, &records), 2 * count);
         // Setting a layout, even an equal one, discards what the sub-decoders kept of the last
         // decode. Filtering then finds nothing until the next decode.
         m->SetKeyboardLayout(3, QwertyLayout());
         records.clear();
         EXPECT_EQ(m->GetFilteredResults({}, &records), 0);  // also the language-5 one
         EXPECT_EQ(m->Decode(Trace("world"), &records), count);
       }},
      {"an unconfigured manager filters nothing and fetches nothing",
       [](GestureDecoderManagerTest* t) {
         gesture_testing::StoreConfig(&t->settings_, gesture_testing::KitConfig());
         std::unique_ptr<Manager> m = t->NewManager();
         // Read after construction, so that only fetches made by the filter call would show.
         const int gets = t->settings_.gets;
         // Two records put in beforehand: the returned 2 is the size of the untouched vector, not
         // a number of matches.
         std::vector<SourceTokenSequence> records(2);
         EXPECT_EQ(m->GetFilteredResults({"a"}, &records), 2);
         EXPECT_EQ(t->settings_.gets, gets);
         EXPECT_FALSE(m->configured());
       }},
      {"without a configuration every decode fetches and finds nothing",
       [](GestureDecoderManagerTest* t) {
         std::unique_ptr<Manager> m = t->NewManager();
         m->SetKeyboardLayout(hmm::kUnknownLanguageId, QwertyLayout());
         std::vector<SourceTokenSequence> records;
         // Done twice to show that a fetch that found nothing is not remembered: each decode tries
         // again, with exactly one read.
         for (int i = 1; i <= 2; ++i) {
           const int gets = t->settings_.gets;
           EXPECT_EQ(m->Decode(Trace("hello"), &records), 0);
           EXPECT_EQ(t->settings_.gets, gets + 1);
           EXPECT_FALSE(m->configured());
         }
         // The same manager picks up a configuration stored later at its next decode, without an
         // explicit reload.
         gesture_testing::StoreConfig(&t->settings_, gesture_testing::KitConfig());
         EXPECT_GT(m->Decode(Trace("hello"), &records), 0);
         EXPECT_TRUE(m->configured());
         // Configured: a decode no longer fetches.
         const int gets = t->settings_.gets;
         m->Decode(Trace("hello"), &records);
         EXPECT_EQ(t->settings_.gets, gets);
       }},
      {"a configuration that does not parse keeps the applied one",
       [](GestureDecoderManagerTest* t) {
         gesture_testing::StoreConfig(&t->settings_, gesture_testing::KitConfig());
         std::unique_ptr<Manager> m = t->NewManager();
         m->SetKeyboardLayout(hmm::kUnknownLanguageId, QwertyLayout());
         std::vector<SourceTokenSequence> before, after;
         ASSERT_GT(m->Decode(Trace("hello"), &before), 0);
         // Field 1 of Config as a string of 200 bytes, cut after 3.
         t->settings_.Set(gesture_testing::kSettingId, hmm::kDefaultUserId,
                          hmm::kGestureConfigSettingType, std::string("\x0a\xc8\x01\x0a", 4));
         // The stored value announces 200 bytes (0xc8 0x01 is 72 + 1 * 128) but ends after one of
         // them, so parsing fails. The capture opens after the value is stored and sees the reload
         // alone, which must log a single line.
         hmm_testing::ScopedLogCapture log;
         m->ReloadOnDataOrSettingChanged();
         const std::vector<hmm_testing::LogEntry> entries = log.entries();
         ASSERT_EQ(entries.size(), 1u);
         EXPECT_EQ(entries[0].priority, 6);
         EXPECT_NE(entries[0].text.find("Parsing gesture config setting failed."),
                   std::string::npos);
         // The failed parse must come before anything is dropped: the old sub-decoder is still
         // there and gives the same records.
         ASSERT_EQ(m->sub_decoders().size(), 1u);
         m->Decode(Trace("hello"), &after);
         ExpectSameRecords(after, before);
       }},
      {"a term expander without its token dictionary is left out",
       [](GestureDecoderManagerTest* t) {
         Config config = gesture_testing::KitConfig();
         // Entry 0 of the kit's sub-decoder is the lexicon and entry 1 the language model, which
         // carries the term expander's configuration.
         DataInfo* model = config.mutable_decoder_config(0)->mutable_data_info(1);
         model->mutable_term_expander_config()->set_token_dictionary_data_id("missing");
         gesture_testing::StoreConfig(&t->settings_, config);
         std::unique_ptr<Manager> m = t->NewManager();
         m->SetKeyboardLayout(hmm::kUnknownLanguageId, QwertyLayout());
         std::vector<SourceTokenSequence> records;
         // Only the expander is left out; the language model that names it stays in use, so
         // decoding works as without one.
         ASSERT_GT(m->Decode(Trace("hello"), &records), 0);
         EXPECT_EQ(records[0].tokens, (Tokens{{"hello", hmm::kUnknownLanguageId}}));
         EXPECT_EQ(m->sub_decoders().at("en")->num_language_models(), 1);
         EXPECT_EQ(m->num_holders(), 3);  // lexicon, model, word-id table
       }},
      {"a term expander mapping each word to itself changes no score",
       [](GestureDecoderManagerTest* t) {
         gesture_testing::StoreConfig(&t->settings_, gesture_testing::KitConfig());
         std::unique_ptr<Manager> plain = t->NewManager();
         plain->SetKeyboardLayout(hmm::kUnknownLanguageId, QwertyLayout());
         std::vector<SourceTokenSequence> want;
         // Decoded before the new configuration is stored, so these records come from the plain
         // one.
         plain->Decode(Trace("keyboard"), &want);

         Config config = gesture_testing::KitConfig();
         Config::TermExpanderConfig* expander =
             config.mutable_decoder_config(0)->mutable_data_info(1)->mutable_term_expander_config();
         expander->set_token_dictionary_data_id("forward");
         expander->set_setting_id("expansions");
         gesture_testing::StoreExpansionSetting(&t->settings_, "expansions");
         gesture_testing::StoreConfig(&t->settings_, config);
         std::unique_ptr<Manager> m = t->NewManager();
         m->SetKeyboardLayout(hmm::kUnknownLanguageId, QwertyLayout());
         std::vector<SourceTokenSequence> got;
         m->Decode(Trace("keyboard"), &got);
         EXPECT_EQ(m->num_holders(), 4);  // and the forward token dictionary
         // The expander adds a lookup for each word but returns the word itself, so even the exact
         // float scores must stay the same.
         ExpectSameRecords(got, want);
       }},
      {"a forward token dictionary serves as a lexicon",
       [](GestureDecoderManagerTest* t) {
         Config config;
         // Only entry 0, the lexicon, is replaced below; the language model stays as SubDecoder
         // makes it.
         Config::SubDecoderConfig* sub = config.add_decoder_config();
         *sub = gesture_testing::SubDecoder("f");
         *sub->mutable_data_info(0) =
             gesture_testing::Lexicon(DataInfo::TOKEN_DICTIONARY, "forward");
         gesture_testing::StoreConfig(&t->settings_, config);
         std::unique_ptr<Manager> m = t->NewManager();
         m->SetKeyboardLayout(hmm::kUnknownLanguageId, QwertyLayout());
         std::vector<SourceTokenSequence> records;
         ASSERT_GT(m->Decode(Trace("world"), &records), 0);
         EXPECT_EQ(records[0].tokens, (Tokens{{"world", hmm::kUnknownLanguageId}}));
         EXPECT_EQ(m->sub_decoders().at("f")->num_lexicons(), 1);
       }},
      {"a new user id fetches that user's configuration",
       [](GestureDecoderManagerTest* t) {
         gesture_testing::StoreConfig(&t->settings_, gesture_testing::KitConfig());
         Config two = gesture_testing::KitConfig();
         *two.add_decoder_config() = gesture_testing::SubDecoder("fr", 3);
         t->settings_.Set(gesture_testing::kSettingId, "other", hmm::kGestureConfigSettingType,
                          two.SerializeAsString());
         std::unique_ptr<Manager> m = t->NewManager();
         m->ReloadOnDataOrSettingChanged();
         EXPECT_EQ(m->sub_decoders().size(), 1u);
         // No reload follows: ResetUserId itself has to fetch and apply the configuration of the
         // new user, which has two sub-decoders.
         m->ResetUserId("other", 5);
         EXPECT_EQ(m->sub_decoders().size(), 2u);
         // "u" has no configuration of its own, so the manager returns to the default one with a
         // single sub-decoder.
         m->ResetUserId("u", 1);
         EXPECT_EQ(m->sub_decoders().size(), 1u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases that check log lines open a capture of their own inside this one.
    hmm_testing::ScopedLogCapture quiet;  // the data manager's warnings for missing ids
    // Each case starts without the gesture configuration the one before it stored. Only the
    // default user's is removed; other settings, such as "expansions", carry over to later cases.
    settings_.Remove(gesture_testing::kSettingId, hmm::kDefaultUserId,
                     hmm::kGestureConfigSettingType);
    c.run(this);
  }
}

// A layout no decode could use is refused with one ERROR line naming the fault, and the stored
// layouts stay.
TEST_F(GestureDecoderManagerTest, LayoutsThatNoDecodeCanUseAreRefused) {
  std::vector<SourceTokenSequence> want;
  std::unique_ptr<GestureDecoderManager> m = KitManager(&want);
  ASSERT_GT(want.size(), 0u);
  // NaN compares false with everything, so a plain test for a width of 0 or less would let it
  // through. That is why the table has cases of its own for it.
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    std::function<void(KeyboardLayout*)> change;
    const char* fault;
  };
  // Key numbers in the faults count from 0, and of two keys at one centre the later is named. Code
  // points are logged in decimal: 0xd800 is 55296, and 0x110000 is 1114112, the first value past
  // U+10FFFF.
  const Case cases[] = {
      {"key width 0", [](KeyboardLayout* l) { l->set_key_width(0); }, "key width 0"},
      {"key width NaN", [nan](KeyboardLayout* l) { l->set_key_width(nan); }, "key width nan"},
      {"a zero-width key", [](KeyboardLayout* l) { l->mutable_keys(3)->set_width(0); },
       "key 3: width 0"},
      {"a negative-width key", [](KeyboardLayout* l) { l->mutable_keys(4)->set_width(-1); },
       "key 4: width -1"},
      {"a key at NaN", [nan](KeyboardLayout* l) { l->mutable_keys(5)->set_x(nan); },
       "key 5: centre is not finite"},
      {"an infinite key", [](KeyboardLayout* l) { l->mutable_keys(6)->set_y(INFINITY); },
       "key 6: centre is not finite"},
      {"two keys at one centre",
       [](KeyboardLayout* l) {
         l->mutable_keys(7)->set_x(l->keys(2).x());
         l->mutable_keys(7)->set_y(l->keys(2).y());
       },
       "key 7: centre is the centre of an earlier key"},
      {"code point 0", [](KeyboardLayout* l) { l->mutable_keys(1)->set_code_point(0); },
       "key 1: code point 0 is no character"},
      {"a surrogate", [](KeyboardLayout* l) { l->mutable_keys(1)->set_code_point(0xd800); },
       "key 1: code point 55296 is no character"},
      {"past U+10FFFF", [](KeyboardLayout* l) { l->mutable_keys(1)->set_code_point(0x110000); },
       "key 1: code point 1114112 is no character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from a good layout each time, so every case has exactly one fault and the single log
    // line must be about it.
    KeyboardLayout layout = QwertyLayout();
    c.change(&layout);
    hmm_testing::ScopedLogCapture log;
    m->SetKeyboardLayout(hmm::kUnknownLanguageId, layout);
    ASSERT_EQ(log.entries().size(), 1u) << log.text();
    // The closing bracket is not part of the match, so whatever follows the fault in the line goes
    // unchecked.
    EXPECT_TRUE(log.Contains(std::string("Keyboard layout for language 26 refused (") + c.fault))
        << log.text();
    EXPECT_EQ(m->keyboard_layouts().at(hmm::kUnknownLanguageId).SerializeAsString(),
              QwertyLayout().SerializeAsString());
    std::vector<SourceTokenSequence> got;
    // Looks past the stored layout to the sub-decoders: a refused layout must not have reached
    // them either.
    m->Decode(Trace("hello"), &got);
    ExpectSameRecords(got, want);
  }
}

// Decoder limits of 0 or less would leave every answer empty: such a configuration is refused
// with one ERROR line, and the applied one stays.
TEST_F(GestureDecoderManagerTest, LimitsOfZeroOrLessRefuseTheConfiguration) {
  std::vector<SourceTokenSequence> want;
  std::unique_ptr<GestureDecoderManager> m = KitManager(&want);
  ASSERT_GT(want.size(), 0u);
  using keyboard::decoder::DecoderParams;
  // Pointers to the setters let one loop cover the five limits; the name beside each is the field
  // name the log line must give.
  const std::pair<const char*, void (DecoderParams::*)(int32_t)> limits[] = {
      {"beam_size", &DecoderParams::set_beam_size},
      {"completion_prefix_count", &DecoderParams::set_completion_prefix_count},
      {"token_pool_size", &DecoderParams::set_token_pool_size},
      {"max_results", &DecoderParams::set_max_results},
      {"max_word_starts", &DecoderParams::set_max_word_starts}};
  for (const auto& limit : limits) {
    for (const int32_t value : {0, -1}) {
      SCOPED_TRACE(std::string(limit.first) + " " + std::to_string(value));
      // A fresh configuration for every value, so only one limit is out of range at a time. The
      // manager is the same throughout and must survive all ten refusals.
      Config config = gesture_testing::KitConfig();
      (config.mutable_decoder_config(0)->mutable_decoder_params()->*limit.second)(value);
      gesture_testing::StoreConfig(&settings_, config);
      hmm_testing::ScopedLogCapture log;
      // The changed value is delivered during this call, so the refusal is logged here and not
      // when the configuration was stored.
      m->ReloadOnDataOrSettingChanged();
      ASSERT_EQ(log.entries().size(), 1u) << log.text();
      EXPECT_TRUE(log.Contains("Gesture config refused: sub decoder en: decoder_params." +
                               std::string(limit.first) + " is " + std::to_string(value) +
                               ", not positive"))
          << log.text();
      std::vector<SourceTokenSequence> got;
      m->Decode(Trace("hello"), &got);
      ExpectSameRecords(got, want);
    }
  }
}

TEST_F(GestureDecoderManagerTest, WithdrawnDataIsLeftOutAfterAReload) {
  gesture_testing::StoreConfig(&settings_, gesture_testing::KitConfig());
  std::unique_ptr<GestureDecoderManager> manager = NewManager();
  manager->SetKeyboardLayout(hmm::kUnknownLanguageId, QwertyLayout());
  std::vector<SourceTokenSequence> before, records;
  ASSERT_GT(manager->Decode(Trace("hello"), &before), 0);
  // Lexicon, language model and word-id table; the kit's configuration has no term expander that
  // would add a fourth.
  EXPECT_EQ(manager->num_holders(), 3);

  ASSERT_TRUE(data_.WithdrawData("lexicon"));
  // Until the reload the wrapper keeps the withdrawn dictionary alive (ASan checks it).
  manager->Decode(Trace("hello"), &records);
  ExpectSameRecords(records, before);

  hmm_testing::ScopedLogCapture quiet;
  // A withdrawn holder counts as stale, so everything is rebuilt from the current configuration.
  // The lexicon can no longer be found then, which leaves the model and its table, two holders.
  manager->ReloadOnDataOrSettingChanged();
  EXPECT_EQ(manager->sub_decoders().at("en")->num_lexicons(), 0);
  EXPECT_EQ(manager->sub_decoders().at("en")->num_language_models(), 1);
  EXPECT_EQ(manager->num_holders(), 2);
  // Decode returns the size of the whole vector, so without clearing it the old records would hide
  // that nothing was found.
  records.clear();
  EXPECT_EQ(manager->Decode(Trace("hello"), &records), 0);

  // Enrolled again: nothing is stale, so nothing changes until the configuration is applied.
  ASSERT_TRUE(kit_->Enroll(&data_, "lexicon"));
  // Only holders in use are checked for staleness. The lexicon was left out and has none, so its
  // return goes unnoticed here.
  manager->ReloadOnDataOrSettingChanged();
  EXPECT_EQ(manager->sub_decoders().at("en")->num_lexicons(), 0);
  // A re-enrolled model is stale: everything is rebuilt, the lexicon too.
  ASSERT_TRUE(kit_->Enroll(&data_, "lm"));
  manager->ReloadOnDataOrSettingChanged();
  EXPECT_EQ(manager->sub_decoders().at("en")->num_lexicons(), 1);
  records.clear();
  manager->Decode(Trace("hello"), &records);
  ExpectSameRecords(records, before);
}

// Counts the references on each kind of data before, during and after a manager's life, so that a
// reference kept too long or released twice shows as a changed number.
TEST_F(GestureDecoderManagerTest, HolderReferencesReturnToTheStart) {
  Config config = gesture_testing::KitConfig();
  Config::TermExpanderConfig* expander =
      config.mutable_decoder_config(0)->mutable_data_info(1)->mutable_term_expander_config();
  expander->set_token_dictionary_data_id("forward");
  expander->set_setting_id("expansions");
  gesture_testing::StoreExpansionSetting(&settings_, "expansions");
  gesture_testing::StoreConfig(&settings_, config);
  // Each Get adds a reference that References takes off and releases again, so calling this leaves
  // the counts as they were.
  auto counts = [this]() {
    return std::vector<int>{
        References(data_.GetDictionary("lexicon")), References(data_.GetLanguageModel("lm")),
        References(data_.GetWordIdTable("wit")), References(data_.GetTokenDictionary("forward")),
        References(data_.GetTokenExpander("expander"))};
  };
  const std::vector<int> start = counts();
  EXPECT_EQ(start, std::vector<int>(5, 1)) << "only the data manager's";
  {
    std::unique_ptr<GestureDecoderManager> manager = NewManager();
    manager->SetKeyboardLayout(hmm::kUnknownLanguageId, QwertyLayout());
    std::vector<SourceTokenSequence> records;
    // The decode is needed to build the sub-decoders. After it the first four stand at 3: the data
    // manager's reference, this manager's, and that of a wrapper or the term expander. The token
    // expander has 2, as this manager keeps none on it.
    ASSERT_GT(manager->Decode(Trace("colour"), &records), 0);
    // The manager's and the wrapper's (or the term expander's) references; the expander is
    // held by the token expander manager.
    EXPECT_EQ(counts(), (std::vector<int>{3, 3, 3, 3, 2}));
    // Re-applying the configuration changes no count.
    manager->OnSettingChanged(33, config.SerializeAsString());
    // Applying builds new wrappers and takes new references, so the old ones must all be dropped;
    // otherwise the counts would grow with each configuration change.
    EXPECT_EQ(counts(), (std::vector<int>{3, 3, 3, 3, 2}));
  }
  // The manager was destroyed at the end of the block, and only the data manager's single
  // reference on each may remain, the token expander included.
  EXPECT_EQ(counts(), start);
}

}  // namespace
}  // namespace gesture
}  // namespace engine
}  // namespace i18n_input
