// The check of the schema parse fuzzers: whatever parses serializes to bytes that parse back to
// the same serialization, with the same size and completeness.

#ifndef I18N_INPUT_ENGINE_HMM_PROTO_SCHEMA_FUZZ_CHECK_H_
#define I18N_INPUT_ENGINE_HMM_PROTO_SCHEMA_FUZZ_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <google/protobuf/message_lite.h>

namespace hmm_schema_testing {

// Parses `size` bytes at `data` as a message of the prototype's type; aborts when a message that
// parsed does not round-trip.
inline void CheckSchemaRoundTrip(const google::protobuf::MessageLite& prototype,
                                 const uint8_t* data, size_t size) {
  std::unique_ptr<google::protobuf::MessageLite> message(prototype.New());
  if (!message->ParsePartialFromArray(data, static_cast<int>(size))) return;

  const std::string once = message->SerializePartialAsString();
  if (message->ByteSizeLong() != once.size()) abort();
  std::unique_ptr<google::protobuf::MessageLite> again(prototype.New());
  if (!again->ParsePartialFromString(once)) abort();
  if (again->SerializePartialAsString() != once) abort();
  if (again->IsInitialized() != message->IsInitialized()) abort();
}

}  // namespace hmm_schema_testing

#endif  // I18N_INPUT_ENGINE_HMM_PROTO_SCHEMA_FUZZ_CHECK_H_
