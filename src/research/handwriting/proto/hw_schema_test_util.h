// Test helpers of the handwriting schema wire tests, over the engine schemas' protoc helpers.

#ifndef RESEARCH_HANDWRITING_PROTO_HW_SCHEMA_TEST_UTIL_H_
#define RESEARCH_HANDWRITING_PROTO_HW_SCHEMA_TEST_UTIL_H_

#include <cstdint>
#include <functional>
#include <string>

#include <google/protobuf/message_lite.h>

namespace hw_schema_testing {

// The bit pattern of a double.
uint64_t DoubleBits(double d);

// protoc's raw decoding reduced to field numbers and wire kinds: "v" varint, "f32" fixed32,
// "f64" fixed64, "s" length-delimited bytes, "{...}" a length-delimited run that is a message.
std::string WireShape(const std::string& raw);

// Encodes `text` as `prototype`'s type with protoc, checks the field numbers and wire kinds
// against `shape` (written from the field tables, not from our .proto files), and checks that
// the generated class parses the bytes and writes them back identically.
void ExpectShapeFixture(const google::protobuf::MessageLite& prototype, const char* proto_file,
                        const char* text, const std::string& shape);

// One row of a defaults table.
struct DefaultsCase {
  const google::protobuf::MessageLite* prototype;
  const char* proto_file;
  const char* name;  // the type name less "research_handwriting."
  // Text that sets every field with a non-zero default, and a few more, to something else.
  const char* set_text;
  std::function<void(const google::protobuf::MessageLite&)> expect_defaults;
};

// A fresh message, the default instance, one parsed from no bytes and one cleared after parsing
// `set_text` all read the defaults; the first and last serialise to nothing.
void ExpectDefaultsCase(const DefaultsCase& c);

// One row of a table of field values kept as unknown bytes (out-of-range enum values,
// undeclared numbers).
struct UnknownCase {
  const char* name;
  const google::protobuf::MessageLite* prototype;
  std::function<void(google::protobuf::MessageLite*)> set;           // sets a valid value
  std::function<void(const google::protobuf::MessageLite&)> expect;  // that value is there
  const char* unknown;  // hex of bytes arriving after the valid value
  const char* written;  // hex of what follows the valid value when written back
};

// The valid value survives the unknown bytes, which are written after the declared fields,
// also by a message merged from the parsed one.
void ExpectUnknownCase(const UnknownCase& c);

// Wire pieces for hand-built inputs.
std::string Varint(uint64_t value);
std::string Tag(int number, int wire_type);

}  // namespace hw_schema_testing

#endif  // RESEARCH_HANDWRITING_PROTO_HW_SCHEMA_TEST_UTIL_H_
