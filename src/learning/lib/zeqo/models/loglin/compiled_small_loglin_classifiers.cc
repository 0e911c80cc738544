/*
 * Links two generated weight tables into the binary and registers two classifiers that run on
 * them. Each LoadModel ignores its string argument, fills in fixed sizes and quantization
 * constants, and points the inherited table members into its blob at offsets computed below. The
 * constants and the blobs must therefore agree: a wrong size shifts everything read after it.
 * ComputeRowSums is called last, after the sizes and pointers are set.
 */
#include "learning/lib/zeqo/models/loglin/compiled_small_loglin_classifiers.h"

#include <cstdint>

#include "util/registration/ref_counted_simple_registry.h"

// The weight tables, generated at build time and linked in read-only, 64-byte aligned.
#define HMM_LOGLIN_INCBIN(symbol, path)      \
  __asm__(                                   \
      ".section .rodata\n"                   \
      ".balign 64\n"                         \
      ".hidden " #symbol                     \
      "\n"                                   \
      ".type " #symbol ", @object\n" #symbol \
      ":\n"                                  \
      ".incbin \"" path                      \
      "\"\n"                                 \
      ".size " #symbol ", . - " #symbol      \
      "\n"                                   \
      ".previous\n")

// The symbol names given here become assembler labels and must match the extern "C" declarations
// below, which keep the names unmangled.
HMM_LOGLIN_INCBIN(hmm_loglin_char_tables, HMM_LOGLIN_CHAR_TABLES);
HMM_LOGLIN_INCBIN(hmm_loglin_segmenter_tables, HMM_LOGLIN_SEGMENTER_TABLES);

extern "C" {
extern const uint8_t hmm_loglin_char_tables[] __attribute__((visibility("hidden")));
extern const uint8_t hmm_loglin_segmenter_tables[] __attribute__((visibility("hidden")));
}

