// Packs a recognizer bundle file: one serialized RecognizerBundle.

#ifndef RESEARCH_HANDWRITING_PROTO_RECOGNIZER_BUNDLE_PACKER_H_
#define RESEARCH_HANDWRITING_PROTO_RECOGNIZER_BUNDLE_PACKER_H_

#include <cstdint>
#include <string>

#include "research/handwriting/proto/inkfeatures.pb.h"
#include "research/handwriting/proto/recognizer_spec.pb.h"

namespace research_handwriting {

struct RecognizerBundleParts {
  RecognizerSpec spec;
  InkReaderProto ink_reader;
  std::string char_classifier;       // the character classifier's model
  std::string char_classes;          // the character-class text
  std::string segmenter_classifier;  // the cut classifier's model
};

// The largest bundle: protobuf messages stop at 2 GiB.
constexpr uint64_t kMaxRecognizerBundleBytes = 0x7fffffff;

// The serialized size of the bundle of `parts`, in 64 bits.
uint64_t RecognizerBundleSize(const RecognizerBundleParts& parts);

// The serialized bundle of `parts` in `bytes` (option_5 is never written). False with the reason
// in `error` for a RecognizerSpec or reader missing a required field, or a bundle over 2 GiB.
bool PackRecognizerBundle(const RecognizerBundleParts& parts, std::string* bytes,
                          std::string* error);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_PROTO_RECOGNIZER_BUNDLE_PACKER_H_
