/*
 * Checks the CRC engines against outside answers (fixed values, zlib, a bit-at-a-time reference)
 * and against laws the codes must obey, such as joining, rolling and undoing. The helpers pass a
 * code by value, so one start can feed several calls although the interface updates in place.
 * Engines from Default live for the whole process and keep tables that earlier tests built, so
 * tests that need an untouched engine make their own with New. Random input comes from fixed
 * seeds, so a failure repeats.
 */
#include "util/hash/crc.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "util/hash/crc_impl.h"

namespace {

// A code as a (lo, hi) pair.
struct Code {
  uint64_t lo;
  uint64_t hi;
  bool operator==(const Code& o) const { return lo == o.lo && hi == o.hi; }
};

// gtest prints failing codes through this. The high word comes first and the low word is not
// zero-padded, so {1, 2} appears as 0x2_1; the stream goes back to decimal for the degrees and
// lengths printed after it.
std::ostream& operator<<(std::ostream& os, const Code& c) {
  return os << std::hex << "0x" << c.hi << "_" << c.lo << std::dec;
}

// Bit-at-a-time reference: one shift per input bit, least significant bit first, with the
// bit-reversed polynomial. No tables, no word-wide tricks.
Code BitwiseCrc(Code poly, Code v, const std::string& data) {
  // The degree is not needed: the shifts only move bits down and the polynomial has none above the
  // degree, so a start within the degree stays within it. Example for degree 8, polynomial 0x8c, v
  // = 0 and the byte 0x01: the first bit leaves 0x8c, and the other seven give 0x46, 0x23, 0x9d,
  // 0xc2, 0x61, 0xbc and 0x5e.
  for (unsigned char byte : data) {
    for (int bit = 0; bit < 8; ++bit) {
      const bool out = ((v.lo ^ (byte >> bit)) & 1) != 0;
      v.lo = (v.lo >> 1) | (v.hi << 63);
      v.hi >>= 1;
      if (out) {
        v.lo ^= poly.lo;
        v.hi ^= poly.hi;
      }
    }
  }
  return v;
}

// Clears the bits a code of this degree does not use. Degree 64 belongs to the second branch,
// where the mask (1 << 0) - 1 clears the high word; in the first it would shift by 64, which is
// undefined.
Code Mask(Code v, int degree) {
  if (degree < 64) return {v.lo & ((uint64_t(1) << degree) - 1), 0};
  if (degree < 128) return {v.lo, v.hi & ((uint64_t(1) << (degree - 64)) - 1)};
  return v;
}

Code Polynomial(const CRC* crc) {
  Code c;
  crc->GetPolynomial(&c.lo, &c.hi);
  return c;
}

Code Extend(const CRC* crc, Code v, const std::string& data) {
  crc->Extend(&v.lo, &v.hi, data.data(), data.size());
  return v;
}

std::string RandomBytes(std::mt19937_64& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Degrees on both sides of every word-width boundary, with the library's own.
const int kDegrees[] = {8, 9, 16, 24, 31, 32, 33, 48, 63, 64, 65, 96, 127, 128};

// 36 bytes: two rounds of 16 and 4 bytes over for degrees up to 32, one round of 32 and 4 over for
// degree 64, so the tail after the rounds is tested too.
const char kCheck4[] = "123456789123456789123456789123456789";

TEST(CrcTest, CheckValuesOfTheDefaultEngines) {
  struct Case {
    int degree;
    std::string data;
    uint64_t expected;
  } cases[] = {
      {64, "", 0xab0547580daac74eULL},
      {64, "abc", 0xfb954136021648abULL},
      {64, std::string(8, '\0'), 0x29a6b48b73ac6a00ULL},
      {32, "", 0xb9e50c1dULL},
      {32, "abc", 0x546208aaULL},
      {16, "", 0x9f18ULL},
      {16, "abc", 0x298bULL},
      // The check input, and four of it: a round or more runs through the slicing tables.
      {64, "123456789", 0x5a5471e180e83b7fULL},
      {64, kCheck4, 0x5458d3905142a62dULL},
      {32, "123456789", 0x02f9d3c4ULL},
      {32, kCheck4, 0x5a6c4b2bULL},
      {16, "123456789", 0x2252ULL},
      {16, kCheck4, 0x1701ULL},
  };
  for (const Case& c : cases) {
    const CRC* crc = CRC::Default(c.degree, 0);
    Code v = Extend(crc, Polynomial(crc), c.data);
    EXPECT_EQ(v.lo, c.expected) << "degree " << c.degree << " length " << c.data.size();
    EXPECT_EQ(v.hi, 0u);
  }
}

TEST(CrcTest, DefaultPolynomialsOfTheListedDegrees) {
  struct Case {
    int degree;
    Code poly;
  } cases[] = {
      {8, {0xaf, 0}},
      {16, {0x9f18, 0}},
      {24, {0x880b67, 0}},
      {32, {0xb9e50c1d, 0}},
      {48, {0xc4fc6ccc1d62ULL, 0}},
      {64, {0xab0547580daac74eULL, 0}},
      {128, {0x21fe865c87bc0e61ULL, 0xeca61dca77452c88ULL}},
  };
  for (const Case& c : cases) EXPECT_EQ(Polynomial(CRC::Default(c.degree, 0)), c.poly);
  // Every degree has a default whose x^0 coefficient (bit degree - 1) is set.
  for (int degree = 8; degree <= 128; ++degree) {
    const Code p = Polynomial(CRC::Default(degree, 0));
    // Degree 64 looks at bit 63 of the low word, degree 65 at bit 0 of the high word. Without this
    // coefficient the polynomial would be a multiple of x, and a step over a zero bit would map
    // two codes to one.
    const bool top = degree <= 64 ? (p.lo >> (degree - 1)) & 1 : (p.hi >> (degree - 65)) & 1;
    EXPECT_TRUE(top) << degree;
    EXPECT_EQ(Mask(p, degree), p) << degree;
  }
}

// Published check values ("123456789") of standard reflected codes, run through engines made
// with their polynomials; the start value and final XOR are the caller's.
TEST(CrcTest, PublishedCatalogueCodes) {
  struct Case {
    const char* name;
    int degree;
    Code poly;
    uint64_t init;
    uint64_t xorout;
    Code check;
  } cases[] = {
      {"CRC-8/MAXIM-DOW", 8, {0x8c, 0}, 0, 0, {0xa1, 0}},
      {"CRC-16/ARC", 16, {0xa001, 0}, 0, 0, {0xbb3d, 0}},
      {"CRC-16/KERMIT", 16, {0x8408, 0}, 0, 0, {0x2189, 0}},
      // Its start value 0x555555, reflected.
      {"CRC-24/BLE", 24, {0xda6000, 0}, 0xaaaaaa, 0, {0xc25a56, 0}},
      {"CRC-32/ISO-HDLC", 32, {0xedb88320, 0}, 0xffffffff, 0xffffffff, {0xcbf43926, 0}},
      {"CRC-32/ISCSI", 32, {0x82f63b78, 0}, 0xffffffff, 0xffffffff, {0xe3069283, 0}},
      {"CRC-64/XZ", 64, {0xc96c5795d7870f42ULL, 0}, ~0ULL, ~0ULL, {0x995dc9bbdf1939faULL, 0}},
      {"CRC-82/DARC", 82, {0x8a00a2022200c430ULL, 0x22080}, 0, 0, {0x3f625023801fd612ULL, 0x9ea8}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CRC> crc(CRC::New(c.poly.lo, c.poly.hi, c.degree, 0));
    Code v = Extend(crc.get(), {c.init, 0}, "123456789");
    v.lo ^= c.xorout;
    EXPECT_EQ(v, c.check) << c.name;
  }
}

TEST(CrcTest, MatchesZlibCrc32AcrossTheFastPathBoundaries) {
  std::unique_ptr<CRC> crc(CRC::New(0xedb88320, 0, 32, 0));
  std::mt19937_64 rng(1);
  for (size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 255, 256, 257, 4096, 100003}) {
    const std::string data = RandomBytes(rng, n);
    Code v = Extend(crc.get(), {0xffffffff, 0}, data);
    // zlib inverts the code before and after its own loop, so the engine gets the all-ones start
    // and the final XOR by hand. For n = 0 the two cancel to 0, which is also zlib's answer.
    const uLong expected =
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(n));
    EXPECT_EQ(v.lo ^ 0xffffffff, expected) << n;
  }
}

TEST(CrcTest, EveryDegreeMatchesTheBitwiseReference) {
  std::mt19937_64 rng(2);
  for (int degree : kDegrees) {
    const CRC* crc = CRC::Default(degree, 0);
    const Code poly = Polynomial(crc);
    for (size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 255, 256, 257, 4096}) {
      const std::string data = RandomBytes(rng, n);
      // From the polynomial, as the checksums start, and from an arbitrary code.
      const Code starts[] = {poly, Mask({rng(), rng()}, degree)};
      for (const Code& start : starts) {
        // BitwiseCrc does not mask its start, which is why the arbitrary one went through Mask
        // first.
        EXPECT_EQ(Extend(crc, start, data), BitwiseCrc(poly, start, data))
            << "degree " << degree << " length " << n;
      }
    }
  }
}

