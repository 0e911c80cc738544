/*
 * Drives OverlappingRecognizer through its setup: Init from a spec, then the steps that attach
 * data to it (cut classifier, language model range, word list range, input engine), and last the
 * builder that does all this from three ranges of one file. Initialised fills the ink reader
 * before Init and returns the recognizer even when Init refused, so each test looks at ok()
 * itself. Refusals are expected to leave exactly one ERROR entry. The worker count is shared by
 * the whole process, so the tests that change it set it back to 4 at their end. The bundle tests
 * pack their input with MakeBundleFile and build from it with BuildFromFile.
 */
#include "research/handwriting/segmentation/overlapping.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "base/port/callback.h"
#include "research/handwriting/language/char_lm_test_util.h"
#include "research/handwriting/segmentation/overlapping_testing.h"
#include "research/handwriting/segmentation/recording_hmm_engine_testing.h"
#include "research/handwriting/util/ink_test_util.h"
#include "research/handwriting/util/util.h"
#include "testing/fifo_testing.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hmm_testing::ScopedLogCapture;
using overlapping_testing::BuiltInReader;
using overlapping_testing::BuiltInSpec;
using overlapping_testing::TempFile;

// Creates the extension when it is absent, so even a read through this helper makes HasExtension
// true afterwards.
OverlappingSpec* Overlapping(RecognizerSpec* spec) {
  return spec->MutableExtension(overlapping_spec);
}

// A recognizer with the built-in reader, initialised from `spec`.
std::unique_ptr<OverlappingRecognizer> Initialised(const RecognizerSpec& spec,
                                                   const InkReaderProto& reader) {
  std::unique_ptr<OverlappingRecognizer> recognizer(new OverlappingRecognizer);
  EXPECT_TRUE(recognizer->mutable_ink_reader()->InitFromProto(reader));
  // Init reports nothing to this helper; a caller must ask ok(). The reader has to be filled
  // first, because the class priors found after Init come from its labels and counts.
  recognizer->Init(spec);
  return recognizer;
}

// Returns the texts and not just a number, so a caller can check both that there is a single error
// and which one it is.
std::vector<std::string> Errors(const ScopedLogCapture& log) {
  std::vector<std::string> errors;
  for (const auto& entry : log.entries()) {
    if (entry.priority == 6) errors.push_back(entry.text);
  }
  return errors;
}

TEST(HwOverlappingSetupInitTest, TheBuiltInRecognizerSpec) {
  ScopedLogCapture log;
  std::unique_ptr<OverlappingRecognizer> recognizer = Initialised(BuiltInSpec(), BuiltInReader());
  ASSERT_TRUE(recognizer->ok()) << log.text();
  EXPECT_TRUE(Errors(log).empty()) << log.text();
  EXPECT_TRUE(log.Contains("Compiled on android: char classes are set externally"));
  EXPECT_TRUE(log.Contains("Initializing HWRDecoder"));
  EXPECT_FALSE(log.Contains("Creating HwrProdLM"));
  ASSERT_NE(recognizer->segmenter(), nullptr);
  // With one segmenter it is held by segmenter() and the list stays empty. With additional
  // segmenters it is the other way round, as CutClassifiersOfSeveralSegmenters shows.
  EXPECT_EQ(recognizer->segmenter_type(), SegmenterSpec::CLASSIFIER);
  EXPECT_TRUE(recognizer->segmenters().empty());
  // The type names are compared because a dynamic_cast would also accept a class derived from
  // LabelRewriter.
  EXPECT_EQ(std::string(typeid(*recognizer->rewriter()).name()),
            std::string(typeid(LabelRewriter).name()));
  ASSERT_NE(recognizer->graphemes_rewriter(), nullptr);
  ASSERT_NE(recognizer->codepoints_rewriter(), nullptr);
  ASSERT_NE(recognizer->hwr_decoder(), nullptr);
  // The spec names no language model here, so the decoder exists without one; a path of "BUNDLED"
  // changes that in LanguageModelRanges.
  EXPECT_FALSE(recognizer->hwr_decoder()->has_language_model());
  EXPECT_EQ(recognizer->wordlist_position(), 2);
  // The same address and not an equal copy: overlapping_spec() points into the spec the recognizer
  // holds, so it must not be used after the recognizer is gone.
  EXPECT_EQ(recognizer->overlapping_spec(), &recognizer->spec().GetExtension(overlapping_spec));
  // Class priors: one cost per label.
  EXPECT_EQ(recognizer->class_priors().size(),
            static_cast<size_t>(BuiltInReader().alphabet().labels_size()));
  EXPECT_EQ(recognizer->char_geometries(), nullptr);
  // The edge result cache: 300 entries, 60 s of idle time in microseconds.
  ASSERT_NE(recognizer->edge_cache(), nullptr);
  EXPECT_EQ(recognizer->edge_cache()->MaxSize(), 300);
  EXPECT_EQ(recognizer->edge_cache()->max_idle(), 60000000);
  EXPECT_TRUE(log.Contains("Initializing edge recognition cache with size 300"));
  {
    // An entry left in the cache is freed with the recognizer.
    ScopedMutexLock lock(recognizer->edge_cache_mutex());
    // The cache takes over the vector and the response in it, so the test deletes neither. A
    // missing release would show only in a run that checks for leaks.
    recognizer->edge_cache()->Insert(
        7, new std::vector<RecognitionResponse*>{new RecognitionResponse}, 1);
  }
  // The cut classifier compiled into the library.
  EXPECT_TRUE(
      recognizer->SetCutClassifier("", "", recognizer->overlapping_spec()->segmenter_spec()));
  // Segment comes after SetCutClassifier because this segmenter kind needs its classifier to judge
  // cuts. The cuts themselves are not compared; the call only has to run through.
  Cuts cuts;
  recognizer->segmenter()->Segment(hw_testing::MakeInk("0,0 1,1 2,2|5,0 6,1|9,9 9,10"), &cuts);
}

