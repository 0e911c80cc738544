/*
 * Checks the checksum against fixed values for four degrees, then against itself: one pass over a
 * buffer must equal the same bytes fed in pieces. A death test covers Extend on an object that
 * Init has not prepared.
 */
#include "i18n/input/engine/storage/crc_calculator.h"

#include <string>

#include <gtest/gtest.h>

namespace i18n_input {
namespace engine {
namespace {

// Standard check values of the default engines (no final XOR, starting from the polynomial).
TEST(CrcCalculatorTest, KnownValues) {
  struct Case {
    int degree;
    std::string data;
    uint64_t low;
    uint64_t high;
  } cases[] = {
      {64, "", 0xab0547580daac74eull, 0},
      {64, "abc", 0xfb954136021648abull, 0},
      {64, std::string(8, '\0'), 0x29a6b48b73ac6a00ull, 0},
      {32, "abc", 0x546208aa, 0},
      {16, "abc", 0x298b, 0},
      {128, "", 0x21fe865c87bc0e61ull, 0xeca61dca77452c88ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "degree " << c.degree << ", " << c.data.size() << " bytes");
    CrcCalculator crc;
    crc.Init(c.degree);
    // For the empty strings this adds zero bytes, so the expected value is the engine's polynomial
    // itself.
    crc.Extend(c.data.data(), static_cast<uint32_t>(c.data.size()));
    EXPECT_EQ(crc.low(), c.low);
    EXPECT_EQ(crc.high(), c.high);
  }
}

TEST(CrcCalculatorTest, RunsOverPiecesAndRestartsOnInit) {
  std::string data;
  for (int i = 0; i < 300; ++i) data.push_back(static_cast<char>(i * 31));
  CrcCalculator whole;
  whole.Init(64);
  whole.Extend(data.data(), static_cast<uint32_t>(data.size()));
  CrcCalculator pieces;
  // A different degree and five stray bytes come first, so that the second Init has both an engine
  // and a value to replace.
  pieces.Init(32);
  pieces.Extend("noise", 5);
  pieces.Init(64);
  // 300 bytes make eight pieces of 37 and a last one of 4, which is why the length is clamped.
  for (size_t start = 0; start < data.size(); start += 37) {
    const size_t length = std::min<size_t>(37, data.size() - start);
    pieces.Extend(data.data() + start, static_cast<uint32_t>(length));
  }
  pieces.Extend(nullptr, 0);
  EXPECT_EQ(pieces.low(), whole.low());
}

TEST(CrcCalculatorDeathTest, ExtendBeforeInitIsABrokenInvariant) {
  CrcCalculator crc;
  EXPECT_DEATH(crc.Extend("a", 1), "Check failed: crc_ != nullptr CrcCalculator::Init has not run");
}

}  // namespace
}  // namespace engine
}  // namespace i18n_input
