// SmallLogLinClassifier::Classify of a character-sized model beside a float forward pass of the
// same shape and activations (float weights, float dot products), and the compiled-in segmenter
// model per call.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "learning/lib/zeqo/models/loglin/compiled_small_loglin_classifiers.h"
#include "learning/lib/zeqo/models/loglin/small_loglin_classifier.h"

namespace {

// Opens in binary mode so no byte of the model is translated, then copies the whole stream buffer
// into a string. A path that cannot be opened gives an empty string rather than an error.
std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads four bytes, most significant first, whatever the byte order of the host: 00 00 01 02 gives
// 258. The view as uint8_t keeps bytes above 127 from being sign-extended into the higher bits.
// The length is not checked, so at + 4 must not exceed s.size().
uint32_t BigEndian32(const std::string& s, size_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data() + at);
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Reads the bits of an IEEE float stored most significant byte first, so 3F 80 00 00 gives 1.0f.
// The memcpy moves the bits without breaking the aliasing rules.
float BigEndianFloat(const std::string& s, size_t at) {
  const uint32_t bits = BigEndian32(s, at);
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

// The same model with dequantized float weights: one tanh hidden layer with bias, a tanh'd
// output layer with bias.
struct FloatModel {
  // The strides are the row lengths with bias, rounded up to a multiple of 16; weight t of row i
  // is at i * stride + t.
  uint32_t classes = 0, inputs = 0, hidden = 0, out_inputs = 0, hidden_stride = 0, out_stride = 0;
  std::vector<float> hidden_weights, output_weights;

  // Parses the output layer first, then the hidden layer, which is the reverse of the order
  // Classify runs them. The hidden header has no fixed position: it follows the last output
  // weight, so pos must advance by exactly one per weight byte. Bytes 8 to 12 are passed over
  // without being read.
  explicit FloatModel(const std::string& m) {
    classes = BigEndian32(m, 0);
    out_inputs = BigEndian32(m, 4);
    const float out_offset = BigEndianFloat(m, 13), out_scale = BigEndianFloat(m, 17);
    const uint32_t out_row = out_inputs + 1;
    // Integer division rounds up to whole groups of 16: a row of 16 stays 16, a row of 17 becomes
    // 32.
    out_stride = (out_row + 15) / 16 * 16;
    // The zero fill matters for the slots past the bias: the dot products run over the full
    // stride, and zeros there add nothing.
    output_weights.assign(size_t{classes} * out_stride, 0.0f);
    size_t pos = 21;
    for (uint32_t i = 0; i < classes; ++i) {
      // The last of the out_row weights, at t == out_inputs, is the bias. Each byte q stands for
      // out_offset + out_scale * q, so all rows of the layer share one range.
      for (uint32_t t = 0; t < out_row; ++t) {
        output_weights[size_t{i} * out_stride + t] =
            out_offset + out_scale * static_cast<uint8_t>(m[pos++]);
      }
    }
    // With 3 classes and 4 output inputs the loop above read 3 * 5 bytes, so this header starts at
    // 21 + 15 = 36.
    inputs = BigEndian32(m, pos);
    hidden = BigEndian32(m, pos + 4);
    const float offset = BigEndianFloat(m, pos + 8), scale = BigEndianFloat(m, pos + 12);
    pos += 16;
    hidden_stride = (inputs + 1 + 15) / 16 * 16;
    hidden_weights.assign(size_t{hidden} * hidden_stride, 0.0f);
    for (uint32_t j = 0; j < hidden; ++j) {
      for (uint32_t t = 0; t < inputs + 1; ++t) {
        hidden_weights[size_t{j} * hidden_stride + t] =
            offset + scale * static_cast<uint8_t>(m[pos++]);
      }
    }
  }

  // Returns the index of the best class and leaves normalized log scores in *scores. Equal scores
  // keep the lower index because the comparison is strict, and -1 comes back if there are no
  // classes. The features must number exactly inputs, as the next slot of x is taken by the bias.
  int Classify(const std::vector<float>& features, std::vector<float>* scores) const {
    std::vector<float> x(hidden_stride, 0.0f);
    std::copy(features.begin(), features.end(), x.begin());
    x[inputs] = 1.0f;
    // The constant 1 at h[hidden] has to meet the bias weight at index out_inputs of each output
    // row, so this relies on hidden being equal to out_inputs.
    std::vector<float> h(out_stride, 0.0f);
    for (uint32_t j = 0; j < hidden; ++j) {
      h[j] = tanhf(zeqo::loglin_internal::DotFloat(
          x.data(), &hidden_weights[size_t{j} * hidden_stride], hidden_stride));
    }
    h[hidden] = 1.0f;
    scores->resize(classes);
    int best = -1;
    float best_score = -3.4028235e38f;
    for (uint32_t i = 0; i < classes; ++i) {
      const float s = zeqo::loglin_internal::DotFloat(
          h.data(), &output_weights[size_t{i} * out_stride], out_stride);
      (*scores)[i] = s;
      if (s > best_score) best_score = s, best = static_cast<int>(i);
    }
    // Subtracting the same total from each score turns them into log probabilities without
    // changing which is largest. Two scores of 0 have the total ln 2, and both become about
    // -0.693.
    const float total = zeqo::loglin_internal::LogSumExp(*scores);
    for (float& s : *scores) s -= total;
    return best;
  }
};

// Reads the file on the first call. The string is never deleted, so the reference stays valid
// until the process ends.
const std::string& Model() {
  static const std::string* model = new std::string(ReadFile(HMM_LOGLIN_BENCH_MODEL));
  return *model;
}

// Makes repeatable inputs from -1 up to 0.998 without a random generator. For i = 1, 7919 % 1000 =
// 919, which gives 1.838 - 1 = 0.838.
std::vector<float> Features(size_t n) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>((i * 7919) % 1000) / 500.0f - 1.0f;
  return v;
}

// With argument 1, the caches are flushed (outside the timing) before every call, as when the
// recognizer did other work between two classifications.
void EvictCaches(benchmark::State& state) {
  if (state.range(0) == 0) return;
  // The timer stops before the static buffer is created, so the first call's 96 MiB allocation is
  // not measured either.
  state.PauseTiming();
  static std::vector<uint8_t>* buffer = new std::vector<uint8_t>(size_t{96} << 20);
  // One write in each 64-byte step is enough to pull the whole buffer through the caches and push
  // other data out.
  for (size_t i = 0; i < buffer->size(); i += 64) (*buffer)[i]++;
  benchmark::ClobberMemory();
  state.ResumeTiming();
}

void BM_QuantizedClassify(benchmark::State& state) {
  zeqo::SmallLogLinClassifier classifier;
  if (!classifier.LoadModel(Model())) {
    state.SkipWithError("model does not load");
    return;
  }
  // The feature count comes from the classifier, so it can only be asked for after the model has
  // loaded.
  const std::vector<float> features = Features(classifier.input_count());
  std::vector<float> scores;
  for (auto _ : state) {
    EvictCaches(state);
    benchmark::DoNotOptimize(classifier.Classify(features, &scores));
  }
}
// Argument 0 leaves the caches warm and 1 flushes them. EvictCaches reads range(0), so a benchmark
// that calls it must be registered with an argument.
BENCHMARK(BM_QuantizedClassify)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FloatForwardPass(benchmark::State& state) {
  const FloatModel model(Model());
  const std::vector<float> features = Features(model.inputs);
  std::vector<float> scores;
  for (auto _ : state) {
    EvictCaches(state);
    benchmark::DoNotOptimize(model.Classify(features, &scores));
  }
}
BENCHMARK(BM_FloatForwardPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Runs with warm caches only: it is registered without an argument and therefore must not call
// EvictCaches. Construction and loading happen once, before the timed loop.
void BM_CompiledSegmenterClassify(benchmark::State& state) {
  std::unique_ptr<zeqo::SmallLogLinClassifier> classifier(
      new zeqo::SmallLogLinClassifierzh20150406_wemoji_i18n_bundle_segmenter);
  classifier->LoadModel("");
  const std::vector<float> features = Features(classifier->input_count());
  std::vector<float> scores;
  for (auto _ : state) benchmark::DoNotOptimize(classifier->Classify(features, &scores));
}
BENCHMARK(BM_CompiledSegmenterClassify)->Unit(benchmark::kMicrosecond);

}  // namespace
