/*
 * Test helpers that hold generated message classes against protoc. Text goes to protoc for
 * encoding, the generated class parses those bytes and must write them back byte for byte, and for
 * shape fixtures protoc's schema-free decoding, condensed by WireShape, must match a hand-written
 * string. The other two checks need no shape: one reads defaults in several states of a message,
 * the other appends unknown bytes to a valid value and follows them through parse and merge.
 * Varint and Tag build raw input for callers.
 */
#include "research/handwriting/proto/hw_schema_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "i18n/input/engine/hmm/proto/wire_test_util.h"

namespace hw_schema_testing {

using google::protobuf::MessageLite;
using hmm_schema_testing::Hex;
using hmm_schema_testing::Unhex;

uint64_t DoubleBits(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof(bits));
  return bits;
}

std::string WireShape(const std::string& raw) {
  std::string shape;
  size_t pos = 0;
  while (pos < raw.size()) {
    size_t end = raw.find('\n', pos);
    if (end == std::string::npos) end = raw.size();
    std::string line = raw.substr(pos, end - pos);
    pos = end + 1;
    // A line of nothing but spaces gives npos here, so erase drops the whole line and the next
    // test skips it.
    line.erase(0, line.find_first_not_of(' '));
    if (line.empty()) continue;
    if (line == "}") {
      shape += "}";
      continue;
    }
    // No space goes after an opening brace or before a closing one, giving 65:{1:v 2:f64}.
    if (!shape.empty() && shape.back() != '{') shape += " ";
    if (line.back() == '{') {
      shape += line.substr(0, line.find(' ')) + ":{";
      continue;
    }
    const size_t colon = line.find(": ");
    const std::string value = line.substr(colon + 2);
    // Raw decoding prints fixed-width numbers in hex, so length tells them apart: 0x and 8 digits
    // make 10 characters, f32; 16 digits make 18, f64.
    const char* kind = value[0] == '"'                  ? "s"
                       : value.compare(0, 2, "0x") != 0 ? "v"
                       : value.size() == 10             ? "f32"
                                                        : "f64";
    shape += line.substr(0, colon) + ":" + kind;
  }
  return shape;
}

void ExpectShapeFixture(const google::protobuf::MessageLite& prototype, const char* proto_file,
                        const char* text, const std::string& shape) {
  SCOPED_TRACE(prototype.GetTypeName());
  const std::string bytes =
      hmm_schema_testing::ProtocEncode(proto_file, prototype.GetTypeName(), text);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(WireShape(hmm_schema_testing::ProtocDecodeRaw(bytes)), shape);
  std::unique_ptr<google::protobuf::MessageLite> message(prototype.New());
  ASSERT_TRUE(message->ParseFromString(bytes));
  EXPECT_EQ(Hex(message->SerializeAsString()), Hex(bytes));
  EXPECT_EQ(message->ByteSizeLong(), bytes.size());
}

void ExpectDefaultsCase(const DefaultsCase& c) {
  SCOPED_TRACE(c.name);
  EXPECT_EQ(c.prototype->GetTypeName(), std::string("research_handwriting.") + c.name);

  std::unique_ptr<MessageLite> fresh(c.prototype->New());
  c.expect_defaults(*fresh);
  c.expect_defaults(*c.prototype);
  EXPECT_EQ(fresh->SerializePartialAsString(), "");
  EXPECT_EQ(fresh->ByteSizeLong(), 0u);

  std::unique_ptr<MessageLite> parsed(c.prototype->New());
  ASSERT_TRUE(parsed->ParsePartialFromString(""));
  c.expect_defaults(*parsed);

  const std::string bytes =
      hmm_schema_testing::ProtocEncode(c.proto_file, c.prototype->GetTypeName(), c.set_text);
  ASSERT_FALSE(bytes.empty());
  std::unique_ptr<MessageLite> set(c.prototype->New());
  ASSERT_TRUE(set->ParsePartialFromString(bytes));
  EXPECT_EQ(Hex(set->SerializePartialAsString()), Hex(bytes));
  set->Clear();
  c.expect_defaults(*set);
  EXPECT_EQ(set->SerializePartialAsString(), "");
}

void ExpectUnknownCase(const UnknownCase& c) {
  SCOPED_TRACE(c.name);
  std::unique_ptr<MessageLite> message(c.prototype->New());
  c.set(message.get());
  const std::string declared = message->SerializePartialAsString();
  std::unique_ptr<MessageLite> parsed(c.prototype->New());
  ASSERT_TRUE(parsed->ParsePartialFromString(declared + Unhex(c.unknown)));
  c.expect(*parsed);
  // The declared part comes first because unknown bytes are written last, whatever their field
  // numbers.
  const std::string expected = Hex(declared + Unhex(c.written));
  EXPECT_EQ(Hex(parsed->SerializePartialAsString()), expected);

  std::unique_ptr<MessageLite> merged(c.prototype->New());
  merged->CheckTypeAndMergeFrom(*parsed);
  c.expect(*merged);
  EXPECT_EQ(Hex(merged->SerializePartialAsString()), expected);
}

std::string Varint(uint64_t value) {
  std::string bytes;
  // Seven bits go out per byte, lowest first. For 300 the loop writes ac (0x2c with the top bit
  // set), then 2 is left and follows as 02.
  while (value >= 0x80) {
    bytes.push_back(static_cast<char>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  bytes.push_back(static_cast<char>(value));
  return bytes;
}

std::string Tag(int number, int wire_type) {
  return Varint(static_cast<uint64_t>(number) << 3 | static_cast<uint64_t>(wire_type));
}

}  // namespace hw_schema_testing
