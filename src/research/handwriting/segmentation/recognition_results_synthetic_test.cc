// End to end over synthetic handwriting: words written with the glyphs of tools/hw_synthetic,
// recognized by the overlapping recognizer over a character classifier fitted to single glyphs,
// a character language model counted from the word corpus and the corpus as word list.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "i18n/input/engine/storage/storage_testing.h"
#include "learning/lib/zeqo/models/loglin/small_loglin_classifier.h"
#include "research/handwriting/classifiers/inkreader.h"
#include "research/handwriting/classifiers/synthetic_glyphs_testing.h"
#include "research/handwriting/classifiers/util.h"
#include "research/handwriting/features/feature_extractor_testing.h"
#include "research/handwriting/language/trie_writer.h"
#include "research/handwriting/proto/hw_data_test_util.h"
#include "research/handwriting/segmentation/overlapping.h"
#include "research/handwriting/segmentation/recording_hmm_engine_testing.h"
#include "research/handwriting/segmentation/vantrel_hmm_decoder.h"
#include "research/handwriting/service/small_loglin_recognizer.h"
#include "research/handwriting/util/ink_util.h"

namespace research_handwriting {
namespace {

using hw_testing::GlyphSample;
using i18n_input::engine::storage_testing::ScopedTempDir;

// Distinct words of 2 to 5 glyph letters.
std::vector<std::string> MakeCorpus(int count) {
  // The fixed seed gives one build the same words on every run. The tests depend on this: one
  // writes entries 0 to 49, the other needs "tg" to be in the word list, so a change of seed,
  // lengths or count can change their outcome.
  std::mt19937 random(90);
  std::uniform_int_distribution<int> length(2, 5), letter(0, hw_testing::kNumGlyphClasses - 1);
  std::vector<std::string> corpus;
  std::set<std::string> seen;
  // A word drawn twice is dropped and drawn anew, so this can take more than `count` rounds.
  // `count` must not exceed the number of distinct words the lengths and letters allow, as nothing
  // else ends the loop.
  while (static_cast<int>(corpus.size()) < count) {
    std::string word;
    for (int n = length(random); n > 0; --n) word += hw_testing::GlyphLabel(letter(random));
    if (seen.insert(word).second) corpus.push_back(word);
  }
  return corpus;
}

// The glyph inks of `word` written left to right on one line, one after the other in time.
class WordWriter {
 public:
  explicit WordWriter(std::vector<GlyphSample> glyphs) : glyphs_(std::move(glyphs)) {}

  // Keeps a pen position x and a clock t for the whole word and moves both past a glyph before
  // placing the next. An empty word gives an ink without strokes. The letters of `word` must be
  // glyph letters counted from 'a', because c - 'a' is the class index.
  Ink Write(const std::string& word) {
    Ink ink;
    float x = 0, t = 0;
    for (char c : word) {
      const Ink& glyph = NextGlyph(c - 'a');
      BoundingBox box;
      InkBoundingBox(glyph, &box);
      // The left edge of the glyph's box goes to x and its vertical middle to y = 100. A box from
      // y 20 to 60 has its middle at 40, so dy is 60.
      const float dx = x - box.min_x(), dy = 100.0f - 0.5f * (box.min_y() + box.max_y());
      // Sample times are made relative to the glyph's first point: with t0 = 5.0 and t = 1.25, a
      // point at 5.5 is written at 1.75. The glyph therefore needs at least one stroke with a
      // point.
      const float t0 = glyph.strokes(0).t(0);
      float t_end = t;
      for (const Stroke& in : glyph.strokes()) {
        Stroke* out = ink.add_strokes();
        for (int p = 0; p < in.x_size(); ++p) {
          out->add_x(in.x(p) + dx);
          out->add_y(in.y(p) + dy);
          out->add_t(in.t(p) - t0 + t);
          // The maximum runs over all strokes of the glyph, so the clock passes its latest point
          // even if a later stroke were to end earlier.
          t_end = std::max(t_end, out->t(p));
        }
      }
      // The next glyph starts 18 units right of this one's box: a box 40 wide moves x by 58. The
      // boxes of neighbours thus do not overlap.
      x += box.max_x() - box.min_x() + 18.0f;
      t = t_end + 0.25f;
    }
    return ink;
  }