TEST(CrcTest, OnlyTheLowDegreeBitsOfTheCodeAreRead) {
  for (int degree : {16, 48, 100}) {
    const CRC* crc = CRC::Default(degree, 0);
    const Code clean = Extend(crc, Polynomial(crc), "some bytes to run through");
    Code dirty = Polynomial(crc);
    // Bit 127 lies above all three degrees. Bit 63 is unused only for 16 and 48; for degree 100 it
    // is part of the code, and setting it would rightly change the result.
    dirty.hi |= uint64_t(1) << 63;
    if (degree < 64) dirty.lo |= uint64_t(1) << 63;
    EXPECT_EQ(Extend(crc, dirty, "some bytes to run through"), clean) << degree;
  }
}

TEST(CrcTest, ExtendingPiecewiseEqualsExtendingAtOnce) {
  std::mt19937_64 rng(3);
  const std::string data = RandomBytes(rng, 64);
  for (int degree : kDegrees) {
    const CRC* crc = CRC::Default(degree, 0);
    const Code whole = Extend(crc, Polynomial(crc), data);
    for (size_t i = 0; i <= data.size(); ++i) {
      for (size_t j = i; j <= data.size(); j += 7) {
        Code v = Extend(crc, Polynomial(crc), data.substr(0, i));
        v = Extend(crc, v, data.substr(i, j - i));
        v = Extend(crc, v, data.substr(j));
        ASSERT_EQ(v, whole) << "degree " << degree << " split " << i << "," << j;
      }
    }
  }
}

