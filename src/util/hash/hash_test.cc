/*
 * Pins the output of the string hashes, since stored data and table layouts depend on it. Known
 * constants fix single values, while second implementations written here (a block-by-block seeded
 * hash and the switch form of MurmurHash64A) and libfarmhash check many lengths. Random inputs
 * come from generators with fixed seeds, so a failing case repeats on the next run.
 */
#include "util/hash/hash.h"

#include <farmhash.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "util/hash/farmhash.h"
#include "util/hash/murmur.h"

namespace {

struct SeededCase {
  const char* text;
  uint32_t seed;
  uint32_t expected;
};

TEST(SeededHash32Test, KnownValues) {
  // Empty texts return their seed unchanged. "abc" covers one short block of odd length: the pair
  // "ab" is folded first, then the single byte "c".
  const SeededCase cases[] = {
      {"", kStringHashSeed, 314159265u},
      {"", 0, 0},
      {"", 0xdeadbeef, 0xdeadbeef},
      {"abc", kStringHashSeed, 0x05664A1E},
      {"abc", 0, 0x8225ABBD},
  };
  for (const SeededCase& c : cases) {
    EXPECT_EQ(SeededHash32(c.text, strlen(c.text), c.seed), c.expected)
        << "\"" << c.text << "\" seed " << c.seed;
  }
}

TEST(SeededHash32Test, StopsAtLengthNotAtZeroBytes) {
  // An array with explicit lengths, because strlen would stop at the zero byte. Both inputs share
  // their first byte, so a hash that stopped at zero would give equal values.
  const char with_zero[] = {'a', '\0', 'b'};
  EXPECT_NE(SeededHash32(with_zero, 3, 0), SeededHash32(with_zero, 1, 0));
}

// The block rule read straight from its definition: cut the input into 12-byte blocks so that
// the last block holds 1 to 12 bytes, and mix each block's value with the running b and c.
uint32_t ReferenceSeededHash32(const std::string& s, uint32_t seed) {
  if (s.empty()) return seed;
  std::vector<std::string> blocks;
  // A multiple of 12 keeps a full last block: 24 bytes give 12, 25 give 1.
  size_t last = s.size() % 12 == 0 ? 12 : s.size() % 12;
  // Pushes the full blocks before the last one. For 25 bytes it takes those at 0 and 12 and stops
  // at 24, as 24 + 1 is not below 25.
  for (size_t at = 0; at + last < s.size(); at += 12) blocks.push_back(s.substr(at, 12));
  blocks.push_back(s.substr(s.size() - last));
  static const uint32_t kT[16] = {0x10001, 0x10003, 0x10007, 0x1000f, 0x10015, 0x1001b,
                                  0x1002b, 0x1002d, 0x10033, 0x1003f, 0x10049, 0x10051,
                                  0x1005d, 0x10061, 0x1006f, 0x10073};
  uint32_t b = 0x12F905FF, c = seed;
  for (const std::string& block : blocks) {
    uint32_t a = c;
    for (size_t k = 0; k < block.size(); k += 2) {
      const uint32_t lo = static_cast<unsigned char>(block[k]);
      const uint32_t w = k + 1 < block.size()
                             ? lo | (uint32_t(static_cast<unsigned char>(block[k + 1])) << 8)
                             : lo;
      // k / 2 is at most 5 in a 12-byte block, so the indexes reach 5 and 13 and the table never
      // wraps here.
      a = (a * kT[(k / 2) % 16]) ^ (w * kT[(k / 2 + 8) % 16]);
    }
    const int shifts[9] = {13, 8, 13, 12, 16, 5, 3, 10, 15};
    // The nine lines of the lookup2 mix as a loop: the target rotates through a, b and c, and the
    // other two are subtracted from it. Only b's steps shift left, by 8, 16 and 10. Step 4, for
    // example, is b -= c, b -= a, b ^= a << 16.
    for (int step = 0; step < 9; ++step) {
      uint32_t* x[3] = {&a, &b, &c};
      uint32_t& p = *x[step % 3];
      uint32_t& q = *x[(step + 1) % 3];
      uint32_t& r = *x[(step + 2) % 3];
      p = p - q - r;
      p ^= (step % 3 == 1) ? (r << shifts[step]) : (r >> shifts[step]);
    }
  }
  return c;
}

TEST(SeededHash32Test, BlockBoundaries) {
  std::mt19937 rng(7);
  // Lengths on both sides of 12, 24 and 36, where the number of rounds changes.
  for (size_t len : {1, 2, 11, 12, 13, 23, 24, 25, 36, 37, 100}) {
    std::string s(len, '\0');
    for (char& ch : s) ch = static_cast<char>(rng());
    for (uint32_t seed : {0u, kStringHashSeed, 0xABCu}) {
      EXPECT_EQ(SeededHash32(s.data(), s.size(), seed), ReferenceSeededHash32(s, seed))
          << "length " << len << " seed " << seed;
    }
  }
}

TEST(HashBlockWithMultipliersTest, FoldsPairsAndALastByte) {
  const unsigned char bytes[3] = {0x34, 0x12, 0xff};
  const char* data = reinterpret_cast<const char*>(bytes);
  EXPECT_EQ(HashBlockWithMultipliers(data, 0, 77), 77u);
  // The pair is read low byte first: 0x34, 0x12 becomes 0x1234. The first pair uses table entries
  // 0 and 8.
  EXPECT_EQ(HashBlockWithMultipliers(data, 2, 5), (5u * 0x10001) ^ (0x1234u * 0x10033));
  // The odd last byte moves on to entries 1 and 9, and 0xff must count as 255, not as -1.
  EXPECT_EQ(HashBlockWithMultipliers(data, 3, 5),
            (((5u * 0x10001) ^ (0x1234u * 0x10033)) * 0x10003) ^ (0xffu * 0x1003f));
}

TEST(Fingerprint64Test, KnownValueAndHalves) {
  EXPECT_EQ(Fingerprint64("abc", 3), 0x01BDCAF41A9DBE85ULL);
  const std::string s = "TokenDictionary";
  const uint64_t f = Fingerprint64(s.data(), s.size());
  // The seed 0xABC fills the high half and 0xDEF the low half; swapping them would change every
  // stored fingerprint.
  EXPECT_EQ(f >> 32, SeededHash32(s.data(), s.size(), 0xABC));
  EXPECT_EQ(f & 0xffffffffu, SeededHash32(s.data(), s.size(), 0xDEF));
}

TEST(Fingerprint64Test, NeverZeroOrOne) {
  std::mt19937 rng(11);
  for (int i = 0; i < 20000; ++i) {
    // Lengths run from 0 to 19, which spans the empty input, one block and two blocks.
    std::string s(rng() % 20, '\0');
    for (char& ch : s) ch = static_cast<char>(rng());
    EXPECT_GT(Fingerprint64(s.data(), s.size()), 1u);
  }
}

// libfarmhash's Fingerprint32 is the farmhashmk Hash32 on every platform.
TEST(FarmHash32Test, MatchesLibfarmhashOnRandomInputs) {
  std::mt19937 rng(3);
  for (size_t len = 0; len <= 300; ++len) {
    for (int trial = 0; trial < 8; ++trial) {
      std::string s(len, '\0');
      // Half the trials use only bytes of 0x80 and above, for the signed reading of short inputs.
      for (char& ch : s) ch = static_cast<char>(trial % 2 ? (rng() | 0x80) : rng());
      // ASSERT ends the test at the first mismatch instead of reporting up to 2408 of them.
      ASSERT_EQ(FarmHash32(s.data(), s.size()), util::Fingerprint32(s.data(), s.size()))
          << "length " << len << " trial " << trial;
    }
  }
}

TEST(FarmHash32Test, ShortInputsReadBytesAsSigned) {
  // The same value read as unsigned would make these two differ from libfarmhash.
  for (const char* s : {"\x80", "\xff\xff", "a\xfe", "\x90\x91\x92\x93"}) {
    EXPECT_EQ(FarmHash32(s, strlen(s)), util::Fingerprint32(s, strlen(s)));
  }
  EXPECT_NE(FarmHash32("\x80", 1), FarmHash32("\x7f", 1));
}

// SMHasher's verification code: hash keys {0}, {0,1}, ... {0..254} with seed 256 - length, hash
// the concatenated results with seed 0 and keep the low 32 bits. Published for MurmurHash64A as
// 0x1F0D3804; it covers every tail length many times.
TEST(MurmurHash64ATest, SmhasherVerificationCode) {
  unsigned char key[256];
  unsigned char hashes[256 * 8];
  for (int i = 0; i < 256; ++i) {
    key[i] = static_cast<unsigned char>(i);
    // Only the first i bytes are hashed, so key[i], just set, first counts in the next round. The
    // first key is empty with seed 256, the last has 255 bytes with seed 1.
    const uint64_t h = MurmurHash64A(key, i, 256 - i);
    // Stored low byte first by shifting, so the final hash sees the same bytes on any host.
    for (int b = 0; b < 8; ++b) hashes[i * 8 + b] = static_cast<unsigned char>(h >> (8 * b));
  }
  const uint64_t final_hash = MurmurHash64A(hashes, sizeof(hashes), 0);
  EXPECT_EQ(static_cast<uint32_t>(final_hash), 0x1F0D3804u);
}

// The published form with its fall-through tail switch.
uint64_t ReferenceMurmur64A(const unsigned char* data, int len, uint64_t seed) {
  const uint64_t m = 0xc6a4a7935bd1e995ULL;
  uint64_t h = seed ^ (len * m);
  const int blocks = len / 8;
  for (int i = 0; i < blocks; ++i) {
    uint64_t k;
    // memcpy allows an unaligned read but takes the host's byte order, so this reference agrees
    // with the low-byte-first reading of MurmurHash64A on little-endian hosts.
    memcpy(&k, data + 8 * i, 8);
    k *= m;
    k ^= k >> 47;
    k *= m;
    h ^= k;
    h *= m;
  }
  const unsigned char* t = data + 8 * blocks;
  // Enters at the highest tail byte and falls down to t[0]: a tail of 3 XORs t[2] << 16, t[1] << 8
  // and t[0], then multiplies once. A tail of 0 matches no case and skips the multiply too.
  switch (len & 7) {
    case 7:
      h ^= uint64_t(t[6]) << 48;
      [[fallthrough]];
    case 6:
      h ^= uint64_t(t[5]) << 40;
      [[fallthrough]];
    case 5:
      h ^= uint64_t(t[4]) << 32;
      [[fallthrough]];
    case 4:
      h ^= uint64_t(t[3]) << 24;
      [[fallthrough]];
    case 3:
      h ^= uint64_t(t[2]) << 16;
      [[fallthrough]];
    case 2:
      h ^= uint64_t(t[1]) << 8;
      [[fallthrough]];
    case 1:
      h ^= uint64_t(t[0]);
      h *= m;
  }
  h ^= h >> 47;
  h *= m;
  h ^= h >> 47;
  return h;
}

TEST(MurmurHash64ATest, EveryTailLengthMatchesThePublishedForm) {
  std::mt19937_64 rng(5);
  unsigned char buf[40];
  // Setting the top bit of every byte exposes any sign extension in the word or tail reading.
  for (unsigned char& b : buf) b = static_cast<unsigned char>(rng() | 0x80);
  // 0 to 23 pairs each tail length from 0 to 7 with zero, one and two whole blocks.
  for (int len = 0; len <= 23; ++len) {
    for (uint64_t seed : {uint64_t(0), uint64_t(0xe17a1465), rng()}) {
      EXPECT_EQ(MurmurHash64A(buf, len, seed), ReferenceMurmur64A(buf, len, seed))
          << "length " << len;
    }
  }
}

}  // namespace
