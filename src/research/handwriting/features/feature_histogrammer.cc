/*
 * Finds the bin of a value by binary search over trained boundaries, tallies the points of an ink
 * in one row per histogram, and turns the tallies into floats. Each histogrammer must be given its
 * boundaries through Init before counting; CountHistograms then reshapes and clears the counts
 * itself, so one HistogramCounts can be reused between inks.
 */
#include "research/handwriting/features/feature_histogrammer.h"

#include <algorithm>
#include <cmath>

#include "base/port/logging.h"

namespace research_handwriting {

void FeatureHistogrammer::Init(const HistogramBoundaries& proto, float* storage) {
  // The pointer doubles as the mark that Init has run.
  CHECK(boundaries_ == nullptr) << "Can only initalize FeatureHistogrammer once.";
  num_boundaries_ = proto.boundaries_size();
  boundaries_ = storage;
  std::copy(proto.boundaries().begin(), proto.boundaries().end(), storage);
}

void FeatureHistogrammer::ToProto(HistogramBoundaries* proto) const {
  proto->Clear();
  for (int32_t j = 0; j < num_boundaries_; ++j) proto->add_boundaries(boundaries_[j]);
}

int32_t FeatureHistogrammer::Bin(float value) const {
  // Every comparison with NaN is false, so the search below would put it in bin 0.
  if (std::isnan(value)) return -1;
  const float* begin = boundaries_;
  const float* end = begin + num_boundaries_;
  // The search relies on ascending boundaries. With 0.5 and 1.0, the value 0.5 gives bin 0 and 0.7
  // gives bin 1; among equal boundaries the first wins.
  const float* at = std::lower_bound(begin, end, value);
  return at == end ? -1 : static_cast<int32_t>(at - begin);
}

void HistogramCounts::Reset(int32_t rows, int32_t columns) {
  rows_ = std::max(rows, 0);
  columns_ = std::max(columns, 0);
  counts_.assign(static_cast<size_t>(rows_) * columns_, 0);
}

void HistogramCounts::Increment(int32_t row, int32_t column) {
  uint16_t& count = counts_[static_cast<size_t>(row) * columns_ + column];
  // Without the test a full 16-bit count would wrap to 0.
  if (count < UINT16_MAX) ++count;
}

void HistogramCounts::ToFeatures(bool normalize, bool root, std::vector<float>* features) const {
  features->assign(counts_.size(), 0.0f);
  for (int32_t r = 0; r < rows_; ++r) {
    float scale = 1.0f;
    if (normalize) {
      float sum = 0.0f;
      for (int32_t c = 0; c < columns_; ++c) sum += count(r, c);
      if (sum == 0.0f) {
        LOG(WARNING) << "Normalizing an empty histogram. All entries 0.";
        // Dividing by 1 keeps the row at 0 where 0 / 0 would give NaN.
        sum = 1.0f;
      }
      scale = 1.0f / sum;
    }
    for (int32_t c = 0; c < columns_; ++c) {
      // Counts 2, 1, 1 become 0.5, 0.25, 0.25, and with the root about 0.707, 0.5, 0.5.
      float value = normalize ? count(r, c) * scale : count(r, c);
      if (root) value = std::sqrt(value);
      (*features)[static_cast<size_t>(r) * columns_ + c] = value;
    }
  }
}

void CountHistograms(const std::vector<FeatureHistogrammer>& histogrammers, int32_t bins,
                     const InkFeatures& ink_features, PointValues which, HistogramCounts* counts) {
  const int32_t rows = static_cast<int32_t>(histogrammers.size());
  counts->Reset(rows, bins);
  // With no columns the clamp below would yield column -1.
  if (counts->columns() == 0) return;
  bool warned = false;
  for (const StrokeFeatures& stroke : ink_features.strokes()) {
    for (const PointFeatures& point : stroke.points()) {
      const auto& values =
          which == PointValues::kPointwise ? point.values() : point.context_values();
      const int32_t n = std::min(rows, values.size());
      for (int32_t k = 0; k < n; ++k) {
        const FeatureHistogrammer& histogrammer = histogrammers[k];
        // Without boundaries the fallback bin below would be -1.
        if (histogrammer.num_boundaries() == 0) continue;
        int32_t bin = histogrammer.Bin(values.Get(k));
        if (bin < 0) {
          if (!warned) LOG(WARNING) << "No bin for value";
          warned = true;
          // This is the last boundary's bin, not the last column: with 2 boundaries and 5 bins it
          // is bin 1.
          bin = histogrammer.num_boundaries() - 1;
        }
        // Bins beyond the columns are gathered in the last column.
        counts->Increment(k, std::min(bin, counts->columns() - 1));
      }
    }
  }
}

void CountPointwiseHistograms(const std::vector<FeatureHistogrammer>& histogrammers,
                              const InkFeatureSettings& settings, const InkFeatures& ink_features,
                              HistogramCounts* counts) {
  CountHistograms(histogrammers, settings.pointwise_histogram_bins(), ink_features,
                  PointValues::kPointwise, counts);
}

void CountContextHistograms(const std::vector<FeatureHistogrammer>& histogrammers,
                            const InkFeatureSettings& settings, const InkFeatures& ink_features,
                            HistogramCounts* counts) {
  CountHistograms(histogrammers, settings.context_histogram_bins(), ink_features,
                  PointValues::kContext, counts);
}

}  // namespace research_handwriting