namespace zeqo {

namespace {

// The character classes: 13183 in the full bundle, fewer in the synthetic one.
constexpr uint32_t kCharClasses = HMM_HW_BUILTIN_CLASSES;

// There are 128 hidden rows of 1104 bytes, which puts the output weights at byte 141312.
constexpr uint32_t kCharHiddenRows = 128, kCharHiddenStride = 1104;
constexpr uint32_t kCharOutputStride = 144;
constexpr uint64_t kCharHiddenBytes = uint64_t{kCharHiddenRows} * kCharHiddenStride;
// The per-layer arrays follow the output weights, so their offset depends on the class count. With
// 13183 classes it is 141312 + 13183 * 144 = 2039664.
constexpr uint64_t kCharArrays = kCharHiddenBytes + uint64_t{kCharClasses} * kCharOutputStride;

constexpr uint64_t kSegmenterHidden1Bytes = 8 * 80;
constexpr uint64_t kSegmenterHidden0Bytes = 64 * 32;
constexpr uint64_t kSegmenterOutputBytes = 2 * 16;
// Layer 1 starts at byte 0, layer 0 at 640, the output weights at 2688 and the per-layer arrays at
// 2720.
constexpr uint64_t kSegmenterArrays =
    kSegmenterHidden1Bytes + kSegmenterHidden0Bytes + kSegmenterOutputBytes;

// The offset is in bytes and must suit the alignment of T. The offsets used here are multiples of
// 4 from a 64-byte aligned start. The data is in .rodata, so a write through the result would
// crash.
template <typename T>
T* Table(const uint8_t* tables, uint64_t offset) {
  // The model never writes through its table pointers.
  return reinterpret_cast<T*>(const_cast<uint8_t*>(tables + offset));
}

}  // namespace

bool SmallLogLinClassifierzh20150406_wemoji_i18n_bundle_char::LoadModel(const std::string&) {
  num_classes_ = kCharClasses;
  num_inputs_ = 128;
  reserved_count_ = 256;
  output_row_length_ = 129;
  // Rows of 129 bytes are stored 144 bytes apart, so stepping by the row length would misread
  // every row after the first.
  output_stride_ = kCharOutputStride;
  output_bias_ = has_hidden_layers_ = first_hidden_bias_ = tanh_activation_ = true;
  explicit_layer_count_ = false;
  num_hidden_layers_ = 1;
  output_offset_ = -3.70266f;
  output_scale_ = 0.100561f;
  const uint8_t* t = hmm_loglin_char_tables;
  // Five arrays of 4-byte elements follow one another. With one hidden layer each has one element,
  // hence steps of 4 bytes.
  hidden_scales_ = Table<float>(t, kCharArrays);
  hidden_offsets_ = Table<float>(t, kCharArrays + 4);
  hidden_strides_ = Table<uint32_t>(t, kCharArrays + 8);
  hidden_input_counts_ = Table<uint32_t>(t, kCharArrays + 12);
  hidden_output_counts_ = Table<uint32_t>(t, kCharArrays + 16);
  output_weights_ = Table<uint8_t>(t, kCharHiddenBytes);
  // Clearing first keeps a repeated load from appending the layer twice.
  hidden_weights_.clear();
  hidden_weights_.push_back(Table<uint8_t>(t, 0));
  ComputeRowSums();
  return true;
}

// The table pointers lead into the binary's own read-only data, not the heap, so they must never
// be freed.
SmallLogLinClassifierzh20150406_wemoji_i18n_bundle_char::
    ~SmallLogLinClassifierzh20150406_wemoji_i18n_bundle_char() {
  DetachTables();
}

bool SmallLogLinClassifierzh20150406_wemoji_i18n_bundle_segmenter::LoadModel(const std::string&) {
  num_classes_ = 2;
  num_inputs_ = 8;
  reserved_count_ = 256;
  output_row_length_ = 9;
  output_stride_ = 16;
  output_bias_ = has_hidden_layers_ = first_hidden_bias_ = tanh_activation_ = true;
  explicit_layer_count_ = true;
  num_hidden_layers_ = 2;
  output_offset_ = -1.6875f;
  output_scale_ = 0.0143689f;
  const uint8_t* t = hmm_loglin_segmenter_tables;
  // Two hidden layers make each array 8 bytes long, hence steps of 8.
  hidden_scales_ = Table<float>(t, kSegmenterArrays);
  hidden_offsets_ = Table<float>(t, kSegmenterArrays + 8);
  hidden_strides_ = Table<uint32_t>(t, kSegmenterArrays + 16);
  hidden_input_counts_ = Table<uint32_t>(t, kSegmenterArrays + 24);
  hidden_output_counts_ = Table<uint32_t>(t, kSegmenterArrays + 32);
  output_weights_ = Table<uint8_t>(t, kSegmenterHidden1Bytes + kSegmenterHidden0Bytes);
  hidden_weights_.clear();
  // Layers are pushed in layer order, though layer 1 comes first in the blob.
  hidden_weights_.push_back(Table<uint8_t>(t, kSegmenterHidden1Bytes));
  hidden_weights_.push_back(Table<uint8_t>(t, 0));
  ComputeRowSums();
  return true;
}

SmallLogLinClassifierzh20150406_wemoji_i18n_bundle_segmenter::
    ~SmallLogLinClassifierzh20150406_wemoji_i18n_bundle_segmenter() {
  DetachTables();
}

// In link order: char, then segmenter.
REGISTER_REF_COUNTED_CLASS(SmallLogLinClassifier, std::string,
                           SmallLogLinClassifierzh20150406_wemoji_i18n_bundle_char,
                           "SmallLogLinClassifierzh20150406_wemoji_i18n_bundle_char");
// The lookup name is a separate string literal, so renaming the class alone does not change it.
REGISTER_REF_COUNTED_CLASS(SmallLogLinClassifier, std::string,
                           SmallLogLinClassifierzh20150406_wemoji_i18n_bundle_segmenter,
                           "SmallLogLinClassifierzh20150406_wemoji_i18n_bundle_segmenter");

}  // namespace zeqo
