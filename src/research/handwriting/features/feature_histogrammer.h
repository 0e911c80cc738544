// Histograms over the points of an ink: per histogrammed per-point value, how many points fall
// into each of a fixed set of trained bins. Bin j holds the values above boundary j - 1 up to
// boundary j.

#ifndef RESEARCH_HANDWRITING_FEATURES_FEATURE_HISTOGRAMMER_H_
#define RESEARCH_HANDWRITING_FEATURES_FEATURE_HISTOGRAMMER_H_

#include <cstdint>
#include <vector>

#include "research/handwriting/proto/inkfeatures.pb.h"

namespace research_handwriting {

class FeatureHistogrammer {
 public:
  // Copies the boundaries into `storage` (room for all of them), which must outlive this
  // object. Once only.
  void Init(const HistogramBoundaries& proto, float* storage);
  void ToProto(HistogramBoundaries* proto) const;

  int32_t num_boundaries() const { return num_boundaries_; }
  const float* boundaries() const { return boundaries_; }

  // The smallest j with value <= boundary j; -1 when no boundary holds the value (above the
  // last one, or NaN).
  int32_t Bin(float value) const;

 private:
  float* boundaries_ = nullptr;
  int32_t num_boundaries_ = 0;
};

// R rows (histograms) of M bins of 16-bit counts.
class HistogramCounts {
 public:
  void Reset(int32_t rows, int32_t columns);
  int32_t rows() const { return rows_; }
  int32_t columns() const { return columns_; }
  uint16_t count(int32_t row, int32_t column) const {
    return counts_[static_cast<size_t>(row) * columns_ + column];
  }
  // Adds one, saturating at 65535.
  void Increment(int32_t row, int32_t column);

  // R x M floats row by row: with `normalize` each count divided by its row's sum (an empty row
  // warns and stays 0), then with `root` its square root.
  void ToFeatures(bool normalize, bool root, std::vector<float>* features) const;

 private:
  int32_t rows_ = 0;
  int32_t columns_ = 0;
  std::vector<uint16_t> counts_;
};

// Which per-point values a histogram counts.
enum class PointValues { kPointwise, kContext };

// Counts value k of every point (PointFeatures values or context_values) into row k of `counts`,
// shaped histogrammers.size() x bins. A value no boundary holds counts in the last boundary's bin,
// with one WARNING "No bin for value" per call; a point lacking value k counts nothing in row k.
void CountHistograms(const std::vector<FeatureHistogrammer>& histogrammers, int32_t bins,
                     const InkFeatures& ink_features, PointValues which, HistogramCounts* counts);

// The two histogram blocks: `values` with pointwise_histogram_bins, `context_values` with
// context_histogram_bins.
void CountPointwiseHistograms(const std::vector<FeatureHistogrammer>& histogrammers,
                              const InkFeatureSettings& settings, const InkFeatures& ink_features,
                              HistogramCounts* counts);
void CountContextHistograms(const std::vector<FeatureHistogrammer>& histogrammers,
                            const InkFeatureSettings& settings, const InkFeatures& ink_features,
                            HistogramCounts* counts);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_FEATURES_FEATURE_HISTOGRAMMER_H_