TEST(HwOverlappingSetupInitTest, RefusedRecognizerSpecs) {
  struct Case {
    const char* name;
    std::function<void(RecognizerSpec*)> mutate;
    const char* error;  // null: accepted
  };
  // Each row changes one aspect of an otherwise accepted spec, and the expected text is searched
  // for inside the single error. The "Check failed" texts quote the checked expression itself, so
  // renaming a member used in such a check means changing the row too.
  const Case cases[] = {
      {"no overlapping_spec", [](RecognizerSpec* s) { s->ClearExtension(overlapping_spec); },
       "Check failed: spec_.HasExtension(overlapping_spec) "},
      {"unigram zwsp and relative size",
       [](RecognizerSpec* s) {
         // A unigram space option may not be combined with a bigram one, whichever pair is chosen.
         // This row and the next take different pairs, and the row after them shows that a unigram
         // option alone is accepted.
         Overlapping(s)->set_enable_unigram_zwsp(true);
         Overlapping(s)->set_enable_relative_size(true);
       },
       "Check failed: !((overlapping_spec_->enable_unigram_whitespace() || "
       "overlapping_spec_->enable_unigram_zwsp()) && (overlapping_spec_->enable_whitespace() || "
       "overlapping_spec_->enable_zwsp() || overlapping_spec_->enable_relative_size())) Cannot "
       "have unigram spaces and bigram lattices."},
      {"unigram whitespace and whitespace",
       [](RecognizerSpec* s) {
         Overlapping(s)->set_enable_unigram_whitespace(true);
         Overlapping(s)->set_enable_whitespace(true);
       },
       "Cannot have unigram spaces and bigram lattices."},
      {"unigram zwsp alone",
       [](RecognizerSpec* s) { Overlapping(s)->set_enable_unigram_zwsp(true); }, nullptr},
      {"two base recognizers",
       [](RecognizerSpec* s) {
         *Overlapping(s)->add_base_recognizer() = Overlapping(s)->base_recognizer(0);
       },
       "Check failed: num_base_recos == 1 "},
      {"no base recognizer", [](RecognizerSpec* s) { Overlapping(s)->clear_base_recognizer(); },
       "Check failed: num_base_recos == 1 "},
      {"word LM", [](RecognizerSpec* s) { s->set_wordlm_path("words.lm"); },
       "WordLM not supported in HwrDecoder"},
      {"missing LM file", [](RecognizerSpec* s) { s->set_lm_path("/nonexistent/lm"); },
       "Error opening /nonexistent/lm"},
      {"segmenter 2",
       [](RecognizerSpec* s) {
         // The cast lets the case hand over a bare number for which no segmenter can be created;
         // the number comes back in the error text.
         Overlapping(s)->mutable_segmenter_spec()->set_segmenter(
             static_cast<SegmenterSpec_Segmenter>(2));
       },
       "Check failed: segmenter_.reset(segmenter_type) failed to get segmenter 2"},
      {"further segmenter 9",
       [](RecognizerSpec* s) {
         Overlapping(s)->add_additional_segmenter_spec()->set_segmenter(
             static_cast<SegmenterSpec_Segmenter>(9));
       },
       "Check failed: segmenters_.back() != nullptr Failed to get segmenter 9"},
      {"segmenter refusing its spec",
       [](RecognizerSpec* s) {
         // Takes a setting away from the main segmenter, which then refuses its spec. The expected
         // text "*" stands for any wording, so only the number of errors is checked.
         Overlapping(s)->mutable_segmenter_spec()->clear_classifier_segmenter_num_strokes_before();
       },
       "*"},
      {"unknown rewriter", [](RecognizerSpec* s) { s->set_label_type("no_such_rewriter"); },
       "Check failed: rewriter_.get() "},
      {"relative size without geometries",
       [](RecognizerSpec* s) { Overlapping(s)->set_enable_relative_size(true); },
       "Check failed: char_geometries_->size() > 0 || spec_.feature_reader().empty() The feature "
       "reader is set but it does not contain any character geometry information. At the same "
       "time enable_relative_size, enable_unigram_relative_position, or "
       "enable_unigram_relative_size is set to true."},
      {"relative size without a feature reader",
       [](RecognizerSpec* s) {
         // The geometry check passes when there are geometries or when no feature reader is named.
         // The built-in spec names one without geometries, which is why the row before this is
         // refused, and clearing the name makes a size option acceptable.
         Overlapping(s)->set_enable_unigram_relative_size(true);
         s->clear_feature_reader();
       },
       nullptr},
      {"backwards geometries only warn",
       [](RecognizerSpec* s) { Overlapping(s)->set_enable_unigram_backwards_relative_size(true); },
       nullptr},
  };
  const InkReaderProto reader = BuiltInReader();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh spec for each row, so a change made by one case does not carry over to the next.
    RecognizerSpec spec = BuiltInSpec();
    c.mutate(&spec);
    ScopedLogCapture log;
    std::unique_ptr<OverlappingRecognizer> recognizer = Initialised(spec, reader);
    const std::vector<std::string> errors = Errors(log);
    if (c.error == nullptr) {
      EXPECT_TRUE(recognizer->ok());
      EXPECT_TRUE(errors.empty()) << log.text();
      continue;
    }
    EXPECT_FALSE(recognizer->ok());
    // Exactly one error means that Init has to stop at its first failed check; running on would
    // log follow-up errors. The assertion also guards the access to errors[0] below.
    ASSERT_EQ(errors.size(), 1u) << log.text();
    if (std::string(c.error) != "*") {
      EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    }
    // Nothing is given a cut classifier after a failed Init.
    EXPECT_FALSE(recognizer->SetCutClassifier("", "", SegmenterSpec()));
  }
}

