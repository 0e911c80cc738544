/*
 * Ranks scored labels into a response and supplies the fatal defaults for optional operations. The
 * map variant turns its entries into cost and label pairs and passes them to the vector variant,
 * which sorts the best ones to the front and appends them. Segmentation is a separate step over
 * results that are already in the response.
 */
#include "research/handwriting/service/recognizer.h"

#include <algorithm>
#include <cmath>

#include "base/port/logging.h"

namespace research_handwriting {

AbstractRecognizer::~AbstractRecognizer() {}

void AbstractRecognizer::RecognizeBatch(const RecognitionRequest&,
                                        const std::vector<std::vector<int>>&,
                                        std::vector<RecognitionResponse*>*) {
  LOG(FATAL) << "RecognizeBatch not implemented.";
}

void AbstractRecognizer::RecognizeInk(const Ink&, RecognitionResponse*) {
  LOG(FATAL) << "RecognizeInk not implemented.";
}

bool ScoredLabelLess(const std::pair<float, std::string>& a,
                     const std::pair<float, std::string>& b) {
  const bool a_nan = std::isnan(a.first);
  const bool b_nan = std::isnan(b.first);
  // When just one side is NaN, a goes first exactly if b is the NaN. Two NaNs skip the cost
  // comparison and are ordered by label.
  if (a_nan != b_nan) return b_nan;
  if (!a_nan && a.first != b.first) return a.first < b.first;
  return a.second < b.second;
}

void AddTopResults(ScoredLabels* candidates, int n, RecognitionResponse* response) {
  // Has to come before the cast to size_t, which would turn -1 into a huge count and let every
  // candidate through.
  if (n <= 0) return;
  const size_t k = std::min(static_cast<size_t>(n), candidates->size());
  std::partial_sort(candidates->begin(), candidates->begin() + k, candidates->end(),
                    ScoredLabelLess);
  for (size_t i = 0; i < k; ++i) {
    RecognitionResult* result = response->add_result();
    result->set_label((*candidates)[i].second);
    result->set_score((*candidates)[i].first);
  }
}

void AddTopResultsFromMap(const std::map<std::string, double>& candidates, int n,
                          RecognitionResponse* response) {
  ScoredLabels pairs;
  pairs.reserve(candidates.size());
  for (const auto& entry : candidates) {
    pairs.emplace_back(static_cast<float>(entry.second), entry.first);
  }
  AddTopResults(&pairs, n, response);
}

void AddWholeInkSegmentation(const RecognitionRequest& request, RecognitionResponse* response) {
  const Ink& ink = request.ink();
  for (RecognitionResult& result : *response->mutable_result()) {
    ExternalSegmentation* segmentation = result.mutable_external_segmentation();
    // Drops segments set earlier, so a repeated call still leaves one segment per result.
    segmentation->Clear();
    ExternalSegment* segment = segmentation->add_segment();
    segment->set_label(result.label());
    if (ink.strokes_size() > 0) {
      ExternalInkRange* range = segment->add_ink_range();
      range->set_start_stroke(0);
      range->set_start_point(0);
      range->set_end_stroke(ink.strokes_size() - 1);
      // The end point is inclusive: a last stroke of five points gives 4.
      range->set_end_point(ink.strokes(ink.strokes_size() - 1).x_size() - 1);
    }
  }
}

}  // namespace research_handwriting
