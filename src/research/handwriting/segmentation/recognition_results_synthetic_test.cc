// End to end over synthetic handwriting: words written with the glyphs of tools/hw_synthetic,
// a character classifier fitted to single glyphs, a character language model counted from the
// word corpus and the corpus as word list. A small double of the recognition context prepares
// each word as a request does (word-level preprocessing, stroke cuts, the delayed-strokes
// lattice, one recognition per sub-ink, labelling); the result steps under test decode it.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "i18n/input/engine/storage/storage_testing.h"
#include "learning/lib/zeqo/models/loglin/small_loglin_classifier.h"
#include "mobile/thread/threadpool.h"
#include "research/handwriting/classifiers/inkreader.h"
#include "research/handwriting/classifiers/synthetic_glyphs_testing.h"
#include "research/handwriting/classifiers/util.h"
#include "research/handwriting/features/feature_extractor_testing.h"
#include "research/handwriting/language/hwr_prodlm.h"
#include "research/handwriting/language/trie_writer.h"
#include "research/handwriting/proto/hw_data_test_util.h"
#include "research/handwriting/segmentation/basic_segmenters.h"
#include "research/handwriting/segmentation/delayed_strokes_lattice.h"
#include "research/handwriting/segmentation/grapheme_rewriters.h"
#include "research/handwriting/segmentation/hwr_decoder.h"
#include "research/handwriting/segmentation/label_rewrite.h"
#include "research/handwriting/segmentation/lattice.h"
#include "research/handwriting/segmentation/lattice_labelling.h"
#include "research/handwriting/segmentation/lattice_pruning.h"
#include "research/handwriting/segmentation/recognition_results.h"
#include "research/handwriting/service/small_loglin_recognizer.h"
#include "research/handwriting/util/ink_util.h"

namespace research_handwriting {
namespace {

using hw_testing::GlyphSample;
using i18n_input::engine::storage_testing::ScopedTempDir;

// Distinct words of 2 to 5 glyph letters.
std::vector<std::string> MakeCorpus(int count) {
  std::mt19937 random(90);
  std::uniform_int_distribution<int> length(2, 5), letter(0, hw_testing::kNumGlyphClasses - 1);
  std::vector<std::string> corpus;
  std::set<std::string> seen;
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

  Ink Write(const std::string& word) {
    Ink ink;
    float x = 0, t = 0;
    for (char c : word) {
      const Ink& glyph = NextGlyph(c - 'a');
      BoundingBox box;
      InkBoundingBox(glyph, &box);
      const float dx = x - box.min_x(), dy = 100.0f - 0.5f * (box.min_y() + box.max_y());
      const float t0 = glyph.strokes(0).t(0);
      float t_end = t;
      for (const Stroke& in : glyph.strokes()) {
        Stroke* out = ink.add_strokes();
        for (int p = 0; p < in.x_size(); ++p) {
          out->add_x(in.x(p) + dx);
          out->add_y(in.y(p) + dy);
          out->add_t(in.t(p) - t0 + t);
          t_end = std::max(t_end, out->t(p));
        }
      }
      x += box.max_x() - box.min_x() + 18.0f;
      t = t_end + 0.25f;
    }
    return ink;
  }

 private:
  // The next unused sample of class `c`.
  const Ink& NextGlyph(int c) {
    size_t& next = next_[c];
    while (glyphs_[next].label != c) ++next;
    return glyphs_[next++].ink;
  }

  std::vector<GlyphSample> glyphs_;
  size_t next_[hw_testing::kNumGlyphClasses] = {};
};

class HwDecodeResultsSyntheticTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A directory of this run's own: other test runs may train at the same time.
    temp_dir_ = new ScopedTempDir;
    ASSERT_FALSE(temp_dir_->path().empty());
    const std::string& dir = temp_dir_->path();
    FeatureExtractorProto extractor = hw_testing::EightDirectionShapeExtractor();
    {
      InkReader raw;
      ASSERT_TRUE(raw.InitFromProto(hw_testing::GlyphReader(extractor)));
      hw_testing::WriteFeatureVectors(*raw.feature_extractor(), hw_testing::DrawGlyphs(1, 60),
                                      dir + "/train");
      hw_testing::WriteFeatureVectors(*raw.feature_extractor(), hw_testing::DrawGlyphs(2, 5),
                                      dir + "/test");
    }
    hw_testing::FitClassifier("train " + dir + "/train " + dir + "/test " + dir + "/model");
    hw_testing::AddNormalisation(dir + "/model", &extractor);
    reader_ = new InkReader;
    ASSERT_TRUE(reader_->InitFromProto(hw_testing::GlyphReader(extractor)));
    auto classifier = std::make_unique<zeqo::SmallLogLinClassifier>();
    ASSERT_TRUE(classifier->LoadModel(hw_data_testing::ReadFile(dir + "/model")));
    recognizer_ = new SmallLogLinRecognizer(classifier.release(), reader_, {});

