// Word-level preprocessing: the fixed sequence of switchable steps that prepares the whole ink
// of a request before it is cut (time repair, flipping, slope correction, line joining, size
// normalisation, median centring, hook and slant correction, pen-up strokes, resampling,
// smoothing and headline removal), with the mapping of every result point to the point it
// stands for in the ink as it was after line joining.

#ifndef RESEARCH_HANDWRITING_FEATURES_WORD_LEVEL_PREPROCESSING_H_
#define RESEARCH_HANDWRITING_FEATURES_WORD_LEVEL_PREPROCESSING_H_

#include "research/handwriting/features/resampling.h"
#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/inkfeatures.pb.h"

namespace research_handwriting {

// `output` and `mapping` are overwritten; the input is not changed. Options not in this build
// are fatal (stored settings that ask for them are refused at load). An ink without strokes is
// copied with an empty mapping.
void WordLevelPreprocess(const Ink& input, const WordLevelPreprocessingSettings& settings,
                         Ink* output, PointMapping* mapping);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_FEATURES_WORD_LEVEL_PREPROCESSING_H_
