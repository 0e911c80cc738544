/*
 * Holds what the segmenter kinds share: an Init that stores and checks the SegmenterSpec, creation
 * by key through the registry, and the helper that appends one cut.
 */
#include "research/handwriting/segmentation/segmenter.h"

#include <string>

#include "base/port/logging.h"
#include "research/handwriting/proto/config_checks.h"

namespace research_handwriting {

bool Segmenter::Init(const SegmenterSpec& spec) {
  // Copied before the check, so spec() returns a refused SegmenterSpec too.
  spec_.CopyFrom(spec);
  std::string error;
  if (!CheckSegmenterSpec(spec, &error)) {
    LOG(ERROR) << error;
    return false;
  }
  return true;
}

Segmenter* CreateSegmenter(const SegmenterSpec_Segmenter& key, bool run_hook) {
  return SegmenterRegistry::Create(key, run_hook);
}

void AddCut(int stroke, int point, double score, int type, Cuts* cuts) {
  CHECK(cuts != nullptr);
  Cut* cut = cuts->add_cuts();
  cut->set_stroke(stroke);
  cut->set_point(point);
  cut->set_score(static_cast<float>(score));
  cut->set_type(static_cast<Cut::CutType>(type));
}

}  // namespace research_handwriting
