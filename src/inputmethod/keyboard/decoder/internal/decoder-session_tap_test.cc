// Tap decoding and the debug record of the decoder session.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/decoder-session.h"
#include "inputmethod/keyboard/decoder/internal/decoder.h"
#include "inputmethod/keyboard/decoder/internal/decoder_testing.h"

namespace keyboard {
namespace decoder {
namespace {

// Decodes taps and gestures over small word lists and checks the scores, the token pool and the
// debug record against values worked out by hand or taken from a second session. Session builds
// the lexicon, decoder and decoder session in that order. Its Decode sets the input and then
// decodes it, so one Session can take several inputs in a row and shows whether state kept from
// one affects the next. Tests that need a clean reference build another Session with the same
// words and parameters.
const std::vector<std::string> kWords = {"cat",  "cart",  "act", "don't",
                                         "done", "co-op", "new", "york"};

struct Session {
  Session(const std::vector<std::string>& words, const DecoderParams& params,
          const std::vector<LanguageModelInterface*>& models = {}) {
    std::vector<std::pair<std::string, float>> scored;
    scored.reserve(words.size());
    // One score for all words makes the language score count words: -1 for "cat", -2 for "new
    // york".
    for (const std::string& w : words) scored.emplace_back(w, -1.0f);
    lexicon.reset(new decoder_testing::TestLexicon(scored, true, false));
    decoder.reset(new Decoder(params, {lexicon.get()}, models));
    // The cast from the session interface gives the tests path() and the token counts.
    session.reset(
        static_cast<DecoderSession*>(decoder->CreateSession(decoder_testing::QwertyLayout())));
  }
  // The session appends to the vector it is given, so a new one per call keeps results of earlier
  // decodes out.
  std::vector<DecoderResult> Decode(const TouchData& data, DecoderDebug* debug = nullptr) {
    session->SetInput(data, "", "");
    std::vector<DecoderResult> results;
    session->Decode(&results, debug);
    return results;
  }
  // Members are destroyed in reverse order: session, decoder, lexicon. The decoder is built on a
  // raw pointer to the lexicon, so keep this order. Models stay owned by the caller and must
  // outlive the Session.
  std::unique_ptr<decoder_testing::TestLexicon> lexicon;
  std::unique_ptr<Decoder> decoder;
  std::unique_ptr<DecoderSession> session;
};

// The pointer refers into the caller's vector and is valid only as long as that vector is
// unchanged. Null means the word is absent.
const DecoderResult* Find(const std::vector<DecoderResult>& results, const std::string& word) {
  for (const DecoderResult& r : results) {
    if (r.word == word) return &r;
  }
  return nullptr;
}

TouchData Taps(const std::string& letters) {
  return decoder_testing::MakeTaps(decoder_testing::QwertyLayout(), letters, 0.0f, 1);
}

TEST(TapDecodingTest, HandWorkedCases) {
  struct Case {
    const char* what;
    TouchData taps;
    const char* word;
    float spatial;  // NAN: the word is not among the results
  };
  // A tap takes two points, so letter i starts at point 2 * i: point 2 is the "a" of "cat", and
  // point 6 below is the "k" of "york".
  TouchData no_position_a = Taps("cat");
  no_position_a.mutable_points(2)->set_x(-1.0f);
  no_position_a.mutable_points(2)->set_code_point('A');
  TouchData no_position_x = Taps("cat");
  no_position_x.mutable_points(2)->set_x(-1.0f);
  no_position_x.mutable_points(2)->set_code_point('x');
  TouchData k_as_space = Taps("york");
  k_as_space.mutable_points(6)->set_code_point(' ');
  // Expected costs are sums: 5 for the inserted r, 0.5 for a hyphen or apostrophe, 8 for a tap
  // that does not fit its letter, and 4 more for a non-literal word. For "done" from "dont", the t
  // tap is far from e and costs the full 8, so the total is -12. The space taken as k costs 8
  // without the extra 4.
  const std::vector<Case> cases = {
      {"spelt at key centres: literal, no cost", Taps("cat"), "cat", 0.0f},
      {"r inserted, then non-literal", Taps("cat"), "cart", -5.0f - 4.0f},
      {"hyphen inserted", Taps("coop"), "co-op", -0.5f},
      {"space tap ends the word", Taps("new york"), "new york", 0.0f},
      {"a letter taking a space tap", k_as_space, "york", -8.0f},
      {"no position: its letter in any case, free", no_position_a, "cat", 0.0f},
      {"no position: only its letter", no_position_x, "cat", NAN},
      {"a repeated tap", Taps("ccat"), "cat", -8.0f - 4.0f},
      {"apostrophe inserted: literal", Taps("dont"), "don't", -0.5f},
      {"done is not literal", Taps("dont"), "done", -8.0f - 4.0f},
  };
  // Completions off: a completion of "car" would otherwise beat the inserted r.
  DecoderParams params;
  params.set_completion_prefix_count(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new session per case keeps the path of the previous taps out of this one.
    Session s(kWords, params);
    const std::vector<DecoderResult> results = s.Decode(c.taps);
    const DecoderResult* found = Find(results, c.word);
    // NaN equals nothing, itself included, so this marker has to be tested before any score
    // comparison.
    if (std::isnan(c.spatial)) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->spatial_score, c.spatial);
    EXPECT_EQ(found->language_score, std::string(c.word) == "new york" ? -2.0f : -1.0f);
  }
  // With completions back on, the two-word reading must still come first.
  Session s(kWords, DecoderParams());
  const std::vector<DecoderResult> results = s.Decode(Taps("new york"));
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0].word, "new york");
}

