/*
 * Computes the wire size of a recognizer bundle from its parts and builds the serialized message.
 * Packing checks both submessages for required fields, holds the computed size to the limit, and
 * only then copies the parts into one message.
 */
#include "research/handwriting/proto/recognizer_bundle_packer.h"

#include <cstdint>

#include "research/handwriting/proto/recognizer_bundle.pb.h"

namespace research_handwriting {
namespace {

// Size of a length-delimited field of `payload` bytes with a one-byte tag.
uint64_t FieldSize(uint64_t payload) {
  // A length byte carries seven bits: a payload of 300 shifts once to 2, so the length takes two
  // bytes and the field 1 + 2 + 300 = 303.
  uint64_t varint = 1;
  for (uint64_t v = payload; v >= 0x80; v >>= 7) ++varint;
  return 1 + varint + payload;
}

}  // namespace

// Counts five fields whatever they hold, as packing sets each one: an empty string still costs two
// bytes, its tag and a zero length.
uint64_t RecognizerBundleSize(const RecognizerBundleParts& parts) {
  return FieldSize(parts.spec.ByteSizeLong()) + FieldSize(parts.ink_reader.ByteSizeLong()) +
         FieldSize(parts.char_classifier.size()) + FieldSize(parts.char_classes.size()) +
         FieldSize(parts.segmenter_classifier.size());
}

bool PackRecognizerBundle(const RecognizerBundleParts& parts, std::string* bytes,
                          std::string* error) {
  if (!parts.spec.IsInitialized()) {
    *error = "the RecognizerSpec misses a required field";
    return false;
  }
  if (!parts.ink_reader.IsInitialized()) {
    *error = "the feature reader misses a required field";
    return false;
  }
  // Sized in 64 bits before anything is built.
  const uint64_t size = RecognizerBundleSize(parts);
  // A bundle of exactly the limit still passes.
  if (size > kMaxRecognizerBundleBytes) {
    *error = "the bundle would be " + std::to_string(size) + " bytes, over 2 GiB";
    return false;
  }
  RecognizerBundle bundle;
  *bundle.mutable_spec() = parts.spec;
  *bundle.mutable_ink_reader() = parts.ink_reader;
  bundle.set_char_classifier(parts.char_classifier);
  bundle.set_char_classes(parts.char_classes);
  bundle.set_segmenter_classifier(parts.segmenter_classifier);
  if (!bundle.SerializeToString(bytes)) {
    *error = "the bundle does not serialize";
    return false;
  }
  return true;
}

}  // namespace research_handwriting