    corpus_ = new std::vector<std::string>(MakeCorpus(80));
    std::string lm, error;
    ASSERT_TRUE(WriteCharLmFile(CountCharLm(*corpus_, 4), &lm, &error)) << error;
    lm_path_ = new std::string(dir + "/words.lm");
    std::ofstream(*lm_path_, std::ios::binary) << lm;
  }

  static void TearDownTestSuite() {
    delete recognizer_;
    delete reader_;
    delete corpus_;
    delete lm_path_;
    delete temp_dir_;
  }

  void SetUp() override {
    spec_.add_languages("xx");
    spec_.set_lm_path(*lm_path_);
    OverlappingSpec* overlapping = spec_.MutableExtension(overlapping_spec);
    overlapping->add_base_recognizer()->set_recognizer_type("small_loglin");
    overlapping->mutable_segmenter_spec()->set_segmenter(SegmenterSpec::STROKE_BOUNDARY);
    overlapping->set_max_substrokes_per_edge(4);
    overlapping->set_max_labels_per_edge(6);
    overlapping->set_decode_on_device(true);
    varkel::DecoderWeights* weights = spec_.mutable_decoder_weights();
    weights->set_default_weight(0.0);
    for (const auto& w : std::vector<std::pair<std::string, double>>{
             {"Character0", 1.0}, {"LengthBonus", 0.0}, {"lm1", 1.0}, {"lm1_end", 1.0}}) {
      varkel::DecoderWeights::Weight* weight = weights->add_weight();
      weight->set_name(w.first);
      weight->set_weight(w.second);
    }
    for (const std::string& word : *corpus_) wordlist_.insert(word);
    ASSERT_TRUE(segmenter_.Init(overlapping->segmenter_spec()));
    auto lm = std::make_unique<HwrProdLM>();
    ASSERT_TRUE(lm->Init(spec_));
    decoder_ = std::make_unique<HWRDecoder>(lm.release(), spec_);
    pool_.StartWorkers();
  }

  void TearDown() override { pool_.JoinAll(); }

  // What a request's context holds once its lattice is labelled, and the response.
  struct Recognition {
    Ink ink, working_ink;
    PointMapping mapping;
    Cuts cuts;
    std::unique_ptr<SegmentationLattice> lattice;
    RecognitionRequest request;
    RecognitionResponse response;
    ResultContext context;
  };

  void Prepare(const Ink& ink, Recognition* r) {
    r->ink = ink;
    reader_->feature_extractor()->PreprocessWordLevel(r->ink, &r->working_ink, &r->mapping);
    segmenter_.Segment(r->working_ink, &r->cuts);
    r->lattice.reset(CreateDelayedStrokesLattice(spec_, r->working_ink, r->cuts));
    PruneSegmentationLattice(r->lattice.get(), spec_, r->working_ink, r->cuts);
    Ink sub_ink;
    for (SubInkInfo* info : r->lattice->sub_ink_infos_) {
      std::vector<int> substrokes;
      info->substrokes.ToVector(&substrokes);
      ExtractSubInk(r->working_ink, r->cuts, substrokes, &sub_ink);
      InkBoundingBox(sub_ink, &info->bounding_box);
      info->SetTimeRange(sub_ink);
      recognizer_->RecognizeInk(sub_ink, info->labels.add_response());
    }
    LabelLattice(r->lattice.get(), spec_, {}, {}, *codepoints_);
    r->lattice->InsertPrecontext("", *codepoints_);
    r->request.set_enable_external_segmentation(true);
    ResultContext& c = r->context;
    c.request = &r->request;
    c.response = &r->response;
    c.spec = &spec_;
    c.overlapping_spec = &spec_.GetExtension(overlapping_spec);
    c.label_rewriter = codepoints_.get();
    c.graphemes_rewriter = graphemes_.get();
    c.ink = &r->ink;
    c.working_ink = &r->working_ink;
    c.cuts = &r->cuts;
    c.ink_mapping = &r->mapping;
  }

