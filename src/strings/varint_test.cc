/*
 * Checks the varint encoder against fixed bytes and against protobuf's encoder, which serves as
 * the reference for boundary and random values. The expected length is worked out separately from
 * the value.
 */
#include "strings/varint.h"

#include <google/protobuf/io/coded_stream.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::string ProtobufVarint(uint32_t value) {
  uint8_t buffer[10];
  uint8_t* end = google::protobuf::io::CodedOutputStream::WriteVarint32ToArray(value, buffer);
  return std::string(reinterpret_cast<const char*>(buffer), end - buffer);
}

TEST(AppendVarint32Test, KnownEncodings) {
  struct Case {
    uint32_t value;
    std::string bytes;
  };
  // 300 is 2 * 128 + 44, so 0x2C with bit 7 set comes first, then 2. For the largest value four
  // groups take 28 bits and leave 0x0F.
  const Case cases[] = {
      {0, std::string(1, '\0')},
      {300, "\xAC\x02"},
      {0xFFFFFFFFu, "\xFF\xFF\xFF\xFF\x0F"},
  };
  for (const Case& c : cases) {
    std::string s = "prefix";
    AppendVarint32(&s, c.value);
    EXPECT_EQ(s, "prefix" + c.bytes) << c.value;
  }
}

TEST(AppendVarint32Test, MatchesProtobufAtEveryLengthBoundary) {
  std::vector<uint32_t> values;
  for (int bits = 0; bits <= 32; ++bits) {
    // 64 bits let the power reach 2^32, where only 2^32 - 1 passes the range test below.
    const uint64_t power = uint64_t{1} << bits;
    for (int64_t delta = -1; delta <= 1; ++delta) {
      const int64_t v = static_cast<int64_t>(power) + delta;
      if (v >= 0 && v <= 0xFFFFFFFFll) values.push_back(static_cast<uint32_t>(v));
    }
  }
  std::mt19937 random(7);
  // The varying shift yields short encodings too; unshifted values would nearly all need five
  // bytes.
  for (int i = 0; i < 2000; ++i) values.push_back(random() >> (random() % 32));
  for (uint32_t v : values) {
    std::string s;
    AppendVarint32(&s, v);
    ASSERT_EQ(s, ProtobufVarint(v)) << v;
    // Lengths 1-5 switch at 2^7, 2^14, 2^21 and 2^28.
    const size_t expected_length = v < (1u << 7)    ? 1
                                   : v < (1u << 14) ? 2
                                   : v < (1u << 21) ? 3
                                   : v < (1u << 28) ? 4
                                                    : 5;
    ASSERT_EQ(s.size(), expected_length) << v;
  }
}

}  // namespace