TEST(CrcTest, ExtendByZeroesEqualsExtendOverZeroBytes) {
  std::mt19937_64 rng(4);
  for (int degree : {8, 16, 24, 32, 40, 64, 100, 128}) {
    const CRC* crc = CRC::Default(degree, 0);
    // 255 and 257 sit on either side of the smallest zero power, 256. The last count is 4144 * 256
    // + 57, and 4144 is 0x1030, so it has nonzero digits in two groups with a zero between them,
    // and 57 bytes left over.
    for (size_t n : {0, 1, 255, 256, 257, 4095, 65536, 1048576 + 12345}) {
      const Code start = Mask({rng(), rng()}, degree);
      Code fast = start;
      crc->ExtendByZeroes(&fast.lo, &fast.hi, n);
      EXPECT_EQ(fast, Extend(crc, start, std::string(n, '\0')))
          << "degree " << degree << " count " << n;
    }
  }
}

// Codes are linear: the code of A then B is the code of A moved past |B| zero bytes plus the
// code of B from zero. This is how codes of pieces are joined without rereading the data.
TEST(CrcTest, CodesOfPiecesJoinThroughExtendByZeroes) {
  std::mt19937_64 rng(8);
  for (int degree : {16, 32, 64, 128}) {
    const CRC* crc = CRC::Default(degree, 0);
    for (size_t b_length : {0, 1, 100, 5000}) {
      const std::string a = RandomBytes(rng, 37), b = RandomBytes(rng, b_length);
      const Code whole = Extend(crc, Polynomial(crc), a + b);
      Code joined = Extend(crc, Polynomial(crc), a);
      crc->ExtendByZeroes(&joined.lo, &joined.hi, b.size());
      // B starts from zero because the start value already sits in A's code; starting B from the
      // polynomial would add it a second time. With B empty this is 0 and the joined code is A's
      // own.
      const Code b_alone = Extend(crc, {0, 0}, b);
      joined.lo ^= b_alone.lo;
      joined.hi ^= b_alone.hi;
      EXPECT_EQ(joined, whole) << "degree " << degree << " |B| " << b_length;
    }
  }
}

