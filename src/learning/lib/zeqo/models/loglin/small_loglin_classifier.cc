/*
 * Parses quantized classifier models and scores feature vectors with them. LoadModel fills a
 * temporary object, row sums included, and swaps it in once the model is accepted. Classify runs
 * the features through the hidden layers, which quantize their inputs to bytes and use an integer
 * dot product, then through the output layer, which keeps float inputs, and LogSumExp normalises
 * the scores. Both kinds of layer read a weight byte w as offset + scale * w and add the offset's
 * share outside the dot product. Rows and buffers are padded to multiples of 16 for the block
 * loops.
 */
#include "learning/lib/zeqo/models/loglin/small_loglin_classifier.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/port/logging.h"
#include "util/registration/ref_counted_simple_registry.h"

namespace zeqo {

namespace {

// Bytes per SSE2 register and entries per dot product block. Strides are rounded up to it, so the
// loops that step by 16 end exactly at the stride.
constexpr int kAlignment = 16;
// 255 * 255 * stride must fit the 32-bit integer dot product of a hidden layer.
constexpr uint64_t kMaxHiddenStride = 66051;
// Row lengths beyond this are no model (and would overflow the signed rounding).
constexpr uint64_t kMaxRowLength = 1u << 28;

// Reads big-endian fields from the model, never past its end.
class Reader {
 public:
  // Keeps a pointer into the string and copies nothing, so the string must outlive the reader.
  explicit Reader(const std::string& s)
      : data_(reinterpret_cast<const uint8_t*>(s.data())), size_(s.size()) {}
  // Cannot wrap below zero, because each read checks the bytes left before it moves pos_.
  uint64_t left() const { return size_ - pos_; }
  size_t pos() const { return pos_; }
  // On a short input neither the output nor the position changes. Bytes 00 00 01 02 give 258 on a
  // host of either byte order.
  bool ReadUint32(uint32_t* v) {
    if (left() < 4) return false;
    const uint8_t* p = data_ + pos_;
    *v = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    pos_ += 4;
    return true;
  }
  bool ReadFloat(float* f) {
    uint32_t bits;
    if (!ReadUint32(&bits)) return false;
    // Reinterprets the four bytes as an IEEE float. The copy avoids reading an integer through a
    // float pointer, which the aliasing rules forbid.
    std::memcpy(f, &bits, sizeof(bits));
    return true;
  }
  bool ReadByte(uint8_t* b) {
    if (left() < 1) return false;
    *b = data_[pos_++];
    return true;
  }
  // Copies `rows` rows of `length` bytes into a matrix of `stride`-byte rows; the caller checked
  // that the bytes are there.
  void ReadRows(uint64_t rows, uint32_t length, uint32_t stride, uint8_t* matrix) {
    for (uint64_t r = 0; r < rows; ++r) {
      std::memcpy(matrix + r * stride, data_ + pos_, length);
      // The zero padding matters for the result: the dot products run over the whole stride, and a
      // padding input of 0.0 can quantize to a nonzero byte in a hidden layer. A zero weight
      // cancels it. The length must not exceed the stride, or the unsigned difference wraps.
      std::memset(matrix + r * stride + length, 0, stride - length);
      pos_ += length;
    }
  }

