/*
 * Marks lattice edges whose ink cuts through a stroke. Stroke coverage is computed for the
 * sub-inks first, then the feature indices are looked up once, and one pass over the edges picks
 * an index from the label.
 */
#include "research/handwriting/segmentation/whole_stroke_heuristics.h"

#include <string>

#include "research/handwriting/util/char_props.h"
#include "util/utf8/unicode_property.h"

namespace research_handwriting {

void InsertWholeStrokeHeuristics(SegmentationLattice* lattice, const Cuts& cuts) {
  // The whole_strokes flag read at the end of the edge loop depends on these cuts, so this has to
  // run first.
  for (const auto& info : lattice->sub_ink_infos()) info->ComputeStrokeCoverage(cuts);
  const int32_t other = lattice->GetOrAddFeatureIndex("PartialStrokeOther");
  const int32_t devanagari = lattice->GetOrAddFeatureIndex("PartialStrokeDevanagari");
  const int32_t isolated = lattice->GetOrAddFeatureIndex("PartialStrokeIsolatedArabic");
  const int32_t connected = lattice->GetOrAddFeatureIndex("PartialStrokeConnectedArabic");
  const int32_t unknown = lattice->GetOrAddFeatureIndex("PartialStrokeUnknownArabic");
  for (const auto& edge : lattice->edges()) {
    if (edge->kept || edge->sub_ink_info == nullptr || edge->label.empty()) continue;
    const std::string& label = edge->label;
    if (IsLowerCaseUtf8Char(label.c_str()) || IsUpperCaseUtf8Char(label.c_str()) ||
        IsTitleCaseUtf8Char(label.c_str())) {
      continue;
    }
    int32_t feature = other;
    if (IsDevanagari(label)) {
      feature = devanagari;
    } else if (IsIsolatedArabicForm(label)) {
      feature = isolated;
    } else if (IsConnectedArabicForm(label)) {
      feature = connected;
    } else if (IsDualJoiningArabic(label)) {
      // U+0644 fails both form tests and lands here, while U+0627 fails this one too and stays
      // with other.
      feature = unknown;
    }
    if (!edge->sub_ink_info->whole_strokes) edge->features.emplace_back(feature, 1.0);
  }
}

}  // namespace research_handwriting
