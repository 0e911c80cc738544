// The stroke direction image: one row per line segment of the ink holding its direction
// spread over two neighbouring angle bins, resampled to a fixed number of rows.

#ifndef RESEARCH_HANDWRITING_FEATURES_STROKE_DIRECTION_H_
#define RESEARCH_HANDWRITING_FEATURES_STROKE_DIRECTION_H_

#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/inkfeatures.pb.h"

namespace research_handwriting {

// Replaces `ink_features` stroke_direction_image by a stroke_direction_bins x stroke_direction_rows
// byte image. Column 0 is the angle -pi; angle 0 (rightward) lies halfway. An ink without segments
// gives an image of zeros; a segment whose angle is not finite gives a row of zeros.
void ComputeStrokeDirectionImage(const Ink& ink, const InkFeatureSettings& settings,
                                 InkFeatures* ink_features);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_FEATURES_STROKE_DIRECTION_H_
