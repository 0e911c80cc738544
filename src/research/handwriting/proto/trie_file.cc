/*
 * Reads and writes a trie stored as one block of bytes: a four-byte header length, a serialized
 * TrieParameters, zero padding, the bit vector, then one label and one value per node. Reading
 * takes two steps: ReadTrieHeader checks the parameters and finds where the bit vector starts,
 * then TrieArrays places the arrays behind it. The caller supplies the bit vector's byte count in
 * between, since the layout does not record it. Failures return false with a message and leave the
 * result untouched.
 */
#include "research/handwriting/proto/trie_file.h"

#include <cstdint>
#include <utility>

#include "i18n/input/engine/storage/coding.h"

namespace research_handwriting {
namespace {

using i18n_input::engine::DecodeFixed32;
using i18n_input::engine::EncodeFixed32;
using i18n_input::engine::PaddedSize;

constexpr size_t kMaxSingleByteVocab = 256;

bool Fail(const std::string& reason, std::string* error) {
  *error = "trie file: " + reason;
  return false;
}

}  // namespace

// The length field counts towards the padding: a 10-byte header ends at 14, so the bit vector
// starts at 16.
uint64_t TrieBitVectorOffset(uint32_t header_length) {
  return PaddedSize(4 + uint64_t{header_length}, 4);
}

bool ReadTrieHeader(const void* data, uint64_t size, TrieHeader* header, std::string* error) {
  if (size < 4) return Fail("no header length in " + std::to_string(size) + " bytes", error);
  const uint64_t n = DecodeFixed32(data);
  // Subtracting from size, already known to be at least 4, cannot wrap.
  if (n > size - 4) {
    return Fail("header of " + std::to_string(n) + " bytes past the end of " + std::to_string(size),
                error);
  }
  TrieParameters parameters;
  if (n > static_cast<uint64_t>(INT32_MAX) ||
      !parameters.ParseFromArray(static_cast<const char*>(data) + 4, static_cast<int>(n))) {
    return Fail("the header does not parse", error);
  }
  if (parameters.num_nodes() < 0) return Fail("negative node count", error);
  if (parameters.depth() < 0) return Fail("negative depth", error);
  // Depth 3 needs at least four factors; extra ones are accepted.
  if (static_cast<uint64_t>(parameters.quant_factors_size()) <
      static_cast<uint64_t>(parameters.depth()) + 1) {
    return Fail(std::to_string(parameters.quant_factors_size()) + " level factors for depth " +
                    std::to_string(parameters.depth()),
                error);
  }
  TrieHeader result;
  result.quant_factors.assign(parameters.quant_factors().begin(), parameters.quant_factors().end());
  result.vocab.assign(parameters.vocab().begin(), parameters.vocab().end());
  for (size_t i = 0; i < result.vocab.size(); ++i) {
    // If a vocabulary entry repeats, its last index wins.
    result.vocab_index[result.vocab[i]] = static_cast<int>(i);
  }
  result.num_nodes = parameters.num_nodes();
  result.depth = parameters.depth();
  // Padding can push this offset past the end of the data; TrieArrays rejects that case.
  result.bit_vector_offset = TrieBitVectorOffset(static_cast<uint32_t>(n));
  // Must agree with the width WriteTrieFile picks: 256 entries give labels 0 to 255, which fit one
  // byte, while 257 need two.
  result.label_width = result.vocab.size() <= kMaxSingleByteVocab ? 1 : 2;
  *header = std::move(result);
  return true;
}

bool TrieArrays(const TrieHeader& header, uint64_t bit_vector_bytes, uint64_t size,
                TrieArrayOffsets* arrays, std::string* error) {
  // Each term fits in 64 bits: offsets and widths come from a file of at most 2^64 bytes,
  // num_nodes is below 2^31.
  const uint64_t nodes = static_cast<uint64_t>(header.num_nodes);
  if (header.num_nodes < 0 || header.bit_vector_offset > size ||
      bit_vector_bytes > size - header.bit_vector_offset) {
    return Fail("bit vector past the end", error);
  }
  const uint64_t labels = header.bit_vector_offset + bit_vector_bytes;
  const uint64_t label_bytes = nodes * static_cast<uint64_t>(header.label_width);
  // Each subtraction relies on the check before it, so none wraps below zero. Bytes after the
  // values are allowed.
  if (label_bytes > size - labels || nodes > size - labels - label_bytes) {
    return Fail("node arrays past the end", error);
  }
  arrays->labels_offset = labels;
  arrays->values_offset = labels + label_bytes;
  arrays->end = arrays->values_offset + nodes;
  return true;
}

bool WriteTrieFile(const TrieParameters& parameters, const std::string& bit_vector,
                   const std::vector<uint16_t>& labels, const std::vector<uint8_t>& values,
                   std::string* bytes, std::string* error) {
  if (parameters.num_nodes() < 0 || labels.size() != static_cast<size_t>(parameters.num_nodes()) ||
      values.size() != labels.size()) {
    return Fail("labels and values must number num_nodes", error);
  }
  const size_t vocab = static_cast<size_t>(parameters.vocab_size());
  for (uint16_t label : labels) {
    // This bound also ensures that a one-byte label loses nothing when its high byte is left out
    // below.
    if (label >= vocab)
      return Fail("label " + std::to_string(label) + " past the vocabulary", error);
  }
  const std::string header = parameters.SerializeAsString();
  std::string out(4, '\0');
  EncodeFixed32(&out[0], static_cast<uint32_t>(header.size()));
  out += header;
  out.resize(PaddedSize(out.size(), 4), '\0');
  out += bit_vector;
  const bool wide = vocab > kMaxSingleByteVocab;
  for (uint16_t label : labels) {
    // Low byte first: label 300 is stored as 44, 1.
    out.push_back(static_cast<char>(label & 0xff));
    if (wide) out.push_back(static_cast<char>(label >> 8));
  }
  out.append(values.begin(), values.end());
  *bytes = std::move(out);
  return true;
}

}  // namespace research_handwriting