TEST(HwOverlappingSetupInitTest, WorkerCountIsProcessWide) {
  const InkReaderProto reader = BuiltInReader();
  struct Step {
    int num_threads;  // 0: num_threads absent
    int workers;
  };
  // The count starts at 4; only positive values change it, and later recognizers keep it.
  const Step steps[] = {{0, 4}, {2, 2}, {0, 2}, {-3, 2}, {5, 5}};
  // The recognizers are kept alive so that the second one's pool can be examined after the count
  // has moved on to 5.
  std::vector<std::unique_ptr<OverlappingRecognizer>> recognizers;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.num_threads);
    RecognizerSpec spec = BuiltInSpec();
    // A step of 0 leaves the field unset, which is different from setting it to 0.
    if (step.num_threads != 0) spec.set_num_threads(step.num_threads);
    ScopedLogCapture log;
    recognizers.push_back(Initialised(spec, reader));
    ASSERT_TRUE(recognizers.back()->ok());
    EXPECT_EQ(recognizers.back()->pool()->num_started_workers(), step.workers);
    EXPECT_EQ(NumWorkerThreads(), step.workers);
    EXPECT_TRUE(log.Contains("Initializing recognition threadpool and bringing up " +
                             std::to_string(step.workers) + " workers."));
  }
  // Each recognizer keeps its own pool.
  EXPECT_EQ(recognizers[1]->pool()->num_started_workers(), 2);
  // The count outlives this test, so it is put back to the value other tests start from.
  SetNumWorkerThreads(4);
}

TEST(HwOverlappingSetupInitTest, InitsWhileAnotherRecognizerWorks) {
  const InkReaderProto reader = BuiltInReader();
  std::unique_ptr<OverlappingRecognizer> busy = Initialised(BuiltInSpec(), reader);
  ASSERT_TRUE(busy->ok());
  std::atomic<int> done(0);
  std::atomic<bool> stop(false);
  // Tasks on one recognizer's pool read the process-wide count while another thread keeps
  // initialising a second recognizer with new counts.
  std::thread initialiser([&] {
    OverlappingRecognizer other;
    other.mutable_ink_reader()->InitFromProto(reader);
    // Runs through the counts 1, 2, 3, 1, 2, 3, each time initialising the same recognizer again,
    // so a second Init has to cope with the pool left by the one before.
    for (int i = 0; i < 6; ++i) {
      RecognizerSpec spec = BuiltInSpec();
      spec.set_num_threads(1 + i % 3);
      other.Init(spec);
    }
    stop = true;
  });
  int scheduled = 0;
  // Goes on until the other thread has finished, and schedules at least 8 tasks even when it
  // finishes at once.
  while (!stop || scheduled < 8) {
    // The unary plus turns the lambda into a plain function pointer, which is possible only
    // because it captures nothing; the counter therefore travels as an argument.
    busy->pool()->Schedule(NewCallback(
        +[](std::atomic<int>* d, int) {
          // A task counts itself only when it sees a positive number of workers. A count of 0 or
          // below would leave done short of scheduled, and the wait after the join would never
          // end.
          if (NumWorkerThreads() > 0) ++*d;
        },
        &done, 0));
    ++scheduled;
    std::this_thread::yield();
  }
  // After the join the test waits for its tasks as well. They hold a pointer to the local variable
  // done, which is destroyed before busy and its pool, so leaving earlier would let a task write
  // to a dead variable.
  initialiser.join();
  while (done < scheduled) std::this_thread::yield();
  EXPECT_EQ(done, scheduled);
  SetNumWorkerThreads(4);
}

TEST(HwOverlappingSetupInitTest, ClassPriorsAreCosts) {
  InkReaderProto reader = BuiltInReader();
  const int n = reader.alphabet().labels_size();
  // At least three labels are needed so that label 1 is one of those given a count of 1.
  ASSERT_GE(n, 3);
  // Label 0 holds a quarter of the counts.
  reader.clear_alphabet_count();
  reader.add_alphabet_count(100);
  for (int i = 1; i < n - 1; ++i) reader.add_alphabet_count(1);
  // The last label takes the rest: 100 + (n - 2) + 300 - (n - 2) = 400 for every n, so the
  // expected costs do not depend on the size of the alphabet.
  reader.add_alphabet_count(300 - (n - 2));
  std::unique_ptr<OverlappingRecognizer> recognizer = Initialised(BuiltInSpec(), reader);
  ASSERT_TRUE(recognizer->ok());
  const std::string label0 = reader.alphabet().labels(0);
  ASSERT_EQ(recognizer->class_priors().count(label0), 1u);
  // A cost is the negative natural logarithm of a label's share: -ln(100 / 400) = ln 4 =
  // 1.3862944. Label 1 has a share of 1 / 400 and so costs ln 400, about 5.99. The tolerance
  // matches the seven decimals written here.
  EXPECT_NEAR(recognizer->class_priors().at(label0), 1.3862944, 1e-7);
  EXPECT_DOUBLE_EQ(recognizer->class_priors().at(reader.alphabet().labels(1)), std::log(400.0));
  // Without enable_class_priors no priors are loaded.
  RecognizerSpec spec = BuiltInSpec();
  // The same reader still carries its counts, so the empty result is due to the flag alone.
  Overlapping(&spec)->set_enable_class_priors(false);
  EXPECT_TRUE(Initialised(spec, reader)->class_priors().empty());
}

