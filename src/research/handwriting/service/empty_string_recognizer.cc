/*
 * Answers a request with one fixed result and reads the ink only to outline it when segmentation
 * is asked for.
 */
#include "research/handwriting/service/empty_string_recognizer.h"

#include <map>
#include <string>

namespace research_handwriting {

void EmptyStringRecognizer::Init(const RecognizerSpec&) {}

void EmptyStringRecognizer::RecognizeImpl(const RecognitionRequest& request,
                                          RecognitionResponse* response) {
  const std::map<std::string, double> only_empty = {{"", 0.0}};
  AddTopResultsFromMap(only_empty, 1, response);
  // Segments are attached to results already in the response, so this has to follow the append.
  if (request.enable_external_segmentation()) AddWholeInkSegmentation(request, response);
}

REGISTER_REF_COUNTED_CLASS(AbstractRecognizer, std::string, EmptyStringRecognizer, "empty_string");

}  // namespace research_handwriting
