// Helpers of the recognizer's JNI layer (wordrecognizer-jni.cc) that its tests also reach: the
// copy of a response's results and their segmentations into the host's result object.

#ifndef RESEARCH_HANDWRITING_MOBILE_JNI_WORDRECOGNIZER_JNI_H_
#define RESEARCH_HANDWRITING_MOBILE_JNI_WORDRECOGNIZER_JNI_H_

#include <jni.h>

#include <cstdint>
#include <string>
#include <vector>

#include "research/handwriting/proto/service.pb.h"

// The segments of one result: per segment its text and its ink ranges (start stroke, start
// point, end stroke, end point).
struct ResultSegmentation {
  std::vector<std::string> substrings;
  std::vector<std::vector<std::vector<int32_t>>> inkranges;
};

namespace hwr {

// Copies the response's labels, scores and, when any result has a segment, one segmentation per
// result (empty for a result without segments). Logs the first result's label length and score.
void CollectRecognitionResults(const research_handwriting::RecognitionResponse& response,
                               std::vector<std::string>* results, std::vector<float>* scores,
                               std::vector<ResultSegmentation>* segmentations);

// Fills the host's result object (any class with the fields results, scores,
// segmentationStrings and segmentationPoints). Everything is built before a field is set, so a
// failure (logged, no exception left pending) leaves the object unchanged. Without
// segmentations both segmentation fields become null.
void CopyResultsToJNIResult(JNIEnv* env, const std::vector<std::string>& results,
                            const std::vector<float>& scores,
                            const std::vector<ResultSegmentation>& segmentations, jobject result);

}  // namespace hwr

#endif  // RESEARCH_HANDWRITING_MOBILE_JNI_WORDRECOGNIZER_JNI_H_
