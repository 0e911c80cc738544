// OverlappingRecognizer: the word recognizer. It owns what outlives one request: a private copy
// of the RecognizerSpec and the ink reader, the per-edge character recognizer, the segmenters and
// label rewriters, the decoder (the beam decoder with the character language model, or the
// input-engine decoder when the RecognizerSpec has an hmm_engine section), the character classes,
// class priors and word list, the worker pool and the edge result cache.
//
// A builder makes one in this order: construct; initialise the ink reader and place the per-edge
// recognizer; Init; give it the cut classifier and the character classes; map the language model
// and read the word list when it has them. Init reports through ok(): a RecognizerSpec the
// recognizer cannot run with logs one ERROR line and leaves ok() false, and the builder then
// gives up on the recognizer. GetOverlappingRecognizerFromFileDescriptors is the builder over
// descriptor ranges.
//
// The worker count is process-wide (NumWorkerThreads): 4 until a RecognizerSpec's num_threads is
// positive, and a recognizer initialised later without num_threads keeps the last value.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_OVERLAPPING_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_OVERLAPPING_H_

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/port/mutex.h"
#include "mobile/thread/threadpool.h"
#include "research/handwriting/classifiers/inkreader.h"
#include "research/handwriting/proto/recognizer_bundle.pb.h"
#include "research/handwriting/proto/recognizer_spec.pb.h"
#include "research/handwriting/segmentation/edge_result_cache.h"
#include "research/handwriting/segmentation/hwr_decoder.h"
#include "research/handwriting/segmentation/label_rewrite.h"
#include "research/handwriting/segmentation/recognition_context.h"
#include "research/handwriting/segmentation/segmenter.h"
#include "research/handwriting/segmentation/vantrel_hmm_decoder.h"
#include "research/handwriting/service/recognizer.h"

namespace research_handwriting {

// Objects of the handwriting registries, given back to their registry at destruction.
struct RegistryReleaser {
  void operator()(Segmenter* segmenter) const { SegmenterRegistry::Release(segmenter); }
  void operator()(LabelRewriter* rewriter) const { LabelRewriterRegistry::Release(rewriter); }
};
typedef std::unique_ptr<Segmenter, RegistryReleaser> RegistrySegmenterPtr;
typedef std::unique_ptr<LabelRewriter, RegistryReleaser> RegistryRewriterPtr;

class OverlappingRecognizer : public AbstractRecognizer {
 public:
  OverlappingRecognizer();
  ~OverlappingRecognizer() override;

  // Builds everything the RecognizerSpec names (see the class comment); ok() tells whether it
  // succeeded. The ink reader must be initialised first when the RecognizerSpec asks for class
  // priors or character geometries.
  void Init(const RecognizerSpec& spec) override;
  // One request: the ink prepared in a context, the lattice built and scored, decoded, the first
  // word-list match promoted and the step timings folded in. A refused ink, a refused option and
  // a RecognizerSpec that neither decodes on the device nor names an input engine ("not on
  // Android") end in the response (status 1, debug text, no results), after which nothing else
  // runs. A recognizer whose Init failed or that has no per-edge recognizer refuses every
  // request.
  void RecognizeImpl(const RecognitionRequest& request, RecognitionResponse* response) override;

  // --- The steps of a request, on its context.
  // Prepares the ink; false when the context refused it.
  bool PrepareContext(RecognitionContext* context);
  // Builds, prunes, recognizes, labels and scores the lattice; the context may refuse.
  void RunLatticePipeline(RecognitionContext* context);
  // Decodes the context's lattice into its response: through the input engine when the
  // RecognizerSpec names one, else by the beam decoder.
  void Decode(RecognitionContext* context);
  // --- Incremental recognition, stroke by stroke, on a context of CreateRecognitionContext.
  // A new context (the caller's) over `ink`: its writing guide and pre-context, no strokes.
  RecognitionContext* CreateRecognitionContext(const Ink& ink);
  // Adds `stroke` and prepares the whole ink again: the number of leading cut segments left as
  // they were since the last lattice step, or -1 when the ink was refused. After a refusal for
  // too many substrokes every further stroke is refused at once, without being added.
  int32_t AddStroke(RecognitionContext* context, const Stroke& stroke);
  // Commits the last accepted stroke's preparation and rebuilds the lattice, keeping the part
  // over the unchanged segments with its recognition results. Without an accepted stroke since
  // the last step nothing runs and the lattice stays.
  void RunIncrementalLatticePipeline(RecognitionContext* context);