 private:
  const uint8_t* data_;
  uint64_t size_;
  size_t pos_ = 0;
};

// The elements are left uninitialised, and n = 0 gives null.
template <typename T>
T* AllocateArray(const AlignedAllocator& allocator, size_t n) {
  return reinterpret_cast<T*>(allocator.AllocateBytes(n * sizeof(T)));
}

// A float rounded half away from zero and clamped to a byte; NaN gives 0.
inline uint8_t QuantizeByte(float v) {
  const float r = roundf(v);
  // Written as a negated comparison so that NaN, which compares false with everything, also lands
  // here. Both range tests come before the cast, since converting an out-of-range float to a byte
  // is undefined. 127.5 rounds to 128.
  if (!(r > 0.0f)) return 0;
  if (r >= 255.0f) return 255;
  return static_cast<uint8_t>(r);
}

}  // namespace

uint8_t* AlignedAllocator::AllocateBytes(size_t n) const {
  if (n == 0) return nullptr;
  const size_t alignment = alignment_ < 4 ? 4 : static_cast<size_t>(alignment_);
  // The size is rounded up because aligned_alloc wants a multiple of the alignment: 20 bytes at
  // alignment 16 become 32.
  void* p = aligned_alloc(alignment, (n + alignment - 1) / alignment * alignment);
  CHECK(p != nullptr) << "out of memory";
  return static_cast<uint8_t*>(p);
}

float* AlignedAllocator::AllocateFloats(size_t n) const {
  if (n == 0) return nullptr;
  // With the classifier's alignment of 16 this is 64 bytes, exactly one block of 16 floats, so a
  // stride that is a multiple of 16 needs no rounding here.
  const size_t alignment = 4 * static_cast<size_t>(alignment_);
  const size_t bytes = n * sizeof(float);
  void* p = aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
  CHECK(p != nullptr) << "out of memory";
  return static_cast<float*>(p);
}

void AlignedAllocator::Free(void* p) { free(p); }

namespace loglin_internal {

// The portable forms, in the same order as the SSE2 forms.
uint32_t PortableDotUint8(const uint8_t* a, const uint8_t* b, uint32_t n) {
  // Wraps modulo 2^32 if the sum grows too large; Parse keeps hidden strides within
  // kMaxHiddenStride so that it does not.
  uint32_t sum = 0;
  for (uint32_t t = 0; t < n; ++t) sum += uint32_t{a[t]} * uint32_t{b[t]};
  return sum;
}

namespace {

// Sixteen lanes summed pairwise: (k, k + 8), then (k, k + 4), (k, k + 2), (0, 1).
inline float ReduceLanes16(float lanes[16]) {
  // Float addition is not associative, so this order has to match ReduceLanes for both forms to
  // give the same bits. The array is overwritten on the way.
  for (int width = 8; width > 0; width /= 2) {
    for (int k = 0; k < width; ++k) lanes[k] += lanes[k + width];
  }
  return lanes[0];
}

}  // namespace

float PortableDotFloatUint8(const float* xp, const uint8_t* w, uint32_t n) {
  // Lane 4k + j holds the products of entry 4j + k of each block, as the SSE2 form does.
  float lanes[16] = {};
  // A block is read whole, so an n that is not a multiple of 16 would read past both arrays.
  for (uint32_t t = 0; t < n; t += 16) {
    for (int k = 0; k < 4; ++k) {
      for (int j = 0; j < 4; ++j) {
        lanes[4 * k + j] += xp[t + 4 * k + j] * static_cast<float>(w[t + 4 * j + k]);
      }
    }
  }
  return ReduceLanes16(lanes);
}

// Takes x in its plain order, unlike the byte form: lane k collects the entries whose index is k
// modulo 16.
float PortableDotFloat(const float* x, const float* w, uint32_t n) {
  float lanes[16] = {};
  for (uint32_t t = 0; t < n; t += 16) {
    for (int k = 0; k < 16; ++k) lanes[k] += x[t + k] * w[t + k];
  }
  return ReduceLanes16(lanes);
}

#if defined(__SSE2__)

// SSE2 is part of every target (x86-64, and i386 built with -msse2): no dispatch, so every build
// sums in the same order as the portable form below.

uint32_t DotUint8(const uint8_t* a, const uint8_t* b, uint32_t n) {
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = zero;
  // Unaligned loads leave the caller free to pass any pointers. Bytes widened with zeros stay
  // within 0 to 255, so the signed multiply of _mm_madd_epi16 is exact, and a pair of products is
  // at most 2 * 65025 = 130050.
  for (uint32_t t = 0; t < n; t += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + t));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + t));
    // Products of bytes fit 16 bits unsigned; pairs of them fit a 32-bit lane.
    sum = _mm_add_epi32(sum,
                        _mm_madd_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero)));
    sum = _mm_add_epi32(sum,
                        _mm_madd_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero)));
  }
  uint32_t lanes[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sum);
  // Unsigned addition, because the total may pass 2^31: at the largest stride, 66048, it can reach
  // 4294771200.
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

