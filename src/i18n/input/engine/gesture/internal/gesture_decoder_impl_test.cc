/*
 * Checks the gesture sub-decoder at two levels. The first tests put a script in place of the raw
 * decode, so limits, prefix filter, scores, layouts and resets can be compared with exact lists.
 * The session tests run the real keyboard decoder over a few words and follow when the session is
 * dropped and made again. In both, GetFilteredResults with no words serves as a probe for the raw
 * results still kept.
 */
#include "i18n/input/engine/gesture/internal/gesture_decoder_impl.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "inputmethod/keyboard/decoder/internal/decoder_testing.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace gesture {
namespace {

using keyboard::decoder::DecoderResult;
using keyboard::decoder::KeyboardLayout;
using keyboard::decoder::LexiconInterface;
using keyboard::decoder::TouchData;
using keyboard::decoder::decoder_testing::MakeTrace;
using keyboard::decoder::decoder_testing::QwertyLayout;
using keyboard::decoder::decoder_testing::TestLexicon;
using keyboard::decoder::decoder_testing::TraceOptions;
typedef GestureDecoderImpl::SubDecoderConfig SubDecoderConfig;

// A sub-decoder whose session answers with a script of raw results.
class ScriptedSubDecoder : public GestureDecoderImpl {
 public:
  ScriptedSubDecoder(const SubDecoderConfig& config, std::vector<DecoderResult> script)
      : GestureDecoderImpl(config), script_(std::move(script)) {}
  using GestureDecoderImpl::DecodeTerms;
  // The base class reaches this overload through a virtual call from Decode, so the script stands
  // where the session would be and BuildResults runs unchanged. The using declaration keeps the
  // two-argument overload visible, which this override would otherwise hide.
  int DecodeTerms(const TouchData&, std::vector<DecoderResult>* raw_results, const std::string&,
                  const std::string&) override {
    // Adds to the list and does not replace it, so emptying the list between decodes stays the job
    // of Decode.
    raw_results->insert(raw_results->end(), script_.begin(), script_.end());
    return static_cast<int>(raw_results->size());
  }