TEST(CrcTest, ExtendByZeroesOfHugeCountsComposes) {
  // Counts far beyond what can be run byte by byte: 2^40 zeroes are 2^39 zeroes twice.
  for (int degree : {32, 64, 128}) {
    const CRC* crc = CRC::Default(degree, 0);
    // In the units of the zero powers, 2^39 is 256 * 8 * 16^7 and 2^40 is 256 * 1 * 16^8, so the
    // two sides call for different powers. The 999 adds a carry: it is 3 * 256 + 231, and twice
    // that is 7 * 256 + 206. Doubling the larger count still fits in 64 bits.
    for (uint64_t half : {uint64_t{1} << 39, (uint64_t{1} << 55) + 999}) {
      Code once = Polynomial(crc), twice = Polynomial(crc);
      crc->ExtendByZeroes(&once.lo, &once.hi, 2 * half);
      crc->ExtendByZeroes(&twice.lo, &twice.hi, half);
      crc->ExtendByZeroes(&twice.lo, &twice.hi, half);
      EXPECT_EQ(once, twice) << degree;
    }
  }
}

TEST(CrcTest, UnwhitenUndoesWhiten) {
  std::mt19937_64 rng(5);
  for (int degree : kDegrees) {
    const CRC* crc = CRC::Default(degree, 0);
    for (int i = 0; i < 50; ++i) {
      const Code v = Mask({rng(), rng()}, degree);
      Code w = v;
      crc->Whiten(&w.lo, &w.hi);
      EXPECT_EQ(Mask(w, degree), w) << degree;
      // A code that maps to itself is possible, likeliest at small degrees, so only the first
      // value, fixed by the seed, has to change.
      if (i == 0) {
        EXPECT_FALSE(w == v) << degree;
      }
      crc->Unwhiten(&w.lo, &w.hi);
      EXPECT_EQ(w, v) << degree;
    }
  }
}

TEST(CrcTest, WhitenAddsTheConstantThenRotates) {
  const CRC* crc = CRC::Default(64, 0);
  Code v{0, 0};
  crc->Whiten(&v.lo, &v.hi);
  const uint64_t c = 0xF9CE60302E76E41BULL;
  EXPECT_EQ(v.lo, (c >> 33) | (c << 31));  // rotation 64 / 2 + 1
  const CRC* crc32 = CRC::Default(32, 0);
  // A start of 1 shows the order: the sum is taken first and then rotated right by 32 / 2 + 1 =
  // 17. Degree 32 adds only the low 32 bits of the constant.
  v = {1, 0};
  crc32->Whiten(&v.lo, &v.hi);
  const uint32_t c32 = 0x2E76E41Bu + 1;
  EXPECT_EQ(v.lo, uint32_t((c32 >> 17) | (c32 << 15)));
}