TEST(HwOverlappingSetupInitTest, WordlistFromAPathAndFromADescriptor) {
  char name[] = "/tmp/hw_overlapping_words_XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  // The text has 18 bytes: "Haus" and its break fill 0 to 4, "haus" and its break 5 to 9, and the
  // last word starts at 10, with its sharp s taking two bytes. The descriptor range below is
  // counted from these positions.
  const std::string words =
      "Haus\nhaus\nStra\xc3\x9f"
      "e\n";
  ASSERT_EQ(write(fd, words.data(), words.size()), static_cast<ssize_t>(words.size()));
  RecognizerSpec spec = BuiltInSpec();
  spec.set_wordlist_path(name);
  // Differs from the 2 that the built-in spec yields, so the check below shows that the value was
  // taken from the spec.
  spec.set_wordlist_promotion_position(5);
  {
    ScopedLogCapture log;
    std::unique_ptr<OverlappingRecognizer> recognizer = Initialised(spec, BuiltInReader());
    ASSERT_TRUE(recognizer->ok());
    EXPECT_EQ(recognizer->wordlist(), (std::set<std::string>{"haus", "strasse"}));
    EXPECT_EQ(recognizer->wordlist_position(), 5);
    EXPECT_TRUE(log.Contains(std::string("opened ") + name + " successfully: 1")) << log.text();
    // A descriptor range adds to the list: "haus\nS" (the line "S" folds to "s").
    EXPECT_TRUE(recognizer->ReadWordlistFromDescriptor(fd, 5, 6));
    EXPECT_EQ(recognizer->wordlist(), (std::set<std::string>{"haus", "s", "strasse"}));
    // 5 + 500 lies beyond the 18 bytes. The refused range must leave the three entries as they
    // are.
    EXPECT_FALSE(recognizer->ReadWordlistFromDescriptor(fd, 5, 500));
    EXPECT_EQ(recognizer->wordlist().size(), 3u);
  }
  // Removed only now, because Init opened the list by its name; an earlier unlink would have left
  // it nothing to open.
  unlink(name);
  close(fd);
  // An unopenable file adds nothing and is no error; "BUNDLED" reads nothing.
  for (const char* path : {"/nonexistent/words", "BUNDLED"}) {
    spec.set_wordlist_path(path);
    ScopedLogCapture quiet;
    std::unique_ptr<OverlappingRecognizer> other = Initialised(spec, BuiltInReader());
    EXPECT_TRUE(other->ok());
    EXPECT_TRUE(other->wordlist().empty());
    EXPECT_TRUE(Errors(quiet).empty());
    // The trailing number tells whether the file was opened, so a missing file logs 0. "BUNDLED"
    // must not log the line at all, since no file of that name is to be looked for.
    EXPECT_EQ(quiet.Contains("successfully: 0"), std::string(path) != "BUNDLED");
  }
}

// A FIFO in place of the word list is refused at once, without waiting for a writer.
TEST(HwOverlappingSetupInitTest, AWordlistFifoIsRefusedWithoutWaiting) {
  // A private directory gives the FIFO a name that nothing else uses.
  char dir[] = "/tmp/hw_overlapping_fifo_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  {
    hmm_testing::ScopedFifo fifo(std::string(dir) + "/words");
    ASSERT_TRUE(fifo.made());
    RecognizerSpec spec = BuiltInSpec();
    spec.set_wordlist_path(fifo.path());
    ScopedLogCapture log;
    std::unique_ptr<OverlappingRecognizer> recognizer;
    // Opening a FIFO for reading normally blocks until a writer opens it, and no writer ever comes
    // here. An Init that opened the path in the plain way would hang, which is what this helper
    // has to detect.
    EXPECT_TRUE(fifo.RunsWithoutAPeer([&] { recognizer = Initialised(spec, BuiltInReader()); }));
    ASSERT_NE(recognizer, nullptr);
    // A word list that cannot be used does not make the recognizer fail; it merely stays empty, as
    // with a missing file.
    EXPECT_TRUE(recognizer->ok());
    EXPECT_TRUE(recognizer->wordlist().empty());
    EXPECT_TRUE(log.Contains("Word list " + fifo.path() + " is not a regular file: not read"))
        << log.text();
  }
  // rmdir removes only an empty directory, so the scope holding the FIFO is closed before it.
  rmdir(dir);
}