namespace {

// Lanes k and k + 8, then k and k + 4, then k and k + 2, then 0 and 1.
inline float ReduceLanes(__m128 l0, __m128 l1, __m128 l2, __m128 l3) {
  // l0 to l3 stand for lanes 0-3, 4-7, 8-11 and 12-15 of the portable form, so adding l0 to l2 and
  // l1 to l3 pairs k with k + 8. Any regrouping changes the rounding and breaks the match with
  // ReduceLanes16.
  const __m128 four = _mm_add_ps(_mm_add_ps(l0, l2), _mm_add_ps(l1, l3));
  const __m128 two = _mm_add_ps(four, _mm_movehl_ps(four, four));
  const __m128 one = _mm_add_ss(two, _mm_shuffle_ps(two, two, 1));
  return _mm_cvtss_f32(one);
}

}  // namespace

// Takes the inputs permuted so that the weights need no byte shuffling: w0 holds weight bytes 0,
// 4, 8 and 12 of a block, and xp + t holds inputs 0, 4, 8 and 12.
float DotFloatUint8(const float* xp, const uint8_t* w, uint32_t n) {
  // Byte k of every 32-bit word of a block of weights by shifting and masking; the matching
  // inputs were laid out so by PermuteForDot.
  const __m128i mask = _mm_set1_epi32(0xFF);
  __m128 l0 = _mm_setzero_ps(), l1 = l0, l2 = l0, l3 = l0;
  for (uint32_t t = 0; t < n; t += 16) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + t));
    const __m128 w0 = _mm_cvtepi32_ps(_mm_and_si128(words, mask));
    const __m128 w1 = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(words, 8), mask));
    const __m128 w2 = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(words, 16), mask));
    // The logical shift by 24 already clears the upper bits, so the top byte needs no mask.
    const __m128 w3 = _mm_cvtepi32_ps(_mm_srli_epi32(words, 24));
    l0 = _mm_add_ps(l0, _mm_mul_ps(_mm_loadu_ps(xp + t), w0));
    l1 = _mm_add_ps(l1, _mm_mul_ps(_mm_loadu_ps(xp + t + 4), w1));
    l2 = _mm_add_ps(l2, _mm_mul_ps(_mm_loadu_ps(xp + t + 8), w2));
    l3 = _mm_add_ps(l3, _mm_mul_ps(_mm_loadu_ps(xp + t + 12), w3));
  }
  return ReduceLanes(l0, l1, l2, l3);
}

float DotFloat(const float* x, const float* w, uint32_t n) {
  __m128 l0 = _mm_setzero_ps(), l1 = l0, l2 = l0, l3 = l0;
  for (uint32_t t = 0; t < n; t += 16) {
    l0 = _mm_add_ps(l0, _mm_mul_ps(_mm_loadu_ps(x + t), _mm_loadu_ps(w + t)));
    l1 = _mm_add_ps(l1, _mm_mul_ps(_mm_loadu_ps(x + t + 4), _mm_loadu_ps(w + t + 4)));
    l2 = _mm_add_ps(l2, _mm_mul_ps(_mm_loadu_ps(x + t + 8), _mm_loadu_ps(w + t + 8)));
    l3 = _mm_add_ps(l3, _mm_mul_ps(_mm_loadu_ps(x + t + 12), _mm_loadu_ps(w + t + 12)));
  }
  return ReduceLanes(l0, l1, l2, l3);
}

#else  // !__SSE2__

uint32_t DotUint8(const uint8_t* a, const uint8_t* b, uint32_t n) {
  return PortableDotUint8(a, b, n);
}
float DotFloatUint8(const float* xp, const uint8_t* w, uint32_t n) {
  return PortableDotFloatUint8(xp, w, n);
}
float DotFloat(const float* x, const float* w, uint32_t n) { return PortableDotFloat(x, w, n); }

#endif  // __SSE2__

// Transposes each block as a 4 by 4 matrix: inputs 0 to 15 come out as 0, 4, 8, 12, 1, 5, 9, 13
// and so on. The two arrays must not overlap, since entries are overwritten before they would be
// read.
void PermuteForDot(const float* x, float* xp, uint32_t n) {
  for (uint32_t t = 0; t < n; t += 16) {
    for (int k = 0; k < 4; ++k) {
      for (int j = 0; j < 4; ++j) xp[t + 4 * k + j] = x[t + 4 * j + k];
    }
  }
}

