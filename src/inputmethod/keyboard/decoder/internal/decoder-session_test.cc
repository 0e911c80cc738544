#include "inputmethod/keyboard/decoder/internal/decoder-session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/decoder.h"
#include "inputmethod/keyboard/decoder/internal/decoder_testing.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace {

const float kInf = std::numeric_limits<float>::infinity();

std::vector<std::string> WamericanWords(size_t count, uint32_t seed) {
  std::ifstream in("/usr/share/dict/american-english");
  std::vector<std::string> words;
  std::string word;
  while (std::getline(in, word)) {
    if (word.size() < 2 || word.size() > 8) continue;
    bool plain = true;
    for (char c : word) plain = plain && ((c >= 'a' && c <= 'z') || c == '\'');
    if (plain) words.push_back(word);
  }
  std::mt19937 random(seed);
  std::shuffle(words.begin(), words.end(), random);
  words.resize(std::min(count, words.size()));
  std::sort(words.begin(), words.end());
  return words;
}

DecoderParams NoPruning() {
  DecoderParams params;
  params.set_beam_size(1000000);
  params.set_beam_threshold(-kInf);
  params.set_token_pool_size(100000);
  params.set_completion_prefix_count(0);
  params.set_max_results(100000);
  params.mutable_gesture_spatial_params()->set_min_key_score(-kInf);
  params.mutable_gesture_spatial_params()->set_result_spatial_penalty(0.0f);
  return params;
}

// The best alignment of a word's keys with the path, over the path's own tables: the first
// letter at point 0 at twice its key score, then each later point either moves on towards the
// letter (segment) or lands on it (key). The second letter of a double either shares the first
// one's alignment or, drawn as a loop, lands on the key at a later point after a move from the
// key to itself, free within 0.6 key widths of the key.
// A run of three letters on one key ("less's") has more ways than these; such words give NaN.
float AlignWord(const TouchPath& path, const Keyboard& keyboard, const std::string& word, int n) {
  std::vector<int> keys;
  for (char c : word) {
    if (c != '\'') keys.push_back(keyboard.KeysForCodepoint(c)[0]);
  }
  const size_t m = keys.size();
  for (size_t j = 2; j < m; ++j) {
    if (keys[j] == keys[j - 1] && keys[j] == keys[j - 2]) return std::nanf("");
  }
  const auto is_double = [&](size_t j) { return j > 0 && keys[j] == keys[j - 1]; };
  std::vector<float> on(m, -kInf), transit(m, -kInf), loop_on(m, -kInf), loop_transit(m, -kInf);
  on[0] = 2.0f * path.key_score(0, keys[0]);
  for (size_t j = 1; j < m && is_double(j); ++j) on[j] = on[j - 1];
  for (int r = 1; r < n; ++r) {
    std::vector<float> next_on(m, -kInf), next_transit(m, -kInf);
    std::vector<float> next_loop_on(m, -kInf), next_loop_transit(m, -kInf);
    for (size_t j = 1; j < m; ++j) {
      const float before = std::max(on[j - 1], loop_on[j - 1]);
      if (is_double(j)) {
        const float x = std::max(loop_transit[j], before);
        next_loop_on[j] = x + path.key_score(r, keys[j]);
        // Free within 0.6 key widths of the key (the default sigma is 0.9 key widths).
        const float excess = std::sqrt(-path.key_score(r, keys[j])) - 0.6f / 0.9f;
        next_loop_transit[j] = x + (excess > 0.0f ? -(excess * excess) : 0.0f);
        // Sharing the point: the first letter's alignment, filled in below.
        continue;
      }
      const float x = std::max(transit[j], before);
      next_on[j] = x + path.key_score(r, keys[j]);
      next_transit[j] = x + path.segment_score(r, keys[j - 1], keys[j]);
    }
    for (size_t j = 1; j < m; ++j) {
      if (!is_double(j)) continue;
      next_on[j] = next_on[j - 1];
      next_transit[j] = next_transit[j - 1];
    }
    on = next_on;
    transit = next_transit;
    loop_on = next_loop_on;
    loop_transit = next_loop_transit;
  }
  return std::max(on[m - 1], loop_on[m - 1]);
}