 private:
  // The next unused sample of class `c`.
  const Ink& NextGlyph(int c) {
    // The cursor is held by reference and survives between words, so one writer does not hand out
    // a sample twice. The search has no end test: the caller must supply enough samples of each
    // letter for all the words it writes.
    size_t& next = next_[c];
    while (glyphs_[next].label != c) ++next;
    return glyphs_[next++].ink;
  }

  std::vector<GlyphSample> glyphs_;
  // Per class, the index in glyphs_ where its next search resumes; the braces start them all at 0.
  size_t next_[hw_testing::kNumGlyphClasses] = {};
};

// Holds what is costly to make, the fitted classifier and the language files, as static members
// shared by the tests. Recognizers are built per test from these, so a test can vary the spec
// without fitting again.
class HwDecodeResultsSyntheticTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A directory of this run's own: other test runs may train at the same time.
    temp_dir_ = std::make_unique<ScopedTempDir>();
    // With an empty path the files below would be written to the root directory, as dir + "/train"
    // would be "/train".
    ASSERT_FALSE(temp_dir_->path().empty());
    const std::string& dir = temp_dir_->path();
    FeatureExtractorProto extractor = hw_testing::EightDirectionShapeExtractor();
    {
      // This reader is built before the extractor is given its normalisation, so the vectors
      // written for fitting are without it. The first arguments of DrawGlyphs differ throughout: 1
      // to fit, 2 to test the fit, 3 and 4 for the words written by the tests.
      InkReader raw;
      ASSERT_TRUE(raw.InitFromProto(hw_testing::GlyphReader(extractor)));
      hw_testing::WriteFeatureVectors(*raw.feature_extractor(), hw_testing::DrawGlyphs(1, 60),
                                      dir + "/train");
      hw_testing::WriteFeatureVectors(*raw.feature_extractor(), hw_testing::DrawGlyphs(2, 5),
                                      dir + "/test");
    }
    hw_testing::FitClassifier("train " + dir + "/train " + dir + "/test " + dir + "/model");
    // Needs the model file, so it follows the fit, and it changes the extractor, so it precedes
    // the reader proto built from it. Recognizers set up from a proto made earlier would feed the
    // model features without the normalisation.
    hw_testing::AddNormalisation(dir + "/model", &extractor);
    reader_ = std::make_unique<InkReaderProto>(hw_testing::GlyphReader(extractor));
    model_ = std::make_unique<std::string>(hw_data_testing::ReadFile(dir + "/model"));

    // The tests write at most the first 50 of these; the others still compete through the language
    // model and the word list.
    corpus_ = std::make_unique<std::vector<std::string>>(MakeCorpus(80));
    std::string lm, error;
    ASSERT_TRUE(WriteCharLmFile(CountCharLm(*corpus_, 4), &lm, &error)) << error;
    // The temporary stream closes the file at the end of this statement. `wordlist` below is
    // closed when the function returns, before a test can read it.
    std::ofstream(temp_dir_->File("words.lm"), std::ios::binary) << lm;
    std::ofstream wordlist(temp_dir_->File("words.txt"), std::ios::binary);
    for (const std::string& word : *corpus_) wordlist << word << "\n";
  }

  // Emptying the statics here destroys the temporary directory object with the suite instead of
  // during static destruction at exit.
  static void TearDownTestSuite() {
    reader_.reset();
    model_.reset();
    corpus_.reset();
    temp_dir_.reset();
  }