// Taking the maximum out keeps expf from overflowing on large scores. For {3, 2} the other term is
// exp(-1) = 0.3679, and log1p(0.3679) + 3 = 3.3133. A tie still counts: {3, 3} gives log1p(1) + 3
// = 3.6931.
float LogSumExp(const std::vector<float>& v) {
  if (v.empty()) return 0.0f;
  size_t first_max = 0;
  for (size_t t = 1; t < v.size(); ++t) {
    if (v[t] > v[first_max]) first_max = t;
  }
  const float mx = v[first_max];
  float s = 0.0f;
  for (size_t t = 0; t < v.size(); ++t) {
    // Below -104 expf is exactly 0 (and slow to say so): skipping it changes no bit.
    const float d = v[t] - mx;
    // The negated comparison lets a NaN difference through, so a NaN score makes the whole sum NaN
    // instead of being dropped.
    if (t != first_max && !(d < -104.0f)) s += expf(d);
  }
  return log1pf(s) + mx;
}

}  // namespace loglin_internal

// The zero counts and null pointers make a fresh object usable: Classify returns -1 with no
// scores, and the destructor has nothing to free.
SmallLogLinClassifier::SmallLogLinClassifier()
    : num_classes_(0),
      num_inputs_(0),
      reserved_count_(0),
      output_row_length_(0),
      output_stride_(0),
      output_bias_(false),
      has_hidden_layers_(false),
      hidden_output_counts_(nullptr),
      first_hidden_bias_(false),
      tanh_activation_(false),
      explicit_layer_count_(false),
      num_hidden_layers_(0),
      hidden_input_counts_(nullptr),
      hidden_strides_(nullptr),
      hidden_offsets_(nullptr),
      hidden_scales_(nullptr),
      output_offset_(0.0f),
      output_scale_(0.0f),
      output_weights_(nullptr),
      allocator_(kAlignment) {}

// Frees whatever the pointers hold, including the partly filled tables of a model that Parse
// refused. Tables that are not heap buffers must have been dropped with DetachTables first.
SmallLogLinClassifier::~SmallLogLinClassifier() {
  AlignedAllocator::Free(hidden_output_counts_);
  AlignedAllocator::Free(hidden_input_counts_);
  AlignedAllocator::Free(hidden_strides_);
  AlignedAllocator::Free(hidden_offsets_);
  AlignedAllocator::Free(hidden_scales_);
  AlignedAllocator::Free(output_weights_);
  for (uint8_t* matrix : hidden_weights_) AlignedAllocator::Free(matrix);
}

// LoadModel moves a parsed model by this list alone, so a new field has to be added here or its
// loaded value is lost. The allocator is left out because both objects were built with the same
// alignment.
void SmallLogLinClassifier::Swap(SmallLogLinClassifier* other) {
  std::swap(num_classes_, other->num_classes_);
  std::swap(num_inputs_, other->num_inputs_);
  std::swap(reserved_count_, other->reserved_count_);
  std::swap(output_row_length_, other->output_row_length_);
  std::swap(output_stride_, other->output_stride_);
  std::swap(output_bias_, other->output_bias_);
  std::swap(has_hidden_layers_, other->has_hidden_layers_);
  std::swap(hidden_output_counts_, other->hidden_output_counts_);
  std::swap(first_hidden_bias_, other->first_hidden_bias_);
  std::swap(tanh_activation_, other->tanh_activation_);
  std::swap(explicit_layer_count_, other->explicit_layer_count_);
  std::swap(num_hidden_layers_, other->num_hidden_layers_);
  std::swap(hidden_input_counts_, other->hidden_input_counts_);
  std::swap(hidden_strides_, other->hidden_strides_);
  std::swap(hidden_offsets_, other->hidden_offsets_);
  std::swap(hidden_scales_, other->hidden_scales_);
  std::swap(output_offset_, other->output_offset_);
  std::swap(output_scale_, other->output_scale_);
  std::swap(output_weights_, other->output_weights_);
  hidden_weights_.swap(other->hidden_weights_);
  hidden_row_sums_.swap(other->hidden_row_sums_);
}

// The first hidden layer's bias depends on a flag, while later hidden layers have one
// unconditionally. The answer depends on num_hidden_layers_, so that count must be set before the
// call.
bool SmallLogLinClassifier::LayerHasBias(uint32_t i) const {
  if (i == num_hidden_layers_) return output_bias_;
  return i > 0 || first_hidden_bias_;
}