struct Fixture {
  explicit Fixture(const std::vector<std::string>& words, const DecoderParams& params,
                   bool prefix_scores = false, float score = -1.0f,
                   const KeyboardLayout& layout = decoder_testing::QwertyLayout()) {
    std::vector<std::pair<std::string, float>> scored;
    scored.reserve(words.size());
    for (const std::string& w : words) scored.emplace_back(w, score);
    lexicon.reset(new decoder_testing::TestLexicon(scored, true, prefix_scores));
    decoder.reset(new Decoder(params, {lexicon.get()}, {}));
    session.reset(static_cast<DecoderSession*>(decoder->CreateSession(layout)));
  }
  std::vector<DecoderResult> Decode(const TouchData& data) {
    session->SetInput(data, "", "");
    std::vector<DecoderResult> results;
    session->Decode(&results, nullptr);
    return results;
  }
  std::unique_ptr<decoder_testing::TestLexicon> lexicon;
  std::unique_ptr<Decoder> decoder;
  std::unique_ptr<DecoderSession> session;
};

TEST(DecoderSessionTest, WithoutPruningEveryResultIsItsWordsBestAlignment) {
  const std::vector<std::string> words = WamericanWords(200, 5);
  ASSERT_EQ(words.size(), 200u);
  Fixture f(words, NoPruning(), false, 0.0f);
  std::unique_ptr<Keyboard> keyboard = Keyboard::Create(decoder_testing::QwertyLayout());
  int checked = 0;
  for (int t = 0; t < 30; ++t) {
    const std::string& word = words[(t * 37) % words.size()];
    SCOPED_TRACE(word);
    const std::vector<DecoderResult> results = f.Decode(decoder_testing::MakeTrace(
        decoder_testing::QwertyLayout(), word, decoder_testing::TraceOptions()));
    ASSERT_FALSE(results.empty());
    bool found = false;
    for (const DecoderResult& result : results) {
      const float dp =
          AlignWord(*f.session->path(), *keyboard, result.word, f.session->path()->num_points());
      EXPECT_EQ(result.language_score, 0.0f);
      found = found || result.word == word;
      if (std::isnan(dp)) continue;
      EXPECT_NEAR(result.spatial_score, dp, 1e-4f * std::max(1.0f, std::fabs(dp))) << result.word;
      ++checked;
    }
    EXPECT_TRUE(found);
  }
  EXPECT_GT(checked, 60);
}

TEST(DecoderSessionTest, WithDefaultPruningNoResultBeatsItsAlignment) {
  const std::vector<std::string> words = WamericanWords(300, 6);
  DecoderParams params;
  params.set_completion_prefix_count(0);
  params.mutable_gesture_spatial_params()->set_result_spatial_penalty(0.0f);
  Fixture f(words, params, false, 0.0f);
  std::unique_ptr<Keyboard> keyboard = Keyboard::Create(decoder_testing::QwertyLayout());
  int top1 = 0;
  for (int t = 0; t < 30; ++t) {
    const std::string& word = words[(t * 41) % words.size()];
    const std::vector<DecoderResult> results = f.Decode(decoder_testing::MakeTrace(
        decoder_testing::QwertyLayout(), word, decoder_testing::TraceOptions()));
    ASSERT_FALSE(results.empty()) << word;
    top1 += results[0].word == word;
    for (const DecoderResult& result : results) {
      const float dp =
          AlignWord(*f.session->path(), *keyboard, result.word, f.session->path()->num_points());
      if (std::isnan(dp)) continue;
      EXPECT_LE(result.spatial_score, dp + 1e-4f * std::max(1.0f, std::fabs(dp))) << result.word;
    }
  }
  EXPECT_GE(top1, 20);
}

void ExpectSameResults(const std::vector<DecoderResult>& a, const std::vector<DecoderResult>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].word, b[i].word) << i;
    EXPECT_EQ(a[i].spatial_score, b[i].spatial_score) << a[i].word;
    EXPECT_EQ(a[i].language_score, b[i].language_score) << a[i].word;
  }
}

