/*
 * Checks the fixed-width integer coding and the padding arithmetic against literal bytes and sums.
 */
#include "i18n/input/engine/storage/coding.h"

#include <cstdint>

#include "gtest/gtest.h"

namespace i18n_input {
namespace engine {
namespace {

TEST(CodingTest, FixedWidthIntegersAreLittleEndianAtAnyAddress) {
  const uint8_t bytes[] = {0xAA, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  // Reads start one byte into the array, so the address need not be aligned, and the leading 0xAA
  // must not leak into the value.
  EXPECT_EQ(DecodeFixed32(bytes + 1), 0x04030201u);
  EXPECT_EQ(DecodeFixed64(bytes + 1), 0x0807060504030201u);

  uint8_t out[9] = {};
  EncodeFixed32(out + 1, 0xDEADBEEFu);
  EXPECT_EQ(out[1], 0xEF);
  EXPECT_EQ(out[4], 0xDE);
  // Still zero, so the 32-bit write touched only four bytes.
  EXPECT_EQ(out[5], 0x00);
  EncodeFixed64(out + 1, 0x0102030405060708u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[1 + i], 8 - i) << i;
  EXPECT_EQ(out[0], 0x00);
}

TEST(CodingTest, PaddingRoundsUpToTheAlignment) {
  struct Case {
    uint64_t n;
    uint32_t alignment;
    uint32_t padding;
  };
  const Case cases[] = {{0, 8, 0},
                        {1, 8, 7},
                        {7, 8, 1},
                        {8, 8, 0},
                        {9, 8, 7},
                        {13, 4, 3},
                        {5, 1, 0},
                        {5, 0, 0},
                        {kMaxChunkSize, 8, 1},
                        {(uint64_t{1} << 40) + 3, 8, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(PaddingSize(c.n, c.alignment), c.padding) << c.n << " " << c.alignment;
    // The sum must be 64-bit: kMaxChunkSize leaves 7 modulo 8, so one zero takes it to 2^32,
    // beyond a u32.
    EXPECT_EQ(PaddedSize(c.n, c.alignment), c.n + c.padding) << c.n << " " << c.alignment;
  }
}

}  // namespace
}  // namespace engine
}  // namespace i18n_input
