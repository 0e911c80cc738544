// Segmenters propose the points at which an ink may be cut into substrokes. Every kind is made
// by its SegmenterSpec kind (`segmenter`) from one registry, configured once by Init and may then
// segment any number of inks; each Segment call is independent of the previous ones.
//
//   std::unique_ptr<Segmenter> s(CreateSegmenter(spec.segmenter(), true));
//   if (s == nullptr || !s->Init(spec)) ...;   // no such kind, or a refused SegmenterSpec
//   Cuts cuts;
//   s->Segment(ink, &cuts);

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_SEGMENTER_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_SEGMENTER_H_

#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/recognizer_spec.pb.h"
#include "util/registration/proxy_ptr_base.h"
#include "util/registration/ref_counted_simple_registry.h"

namespace research_handwriting {

class Segmenter {
 public:
  Segmenter() = default;
  virtual ~Segmenter() = default;
  Segmenter(const Segmenter&) = delete;
  Segmenter& operator=(const Segmenter&) = delete;

  // Keeps a copy of `spec`. False, with one ERROR line, for a SegmenterSpec this kind cannot run
  // with (stored SegmenterSpecs come from outside the library); the segmenter must not segment
  // then.
  virtual bool Init(const SegmenterSpec& spec);
  // Writes the kind's cuts of `ink` into `cuts`.
  virtual void Segment(const Ink& ink, Cuts* cuts) = 0;

  const SegmenterSpec& spec() const { return spec_; }

 protected:
  SegmenterSpec spec_;
};

typedef util::RefCountedSimpleRegistry<Segmenter, SegmenterSpec_Segmenter> SegmenterRegistry;
typedef util::ProxyPtr<Segmenter, SegmenterSpec_Segmenter> SegmenterPtr;

// A new segmenter of kind `key`, owned by the caller (give it back with
// SegmenterRegistry::Release or delete it), or null for a kind without a creator. With
// `run_hook` a creator's refusal also gives null.
Segmenter* CreateSegmenter(const SegmenterSpec_Segmenter& key, bool run_hook);

// Appends the cut (stroke, point) with `score` narrowed to float and `type`.
void AddCut(int stroke, int point, double score, int type, Cuts* cuts);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_SEGMENTER_H_
