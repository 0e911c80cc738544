// SmallLogLinClassifier: a softmax classifier with 8-bit quantized weights, optionally behind
// hidden layers whose inputs are quantized to 8 bits on the fly. Scores are natural-log class
// probabilities.
//
//   std::unique_ptr<SmallLogLinClassifier> c(new SmallLogLinClassifier);
//   if (!c->LoadModel(bytes)) ...;          // refused: logged, the object is unchanged
//   std::vector<float> scores;
//   int best = c->Classify(features, &scores);
//
// Loaded models own their weights; compiled-in subclasses point them at read-only tables.
// Classify only reads the object: any number of threads may classify with one model.

#ifndef LEARNING_LIB_ZEQO_MODELS_LOGLIN_SMALL_LOGLIN_CLASSIFIER_H_
#define LEARNING_LIB_ZEQO_MODELS_LOGLIN_SMALL_LOGLIN_CLASSIFIER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zeqo {

// Aligned buffers for weight rows and layer inputs.
class AlignedAllocator {
 public:
  explicit AlignedAllocator(int alignment) : alignment_(alignment) {}

  // n bytes aligned to the alignment (at least 4); null only when n is 0.
  uint8_t* AllocateBytes(size_t n) const;
  // n floats aligned to four times the alignment; null only when n is 0.
  float* AllocateFloats(size_t n) const;
  // The smallest multiple of the alignment not below n.
  int RoundUp(int n) const { return alignment_ * ((n + alignment_ - 1) / alignment_); }
  int alignment() const { return alignment_; }
  // Releases a buffer of either kind; null does nothing.
  static void Free(void* p);

 private:
  char flag_ = 0;  // Unused.
  int alignment_;
};

class SmallLogLinClassifier {
 public:
  SmallLogLinClassifier();
  virtual ~SmallLogLinClassifier();
  SmallLogLinClassifier(const SmallLogLinClassifier&) = delete;
  SmallLogLinClassifier& operator=(const SmallLogLinClassifier&) = delete;

  // Parses a serialized model (big-endian counts and floats, the output layer first, then the
  // hidden layers in order of application). A model that does not fit its declared sizes is
  // refused with one ERROR line and false; the object is then unchanged.
  virtual bool LoadModel(const std::string& sin);

  // Fills `scores` with the log-probability of each class; returns the best class, or -1 when
  // no class scored above the lowest finite float. A vector longer than the first layer's
  // buffer is refused: ERROR, every score -inf, -1.
  int Classify(const std::vector<float>& features, std::vector<float>* scores) const;
  // Classify of each vector in order.
  void ClassifyBatch(const std::vector<std::vector<float>>& features, std::vector<int>* labels,
                     std::vector<std::vector<float>>* scores) const;

  uint32_t num_classes() const { return num_classes_; }
  // Inputs of the first layer: the first hidden layer's, else the output layer's.
  uint32_t input_count() const {
    return num_hidden_layers_ > 0 ? hidden_input_counts_[0] : num_inputs_;
  }

 protected:
  // For each hidden layer and output row, the sum of the row's used weight bytes.
  void ComputeRowSums();
  // Forgets the per-layer arrays and weight matrices without freeing them: a compiled-in model
  // calls it before the base destructor, as they point into read-only tables.
  void DetachTables();

  uint32_t num_classes_;
  uint32_t num_inputs_;
  uint32_t reserved_count_;
  uint32_t output_row_length_;
  uint32_t output_stride_;
  bool output_bias_;
  bool has_hidden_layers_;
  uint32_t* hidden_output_counts_;
  bool first_hidden_bias_;
  bool tanh_activation_;
  bool explicit_layer_count_;
  uint32_t num_hidden_layers_;
  uint32_t* hidden_input_counts_;
  uint32_t* hidden_strides_;
  float* hidden_offsets_;
  float* hidden_scales_;
  float output_offset_;
  float output_scale_;
  uint8_t* output_weights_;
  std::vector<uint8_t*> hidden_weights_;
  std::vector<std::vector<uint32_t>> hidden_row_sums_;
  AlignedAllocator allocator_;

 private:
  // Parses into this fresh object; false (logged) when the model does not fit.
  bool Parse(const std::string& sin);
  void Swap(SmallLogLinClassifier* other);
  // Whether layer i (the output layer when i == num_hidden_layers_) has a bias input.
  bool LayerHasBias(uint32_t i) const;
  // Writes `values` (tanh'd when asked) into a zeroed float buffer of `stride` entries, with 1.0
  // at `bias_index` unless it is negative. The caller frees the buffer.
  float* PrepareLayerInput(const std::vector<float>& values, bool apply_tanh, uint32_t stride,
                           int64_t bias_index) const;
  void ApplyHiddenLayer(uint32_t layer, const float* x, std::vector<float>* out) const;
  void ApplyOutputLayer(const float* x, std::vector<float>* scores, float* best_score,
                        int* best_index) const;
};

// A new compiled-in classifier registered under "SmallLogLinClassifier" + name, else the
// fallback's result (when a fallback is given), else null. The caller owns the result and still
// calls LoadModel on it.
SmallLogLinClassifier* CreateCompiledSmallLogLinClassifier(const std::string& name,
                                                           SmallLogLinClassifier* (*fallback)());

namespace loglin_internal {

// Dot products over whole blocks of 16 entries (n is a multiple of 16), summed in one fixed
// order on every build: sixteen lane sums, then the lanes pairwise.
uint32_t DotUint8(const uint8_t* a, const uint8_t* b, uint32_t n);
float DotFloat(const float* x, const float* w, uint32_t n);
// Lays out each block of 16 inputs as DotFloatUint8 reads them: xp[4k + j] = x[4j + k].
void PermuteForDot(const float* x, float* xp, uint32_t n);
// The dot product of the inputs x (given permuted, as xp) with a row of weight bytes.
float DotFloatUint8(const float* xp, const uint8_t* w, uint32_t n);
// The same three without SIMD, bit for bit.
uint32_t PortableDotUint8(const uint8_t* a, const uint8_t* b, uint32_t n);
float PortableDotFloat(const float* x, const float* w, uint32_t n);
float PortableDotFloatUint8(const float* xp, const uint8_t* w, uint32_t n);
// log(sum(exp(v))) as the classifier normalises: log1p of the sum of exp(v - max) over every
// element but the first maximum, plus the maximum.
float LogSumExp(const std::vector<float>& v);

}  // namespace loglin_internal

}  // namespace zeqo

#endif  // LEARNING_LIB_ZEQO_MODELS_LOGLIN_SMALL_LOGLIN_CLASSIFIER_H_
