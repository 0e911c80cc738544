// Test helpers for the schema wire tests: hex bytes, and protoc's own encoder and raw decoder
// run over our .proto files as an independent reader and writer of the wire form.

#ifndef I18N_INPUT_ENGINE_HMM_PROTO_WIRE_TEST_UTIL_H_
#define I18N_INPUT_ENGINE_HMM_PROTO_WIRE_TEST_UTIL_H_

#include <cstdint>
#include <memory>
#include <string>

#include <google/protobuf/message_lite.h>

namespace hmm_schema_testing {

// "08 96 01" -> the three bytes. Blanks are ignored.
std::string Unhex(const std::string& hex);
// The bytes as lower-case hex pairs separated by blanks.
std::string Hex(const std::string& bytes);

// The bit pattern of a float.
uint32_t FloatBits(float f);

// `protoc --encode=<type>` over `proto_file` (relative to src/) of a text-format message.
// Adds a test failure and returns "" when protoc fails.
std::string ProtocEncode(const std::string& proto_file, const std::string& type,
                         const std::string& text);
// `protoc --decode_raw` of wire bytes: field numbers and raw values, no schema.
std::string ProtocDecodeRaw(const std::string& bytes);
// `protoc --decode=<type>` of wire bytes over `proto_file`: the text format, extensions shown
// by their full names.
std::string ProtocDecode(const std::string& proto_file, const std::string& type,
                         const std::string& bytes);

// One text-format fixture of a message type and its expected raw decoding.
struct WireFixture {
  const google::protobuf::MessageLite* prototype;
  const char* proto_file;
  const char* text;
  const char* raw;
};

// Encodes the fixture with protoc, checks that its raw decoding is `raw`, and that our
// generated class parses the bytes and serializes them back identically.
void ExpectWireFixture(const WireFixture& fixture);

// Parses `bytes` into a fresh message of the prototype's type and checks that serializing it
// gives `bytes` back. Returns the message (null when the parse failed).
std::unique_ptr<google::protobuf::MessageLite> ExpectRoundTrip(
    const google::protobuf::MessageLite& prototype, const std::string& bytes);

}  // namespace hmm_schema_testing

#endif  // I18N_INPUT_ENGINE_HMM_PROTO_WIRE_TEST_UTIL_H_
