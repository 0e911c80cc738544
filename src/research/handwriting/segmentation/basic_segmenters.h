// Segmenters that cut from the ink's geometry and timing alone: stroke starts, turning points of
// the y sequence (on a smoothed copy), evenly spaced points between them, pen-speed minima,
// every point, or nothing. Every cut scores 1.0; every kind but NoSegmenter clears the cuts.
//
// SegmenterSpec max_cuts_between bounds the "between" cuts of one gap; min_points_between_cuts (m)
// is the margin kept free at both ends of a stroke for turning points, the smallest gap per
// "between" cut and the smallest distance of a velocity cut from the cut before it.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_BASIC_SEGMENTERS_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_BASIC_SEGMENTERS_H_

#include "research/handwriting/segmentation/segmenter.h"

namespace research_handwriting {

// Kind 0: point 0 of every stroke but the first (type 0).
class StrokeBoundarySegmenter : public Segmenter {
 public:
  void Segment(const Ink& ink, Cuts* cuts) override;
};

// Kind 12: every point but the ink's first (type 9).
class EveryPointSegmenter : public Segmenter {
 public:
  void Segment(const Ink& ink, Cuts* cuts) override;
};

// Kind 6: no cut; the cuts are left as they are.
class NoSegmenter : public Segmenter {
 public:
  void Segment(const Ink& ink, Cuts* cuts) override;
};

// Kind 1: the minima of each smoothed stroke (type 1), then the next stroke's start.
class MinimaSegmenter : public Segmenter {
 public:
  void Segment(const Ink& ink, Cuts* cuts) override;
};

// Kind 3: minima (type 1) and maxima (type 2) in point order, then the next stroke's start.
class MinimaAndMaximaSegmenter : public Segmenter {
 public:
  void Segment(const Ink& ink, Cuts* cuts) override;
};

// Kind 4: the minima with evenly spaced cuts (type 3) in the gaps before, between and after
// them, then the next stroke's start.
class MinimaAndBetweenSegmenter : public Segmenter {
 public:
  void Segment(const Ink& ink, Cuts* cuts) override;
  // Appends n = min(max_cuts_between, (end - start) / m - 1) cuts (type 3) at
  // start + k (end - start) / (n + 1), k = 1 ... n, truncated. Returns n (negative, nothing
  // appended, for a short gap).
  int AddCutsBetween(int stroke, int end, int start, double score, Cuts* cuts) const;

 protected:
  // The key-4 cuts, with maxima as turning points too when `maxima`.
  void SegmentWithTurningPoints(const Ink& ink, bool maxima, Cuts* cuts) const;
};

// Kind 14: as kind 4 with maxima (type 2) as turning points too.
class MinimaAndMaximaAndBetweenSegmenter : public MinimaAndBetweenSegmenter {
 public:
  void Segment(const Ink& ink, Cuts* cuts) override;
};

// Kind 15: evenly spaced cuts over each whole stroke, then the next stroke's start.
class StrokesAndBetweenSegmenter : public MinimaAndBetweenSegmenter {
 public:
  void Segment(const Ink& ink, Cuts* cuts) override;
};

// Kind 5: minima of the pen speed within 60 time units on both sides (type 4), then the next
// stroke's start. An ink whose first stroke has no time per point gets the kind-4 cuts (WARNING).
class VelocityMinimaSegmenter : public MinimaAndBetweenSegmenter {
 public:
  void Segment(const Ink& ink, Cuts* cuts) override;
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_BASIC_SEGMENTERS_H_
