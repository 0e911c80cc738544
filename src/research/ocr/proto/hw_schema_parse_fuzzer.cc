// Parses outside bytes as one of the handwriting schema messages (the first byte picks which)
// and checks that whatever parses serializes to bytes that parse back to the same serialization.

#include <cstddef>
#include <cstdint>

#include "i18n/input/engine/hmm/proto/schema_fuzz_check.h"
#include "learning/lib/zeqo/base/classifier.pb.h"
#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/inkfeatures.pb.h"
#include "research/handwriting/proto/recognizer_bundle.pb.h"
#include "research/handwriting/proto/recognizer_spec.pb.h"
#include "research/handwriting/proto/service.pb.h"
#include "research/handwriting/proto/trie.pb.h"
#include "research/ocr/proto/decoder_options.pb.h"
#include "research/ocr/proto/lattice.pb.h"

namespace {

// The table holds pointers to default instances, is built on the first call and is kept for later
// ones. The position of an entry is its selector value, so inserting or reordering entries changes
// which message an existing input is parsed as.
const google::protobuf::MessageLite* Prototype(uint8_t selector) {
  static const google::protobuf::MessageLite* const kPrototypes[] = {
      &varkel::lattice::Lattice::default_instance(),
      &varkel::lattice::LatticeOptions::default_instance(),
      &varkel::DecoderOptionsList::default_instance(),
      &varkel::DecoderWeights::default_instance(),
      &zeqo::ClassifierProto::default_instance(),
      &zeqo::ClassifierDescription::default_instance(),
      &research_handwriting::Ink::default_instance(),
      &research_handwriting::InkFeatureSettings::default_instance(),
      &research_handwriting::InkReaderProto::default_instance(),
      &research_handwriting::RecognizerSpec::default_instance(),
      &research_handwriting::RecognizerBundle::default_instance(),
      &research_handwriting::RecognitionRequest::default_instance(),
      &research_handwriting::RecognitionResponse::default_instance(),
      &research_handwriting::TrieParameters::default_instance(),
  };
  // The modulo maps any byte to a valid index: with 14 entries, 14 wraps to 0 and 255 gives 3,
  // DecoderWeights.
  return kPrototypes[selector % (sizeof(kPrototypes) / sizeof(kPrototypes[0]))];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a first byte there is no selector to read, and size - 1 would wrap around to a huge
  // length.
  if (size == 0) return 0;
  // The selector byte is not part of the message. An input of one byte therefore checks the chosen
  // type with an empty payload.
  hmm_schema_testing::CheckSchemaRoundTrip(*Prototype(data[0]), data + 1, size - 1);
  return 0;
}