bool SmallLogLinClassifier::LoadModel(const std::string& sin) {
  SmallLogLinClassifier parsed;
  if (!parsed.Parse(sin)) return false;
  // After the swap the temporary holds the former tables and frees them when it goes out of scope.
  // This rewrites the fields Classify reads, so no thread may be classifying with the object
  // meanwhile.
  Swap(&parsed);
  return true;
}

bool SmallLogLinClassifier::Parse(const std::string& sin) {
  Reader in(sin);
  uint8_t flags = 0;
  // The fields are read in their stored order: three counts, the flag byte, then two floats, 21
  // bytes in total. Short-circuiting stops at the first one that is cut off.
  if (!in.ReadUint32(&num_classes_) || !in.ReadUint32(&num_inputs_) ||
      !in.ReadUint32(&reserved_count_) || !in.ReadByte(&flags) || !in.ReadFloat(&output_offset_) ||
      !in.ReadFloat(&output_scale_)) {
    LOG(ERROR) << "Classifier model: truncated header, " << sin.size() << " bytes";
    return false;
  }
  output_bias_ = (flags & 1) != 0;
  has_hidden_layers_ = (flags & 2) != 0;
  first_hidden_bias_ = (flags & 4) != 0;
  tanh_activation_ = (flags & 16) != 0;
  explicit_layer_count_ = (flags & 32) != 0;

  // Widened before the bias is added, as 0xFFFFFFFF inputs plus one would wrap to 0 in 32 bits.
  const uint64_t row_length = uint64_t{num_inputs_} + (output_bias_ ? 1 : 0);
  // Rows of no bytes would pass the length check below for any class count, and Classify would
  // then size its scores by that count.
  if (row_length == 0 && num_classes_ > 0) {
    LOG(ERROR) << "Classifier model: " << num_classes_ << " classes without inputs";
    return false;
  }
  // With the row length limited first, the product stays below 2^60 and cannot overflow. Checking
  // against the bytes left also bounds the allocation by the size of the input.
  if (row_length > kMaxRowLength || uint64_t{num_classes_} * row_length > in.left()) {
    LOG(ERROR) << "Classifier model too short for " << num_classes_ << " output rows of "
               << row_length << " bytes";
    return false;
  }
  output_row_length_ = static_cast<uint32_t>(row_length);
  output_stride_ = allocator_.RoundUp(static_cast<int>(output_row_length_));
  output_weights_ = allocator_.AllocateBytes(uint64_t{num_classes_} * output_stride_);
  in.ReadRows(num_classes_, output_row_length_, output_stride_, output_weights_);

  if (has_hidden_layers_) {
    num_hidden_layers_ = 1;
    if (explicit_layer_count_ && !in.ReadUint32(&num_hidden_layers_)) {
      LOG(ERROR) << "Classifier model: truncated hidden layer count";
      return false;
    }
    // Every layer has a 16-byte header.
    if (uint64_t{num_hidden_layers_} * 16 > in.left()) {
      LOG(ERROR) << "Classifier model too short for " << num_hidden_layers_ << " hidden layers";
      // No per-layer array exists yet, so the count goes back to match the null pointers.
      num_hidden_layers_ = 0;
      return false;
    }
    const uint32_t n = num_hidden_layers_;
    hidden_output_counts_ = AllocateArray<uint32_t>(allocator_, n);
    hidden_input_counts_ = AllocateArray<uint32_t>(allocator_, n);
    hidden_strides_ = AllocateArray<uint32_t>(allocator_, n);
    hidden_offsets_ = AllocateArray<float>(allocator_, n);
    hidden_scales_ = AllocateArray<float>(allocator_, n);
    // The arrays come uninitialised from the allocator; clearing them leaves defined values behind
    // when a later header is cut off.
    for (uint32_t i = 0; i < n; ++i) {
      hidden_output_counts_[i] = hidden_input_counts_[i] = hidden_strides_[i] = 0;
      hidden_offsets_[i] = hidden_scales_[i] = 0.0f;
    }
    for (uint32_t i = 0; i < n; ++i) {
      if (!in.ReadUint32(&hidden_input_counts_[i]) || !in.ReadUint32(&hidden_output_counts_[i]) ||
          !in.ReadFloat(&hidden_offsets_[i]) || !in.ReadFloat(&hidden_scales_[i])) {
        LOG(ERROR) << "Classifier model: truncated header of hidden layer " << i;
        return false;
      }
      // The stored row covers the inputs and, where present, the bias: 6 inputs with a bias make m
      // = 7 and a stride of 16.
      const uint64_t m = uint64_t{hidden_input_counts_[i]} + (LayerHasBias(i) ? 1 : 0);
      const uint64_t stride = (m + kAlignment - 1) / kAlignment * kAlignment;
      if (stride > kMaxHiddenStride) {
        LOG(ERROR) << "Classifier model: hidden layer " << i << " has " << m
                   << " inputs, more than an integer dot product holds";
        return false;
      }
      // Outputs feed the next layer's buffer: at most a hidden stride, or the output layer's.
      const uint64_t room =
          i + 1 < n ? kMaxHiddenStride : uint64_t{output_stride_} - (output_bias_ ? 1 : 0);
      // For a layer that has a successor this is just an upper bound, as the successor's header
      // has not been read; the exact limit is checked after the loop. The bound also keeps the
      // product below from overflowing.
      if ((m == 0 && hidden_output_counts_[i] > 0) || hidden_output_counts_[i] > room) {
        LOG(ERROR) << "Classifier model: hidden layer " << i << " has " << hidden_output_counts_[i]
                   << " outputs of " << m << " inputs";
        return false;
      }
      if (uint64_t{hidden_output_counts_[i]} * m > in.left()) {
        LOG(ERROR) << "Classifier model too short for hidden layer " << i << ": "
                   << hidden_output_counts_[i] << " rows of " << m << " bytes";
        return false;
      }
      hidden_strides_[i] = static_cast<uint32_t>(stride);
      uint8_t* matrix = allocator_.AllocateBytes(uint64_t{hidden_output_counts_[i]} * stride);
      // Pushed even when it is null for a layer without outputs, so that the vector's index stays
      // the layer number.
      hidden_weights_.push_back(matrix);
      in.ReadRows(hidden_output_counts_[i], static_cast<uint32_t>(m), hidden_strides_[i], matrix);
    }
    // Each layer's outputs are written into the next layer's input buffer.
    for (uint32_t i = 0; i < n; ++i) {
      // The limit is the padded stride, not the input count, so a layer may pass on fewer or
      // slightly more values than the next one declares. The output layer gives up one place to
      // its bias.
      const uint64_t room = i + 1 < n ? uint64_t{hidden_strides_[i + 1]}
                                      : uint64_t{output_stride_} - (output_bias_ ? 1 : 0);
      if (hidden_output_counts_[i] > room) {
        LOG(ERROR) << "Classifier model: hidden layer " << i << " has " << hidden_output_counts_[i]
                   << " outputs, more than the next layer's " << room << " inputs";
        return false;
      }
    }
  }
  ComputeRowSums();
  if (in.pos() != sin.size()) {
    LOG(ERROR) << "Check failed: pos == sin.size() " << sin.size() - in.pos()
               << " bytes after the classifier model";
    return false;
  }
  return true;
}