TEST(DecoderSessionTest, GrowingPrefixesRepeatsAndOtherAddressesGiveTheSameResults) {
  // A keyboard feeds a gesture point by point: the list after the up point is the one the
  // whole trace gives at once, with corners and pauses marked (dwells at some keys, noisy
  // turns) and the up point taking the place of the last move at the last key.
  const std::vector<std::string> words = WamericanWords(400, 9);
  Fixture grown(words, DecoderParams(), true);
  Fixture fresh(words, DecoderParams(), true);
  for (int t = 0; t < 10; ++t) {
    const std::string& word = words[(t * 53) % words.size()];
    SCOPED_TRACE(word);
    decoder_testing::TraceOptions options;
    options.noise = 0.2f;
    options.seed = t;
    options.dwell = t % 2 == 0 ? 250 : 0;
    const TouchData trace =
        decoder_testing::MakeTrace(decoder_testing::QwertyLayout(), word, options);
    std::vector<DecoderResult> last;
    for (const TouchData& prefix : decoder_testing::GrowingPrefixes(trace))
      last = grown.Decode(prefix);
    const std::vector<DecoderResult> once = fresh.Decode(trace);
    ExpectSameResults(last, once);
    std::vector<DecoderResult> twice;
    fresh.session->Decode(&twice, nullptr);
    fresh.session->Decode(&twice, nullptr);
    ASSERT_EQ(twice.size(), 2 * once.size());
    ExpectSameResults(std::vector<DecoderResult>(twice.begin() + once.size(), twice.end()), once);
  }
}

// A layout and a trace in another unit: every length times `scale`.
KeyboardLayout ScaledLayout(const KeyboardLayout& layout, float scale) {
  KeyboardLayout scaled = layout;
  scaled.set_key_width(layout.key_width() * scale);
  for (Key& key : *scaled.mutable_keys()) {
    key.set_x(key.x() * scale);
    key.set_y(key.y() * scale);
    key.set_width(key.width() * scale);
  }
  return scaled;
}

TouchData ScaledTrace(const TouchData& trace, float scale) {
  TouchData scaled = trace;
  for (TouchPoint& point : *scaled.mutable_points()) {
    point.set_x(point.x() * scale);
    point.set_y(point.y() * scale);
  }
  return scaled;
}

TEST(DecoderSessionTest, ScoresDoNotDependOnTheUnitOfLength) {
  // The same keyboard and traces in key widths, in pixels of 100 a key and in hundredths of a
  // key: every result keeps its place and its scores.
  const std::vector<std::string> words = WamericanWords(300, 12);
  const KeyboardLayout qwerty = decoder_testing::QwertyLayout();
  const KeyboardLayout unit = ScaledLayout(qwerty, 0.01f);
  std::vector<std::unique_ptr<Fixture>> fixtures;
  const float scales[] = {1.0f, 100.0f, 0.01f};
  for (float scale : scales) {
    fixtures.emplace_back(
        new Fixture(words, DecoderParams(), false, -1.0f, ScaledLayout(unit, scale)));
  }
  for (int t = 0; t < 12; ++t) {
    const std::string& word = words[(t * 29) % words.size()];
    SCOPED_TRACE(word);
    decoder_testing::TraceOptions options;
    options.noise = 0.25f;
    options.seed = t + 1;
    options.dwell = t % 3 == 0 ? 250 : 0;
    const TouchData trace = ScaledTrace(decoder_testing::MakeTrace(qwerty, word, options), 0.01f);
    const std::vector<DecoderResult> reference = fixtures[0]->Decode(trace);
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(reference[0].word, word);
    for (size_t s = 1; s < fixtures.size(); ++s) {
      SCOPED_TRACE(scales[s]);
      const std::vector<DecoderResult> results = fixtures[s]->Decode(ScaledTrace(trace, scales[s]));
      ASSERT_EQ(results.size(), reference.size());
      for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].word, reference[i].word) << i;
        EXPECT_NEAR(results[i].spatial_score, reference[i].spatial_score,
                    1e-3f * std::max(1.0f, std::fabs(reference[i].spatial_score)))
            << results[i].word;
      }
    }
  }
}