  // The synthetic glyph classifier, the corpus' character model and the corpus as word list
  // (promoting to the top); `preprocessed_ink` is OverlappingSpec return_preprocessed_ink.
  static RecognizerSpec MakeSpec(bool preprocessed_ink) {
    RecognizerSpec spec;
    spec.set_recognizer_type("overlapping");
    spec.add_languages("xx");
    spec.set_lm_path(temp_dir_->File("words.lm"));
    spec.set_wordlist_path(temp_dir_->File("words.txt"));
    spec.set_wordlist_promotion_position(0);
    varkel::DecoderWeights* weights = spec.mutable_decoder_weights();
    // Features not named below weigh nothing, so a path costs the plain sum of the classifier's
    // and the language model's features.
    weights->set_default_weight(0.0);
    for (const char* name : {"Character0", "lm1", "lm1_end"}) {
      varkel::DecoderWeights::Weight* weight = weights->add_weight();
      weight->set_name(name);
      weight->set_weight(1.0);
    }
    OverlappingSpec* overlapping = spec.MutableExtension(overlapping_spec);
    overlapping->add_base_recognizer()->set_recognizer_type("small_loglin");
    overlapping->mutable_segmenter_spec()->set_segmenter(SegmenterSpec::STROKE_BOUNDARY);
    overlapping->set_max_substrokes_per_edge(4);
    overlapping->set_max_labels_per_edge(6);
    // True decodes with the beam decoder, whose step is timed as "DecodeAndroid"; the engine test
    // sets it to false to go through the input engine.
    overlapping->set_decode_on_device(true);
    overlapping->set_return_preprocessed_ink(preprocessed_ink);
    return spec;
  }

  // A recognizer of `spec`, decoding through `engine` (borrowed) when one is given.
  static std::unique_ptr<OverlappingRecognizer> MakeRecognizer(
      const RecognizerSpec& spec, VantrelHmmDecoder::HmmEngineInterface* engine = nullptr) {
    auto recognizer = std::make_unique<OverlappingRecognizer>();
    // Engine, ink reader and base recognizer are put in place before Init. The engine is not
    // owned, so the caller keeps it alive as long as the recognizer.
    recognizer->SetInputEngine(engine);
    // EXPECT rather than ASSERT, since ASSERT can only return from void functions. Callers
    // therefore check ok() themselves.
    EXPECT_TRUE(recognizer->mutable_ink_reader()->InitFromProto(*reader_));
    auto classifier = std::make_unique<zeqo::SmallLogLinClassifier>();
    EXPECT_TRUE(classifier->LoadModel(*model_));
    // release() gives up the classifier, which the new recognizer takes over. The ink reader stays
    // a part of the OverlappingRecognizer; its address holds because that object is on the heap
    // and only its unique_ptr moves.
    recognizer->SetBaseRecognizer(std::make_unique<SmallLogLinRecognizer>(
        classifier.release(), recognizer->mutable_ink_reader(),
        SmallLogLinRecognizer::LanguageRestricts()));
    recognizer->Init(spec);
    EXPECT_TRUE(recognizer->ok());
    return recognizer;
  }

  static std::unique_ptr<InkReaderProto> reader_;
  static std::unique_ptr<std::string> model_;
  static std::unique_ptr<std::vector<std::string>> corpus_;
  static std::unique_ptr<ScopedTempDir> temp_dir_;
};

std::unique_ptr<InkReaderProto> HwDecodeResultsSyntheticTest::reader_;
std::unique_ptr<std::string> HwDecodeResultsSyntheticTest::model_;
std::unique_ptr<std::vector<std::string>> HwDecodeResultsSyntheticTest::corpus_;
std::unique_ptr<ScopedTempDir> HwDecodeResultsSyntheticTest::temp_dir_;

// The points of `ink` that the ranges name, in order.
std::vector<std::pair<float, float>> RangePoints(const Ink& ink, const ExternalSegment& piece) {
  std::vector<std::pair<float, float>> out;
  for (const ExternalInkRange& range : piece.ink_range()) {
    for (int s = range.start_stroke(); s <= range.end_stroke(); ++s) {
      // Both ends of a range are inclusive and strokes between them count in full: from (0,4) to
      // (2,2) gives stroke 0 from point 4, all of stroke 1 and points 0 to 2 of stroke 2.
      const int first = s == range.start_stroke() ? range.start_point() : 0;
      const int last = s == range.end_stroke() ? range.end_point() : ink.strokes(s).x_size() - 1;
      for (int p = first; p <= last; ++p) {
        out.emplace_back(ink.strokes(s).x(p), ink.strokes(s).y(p));
      }
    }
  }
  return out;
}