TEST(TapDecodingTest, NoisyTapsScoreTheSumOfTheirFlooredKeyScores) {
  std::ifstream in("/usr/share/dict/american-english");
  std::vector<std::string> words;
  std::string word;
  while (std::getline(in, word)) {
    // Plain a to z words have one tap per letter, so the same index serves for the letter and its
    // tap below.
    bool plain = word.size() >= 3 && word.size() <= 9;
    for (char c : word) plain = plain && c >= 'a' && c <= 'z';
    if (plain) words.push_back(word);
  }
  // Also stops the test when the dictionary cannot be read, since the list is then empty.
  ASSERT_GT(words.size(), 3000u);
  std::mt19937 random(2);
  std::shuffle(words.begin(), words.end(), random);
  words.resize(3000);
  DecoderParams params;
  params.set_completion_prefix_count(0);
  // Far above the 3000 words, so a low-ranked target is not cut from the list.
  params.set_max_results(100000);
  Session s(words, params);
  // Built from the session's own layout, so its key indexes fit the session's path.
  std::unique_ptr<Keyboard> keyboard = Keyboard::Create(decoder_testing::QwertyLayout());
  for (int i = 0; i < 50; ++i) {
    const std::string& w = words[i];
    SCOPED_TRACE(w);
    const std::vector<DecoderResult> results =
        s.Decode(decoder_testing::MakeTaps(decoder_testing::QwertyLayout(), w, 0.3f, i + 1, 0.45f));
    float expected = 0.0f;
    for (size_t t = 0; t < w.size(); ++t) {
      // Reads the path left by the decode just above. A tap scoring -11 for its key counts as -8,
      // one scoring -0.3 counts as it is. The sum has no non-literal cost.
      expected += std::max(s.session->path()->key_score(t, keyboard->KeyIndexOf(w[t])), -8.0f);
    }
    const DecoderResult* found = Find(results, w);
    ASSERT_NE(found, nullptr);
    EXPECT_NEAR(found->spatial_score, expected, 1e-5f);
  }
}

TEST(TapDecodingTest, SeparatorsOfOneHypothesisShareOneToken) {
  // Two space taps: the second separator of "new" meets the live first one. Every pool token is
  // then either live or free.
  Session s(kWords, DecoderParams());
  TouchData taps = Taps("new  york");
  const std::vector<DecoderResult> results = s.Decode(taps);
  ASSERT_NE(Find(results, "new york"), nullptr);
  // A sum below 1000 would mean a token lost to the pool, a sum above it one counted as both live
  // and free.
  EXPECT_EQ(s.session->live_token_count() + s.session->free_token_count(), 1000);
  // Counts points, not taps, so odd lengths end halfway through a tap. The same session goes from
  // the full input back to one point and grows again.
  for (int n = 1; n <= taps.points_size(); ++n) {
    TouchData prefix = taps;
    while (prefix.points_size() > n) prefix.mutable_points()->RemoveLast();
    s.Decode(prefix);
    EXPECT_EQ(s.session->live_token_count() + s.session->free_token_count(), 1000) << n;
  }
}