  // The accumulated seconds per step name over the requests so far.
  std::map<std::string, double> step_timings();

  // Whether the last Init succeeded.
  bool ok() const { return ok_; }

  InkReader* mutable_ink_reader() { return &ink_reader_; }
  // An engine for the input-engine decoder of the next Init, in place of one built from the
  // RecognizerSpec's engine setting; the RecognizerSpec must then have an hmm_engine section
  // without an engine setting. The engine is borrowed, never destroyed here: its owner keeps it
  // alive until this recognizer is destroyed. Null gives none.
  void SetInputEngine(VantrelHmmDecoder::HmmEngineInterface* engine);
  // Places `recognizer` (owned) as the per-edge recognizer, destroying an earlier one.
  void SetBaseRecognizer(std::unique_ptr<AbstractRecognizer> recognizer);

  // Gives each classifier segmenter its cut classifier: the one segmenter for `segmenter_spec`
  // (kinds 11 and 13; other kinds take none), or, with several segmenters, every segmenter of
  // kind 11 or 13 a classifier named by its own SegmenterSpec. The classifier is "BUNDLED" (a
  // new classifier loading `model`) or "COMPILED:" + the name of one compiled into the library.
  // Compiled classifiers are found by name among the registered ones only, never as code looked
  // up in a library, so `library_name` selects nothing. False with one ERROR line for any other
  // name or a model that does not load. Init must have succeeded.
  bool SetCutClassifier(const std::string& model, const std::string& library_name,
                        const SegmenterSpec& segmenter_spec);
  // Parses the character-class text for the first language into the character classes. False
  // with one ERROR line for text that does not parse. Init must have succeeded.
  bool SetCharClasses(const std::string& text);

  // The beam decoder's language model over a descriptor range. False with one ERROR line
  // without a beam decoder or language model, and when the model does not map; with the
  // input-engine decoder, which reads no language model, true with a WARNING.
  bool MapLanguageModel(int fd, int64_t offset, int64_t length);
  // Adds the word list text of a descriptor range; false (logged) when the range cannot be read.
  bool ReadWordlistFromDescriptor(int fd, int64_t offset, int64_t length);

  // --- What recognition reads.
  const RecognizerSpec& spec() const { return spec_; }
  const OverlappingSpec* overlapping_spec() const { return overlapping_spec_; }
  const std::map<std::string, std::string>& char_classes() const { return char_classes_; }
  std::map<std::string, std::string>* mutable_char_classes() { return &char_classes_; }
  const std::map<std::string, double>& class_priors() const { return class_priors_; }
  const std::map<std::string, CharacterGeometry>* char_geometries() const {
    return char_geometries_;
  }
  const std::map<std::string, CharacterGeometry>* backwards_char_geometries() const {
    return backwards_char_geometries_;
  }
  const std::set<std::string>& wordlist() const { return wordlist_; }
  int32_t wordlist_position() const { return wordlist_position_; }
  // The one segmenter, or null when several are used.
  Segmenter* segmenter() const { return segmenter_.get(); }
  int32_t segmenter_type() const { return segmenter_type_; }
  const std::vector<std::unique_ptr<Segmenter>>& segmenters() const { return segmenters_; }
  LabelRewriter* rewriter() const { return rewriter_.get(); }
  LabelRewriter* graphemes_rewriter() const { return graphemes_rewriter_.get(); }
  LabelRewriter* codepoints_rewriter() const { return codepoints_rewriter_.get(); }
  HWRDecoder* hwr_decoder() const { return hwr_decoder_.get(); }
  VantrelHmmDecoder* hmm_decoder() const { return hmm_decoder_.get(); }
  ThreadPool* pool() const { return pool_.get(); }
  // The edge result cache and the mutex that guards every use of it.
  EdgeResultCache* edge_cache() const { return edge_cache_.get(); }
  Mutex* edge_cache_mutex() RETURN_CAPABILITY(edge_cache_mutex_) { return &edge_cache_mutex_; }
  const std::vector<std::unique_ptr<AbstractRecognizer>>& base_recognizers() const {
    return base_recognizers_;
  }