// The row sums stay, since their vector owns them, and so do the counts. The object must not
// classify afterwards: the counts would lead it to the null tables.
void SmallLogLinClassifier::DetachTables() {
  hidden_output_counts_ = hidden_input_counts_ = hidden_strides_ = nullptr;
  hidden_offsets_ = hidden_scales_ = nullptr;
  output_weights_ = nullptr;
  hidden_weights_.clear();
}

// Requires the counts, strides and weights to be in place. The sums depend on the weights alone,
// so computing them once spares ApplyHiddenLayer a pass over the matrix for every vector.
void SmallLogLinClassifier::ComputeRowSums() {
  if (!has_hidden_layers_) return;
  hidden_row_sums_.resize(num_hidden_layers_);
  for (uint32_t i = 0; i < num_hidden_layers_; ++i) {
    const uint32_t m = hidden_input_counts_[i] + (LayerHasBias(i) ? 1 : 0);
    std::vector<uint32_t>& sums = hidden_row_sums_[i];
    sums.resize(hidden_output_counts_[i]);
    for (uint32_t j = 0; j < hidden_output_counts_[i]; ++j) {
      const uint8_t* row = hidden_weights_[i] + uint64_t{j} * hidden_strides_[i];
      uint32_t sum = 0;
      for (uint32_t t = 0; t < m; ++t) sum += row[t];
      sums[j] = sum;
    }
  }
}