TEST(TapDecodingTest, TheSamePointsAsAGestureStartANewPath) {
  // Taps, then the same points flagged as a gesture: decoded as a fresh session decodes them.
  TouchData taps = Taps("cat");
  TouchData gesture = taps;
  // Only the flag differs, so a session that compared points alone would go on with its tap path.
  gesture.set_is_gesture(true);
  Session grown(kWords, DecoderParams());
  grown.Decode(taps);
  const std::vector<DecoderResult> results = grown.Decode(gesture);
  EXPECT_TRUE(grown.session->path()->is_gesture());
  Session fresh(kWords, DecoderParams());
  const std::vector<DecoderResult> expected = fresh.Decode(gesture);
  ASSERT_EQ(results.size(), expected.size());
  for (size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].word, expected[i].word);
    EXPECT_EQ(results[i].spatial_score, expected[i].spatial_score) << results[i].word;
    EXPECT_EQ(results[i].language_score, expected[i].language_score) << results[i].word;
  }
}

// Predicts fixed next words.
class PredictingModel : public LanguageModelInterface {
 public:
  // Gives the next words worst first, so the prediction test also shows that the session sorts
  // them.
  class Scorer : public LanguageModelScorerInterface {
   public:
    float DecodedTermsLogProb(const std::vector<std::string>&) override { return -INFINITY; }
    float TermsLogProb(const std::vector<std::string>&) override { return -2.0f; }
    void NextTermLogProbs(const std::vector<std::string>&, int,
                          std::vector<std::pair<std::string, float>>* out) override {
      out->emplace_back("york", -1.5f);
      out->emplace_back("new", -0.5f);
    }
  };
  LanguageModelScorerInterface* CreateScorer(const std::string&, const std::string&) override {
    // The model keeps no pointer to the scorer, so freeing it is left to the caller.
    return new Scorer;
  }
};

TEST(DebugRecordTest, WhatTheRecordHolds) {
  Session taps(kWords, DecoderParams());
  DecoderDebug debug;
  // A prefix met in iterations 0, 1 and 4 of the record.
  for (int i = 0; i < 5; ++i) {
    DecoderDebug_Iteration* iteration = debug.add_iterations();
    if (i == 0 || i == 1 || i == 4) iteration->add_tokens()->set_prefix("zz");
  }
  taps.Decode(Taps("cat"), &debug);
  EXPECT_FALSE(debug.has_touch_data());
  // Five iterations put in beforehand, one for each of the three taps, and a final one.
  EXPECT_EQ(debug.iterations_size(), 5 + 3 + 1);
  bool found = false;
  for (const DecoderDebug_Candidate& c : debug.candidates()) {
    if (c.prefix() != "zz") continue;
    found = true;
    EXPECT_EQ(c.first_iteration(), 0);
    // The range runs from first to last sighting, although iterations 2 and 3 lack the prefix.
    EXPECT_EQ(c.last_iteration(), 4);
  }
  EXPECT_TRUE(found);
  // The root token of the first step has no key.
  ASSERT_EQ(debug.iterations(5).tokens_size(), 1);
  EXPECT_FALSE(debug.iterations(5).tokens(0).has_key());
  EXPECT_FALSE(debug.iterations(5).tokens(0).has_previous_key());
  for (int i = 5; i < debug.iterations_size(); ++i) {
    const DecoderDebug_Iteration& it = debug.iterations(i);
    // Both limits follow the best score of their own iteration: with a best of -3, the beam ends
    // at -15 and word ends at -9.
    EXPECT_EQ(it.beam_threshold(), it.best_score() - 12.0f);
    EXPECT_EQ(it.word_end_threshold(), it.best_score() - 6.0f);
    EXPECT_EQ(it.word_end_threshold_2(), it.word_end_threshold());
  }
  const int first_candidates = debug.candidates_size();
  const int first_results = debug.results_size();
  EXPECT_GT(first_results, 0);
  // A second decode into the record: its own results, both decodes' iterations, candidates
  // appended.
  taps.Decode(Taps("ne"), &debug);
  EXPECT_EQ(debug.iterations_size(), 9 + 2 + 1);
  EXPECT_GT(debug.candidates_size(), first_candidates);
  DecoderDebug alone;
  Session other(kWords, DecoderParams());
  other.Decode(Taps("ne"), &alone);
  // Equal counts show that results are replaced, while iterations and candidates accumulate.
  ASSERT_EQ(debug.results_size(), alone.results_size());
  for (int i = 0; i < alone.results_size(); ++i) {
    EXPECT_EQ(debug.results(i).word(), alone.results(i).word());
    EXPECT_EQ(debug.results(i).score(), alone.results(i).score());
  }

  DecoderDebug one_point;
  // Only x and y are set here, yet the record must have a time, so its touch data is more than a
  // plain copy of the input.
  TouchData single;
  TouchPoint* p = single.add_points();
  p->set_x(50.0f);
  p->set_y(50.0f);
  taps.Decode(single, &one_point);
  ASSERT_TRUE(one_point.has_touch_data());
  ASSERT_EQ(one_point.touch_data().points_size(), 1);
  EXPECT_EQ(one_point.touch_data().points(0).action(), TouchPoint::ACTION_DOWN);
  EXPECT_TRUE(one_point.touch_data().points(0).has_time());
  EXPECT_TRUE(one_point.touch_data().is_gesture());
}