  static InkReader* reader_;
  static SmallLogLinRecognizer* recognizer_;
  static std::vector<std::string>* corpus_;
  static std::string* lm_path_;
  static ScopedTempDir* temp_dir_;

  RecognizerSpec spec_;
  std::set<std::string> wordlist_;
  StrokeBoundarySegmenter segmenter_;
  std::unique_ptr<HWRDecoder> decoder_;
  ThreadPool pool_{2};
  // The rewriters of label types "codepoints" and "graphemes".
  std::unique_ptr<LabelRewriter> codepoints_ = std::make_unique<LabelRewriter>();
  std::unique_ptr<LabelRewriter> graphemes_ = std::make_unique<GraphemeRewriter>();
};

InkReader* HwDecodeResultsSyntheticTest::reader_ = nullptr;
SmallLogLinRecognizer* HwDecodeResultsSyntheticTest::recognizer_ = nullptr;
std::vector<std::string>* HwDecodeResultsSyntheticTest::corpus_ = nullptr;
std::string* HwDecodeResultsSyntheticTest::lm_path_ = nullptr;
ScopedTempDir* HwDecodeResultsSyntheticTest::temp_dir_ = nullptr;

// The points of `ink` that the ranges name, in order.
std::vector<std::pair<float, float>> RangePoints(const Ink& ink, const ExternalSegment& piece) {
  std::vector<std::pair<float, float>> out;
  for (const ExternalInkRange& range : piece.ink_range()) {
    for (int s = range.start_stroke(); s <= range.end_stroke(); ++s) {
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
    ASSERT_EQ(segmentation.segments_size(), static_cast<int>(result.label().size()));
    ASSERT_TRUE(result.has_external_segmentation());
    std::string spelled;
    int segment = 0;
    for (const ExternalSegment& piece : result.external_segmentation().segment()) {
      spelled += piece.label();
      std::vector<int> substrokes;
      for (size_t k = 0; k < piece.label().size(); ++k, ++segment) {
        const auto& ids = segmentation.segments(segment).substrokes();
        substrokes.insert(substrokes.end(), ids.begin(), ids.end());
      }
      std::sort(substrokes.begin(), substrokes.end());
      Ink expected;
      ExtractSubInk(ink, segmentation.cuts(), substrokes, &expected);
      EXPECT_EQ(RangePoints(ink, piece), InkPoints(expected)) << piece.label();
    }
    EXPECT_EQ(spelled, result.label());
  }
}

TEST_F(HwDecodeResultsSyntheticTest, WrittenWordsDecodeToThemselves) {
  WordWriter writer(hw_testing::DrawGlyphs(3, 16));
  int correct = 0, with_word_list = 0;
  for (int w = 0; w < 50; ++w) {
    const std::string& word = (*corpus_)[static_cast<size_t>(w)];
    SCOPED_TRACE(word);
    const Ink ink = writer.Write(word);
    for (bool preprocessed : {false, true}) {
      spec_.MutableExtension(overlapping_spec)->set_return_preprocessed_ink(preprocessed);
      Recognition r;
      Prepare(ink, &r);
      DecodeAndroid(r.context, r.lattice.get(), decoder_.get(), &pool_);
      ASSERT_GT(r.response.result_size(), 0);
      for (int i = 1; i < r.response.result_size(); ++i) {
        EXPECT_LE(r.response.result(i - 1).score(), r.response.result(i).score());
      }
      ExpectRangesCoverTheirSymbols(preprocessed ? r.working_ink : r.ink, r.response);
      if (preprocessed) continue;
      correct += r.response.result(0).label() == word;
      PostProcessWithWordlist(r.context, wordlist_, 0);
      with_word_list += r.response.result(0).label() == word;
      for (int i = 1; i < r.response.result_size(); ++i) {
        EXPECT_LE(r.response.result(i - 1).score(), r.response.result(i).score());
      }
    }
  }
  std::cout << "top result is the word: " << correct << "/50, after the word list "
            << with_word_list << "/50\n";
  EXPECT_GE(with_word_list, 40);  // 80 %
}

}  // namespace
}  // namespace research_handwriting