std::vector<std::pair<float, float>> InkPoints(const Ink& ink) {
  std::vector<std::pair<float, float>> out;
  for (const Stroke& stroke : ink.strokes()) {
    for (int p = 0; p < stroke.x_size(); ++p) out.emplace_back(stroke.x(p), stroke.y(p));
  }
  return out;
}

// Every piece of every result names exactly the ink of its symbols' substrokes (in the ink the
// response's cuts refer to), and the pieces spell the result.
void ExpectRangesCoverTheirSymbols(const Ink& ink, const RecognitionResponse& response) {
  for (const RecognitionResult& result : response.result()) {
    SCOPED_TRACE(result.label());
    const Segmentation& segmentation = result.segmentation();
    // Counts bytes, which equals symbols here because the labels are single ASCII letters. A
    // failed ASSERT leaves this helper, not the calling test.
    ASSERT_EQ(segmentation.segments_size(), static_cast<int>(result.label().size()));
    ASSERT_TRUE(result.has_external_segmentation());
    std::string spelled;
    int segment = 0;
    for (const ExternalSegment& piece : result.external_segmentation().segment()) {
      spelled += piece.label();
      std::vector<int> substrokes;
      // `segment` runs on across the pieces, so together they must use up the segments in order,
      // one per letter.
      for (size_t k = 0; k < piece.label().size(); ++k, ++segment) {
        const auto& ids = segmentation.segments(segment).substrokes();
        substrokes.insert(substrokes.end(), ids.begin(), ids.end());
      }
      std::sort(substrokes.begin(), substrokes.end());
      Ink expected;
      // An independent way to the same points: from cuts and substrokes, without the ranges under
      // test.
      ExtractSubInk(ink, segmentation.cuts(), substrokes, &expected);
      EXPECT_EQ(RangePoints(ink, piece), InkPoints(expected)) << piece.label();
    }
    EXPECT_EQ(spelled, result.label());
  }
}

void ExpectAscendingCosts(const RecognitionResponse& response) {
  // Scores are costs, lowest first; equal neighbours are allowed.
  for (int i = 1; i < response.result_size(); ++i) {
    EXPECT_LE(response.result(i - 1).score(), response.result(i).score()) << i;
  }
}

TEST_F(HwDecodeResultsSyntheticTest, WrittenWordsDecodeToThemselves) {
  const std::unique_ptr<OverlappingRecognizer> recognizer = MakeRecognizer(MakeSpec(false));
  const std::unique_ptr<OverlappingRecognizer> preprocessed = MakeRecognizer(MakeSpec(true));
  ASSERT_TRUE(recognizer->ok() && preprocessed->ok());
  // One writer serves all 50 words, so no two letters share a sample.
  WordWriter writer(hw_testing::DrawGlyphs(3, 16));
  int correct = 0;
  for (int w = 0; w < 50; ++w) {
    const std::string& word = (*corpus_)[static_cast<size_t>(w)];
    SCOPED_TRACE(word);
    RecognitionRequest request;
    *request.mutable_ink() = writer.Write(word);
    request.set_enable_external_segmentation(true);
    RecognitionResponse response;
    recognizer->RecognizeImpl(request, &response);
    ASSERT_GT(response.result_size(), 0) << response.debug_info().text();
    correct += response.result(0).label() == word;
    ExpectAscendingCosts(response);
    // Cuts and ranges name the input ink, the ink the response carries.
    ExpectRangesCoverTheirSymbols(response.ink(), response);
    EXPECT_EQ(response.ink().strokes_size(), request.ink().strokes_size());
    // Only the BaseReco figure varies; the Decode part is matched as fixed text.
    const std::regex summary("timings: BaseReco:[0-9]+\\.[0-9]ms Decode:-1000\\.0ms");
    EXPECT_TRUE(std::regex_match(response.debug_info().text(), summary))
        << response.debug_info().text();

    // With return_preprocessed_ink the response carries the preprocessed ink, and everything
    // names it.
    RecognitionResponse working;
    preprocessed->RecognizeImpl(request, &working);
    // The flag changes which ink is reported, not the decoding, so count and top label must agree.
    ASSERT_EQ(working.result_size(), response.result_size());
    EXPECT_EQ(working.result(0).label(), response.result(0).label());
    ExpectAscendingCosts(working);
    ExpectRangesCoverTheirSymbols(working.ink(), working);
  }
  std::cout << "top result is the word: " << correct << "/50\n";
  EXPECT_GE(correct, 40);  // 80 %

  // Every request's steps went into the recognizer's table; "End" closes a request's marks.
  const std::map<std::string, double> table = recognizer->step_timings();
  for (const char* step :
       {"total", "RecognizeEdgesParallel", "DecodeAndroid", "PostProcessWithWordlist"}) {
    // Checked first because at() throws for a missing key.
    ASSERT_EQ(table.count(step), 1u) << step;
    EXPECT_GT(table.at(step), 0.0) << step;
  }
  EXPECT_EQ(table.count("End"), 0u);
  double steps = 0;
  // "total" is an entry of the same table and must not be added to its own parts.
  for (const auto& entry : table) steps += entry.first == "total" ? 0 : entry.second;
  EXPECT_NEAR(steps, table.at("total"), 1e-6);
}

