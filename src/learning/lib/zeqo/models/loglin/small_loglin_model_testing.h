// Test kit: writes serialized small log-linear classifier models (the format LoadModel reads).

#ifndef LEARNING_LIB_ZEQO_MODELS_LOGLIN_SMALL_LOGLIN_MODEL_TESTING_H_
#define LEARNING_LIB_ZEQO_MODELS_LOGLIN_SMALL_LOGLIN_MODEL_TESTING_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zeqo {
namespace loglin_testing {

enum ModelFlags : uint8_t {
  kOutputBias = 1,
  kHiddenLayers = 2,
  kFirstHiddenBias = 4,
  kTanh = 16,
  kExplicitLayerCount = 32,
};

struct HiddenLayerSpec {
  uint32_t inputs = 0;
  uint32_t outputs = 0;
  float offset = 0.0f;
  float scale = 1.0f;
  // outputs rows of inputs (+1 with a bias) bytes.
  std::vector<std::vector<uint8_t>> rows;
};

struct ModelSpec {
  uint32_t num_classes = 0;
  uint32_t num_inputs = 0;
  uint32_t reserved = 256;
  uint8_t flags = 0;
  float output_offset = 0.0f;
  float output_scale = 1.0f;
  // num_classes rows of num_inputs (+1 with the output bias) bytes.
  std::vector<std::vector<uint8_t>> output_rows;
  std::vector<HiddenLayerSpec> hidden;
};

inline void AppendUint32(uint32_t v, std::string* out) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(v >> shift));
}

inline void AppendFloat(float f, std::string* out) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  AppendUint32(bits, out);
}

// The serialized form of `spec`, rows written as given.
inline std::string SerializeModel(const ModelSpec& spec) {
  std::string out;
  AppendUint32(spec.num_classes, &out);
  AppendUint32(spec.num_inputs, &out);
  AppendUint32(spec.reserved, &out);
  out.push_back(static_cast<char>(spec.flags));
  AppendFloat(spec.output_offset, &out);
  AppendFloat(spec.output_scale, &out);
  for (const auto& row : spec.output_rows) out.append(row.begin(), row.end());
  if (spec.flags & kHiddenLayers) {
    if (spec.flags & kExplicitLayerCount) AppendUint32(spec.hidden.size(), &out);
    for (const HiddenLayerSpec& layer : spec.hidden) {
      AppendUint32(layer.inputs, &out);
      AppendUint32(layer.outputs, &out);
      AppendFloat(layer.offset, &out);
      AppendFloat(layer.scale, &out);
      for (const auto& row : layer.rows) out.append(row.begin(), row.end());
    }
  }
  return out;
}

}  // namespace loglin_testing
}  // namespace zeqo

#endif  // LEARNING_LIB_ZEQO_MODELS_LOGLIN_SMALL_LOGLIN_MODEL_TESTING_H_