// Counts the children asked of it: every node list whose children the session has not kept.
class CountingLexicon : public decoder_testing::TestLexicon {
 public:
  using TestLexicon::TestLexicon;
  void Children(const LexiconNode& node, std::vector<LexiconNode>* children) override {
    ++calls;
    TestLexicon::Children(node, children);
  }
  int calls = 0;
};

TEST(DecoderSessionTest, KeptChildrenAreEvictedLeastRecentlyUsedFirst) {
  // Between decodes of one word, decodes of many others fill the session's kept children well
  // past their bound: the entries the word uses stay, so decoding it again asks the lexicon
  // nothing, however full the store (emptying it at once would make one decode ask again).
  std::vector<std::pair<std::string, float>> scored;
  for (const std::string& w : WamericanWords(1000000, 3)) scored.emplace_back(w, -1.0f);
  CountingLexicon lexicon(scored, true, true);
  Decoder decoder(DecoderParams(), {&lexicon}, {});
  std::unique_ptr<DecoderSessionInterface> session(
      decoder.CreateSession(decoder_testing::QwertyLayout()));
  const auto decode = [&](const std::string& word, uint32_t seed) {
    decoder_testing::TraceOptions options;
    options.noise = 0.2f;
    options.seed = seed;
    session->SetInput(decoder_testing::MakeTrace(decoder_testing::QwertyLayout(), word, options),
                      "", "");
    std::vector<DecoderResult> results;
    session->Decode(&results, nullptr);
    return results;
  };
  const std::vector<DecoderResult> first = decode("weight", 1);
  int others = 0;
  int asked_again = 0;
  for (int t = 0; t < 40; ++t) {
    lexicon.calls = 0;
    for (int k = 0; k < 4; ++k) decode(scored[(t * 4 + k) * 7919 % scored.size()].first, t + 2);
    others += lexicon.calls;
    lexicon.calls = 0;
    const std::vector<DecoderResult> again = decode("weight", 1);
    asked_again += lexicon.calls;
    ExpectSameResults(again, first);
  }
  // The other words asked for far more children than the store keeps.
  EXPECT_GT(others, 25000);
  EXPECT_EQ(asked_again, 0);
}

TEST(DecoderSessionTest, ADoubleLetterDrawnAsALoopCostsWhatAPauseCosts) {
  // Each word with its single-letter sibling; drawn with a pause or a loop at the double, the
  // double scores about what the plain trace gives, and the loop does not cost corners.
  const std::vector<std::string> words = {"tell", "tel", "hello",  "helo",  "apple",  "aple",
                                          "book", "bok", "coffee", "cofee", "too",    "to",
                                          "all",  "al",  "street", "stret", "letter", "leter"};
  DecoderParams params;
  params.mutable_gesture_spatial_params()->set_result_spatial_penalty(0.0f);
  Fixture f(words, params, false, 0.0f);
  for (const char* word :
       {"tell", "hello", "apple", "book", "coffee", "too", "all", "street", "letter"}) {
    SCOPED_TRACE(word);
    const auto score = [&](const decoder_testing::TraceOptions& options) {
      for (const DecoderResult& r :
           f.Decode(decoder_testing::MakeTrace(decoder_testing::QwertyLayout(), word, options))) {
        if (r.word == word) return r.spatial_score;
      }
      return -kInf;
    };
    decoder_testing::TraceOptions pause, loop;
    pause.double_pause = 300;
    loop.double_loop_radius = 0.4f;
    const float paused = score(pause);
    const float looped = score(loop);
    EXPECT_GT(paused, -1.5f);
    EXPECT_GT(looped, paused - 1.0f);
    // The loop is the double's: the trace drawn with it is this word's best reading.
    const std::vector<DecoderResult> results =
        f.Decode(decoder_testing::MakeTrace(decoder_testing::QwertyLayout(), word, loop));
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].word, word);
  }
}