 private:
  std::vector<DecoderResult> script_;
};

// With the default language the sub-decoder accepts a layout of any language.
SubDecoderConfig Config(int num_top, int num_distinct, int language = hmm::kUnknownLanguageId) {
  SubDecoderConfig config;
  config.set_name("s");
  config.set_num_top_results(num_top);
  config.set_num_distinct_first_terms(num_distinct);
  config.set_language_id(language);
  return config;
}

// Raw result i scores -1.5 i spatially and -0.25 i in language.
std::vector<DecoderResult> Raw(const std::vector<std::string>& words) {
  std::vector<DecoderResult> raw;
  for (size_t i = 0; i < words.size(); ++i) {
    // Both factors are exact in binary, so the sums can be compared with EXPECT_EQ: result 2 has
    // -3 and -0.5, in total -3.5.
    raw.push_back({words[i], -1.5f * static_cast<float>(i), -0.25f * static_cast<float>(i)});
  }
  return raw;
}

std::vector<std::string> Numbered(int count) {
  std::vector<std::string> words;
  words.reserve(count);
  for (int i = 0; i < count; ++i) words.push_back("w" + std::to_string(i));
  return words;
}

// Each case decodes its script once and, if it has prefix words, filters the kept raw results
// afterwards. Count, tokens and scores are then compared.
TEST(GestureSubDecoderTest, FiltersRawResults) {
  struct Expected {
    // Position in `raw` of the result expected here. The scores are looked up by it, so a skipped
    // result shows as a jump, as in 0, 2, 4.
    size_t raw_index;
    std::vector<std::string> terms;
  };
  struct Case {
    const char* name;
    int num_top, num_distinct;
    std::vector<std::string> raw;
    std::vector<std::string> words;  // the prefix words of GetFilteredResults; none: Decode
    std::vector<Expected> expected;
  };
  std::vector<Expected> first18, all20;
  for (size_t i = 0; i < 20; ++i) {
    // With a top of 18 and 0 distinct first terms, w18 and w19 are cut: no first terms are asked
    // for, so the loop in BuildResults stops at once past the top.
    if (i < 18) first18.push_back({i, {"w" + std::to_string(i)}});
    all20.push_back({i, {"w" + std::to_string(i)}});
  }
  const Case cases[] = {
      {"defaults keep the first 18", 18, 0, Numbered(20), {}, first18},
      {"0 and 0 keep nothing", 0, 0, Numbered(20), {}, {}},
      {"0 and 3: first of three first terms",
       0,
       3,
       {"a x", "a y", "b", "a z", "c", "d"},
       {},
       {{0, {"a", "x"}}, {2, {"b"}}, {4, {"c"}}}},
      {"negative counts take everything", -1, 0, Numbered(20), {}, all20},
      {"a repeated first term beyond the top is skipped",
       1,
       5,
       {"x", "y 1", "y 2", "z"},
       {},
       {{0, {"x"}}, {1, {"y", "1"}}, {3, {"z"}}}},
      {"stop once enough first terms are seen",
       2,
       2,
       {"a", "b", "c", "a"},
       {},
       {{0, {"a"}}, {1, {"b"}}}},
      {"runs of spaces give no empty terms", 18, 0, {"a  b "}, {}, {{0, {"a", "b"}}}},
      {"a result of spaces only is skipped", 18, 0, {"  ", "a"}, {}, {{1, {"a"}}}},
      {"only words continuing the prefix, which is cut off",
       18,
       0,
       {"new york city", "new yorker", "new york", "new york  big apple"},
       {"new", "york"},
       {{0, {"city"}}, {3, {"big", "apple"}}}},
      {"the prefix itself is skipped",
       18,
       0,
       {"new", "new  york", "newt"},
       {"new"},
       {{1, {"york"}}}},
      {"an empty word list keeps everything",
       18,
       0,
       {"a b", "c"},
       {{}},
       {{0, {"a", "b"}}, {1, {"c"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Language 7 has to come back in each token, which is checked below.
    ScriptedSubDecoder sub(Config(c.num_top, c.num_distinct, 7), Raw(c.raw));
    std::vector<SourceTokenSequence> results(3);  // emptied first
    const bool filtered = !c.words.empty();
    int count = sub.Decode(TouchData(), &results);
    if (filtered) {
      std::vector<std::string> words = c.words;
      // The case written {{}} holds one empty string, not an empty list. It is turned into an
      // empty list here, because an empty `words` in the table already stands for a case that only
      // decodes.
      if (words.size() == 1 && words[0].empty()) words.clear();
      // Two leftover entries make sure that a GetFilteredResults that did not empty the vector
      // would be caught by the count.
      results.resize(2);
      count = sub.GetFilteredResults(words, &results);
    }
    ASSERT_EQ(count, static_cast<int>(c.expected.size()));
    ASSERT_EQ(results.size(), c.expected.size());
    for (size_t i = 0; i < results.size(); ++i) {
      const DecoderResult raw = Raw(c.raw)[c.expected[i].raw_index];
      std::vector<std::pair<std::string, int32_t>> tokens;
      for (const std::string& term : c.expected[i].terms) tokens.emplace_back(term, 7);
      EXPECT_EQ(results[i].tokens, tokens) << i;
      EXPECT_EQ(results[i].spatial_score, raw.spatial_score) << i;
      EXPECT_EQ(results[i].total_score, raw.spatial_score + raw.language_score) << i;
    }
  }
}

TEST(GestureSubDecoderTest, TotalScoreIsASinglePrecisionSum) {
  // Floats are 2 apart from 16777216 on, so adding 1 rounds back to 16777216; a sum kept in double
  // would be 16777217.
  ScriptedSubDecoder sub(Config(18, 0), {{"big", 16777216.0f, 1.0f}, {"small", 0.1f, 0.2f}});
  std::vector<SourceTokenSequence> results;
  ASSERT_EQ(sub.Decode(TouchData(), &results), 2);
  EXPECT_EQ(results[0].total_score, 16777216.0f);
  EXPECT_EQ(results[0].spatial_score, 16777216.0f);
  EXPECT_EQ(results[1].total_score, 0.1f + 0.2f);
  // The float sum widened to double differs from the sum of the double literals, so the check
  // above does tell the two precisions apart.
  EXPECT_NE(static_cast<double>(results[1].total_score), 0.1 + 0.2);
}

TEST(GestureSubDecoderTest, ResetAndUnfilteredStateGiveNothing) {
  ScriptedSubDecoder sub(Config(18, 0), Raw({"a", "b"}));
  std::vector<SourceTokenSequence> results;
  EXPECT_EQ(sub.GetFilteredResults({}, &results), 0);  // before any decode
  EXPECT_EQ(sub.Decode(TouchData(), &results), 2);
  EXPECT_EQ(sub.GetFilteredResults({}, &results), 2);
  // Reset empties the raw results, so the same call that gave 2 gives 0 after it.
  sub.Reset();
  EXPECT_EQ(sub.GetFilteredResults({}, &results), 0);
  EXPECT_TRUE(results.empty());
}

// A layout with its own key width can be told from one that was never set.
KeyboardLayout Layout(float key_width) {
  KeyboardLayout layout = QwertyLayout();
  layout.set_key_width(key_width);
  return layout;
}

TEST(GestureSubDecoderTest, TakesTheLayoutsOfItsLanguage) {
  struct Case {
    int own_language;
    int layout_language;
    // False only where both languages are known and differ, as in 3 and 7; kUnknownLanguageId on
    // either side is enough for a match.
    bool taken;
  } cases[] = {
      {3, 7, false},
      {7, 7, true},
      {hmm::kUnknownLanguageId, 7, true},
      {3, hmm::kUnknownLanguageId, true},
      {7, hmm::kUnknownLanguageId, true},
      {hmm::kUnknownLanguageId, hmm::kUnknownLanguageId, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.own_language) + " <- " + std::to_string(c.layout_language));
    ScriptedSubDecoder sub(Config(18, 0, c.own_language), Raw({"a"}));
    std::vector<SourceTokenSequence> results;
    // Decoding first puts one raw result in place, which a taken layout has to drop and a refused
    // one has to leave.
    sub.Decode(TouchData(), &results);
    sub.SetKeyboardLayout(c.layout_language, Layout(90));
    EXPECT_EQ(sub.keyboard_layout().SerializeAsString(),
              c.taken ? Layout(90).SerializeAsString() : std::string());
    // A taken layout drops the raw results of the last decode.
    EXPECT_EQ(sub.GetFilteredResults({}, &results), c.taken ? 0 : 1);
  }
}

TEST(GestureSubDecoderTest, NotImplementedOperationsLogAnError) {
  ScriptedSubDecoder sub(Config(18, 0), Raw({"a"}));
  std::vector<SourceTokenSequence> results;
  sub.Decode(TouchData(), &results);
  // The capture starts after the decode, so that anything logged there stays out of the count of
  // two.
  hmm_testing::ScopedLogCapture log;
  sub.ReloadOnDataOrSettingChanged();
  sub.ResetUserId("u", 1);
  const std::vector<hmm_testing::LogEntry> entries = log.entries();
  ASSERT_EQ(entries.size(), 2u);
  const char* const texts[] = {"ReloadOnDataOrSettingChanged is not implemented.",
                               "ResetUserId is not implemented."};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(entries[i].priority, 6);  // ERROR
    EXPECT_EQ(entries[i].tag, "native");
    EXPECT_NE(entries[i].text.find(texts[i]), std::string::npos) << entries[i].text;
  }
  EXPECT_EQ(sub.GetFilteredResults({}, &results), 1);  // nothing changed
}

// The real keyboard decoder behind a sub-decoder.
class GestureSubDecoderSessionTest : public testing::Test {
 protected:
  // Some of these words have close traces: "jello" differs from "hello" only in its first key,
  // which is the next one on the row, and it has the lower score, -4 against -1.
  static std::vector<std::pair<std::string, float>> Words() {
    return {{"hello", -1.0f}, {"help", -2.0f},     {"world", -1.0f},
            {"word", -1.5f},  {"keyboard", -1.0f}, {"jello", -4.0f}};
  }
  static std::unique_ptr<LexiconInterface> NewLexicon() {
    return std::unique_ptr<LexiconInterface>(new TestLexicon(Words(), true, true));
  }
  // The trace is drawn over the same QwertyLayout that the session tests set, so its points fall
  // on the keys the decoder knows.
  TouchData Trace(const std::string& word) {
    return MakeTrace(QwertyLayout(), word, TraceOptions());
  }
};

// No layout is ever set, so CreateSession gives no session and both calls answer 0. Each vector
// starts with one entry to show that it is emptied in that case too.
TEST_F(GestureSubDecoderSessionTest, NoLayoutNoSession) {
  GestureDecoderImpl sub(Config(18, 0));
  sub.AddLexicon(NewLexicon());
  std::vector<SourceTokenSequence> results(1);
  EXPECT_EQ(sub.Decode(Trace("hello"), &results), 0);
  EXPECT_TRUE(results.empty());
  EXPECT_FALSE(sub.has_session());
  std::vector<DecoderResult> raw(1);
  EXPECT_EQ(sub.DecodeTerms(Trace("hello"), &raw), 0);
  EXPECT_TRUE(raw.empty());
}

TEST_F(GestureSubDecoderSessionTest, SessionLivesUntilLayoutOrDataChange) {
  // Own language 5 leaves 4 free to play the foreign layout further down.
  GestureDecoderImpl sub(Config(18, 0, 5));
  sub.AddLexicon(NewLexicon());
  sub.SetKeyboardLayout(5, QwertyLayout());
  std::vector<SourceTokenSequence> results;
  ASSERT_GT(sub.Decode(Trace("hello"), &results), 0);
  EXPECT_EQ(results[0].tokens, (std::vector<std::pair<std::string, int32_t>>{{"hello", 5}}));
  EXPECT_TRUE(sub.has_session());

  // DecodeTerms appends the session's raw results in their order, the same as Decode took.
  std::vector<DecoderResult> raw(1);
  const int raw_count = sub.DecodeTerms(Trace("hello"), &raw);
  ASSERT_EQ(raw_count, static_cast<int>(raw.size()));
  // raw[0] is the blank entry the vector started with, so the best result of this decode is at
  // index 1, and raw_count includes the blank one.
  EXPECT_EQ(raw[1].word, "hello");
  EXPECT_EQ(raw[1].spatial_score, results[0].spatial_score);

  // A layout of another language keeps the session; one of its own drops it.
  sub.SetKeyboardLayout(4, QwertyLayout());
  EXPECT_TRUE(sub.has_session());
  // The layout is equal to the one already set, but no comparison is made: taking it drops the
  // session all the same.
  sub.SetKeyboardLayout(hmm::kUnknownLanguageId, QwertyLayout());
  EXPECT_FALSE(sub.has_session());
  // The decoder was kept, so this decode only has to make a new session from it.
  ASSERT_GT(sub.Decode(Trace("world"), &results), 0);
  EXPECT_EQ(results[0].tokens[0].first, "world");

  // A new lexicon drops session and raw results; the next decode uses both lexicons.
  sub.AddLexicon(
      std::unique_ptr<LexiconInterface>(new TestLexicon({{"qwerty", -1.0f}}, true, true)));
  EXPECT_FALSE(sub.has_session());
  EXPECT_EQ(sub.GetFilteredResults({}, &results), 0);
  EXPECT_EQ(sub.num_lexicons(), 2);
  // "qwerty" is in the second lexicon alone, so finding it shows that the decoder was made again
  // over the longer list.
  ASSERT_GT(sub.Decode(Trace("qwerty"), &results), 0);
  EXPECT_EQ(results[0].tokens[0].first, "qwerty");
}

}  // namespace
}  // namespace gesture
}  // namespace engine
}  // namespace i18n_input