TEST(HwOverlappingSetupInitTest, CutClassifiers) {
  const InkReaderProto reader = BuiltInReader();
  std::unique_ptr<OverlappingRecognizer> recognizer = Initialised(BuiltInSpec(), reader);
  ASSERT_TRUE(recognizer->ok());
  struct Case {
    const char* name;
    std::string model;
    std::function<void(SegmenterSpec*)> mutate;
    bool ok;
  };
  // The segmenter kind is decisive first: a kind without a classifier succeeds with nothing to
  // attach. For the classifier kind, "COMPILED:" needs a registered name after the colon, and
  // "BUNDLED" needs model bytes that can be read. A bare factory name is refused even though a
  // library name is passed along.
  const Case cases[] = {
      {"other kinds take none", "",
       [](SegmenterSpec* s) { s->set_segmenter(SegmenterSpec::MINIMA_AND_BETWEEN); }, true},
      {"compiled", "", [](SegmenterSpec*) {}, true},
      {"COMPILED alone", "",
       [](SegmenterSpec* s) { s->set_classifier_segmenter_classifier("COMPILED"); }, false},
      {"COMPILED: unknown", "",
       [](SegmenterSpec* s) { s->set_classifier_segmenter_classifier("COMPILED:nothing"); }, false},
      {"a factory name", "",
       [](SegmenterSpec* s) { s->set_classifier_segmenter_classifier("create_something"); }, false},
      {"BUNDLED without a model", "",
       [](SegmenterSpec* s) { s->set_classifier_segmenter_classifier("BUNDLED"); }, false},
      {"BUNDLED with a broken model", "not a model",
       [](SegmenterSpec* s) { s->set_classifier_segmenter_classifier("BUNDLED"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, so the changes of a row reach the call only as its argument. The recognizer itself
    // is shared by all rows, which means a refused classifier must not prevent a later call from
    // being judged on its own.
    SegmenterSpec spec = recognizer->overlapping_spec()->segmenter_spec();
    c.mutate(&spec);
    ScopedLogCapture log;
    EXPECT_EQ(recognizer->SetCutClassifier(c.model, "libhmm_engine.so", spec), c.ok);
    // An accepted call logs no error at all, and a refused one logs exactly one.
    EXPECT_EQ(Errors(log).size(), c.ok ? 0u : 1u) << log.text();
  }
}

TEST(HwOverlappingSetupInitTest, CutClassifiersOfSeveralSegmenters) {
  RecognizerSpec spec = BuiltInSpec();
  // A post-filtering segmenter over minima, beside the main classifier segmenter and minima.
  SegmenterSpec* post = Overlapping(&spec)->add_additional_segmenter_spec();
  post->set_segmenter(SegmenterSpec::POST_FILTERING_CLASSIFIER);
  post->set_post_filtering_classifier("COMPILED:zh20150406_wemoji_i18n_bundle_segmenter");
  post->set_post_filtering_num_substrokes_before(1);
  post->set_post_filtering_num_substrokes_after(2);
  post->set_post_filtering_cut_threshold(0.0);
  // The inner segmenter proposes the cuts and the outer classifier filters them, so this kind
  // needs a complete segmenter spec of its own inside.
  post->mutable_post_filtering_base_segmenter_spec()->set_segmenter(SegmenterSpec::MINIMA);
  for (Cut::CutType type : {Cut::STROKE_BOUNDARY, Cut::MINIMUM, Cut::MAXIMUM}) {
    post->add_post_filtering_cut_types_used(type);
  }
  Overlapping(&spec)->add_additional_segmenter_spec()->set_segmenter(SegmenterSpec::MINIMA);
  ScopedLogCapture log;
  std::unique_ptr<OverlappingRecognizer> recognizer = Initialised(spec, BuiltInReader());
  ASSERT_TRUE(recognizer->ok()) << log.text();
  // Once there are additional segmenters, the main one joins them in the list: one main and two
  // additional make the 3 below, and the single pointer stays null.
  EXPECT_EQ(recognizer->segmenter(), nullptr);
  ASSERT_EQ(recognizer->segmenters().size(), 3u);
  // A default spec is passed and not that of a particular segmenter; the loop below then shows
  // that all three can segment after this one call.
  EXPECT_TRUE(recognizer->SetCutClassifier("", "", SegmenterSpec()));
  // Every classifier segmenter can now segment.
  const Ink ink = hw_testing::MakeInk("0,0 1,1 2,2 3,1 4,0|5,0 6,1|9,9 9,10");
  for (const auto& segmenter : recognizer->segmenters()) {
    Cuts cuts;
    segmenter->Segment(ink, &cuts);
  }
}

TEST(HwOverlappingSetupInitTest, LanguageModelRanges) {
  const std::string model = ToyModelFile();
  char name[] = "/tmp/hw_overlapping_lm_XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  unlink(name);
  // The 5000 bytes in front put the model off a page boundary, so the range cannot simply be
  // handed to mmap as it is.
  const std::string bytes = std::string(5000, '\0') + model;
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  RecognizerSpec spec = BuiltInSpec();
  // "BUNDLED" says that the model arrives separately. Init succeeds without it and already reports
  // a language model, and MapLanguageModel supplies the bytes afterwards.
  spec.set_lm_path("BUNDLED");
  std::unique_ptr<OverlappingRecognizer> recognizer = Initialised(spec, BuiltInReader());
  ASSERT_TRUE(recognizer->ok());
  ASSERT_TRUE(recognizer->hwr_decoder()->has_language_model());
  {
    ScopedLogCapture log;
    // One byte more than the file holds. The correct range is then mapped on the same recognizer,
    // so a refused attempt must leave it fit for another.
    EXPECT_FALSE(recognizer->MapLanguageModel(fd, 5000, model.size() + 1));
    EXPECT_EQ(Errors(log).size(), 1u) << log.text();
  }
  EXPECT_TRUE(recognizer->MapLanguageModel(fd, 5000, model.size()));
  // Without a language model there is nothing to map.
  std::unique_ptr<OverlappingRecognizer> plain = Initialised(BuiltInSpec(), BuiltInReader());
  // Opened after Init, so the single error counted below belongs to the mapping call alone.
  ScopedLogCapture log;
  EXPECT_FALSE(plain->MapLanguageModel(fd, 5000, model.size()));
  EXPECT_EQ(Errors(log).size(), 1u);
  // Fails for a different reason than the recognizer before it: that one has a decoder without a
  // language model, while this one was never initialised and has no decoder at all.
  OverlappingRecognizer uninitialised;
  EXPECT_FALSE(uninitialised.MapLanguageModel(fd, 5000, model.size()));
  EXPECT_TRUE(log.Contains("'hwr_decoder_.get()' Must be non NULL"));
  close(fd);
}

TEST(HwOverlappingSetupInitTest, RegisteredAsOverlapping) {
  AbstractRecognizer* recognizer = RecognizerRegistry::Create("overlapping", true);
  ASSERT_NE(recognizer, nullptr);
  EXPECT_NE(dynamic_cast<OverlappingRecognizer*>(recognizer), nullptr);
  // The registry hands out a raw pointer and takes it back through Release, so the test does not
  // delete it.
  RecognizerRegistry::Release(recognizer);
}

TEST(HwOverlappingSetupInitTest, TheInputEngineDecodes) {
  RecognizerSpec spec = BuiltInSpec();
  spec.mutable_hmm_engine()->set_insert_word_markers(true);
  spec.set_lm_path("BUNDLED");
  auto calls = std::make_shared<std::vector<std::string>>();
  hw_testing::RecordingHmmEngine engine(calls);
  std::unique_ptr<OverlappingRecognizer> recognizer(new OverlappingRecognizer);
  ASSERT_TRUE(recognizer->mutable_ink_reader()->InitFromProto(BuiltInReader()));
  // The engine has to be given before Init, because Init decides there which decoder to create:
  // the second recognizer below gets the same spec without an engine and is refused.
  recognizer->SetInputEngine(&engine);
  ScopedLogCapture log;
  recognizer->Init(spec);
  ASSERT_TRUE(recognizer->ok()) << log.text();
  EXPECT_TRUE(log.Contains("Initializing VantrelHmmDecoder"));
  ASSERT_NE(recognizer->hmm_decoder(), nullptr);
  EXPECT_TRUE(recognizer->hmm_decoder()->initialized());
  // Only one of the two decoders exists. Code that uses hwr_decoder() must expect null whenever
  // the input engine decodes.
  EXPECT_EQ(recognizer->hwr_decoder(), nullptr);
  // The language model range has no reader on this road.
  TempFile lm(ToyModelFile());
  // Returns true although 10 bytes are only the beginning of a model: the range is accepted and
  // ignored, not read. The same call on a recognizer that has its own decoder but no language
  // model returns false.
  EXPECT_TRUE(recognizer->MapLanguageModel(lm.fd(), 0, 10));
  EXPECT_TRUE(log.Contains("The input engine decodes: the language model range is not used"));
  // Without a given engine the section must name a complete engine setting.
  OverlappingRecognizer other;
  ASSERT_TRUE(other.mutable_ink_reader()->InitFromProto(BuiltInReader()));
  ScopedLogCapture refused;
  // The spec has an engine section without an engine setting, which is enough beside a lent engine
  // but not without one.
  other.Init(spec);
  EXPECT_FALSE(other.ok());
  EXPECT_EQ(Errors(refused).size(), 1u) << refused.text();
}

// A lent engine stays its owner's: neither an Init, a refused Init, a second Init nor the
// recognizer's end destroys it (it lives on the stack, so a delete of it would fail the run).
TEST(HwOverlappingSetupInitTest, ALentEngineStaysItsOwners) {
  RecognizerSpec spec = BuiltInSpec();
  spec.mutable_hmm_engine();
  // An engine setting beside a lent engine is refused.
  RecognizerSpec refused = spec;
  refused.mutable_hmm_engine()->mutable_engine_setting()->set_engine_id("zh_hw");
  // The expected state is the one after the last Init. Without any Init the recognizer is not ok,
  // and a refused second Init takes away the ok that the first had earned.
  const struct {
    std::vector<const RecognizerSpec*> inits;
    bool ok;
  } cases[] = {{{}, false},
               {{&spec}, true},
               {{&refused}, false},
               {{&spec, &spec}, true},
               {{&spec, &refused}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inits.size());
    auto calls = std::make_shared<std::vector<std::string>>();
    hw_testing::RecordingHmmEngine engine(calls);
    {
      // The inner scope ends the recognizer while the engine still lives, so its destructor has
      // run by the time the calls are compared.
      OverlappingRecognizer recognizer;
      ASSERT_TRUE(recognizer.mutable_ink_reader()->InitFromProto(BuiltInReader()));
      recognizer.SetInputEngine(&engine);
      for (const RecognizerSpec* init : c.inits) {
        ScopedLogCapture log;
        recognizer.Init(*init);
      }
      EXPECT_EQ(recognizer.ok(), c.ok);
      // The decoder has to follow ok(): after a refused Init it must be absent or at least not
      // initialised, including when an earlier Init had set one up.
      EXPECT_EQ(recognizer.hmm_decoder() != nullptr && recognizer.hmm_decoder()->initialized(),
                c.ok);
    }
    // Setting up and tearing down must not reach the engine in any call that it records.
    EXPECT_EQ(*calls, std::vector<std::string>{});
  }
}

// The bundle road: a file with padding, the bundle, a character language model and a word list.
struct BundleFile {
  std::string bytes;
  // Positions counted from the start of bytes. They are kept apart from the bytes themselves, so a
  // test can bend a range without touching the file's content.
  int64_t bundle_offset, bundle_length, lm_offset, lm_length, wordlist_offset, wordlist_length;
};

// Lays out the file as filler, bundle, 333 zero bytes, model, word list and a tail. Each offset is
// the size of bytes just before its part is appended, so the statements must keep this order.
BundleFile MakeBundleFile(const RecognizerBundle& bundle, int64_t offset) {
  BundleFile file;
  const std::string bundle_bytes = bundle.SerializeAsString();
  const std::string lm = ToyModelFile();
  const std::string words =
      "Haus\nhaus\nStra\xc3\x9f"
      "e";
  file.bytes =
      std::string(static_cast<size_t>(offset), '\x7f') + bundle_bytes + std::string(333, '\0');
  file.bundle_offset = offset;
  file.bundle_length = static_cast<int64_t>(bundle_bytes.size());
  file.lm_offset = static_cast<int64_t>(file.bytes.size());
  file.lm_length = static_cast<int64_t>(lm.size());
  file.bytes += lm;
  file.wordlist_offset = static_cast<int64_t>(file.bytes.size());
  file.wordlist_length = static_cast<int64_t>(words.size());
  // The list ends without a line break, so its last word counts only because unfinished lines are
  // taken too. Reading past the range would add "tail" as an entry.
  file.bytes += words + "\ntail";
  return file;
}

RecognizerBundle BundledDataBundle() {
  RecognizerBundle bundle = overlapping_testing::BuiltInBundle();
  // Both paths announce data that comes through descriptors, so Init must not look for files with
  // these names.
  bundle.mutable_spec()->set_lm_path("BUNDLED");
  bundle.mutable_spec()->set_wordlist_path("BUNDLED");
  return bundle;
}

std::unique_ptr<OverlappingRecognizer> BuildFromFile(const BundleFile& file, int fd,
                                                     const std::string& override_language,
                                                     RecognizerSpec* spec) {
  // The builder returns a raw pointer that the caller owns, or null on refusal. All three ranges
  // use the same descriptor, so each part must be found by its own offset and not by where the
  // last read stopped.
  return std::unique_ptr<OverlappingRecognizer>(GetOverlappingRecognizerFromFileDescriptors(
      fd, file.bundle_offset, file.bundle_length, fd, file.lm_offset, file.lm_length, fd,
      file.wordlist_offset, file.wordlist_length, override_language, spec));
}

TEST(HwOverlappingSetupBundleTest, BuildsFromRangesAtOffsets0And5000) {
  // 0 needs no rounding to a page, while 5000 is not a multiple of a common page size.
  for (int64_t offset : {0, 5000}) {
    SCOPED_TRACE(offset);
    const BundleFile file = MakeBundleFile(BundledDataBundle(), offset);
    TempFile temp(file.bytes);
    RecognizerSpec spec;
    ScopedLogCapture log;
    std::unique_ptr<OverlappingRecognizer> recognizer = BuildFromFile(file, temp.fd(), "", &spec);
    ASSERT_NE(recognizer, nullptr) << log.text();
    EXPECT_TRUE(Errors(log).empty()) << log.text();
    const std::string fd = std::to_string(temp.fd());
    // The whole line is compared, so a swapped offset or length would be noticed. It ends with the
    // override, which is empty here.
    EXPECT_TRUE(log.Contains("GetOverlappingRecognizerFromFileDescriptors. bundle: (" + fd + ", " +
                             std::to_string(offset) + ", " + std::to_string(file.bundle_length) +
                             ") lm: (" + fd + ", " + std::to_string(file.lm_offset) + ", " +
                             std::to_string(file.lm_length) + ") wl: (" + fd + ", " +
                             std::to_string(file.wordlist_offset) + ", " +
                             std::to_string(file.wordlist_length) + ") language_code_override: "))
        << log.text();
    EXPECT_TRUE(log.Contains("language: zh"));
    EXPECT_TRUE(log.Contains("wordlist=BUNDLED"));
    // On-device decoding is switched on for a RecognizerSpec without an input engine.
    EXPECT_TRUE(spec.GetExtension(overlapping_spec).decode_on_device());
    // The caller's spec is filled by the builder and must equal the one the recognizer was
    // initialised with, including the decoding switch set on the way.
    EXPECT_EQ(recognizer->spec().SerializeAsString(), spec.SerializeAsString());
    ASSERT_NE(recognizer->hwr_decoder(), nullptr);
    EXPECT_TRUE(recognizer->hwr_decoder()->has_language_model());
    EXPECT_EQ(recognizer->wordlist(), (std::set<std::string>{"haus", "strasse"}));
    EXPECT_FALSE(recognizer->char_classes().empty());
    ASSERT_EQ(recognizer->base_recognizers().size(), 1u);
    // The per-edge recognizer answers for a character.
    RecognitionResponse response;
    // Calls the inner recognizer directly with a single stroke, which shows that it got its
    // classifier from the bundle. Only the presence of a result is checked, not which character it
    // is.
    recognizer->base_recognizers()[0]->RecognizeInk(hw_testing::MakeInk("0,0 5,5 10,0"), &response);
    EXPECT_GT(response.result_size(), 0);
  }
}

TEST(HwOverlappingSetupBundleTest, OverrideAndEmptyRanges) {
  BundleFile file = MakeBundleFile(BundledDataBundle(), 5000);
  TempFile temp(file.bytes);
  {
    // The override replaces the languages.
    RecognizerSpec spec;
    ScopedLogCapture log;
    // The recognizer is gone at the end of this statement; the spec belongs to the test and can
    // still be examined.
    ASSERT_NE(BuildFromFile(file, temp.fd(), "en", &spec), nullptr) << log.text();
    EXPECT_EQ(spec.languages_size(), 1);
    EXPECT_EQ(spec.languages(0), "en");
    EXPECT_TRUE(log.Contains("setting language override: en"));
  }
  // Lengths 0: nothing is mapped or read, and the recognizer builds.
  file.lm_length = 0;
  // ReadWordlistRange itself refuses a length of 0, whereas for the builder it means that there is
  // no word list. The missing log line shows that no text was taken in, although the spec still
  // says "BUNDLED".
  file.wordlist_length = 0;
  RecognizerSpec spec;
  ScopedLogCapture log;
  std::unique_ptr<OverlappingRecognizer> recognizer = BuildFromFile(file, temp.fd(), "", &spec);
  ASSERT_NE(recognizer, nullptr) << log.text();
  EXPECT_TRUE(recognizer->wordlist().empty());
  EXPECT_FALSE(log.Contains("Read wordlist"));
}

TEST(HwOverlappingSetupBundleTest, RefusedBundles) {
  struct Case {
    const char* name;
    // Runs before the file is packed, so the ranges still fit the changed bundle. The file change
    // runs after packing and makes the ranges disagree with the content. Each row sets one of the
    // two and leaves the other null.
    std::function<void(RecognizerBundle*)> mutate_bundle;
    std::function<void(BundleFile*)> mutate_file;
  };
  // Captured by reference in the rows below, so both helpers have to stay in scope until the loop
  // has ended.
  auto spec_of = [](RecognizerBundle* b) { return b->mutable_spec(); };
  auto overlapping_of = [](RecognizerBundle* b) {
    return b->mutable_spec()->MutableExtension(overlapping_spec);
  };
  // The broken model keeps its length while its start moves by 4, so it ends 4 bytes inside the
  // 17-byte word list. The range is still within the file, and only the content can be refused.
  // "No language" is refused here although PrepareBundleSpec accepts such a spec.
  const Case cases[] = {
      {"bundle beyond the file", nullptr, [](BundleFile* f) { f->bundle_length += 1000000; }},
      {"negative bundle offset", nullptr, [](BundleFile* f) { f->bundle_offset = -1; }},
      {"truncated bundle", nullptr, [](BundleFile* f) { f->bundle_length -= 7; }},
      {"language model beyond the file", nullptr, [](BundleFile* f) { f->lm_length += 10000; }},
      {"language model bytes broken", nullptr, [](BundleFile* f) { f->lm_offset += 4; }},
      {"word list beyond the file", nullptr, [](BundleFile* f) { f->wordlist_length += 10000; }},
      {"no language", [&](RecognizerBundle* b) { spec_of(b)->clear_languages(); }, nullptr},
      {"two base recognizers",
       [&](RecognizerBundle* b) {
         *overlapping_of(b)->add_base_recognizer() = overlapping_of(b)->base_recognizer(0);
       },
       nullptr},
      {"unknown rewriter", [&](RecognizerBundle* b) { spec_of(b)->set_label_type("nope"); },
       nullptr},
      {"unknown segmenter",
       [&](RecognizerBundle* b) {
         overlapping_of(b)->mutable_segmenter_spec()->set_segmenter(
             static_cast<SegmenterSpec_Segmenter>(9));
       },
       nullptr},
      {"unigram spaces with bigram lattices",
       [&](RecognizerBundle* b) {
         // Another pair from the rule that RefusedRecognizerSpecs checks: a unigram space option
         // beside a bigram one.
         overlapping_of(b)->set_enable_unigram_whitespace(true);
         overlapping_of(b)->set_enable_zwsp(true);
       },
       nullptr},
      {"WordLM", [&](RecognizerBundle* b) { spec_of(b)->set_wordlm_path("BUNDLED"); }, nullptr},
      {"no geometry",
       [&](RecognizerBundle* b) { overlapping_of(b)->set_enable_unigram_relative_position(true); },
       nullptr},
      {"COMPILED alone",
       [&](RecognizerBundle* b) {
         // Here the setting belongs to the per-edge recognizer and not to a cut classifier, yet
         // "COMPILED" without a name after it is refused just the same.
         overlapping_of(b)
             ->mutable_base_recognizer(0)
             ->MutableExtension(zeqo_spec)
             ->set_classifier_name("COMPILED");
       },
       nullptr},
      {"BUNDLED classifier without a model",
       [&](RecognizerBundle* b) {
         overlapping_of(b)
             ->mutable_base_recognizer(0)
             ->MutableExtension(zeqo_spec)
             ->set_classifier_name("BUNDLED");
       },
       nullptr},
      {"broken character classes",
       [&](RecognizerBundle* b) { b->set_char_classes("name\xff [[zz"); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecognizerBundle bundle = BundledDataBundle();
    // An unset std::function converts to false; calling it without this test would throw.
    if (c.mutate_bundle) c.mutate_bundle(&bundle);
    BundleFile file = MakeBundleFile(bundle, 5000);
    if (c.mutate_file) c.mutate_file(&file);
    TempFile temp(file.bytes);
    RecognizerSpec spec;
    ScopedLogCapture log;
    EXPECT_EQ(BuildFromFile(file, temp.fd(), "", &spec), nullptr);
    // Whichever step refuses, be it the range, the parsing, Init or attaching the data, the caller
    // gets null and a single error, so no step may report a failure that another has already
    // logged.
    EXPECT_EQ(Errors(log).size(), 1u) << log.text();
  }
}

}  // namespace
}  // namespace research_handwriting