// Requires the values to fit the stride and the bias index to lie below it. The bias is written
// last, so it replaces a value that sits at its index.
float* SmallLogLinClassifier::PrepareLayerInput(const std::vector<float>& values, bool apply_tanh,
                                                uint32_t stride, int64_t bias_index) const {
  float* buffer = allocator_.AllocateFloats(stride);
  const size_t n = values.size();
  for (size_t t = 0; t < n; ++t) buffer[t] = apply_tanh ? tanhf(values[t]) : values[t];
  for (size_t t = n; t < stride; ++t) buffer[t] = 0.0f;
  if (bias_index >= 0) buffer[bias_index] = 1.0f;
  return buffer;
}

// Approximates input x[t] as lo + q[t] * step. Multiplying that by the weight c + d * w and
// summing gives four parts: the integer dot product, the row's weight sum times lo, and two parts
// without weights, which are shared by all rows and kept in base.
void SmallLogLinClassifier::ApplyHiddenLayer(uint32_t layer, const float* x,
                                             std::vector<float>* out) const {
  const uint32_t stride = hidden_strides_[layer];
  const uint32_t k = hidden_output_counts_[layer];
  const uint32_t m = hidden_input_counts_[layer] + (LayerHasBias(layer) ? 1 : 0);
  const float c = hidden_offsets_[layer];
  const float d = hidden_scales_[layer];
  const uint8_t* weights = hidden_weights_[layer];
  const std::vector<uint32_t>& row_sums = hidden_row_sums_[layer];
  out->resize(k);
  if (stride == 0) {
    for (uint32_t j = 0; j < k; ++j) (*out)[j] = 0.0f;
    return;
  }

  // The range covers the whole buffer, so the padding zeros and the bias of 1.0 take part in it. A
  // different stride can therefore change the quantization and the scores.
  float lo = x[0], hi = x[0];
  for (uint32_t t = 1; t < stride; ++t) {
    if (x[t] < lo) lo = x[t];
    if (x[t] > hi) hi = x[t];
  }
  // A buffer of zeros gets the range 0 to 1e-5 here; its bytes are then all 0 and the outputs come
  // out as 0.
  if (hi - lo < 1e-5f) hi = lo + 1e-5f;
  const float l = 255.0f / (hi - lo);
  const float step = 1.0f / l;

  uint8_t* q = allocator_.AllocateBytes(stride);
  // With lo = -1 and hi = 1 the factor l is 127.5, so an input of 0 becomes byte 128 and stands
  // for about 0.004.
  for (uint32_t t = 0; t < stride; ++t) q[t] = QuantizeByte((x[t] - lo) * l);
  float s = 0.0f;
  // Stops at m, before the padding. The padding has no weights, and counting its bytes would add c
  // times their value to every output.
  for (uint32_t t = 0; t < m; ++t) s += static_cast<float>(q[t]);
  const float base = (c / d) * (static_cast<float>(m) * lo + s * step);
  for (uint32_t j = 0; j < k; ++j) {
    const uint32_t dot = loglin_internal::DotUint8(q, weights + uint64_t{j} * stride, stride);
    (*out)[j] =
        ((static_cast<float>(dot) * step + static_cast<float>(row_sums[j]) * lo) + base) * d;
  }
  AlignedAllocator::Free(q);
}

