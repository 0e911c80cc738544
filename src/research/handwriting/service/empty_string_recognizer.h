// A recognizer that always answers the empty text with cost 0.

#ifndef RESEARCH_HANDWRITING_SERVICE_EMPTY_STRING_RECOGNIZER_H_
#define RESEARCH_HANDWRITING_SERVICE_EMPTY_STRING_RECOGNIZER_H_

#include "research/handwriting/service/recognizer.h"

namespace research_handwriting {

class EmptyStringRecognizer : public AbstractRecognizer {
 public:
  // Keeps nothing.
  void Init(const RecognizerSpec& spec) override;
  // Appends one result (empty label, score 0), with its whole-ink segment when the request asks
  // for external segmentation.
  void RecognizeImpl(const RecognitionRequest& request, RecognitionResponse* response) override;
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SERVICE_EMPTY_STRING_RECOGNIZER_H_