 private:
  // The steps of Init; each false return has logged its ERROR line.
  bool CheckSpec();
  void StartPool();
  bool CreateDecoder();
  bool ReadWordlistFile(const std::string& path);
  bool LoadClassPriors();
  bool SetGeometries();
  bool CreateSegmenters();
  bool CreateRewriters();
  void CreateEdgeCache();
  // `*rewriter` := a new rewriter of `key`, the old one given back first.
  static bool CreateRewriter(const std::string& key, const char* member,
                             RegistryRewriterPtr* rewriter, std::string* kept_key);
  // Gives `segmenter` of kind 11 or 13 its classifier named by `spec`.
  bool SetSegmenterClassifier(const std::string& model, const SegmenterSpec& spec,
                              Segmenter* segmenter);

  // Members in destruction order, last first.
  std::unique_ptr<ThreadPool> pool_;
  std::unique_ptr<HWRDecoder> hwr_decoder_;
  std::unique_ptr<VantrelHmmDecoder> hmm_decoder_;
  // The engine SetInputEngine lent, or null.
  VantrelHmmDecoder::HmmEngineInterface* given_engine_ = nullptr;
  InkReader ink_reader_;
  std::vector<std::unique_ptr<AbstractRecognizer>> base_recognizers_;
  RecognizerSpec spec_;
  const OverlappingSpec* overlapping_spec_ = nullptr;
  std::map<std::string, std::string> char_classes_;
  std::map<std::string, double> class_priors_;
  const std::map<std::string, CharacterGeometry>* char_geometries_ = nullptr;
  const std::map<std::string, CharacterGeometry>* backwards_char_geometries_ = nullptr;
  std::set<std::string> wordlist_;
  int32_t wordlist_position_ = 2;
  RegistrySegmenterPtr segmenter_;
  int32_t segmenter_type_ = 0;
  std::vector<std::unique_ptr<Segmenter>> segmenters_;
  // Each rewriter with the key it was created by.
  RegistryRewriterPtr rewriter_;
  std::string rewriter_key_;
  RegistryRewriterPtr graphemes_rewriter_;
  std::string graphemes_rewriter_key_;
  RegistryRewriterPtr codepoints_rewriter_;
  std::string codepoints_rewriter_key_;
  std::map<std::string, double> step_timings_ GUARDED_BY(timing_mutex_);
  Mutex timing_mutex_;
  std::unique_ptr<EdgeResultCache> edge_cache_;
  Mutex edge_cache_mutex_;
  bool ok_ = false;
};

// A ready recognizer built from descriptor ranges: a recognizer bundle (required), a character
// language model and a word list (each used when the RecognizerSpec says "BUNDLED" and the length
// is not 0), the language override (may be empty). `spec` receives the RecognizerSpec the
// recognizer was initialised with. Each range is checked against its file first. Null with one
// ERROR line when anything fails (bundle, RecognizerSpec, classifiers, Init, ranges); a bundle
// whose RecognizerSpec has no language, not exactly one base recognizer or parts it does not
// carry is refused before anything is built. The descriptors stay the caller's.
OverlappingRecognizer* GetOverlappingRecognizerFromFileDescriptors(
    int bundle_fd, int64_t bundle_offset, int64_t bundle_length, int lm_fd, int64_t lm_offset,
    int64_t lm_length, int wordlist_fd, int64_t wordlist_offset, int64_t wordlist_length,
    const std::string& language_code_override, RecognizerSpec* spec);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_OVERLAPPING_H_