// Computes the sum of x * (offset + scale * w), with the offset part p shared by all classes. For
// offset -1, scale 0.5, inputs {2, 4} and weights {1, 0}, p is -12, the dot product 2 and the
// score (2 - 12) * 0.5 = -5. The scores vector must already have one entry per class.
void SmallLogLinClassifier::ApplyOutputLayer(const float* x, std::vector<float>* scores,
                                             float* best_score, int* best_index) const {
  const float ratio = output_offset_ / output_scale_;
  float p = 0.0f;
  for (uint32_t t = 0; t < output_row_length_; ++t) p += ratio * x[t];
  float* xp = allocator_.AllocateFloats(output_stride_);
  loglin_internal::PermuteForDot(x, xp, output_stride_);
  for (uint32_t i = 0; i < num_classes_; ++i) {
    const float dot = loglin_internal::DotFloatUint8(
        xp, output_weights_ + uint64_t{i} * output_stride_, output_stride_);
    const float score = (dot + p) * output_scale_;
    (*scores)[i] = score;
    // The strict comparison keeps the lower index on a tie and lets no NaN score win.
    if (score > *best_score) {
      *best_score = score;
      *best_index = static_cast<int>(i);
    }
  }
  AlignedAllocator::Free(xp);
}

int SmallLogLinClassifier::Classify(const std::vector<float>& features,
                                    std::vector<float>* scores) const {
  scores->resize(num_classes_);
  if (num_classes_ == 0) return -1;
  const uint64_t room = num_hidden_layers_ > 0 ? uint64_t{hidden_strides_[0]}
                                               : uint64_t{output_stride_} - (output_bias_ ? 1 : 0);
  // PrepareLayerInput does not check its sizes, so a longer vector has to stop here. Shorter ones
  // are padded with zeros.
  if (features.size() > room) {
    LOG(ERROR) << "Feature vector of " << features.size() << " values, the classifier takes "
               << room;
    for (float& s : *scores) s = -std::numeric_limits<float>::infinity();
    return -1;
  }

  std::vector<float> h;
  // Points at the features for the first layer and at h afterwards. The swap exchanges contents
  // and leaves h itself in place, so the pointer stays valid.
  const std::vector<float>* layer_values = &features;
  for (uint32_t i = 0; i < num_hidden_layers_; ++i) {
    // Tanh belongs to the values coming out of a hidden layer, so the first hidden layer gets its
    // features unchanged. A hidden bias sits at the declared input count, however many values were
    // passed.
    float* x = PrepareLayerInput(*layer_values, i > 0 && tanh_activation_, hidden_strides_[i],
                                 LayerHasBias(i) ? int64_t{hidden_input_counts_[i]} : -1);
    std::vector<float> next;
    ApplyHiddenLayer(i, x, &next);
    AlignedAllocator::Free(x);
    h.swap(next);
    layer_values = &h;
  }
  // Here tanh applies even without hidden layers, in which case it squashes the features
  // themselves. Unlike a hidden bias, the output bias follows directly after the values present.
  float* x = PrepareLayerInput(*layer_values, tanh_activation_, output_stride_,
                               output_bias_ ? static_cast<int64_t>(layer_values->size()) : -1);
  float best_score = std::numeric_limits<float>::lowest();
  int best_index = -1;
  ApplyOutputLayer(x, scores, &best_score, &best_index);
  AlignedAllocator::Free(x);

  const float total = loglin_internal::LogSumExp(*scores);
  // Raw scores {3, 2} become about {-0.3133, -1.3133}, whose exponentials add up to 1. Subtracting
  // one number from all of them leaves the order, and so the best index, as it was.
  for (float& s : *scores) s -= total;
  return best_index;
}

void SmallLogLinClassifier::ClassifyBatch(const std::vector<std::vector<float>>& features,
                                          std::vector<int>* labels,
                                          std::vector<std::vector<float>>* scores) const {
  // Earlier contents of both vectors are replaced. A refused vector gets label -1 and scores of
  // -inf in its own slot, and the rest of the batch still runs.
  labels->resize(features.size());
  scores->resize(features.size());
  for (size_t i = 0; i < features.size(); ++i) {
    (*labels)[i] = Classify(features[i], &(*scores)[i]);
  }
}

SmallLogLinClassifier* CreateCompiledSmallLogLinClassifier(const std::string& name,
                                                           SmallLogLinClassifier* (*fallback)()) {
  SmallLogLinClassifier* classifier =
      util::RefCountedSimpleRegistry<SmallLogLinClassifier, std::string>::Create(
          "SmallLogLinClassifier" + name, false);
  // The fallback runs just when the registry returned null, so a registered name takes precedence
  // over it.
  if (classifier == nullptr && fallback != nullptr) return fallback();
  return classifier;
}

}  // namespace zeqo