// Candidates that cover the whole input, however many vertices it has.
class WholeInputEngine : public hw_testing::RecordingHmmEngine {
 public:
  using RecordingHmmEngine::RecordingHmmEngine;
  // How many vertices the lattice gets depends on the written ink, so the test cannot give a fixed
  // range and leaves the ranges of its candidates empty.
  VertexRange GetCandidateRange(int /*index*/) override {
    return VertexRange(0, GetDecodingRange().second);
  }
};

TEST_F(HwDecodeResultsSyntheticTest, TheInputEngineRoadGivesTheEnginesWords) {
  auto calls = std::make_shared<std::vector<std::string>>();
  // Declared before the recognizer that borrows it, so it is destroyed after it.
  WholeInputEngine engine(calls);
  engine.candidates = {{"{t}{g}", {}}, {"{tg}", {}}};
  RecognizerSpec spec = MakeSpec(false);
  spec.MutableExtension(overlapping_spec)->set_decode_on_device(false);
  spec.mutable_hmm_engine()->set_insert_word_markers(true);
  const std::unique_ptr<OverlappingRecognizer> recognizer = MakeRecognizer(spec, &engine);
  ASSERT_TRUE(recognizer->ok());
  WordWriter writer(hw_testing::DrawGlyphs(4, 2));
  RecognitionRequest request;
  *request.mutable_ink() = writer.Write("tg");
  request.set_enable_external_segmentation(true);
  RecognitionResponse response;
  recognizer->RecognizeImpl(request, &response);

  // The word list promotes "tg" over the engine's first candidate, with that one's score - 1.
  ASSERT_EQ(response.result_size(), 2) << response.debug_info().text();
  // "t g" cannot match, as corpus words have no spaces, so the first match is the second
  // candidate.
  EXPECT_EQ(response.result(0).label(), "tg");
  EXPECT_EQ(response.result(0).score(), -1.0f);
  EXPECT_EQ(response.result(1).label(), "t g");
  EXPECT_EQ(response.result(1).score(), 0.0f);
  for (const RecognitionResult& result : response.result()) {
    EXPECT_EQ(result.segmentation().label_type(), "codepoints");
    EXPECT_GT(result.segmentation().cuts().cuts_size(), 0);
    // An engine candidate is only text, without substrokes per symbol, so no ranges are built
    // although the request asks for them.
    EXPECT_EQ(result.segmentation().segments_size(), 0);
    EXPECT_FALSE(result.has_external_segmentation());
  }
  // The lattice reached the engine with its words quoted.
  bool word_start = false, word_end = false;
  for (const std::string& call : *calls) {
    // 13 is the length of "AddInputEdge " with its blank. The blanks around the braces below make
    // sure a marker is a symbol of its own.
    if (call.compare(0, 13, "AddInputEdge ") != 0) continue;
    word_start |= call.find(" { ") != std::string::npos;
    word_end |= call.find(" } ") != std::string::npos;
  }
  EXPECT_TRUE(word_start && word_end);
  EXPECT_EQ(recognizer->step_timings().count("DecodeAndroidByHMM"), 1u);
}

}  // namespace
}  // namespace research_handwriting
