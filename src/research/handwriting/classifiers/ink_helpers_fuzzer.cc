// Runs the ink and sub-ink helpers over a parsed SubInk, whatever its strokes, cuts and ids.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "research/handwriting/classifiers/util.h"
#include "research/handwriting/util/ink_util.h"

// Return values and outputs are not compared with anything; an input stands out only by a crash, a
// hang or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  research_handwriting::SubInk sub_ink;
  if (!sub_ink.ParsePartialFromArray(data, static_cast<int>(size))) return 0;
  const research_handwriting::Ink& ink = sub_ink.ink();
  const research_handwriting::Cuts& cuts = sub_ink.cuts();
  // The verdict is not used as a gate, so the helpers below also run on inks it refuses.
  research_handwriting::IsValidInk(ink);

  research_handwriting::Ink part;
  research_handwriting::SubInkToInk(sub_ink, &part);
  research_handwriting::CountMatchingLeadingSegments(ink, cuts, part, cuts);
  research_handwriting::CountMatchingLeadingSegments(ink, cuts, ink, cuts);
  for (const research_handwriting::Cut& cut : cuts.cuts()) {
    research_handwriting::Cut next;
    research_handwriting::NextCut(cut, ink, &next);
  }

  std::vector<research_handwriting::BoundingBox> boxes;
  research_handwriting::StrokeBoundingBoxes(ink, &boxes);
  research_handwriting::CountDots(ink);
  int64_t points = 0;
  // Summed in 64 bits over all strokes. A single stroke of 2000 points has 1999 segments, hence
  // about two million pairs.
  for (const research_handwriting::Stroke& stroke : ink.strokes()) points += stroke.x_size();
  // The crossing count is quadratic in the segments.
  if (points <= 2000) research_handwriting::CountIntersections(ink);

  // The ink is a const reference into the parsed message, while both helpers change their argument
  // in place. The rotation works on what the filter left.
  research_handwriting::Ink filtered = ink;
  research_handwriting::FilterInkOutliers(&filtered);
  research_handwriting::RotateInkAroundCentroid(0.5, &filtered);
  return 0;
}