TEST(CrcTest, RollSlidesAWindow) {
  std::mt19937_64 rng(6);
  const std::string data = RandomBytes(rng, 300);
  for (int degree : {16, 32, 64, 128}) {
    for (size_t window : {1, 5, 64}) {
      std::unique_ptr<CRC> crc(CRC::New(Polynomial(CRC::Default(degree, 0)).lo,
                                        Polynomial(CRC::Default(degree, 0)).hi, degree, window));
      Code v = Extend(crc.get(), Polynomial(crc.get()), data.substr(0, window));
      // v is carried from slide to slide, so one wrong slide would spoil the later ones and the
      // ASSERT stops at the first. With window 5 and start 1, data[0] leaves, data[5] enters and v
      // must be the code of data[1] to data[5].
      for (size_t start = 1; start + window <= data.size(); ++start) {
        crc->Roll(&v.lo, &v.hi, static_cast<uint8_t>(data[start - 1]),
                  static_cast<uint8_t>(data[start + window - 1]));
        ASSERT_EQ(v, Extend(crc.get(), Polynomial(crc.get()), data.substr(start, window)))
            << "degree " << degree << " window " << window << " at " << start;
      }
    }
  }
}

// The uses that read different tables, an engine building some of them on first need.
enum class Use { kExtendLong, kExtendShort, kZeroes, kRoll };

// Whether `use` on `crc` (of polynomial `poly` and roll length `window`) answers as the bitwise
// reference over `data` (more than `window` bytes).
bool AnswersRight(const CRC* crc, Code poly, size_t window, const std::string& data, Use use) {
  Code v = poly;
  switch (use) {
    case Use::kExtendLong:
      return Extend(crc, poly, data) == BitwiseCrc(poly, poly, data);
    case Use::kExtendShort:
      // 7 bytes are less than a round of any width and need only the byte table.
      return Extend(crc, poly, data.substr(0, 7)) == BitwiseCrc(poly, poly, data.substr(0, 7));
    case Use::kZeroes:
      crc->ExtendByZeroes(&v.lo, &v.hi, 5000);
      return v == BitwiseCrc(poly, poly, std::string(5000, '\0'));
    case Use::kRoll:
      // The first window comes from the reference, not from Extend, so that Roll is the first call
      // a fresh engine sees.
      v = BitwiseCrc(poly, poly, data.substr(0, window));
      crc->Roll(&v.lo, &v.hi, static_cast<uint8_t>(data[0]), static_cast<uint8_t>(data[window]));
      return v == BitwiseCrc(poly, poly, data.substr(1, window));
  }
  return false;
}

const Use kUses[] = {Use::kExtendLong, Use::kExtendShort, Use::kZeroes, Use::kRoll};

// Whichever use comes first on a fresh engine answers as it does once every table is built.
TEST(CrcTest, EachUseAnswersRightAsAFreshEnginesFirst) {
  std::mt19937_64 rng(9);
  const std::string data = RandomBytes(rng, 200);
  const size_t window = 40;
  for (int degree : {16, 32, 48, 64, 100, 128}) {
    const Code poly = Polynomial(CRC::Default(degree, 0));
    for (Use first : kUses) {
      // A new engine for each use: one that had served another use could already hold the tables
      // under test.
      std::unique_ptr<CRC> crc(CRC::New(poly.lo, poly.hi, degree, window));
      EXPECT_TRUE(AnswersRight(crc.get(), poly, window, data, first))
          << "degree " << degree << " use " << static_cast<int>(first);
    }
  }
}