TEST(DebugRecordTest, ReturnedResultsAndPredictions) {
  std::vector<std::string> words;
  for (char a = 'a'; a <= 'z'; ++a) {
    // Gives 52 two-letter words that one tap on "a" can reach as completions of "a" or its
    // neighbour "s", more than the 20 results returned.
    words.push_back(std::string("a") + a);
    words.push_back(std::string("s") + a);
  }
  Session many(words, DecoderParams());
  DecoderDebug debug;
  TouchData tap = Taps("a");
  const std::vector<DecoderResult> results = many.Decode(tap, &debug);
  EXPECT_EQ(results.size(), 20u);
  // Without entries past the 20th, the loop below would never see one marked as not returned.
  ASSERT_GE(debug.results_size(), 25);
  for (int i = 0; i < debug.results_size(); ++i) {
    EXPECT_EQ(debug.results(i).returned(), i < 20) << i;
    if (i > 0) {
      EXPECT_GE(debug.results(i - 1).score(), debug.results(i).score());
    }
  }

  // Declared before the session that uses its address, so it is destroyed after it.
  PredictingModel model;
  Session predicting(kWords, DecoderParams(), {&model});
  DecoderDebug predictions;
  // Input without points asks for predictions alone.
  const std::vector<DecoderResult> predicted = predicting.Decode(TouchData(), &predictions);
  ASSERT_EQ(predicted.size(), 2u);
  EXPECT_EQ(predicted[0].word, "new");
  EXPECT_TRUE(predictions.prediction_only());
  ASSERT_EQ(predictions.results_size(), 2);
  for (const DecoderDebug_Result& r : predictions.results()) {
    EXPECT_TRUE(r.returned());
    // Both spatial fields must be present even though nothing was touched, with a raw score of 0.
    EXPECT_TRUE(r.has_raw_spatial_score() && r.has_spatial_adjustment());
    EXPECT_EQ(r.raw_spatial_score(), 0.0f);
  }
}

TEST(DebugRecordTest, ARecordNeverChangesAResult) {
  for (bool gesture : {false, true}) {
    // Both sessions live through all the words and get the same inputs, so a record that disturbed
    // kept state would also show in later words.
    Session plain(kWords, DecoderParams());
    Session recorded(kWords, DecoderParams());
    for (const std::string& w : kWords) {
      const TouchData data =
          gesture ? decoder_testing::MakeTrace(decoder_testing::QwertyLayout(), w,
                                               decoder_testing::TraceOptions())
                  : decoder_testing::MakeTaps(decoder_testing::QwertyLayout(), w, 0.2f, 3);
      DecoderDebug debug;
      const std::vector<DecoderResult> a = plain.Decode(data);
      const std::vector<DecoderResult> b = recorded.Decode(data, &debug);
      ASSERT_EQ(a.size(), b.size()) << w;
      for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].word, b[i].word);
        // Exact equality is intended: recording may not even change the rounding.
        EXPECT_EQ(a[i].spatial_score, b[i].spatial_score);
        EXPECT_EQ(a[i].language_score, b[i].language_score);
      }
      // Touch data is recorded for gestures and left out for taps.
      EXPECT_EQ(debug.has_touch_data(), gesture);
    }
  }
}

}  // namespace
}  // namespace decoder
}  // namespace keyboard