TEST(DecoderSessionTest, DefaultsGiveOneWordResultsAndBoundariesGiveTwo) {
  const std::vector<std::string> words = {"new", "york", "net", "yolk", "ne"};
  Fixture plain(words, DecoderParams());
  const TouchData trace = decoder_testing::MakeTrace(decoder_testing::QwertyLayout(), "newyork",
                                                     decoder_testing::TraceOptions());
  for (const DecoderResult& r : plain.Decode(trace)) {
    EXPECT_EQ(r.word.find(' '), std::string::npos) << r.word;
  }
  DecoderParams params;
  params.mutable_gesture_spatial_params()->set_allow_word_boundaries(true);
  Fixture boundaries(words, params);
  const std::vector<DecoderResult> results = boundaries.Decode(trace);
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0].word, "new york");
}

TEST(DecoderSessionTest, ResultAdjustmentAndCounts) {
  // -1 becomes -3 and -3 becomes -7 with the default knee and penalty: check through a
  // single-letter word decoded at known spatial scores.
  Fixture f({"q", "w"}, DecoderParams());
  TouchData data;
  TouchPoint* p = data.add_points();
  p->set_x(50.0f);
  p->set_y(50.0f);
  p->set_action(TouchPoint::ACTION_UP);
  std::vector<DecoderResult> results = f.Decode(data);
  ASSERT_EQ(results.size(), 2u);
  // At q's centre: 0 gains nothing; w, below the knee, loses the whole penalty.
  EXPECT_EQ(results[0].word, "q");
  EXPECT_EQ(results[0].spatial_score, 0.0f);
  const float w = 2.0f * f.session->path()->key_score(0, 1);
  EXPECT_LT(w, -2.0f);
  const float adjusted = w > -2.0f ? w + (-4.0f) * (w / -2.0f) : w - 4.0f;
  EXPECT_EQ(results[1].spatial_score, adjusted);
}

TEST(DecoderSessionTest, EdgeCases) {
  hmm_testing::ScopedLogCapture log;
  decoder_testing::TestLexicon lexicon({{"ab", 0.0f}}, true, false);
  std::vector<LexiconInterface*> lexicons(Decoder::kMaxLexicons, &lexicon);
  Decoder exact(DecoderParams(), lexicons, {});
  EXPECT_EQ(exact.lexicons().size(), 127u);
  EXPECT_FALSE(log.Contains("Too many lexicons"));
  lexicons.push_back(&lexicon);
  Decoder over(DecoderParams(), lexicons, {});
  EXPECT_EQ(over.lexicons().size(), 127u);
  EXPECT_TRUE(log.Contains("Too many lexicons. Reducing to 127."));

  EXPECT_EQ(exact.CreateSession(KeyboardLayout()), nullptr);
  EXPECT_TRUE(log.Contains("Cannot create a keyboard with 0 valid keys"));

  const TouchData trace = decoder_testing::MakeTrace(decoder_testing::QwertyLayout(), "ab",
                                                     decoder_testing::TraceOptions());
  DecoderParams pool0;
  pool0.set_token_pool_size(0);
  Fixture empty_pool({"ab"}, pool0);
  EXPECT_TRUE(empty_pool.Decode(trace).empty());

  DecoderParams huge;
  huge.set_token_pool_size(2000000000);
  huge.set_beam_size(-4);
  huge.set_max_word_starts(-1);
  huge.set_completion_prefix_count(-2);
  Fixture capped({"ab", "an"}, huge);
  EXPECT_TRUE(log.Contains("cut to 100000"));
  EXPECT_FALSE(capped.Decode(trace).empty());

  // Decode before any input sees no points: no scorer, no predictions.
  Fixture no_input({"ab"}, DecoderParams());
  std::vector<DecoderResult> results;
  no_input.session->Decode(&results, nullptr);
  EXPECT_TRUE(results.empty());

  // A decoder without lexicons gives nothing.
  Decoder none(DecoderParams(), {}, {});
  std::unique_ptr<DecoderSessionInterface> session(
      none.CreateSession(decoder_testing::QwertyLayout()));
  session->SetInput(trace, "", "");
  session->Decode(&results, nullptr);
  EXPECT_TRUE(results.empty());
}

}  // namespace
}  // namespace decoder
}  // namespace keyboard