// Threads that share a fresh engine build its tables on their first uses at once.
TEST(CrcTest, ConcurrentFirstUsesOfAFreshEngineAgree) {
  std::mt19937_64 rng(10);
  const std::string data = RandomBytes(rng, 300);
  const size_t window = 64;
  for (int degree : {32, 64, 128}) {
    const Code poly = Polynomial(CRC::Default(degree, 0));
    std::unique_ptr<CRC> crc(CRC::New(poly.lo, poly.hi, degree, window));
    std::atomic<bool> go{false};
    // One int per thread: distinct elements may be written at once, which vector<bool> with its
    // packed bits would not allow.
    std::vector<int> wrong(12);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < wrong.size(); ++i) {
      threads.emplace_back([&, i] {
        while (!go.load()) {
        }
        // Each thread starts with a different use and then runs the others.
        for (size_t k = 0; k < 4; ++k) {
          // With 12 threads and 4 uses, each use comes first in three threads; thread 5 runs kUses
          // 1, 2, 3, 0.
          wrong[i] += !AnswersRight(crc.get(), poly, window, data, kUses[(i + k) % 4]);
        }
      });
    }
    go = true;
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < wrong.size(); ++i) EXPECT_EQ(wrong[i], 0) << degree << " thread " << i;
  }
}

TEST(CrcTest, NewPicksTheEngineByDegree) {
  for (int degree : kDegrees) {
    std::unique_ptr<CRC> crc(CRC::New(1, 0, degree, 0));
    EXPECT_EQ(dynamic_cast<CRC32*>(crc.get()) != nullptr, degree <= 32) << degree;
    EXPECT_EQ(dynamic_cast<CRC64*>(crc.get()) != nullptr, degree > 32 && degree <= 64) << degree;
    EXPECT_EQ(dynamic_cast<CRC128*>(crc.get()) != nullptr, degree > 64) << degree;
    EXPECT_EQ(Polynomial(crc.get()), (Code{1, 0}));
  }
}

TEST(CrcTest, DefaultCachesOneEnginePerDegreeAndRollLength) {
  CRC* a = CRC::Default(64, 0);
  EXPECT_EQ(CRC::Default(64, 0), a);
  CRC* b = CRC::Default(64, 1);
  EXPECT_NE(a, b);
  EXPECT_EQ(CRC::Default(64, 1), b);
  EXPECT_EQ(CRC::NewDefault(64, 1), b);
  EXPECT_NE(CRC::Default(32, 0), a);
}

TEST(CrcTest, ConcurrentFirstUsesMakeOneEngine) {
  const size_t roll = 777;  // a roll length no other test uses
  std::vector<std::thread> threads;
  std::vector<CRC*> seen(16);
  std::atomic<bool> go{false};
  // An engine already in the cache would hide the race to create it, so the degree and roll length
  // must be new as a pair. Each thread writes only its own slot.
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] {
      while (!go.load()) {
      }
      seen[i] = CRC::Default(48, roll);
    });
  }
  go = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(std::set<CRC*>(seen.begin(), seen.end()).size(), 1u);
}

TEST(CrcDeathTest, FatalChecks) {
  EXPECT_DEATH(CRC::New(1, 0, 7, 0), "Check failed: 8 <= degree && degree <= 128 ");
  EXPECT_DEATH(CRC::New(1, 0, 129, 0), "Check failed: 8 <= degree && degree <= 128 ");
  EXPECT_DEATH(CRC::Default(7, 0), "Check failed: 8 <= degree && degree <= 128 ");
  // A bare | means alternation in the pattern, so it is escaped here; & has no special meaning.
  EXPECT_DEATH(CRC::New(0, 0, 64, 0), "Check failed: lo != 0 \\|\\| hi != 0 ");
  // EXPECT_DEATH runs the delete in a child process, so the shared engine of degree 16 stays alive
  // in this one.
  EXPECT_DEATH(delete CRC::Default(16, 0), "Check failed: !this->is_default_ ");
}

}  // namespace
