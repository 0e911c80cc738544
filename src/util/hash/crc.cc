#include "util/hash/crc.h"

#include <cstring>
#include <type_traits>

#include "base/port/logging.h"
#include "base/port/mutex.h"
#include "util/hash/crc_impl.h"

namespace crc_internal {
namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "word loads assume little-endian");

// What the table code needs of a word type.
template <typename Word>
struct Traits {
  static Word FromPair(uint64_t lo, uint64_t) { return static_cast<Word>(lo); }
  static void ToPair(Word v, uint64_t* lo, uint64_t* hi) {
    *lo = v;
    *hi = 0;
  }
  static Word Zero() { return 0; }
  static Word FromByte(unsigned b) { return static_cast<Word>(b); }
  static unsigned LowByte(Word v) { return static_cast<unsigned>(v) & 0xff; }
  static bool LowBit(Word v) { return (v & 1) != 0; }
  static Word LowBits(int n) {
    return n >= static_cast<int>(8 * sizeof(Word)) ? ~Word(0) : (Word(1) << n) - 1;
  }
  static Word Load(const unsigned char* p) {
    Word v;
    memcpy(&v, p, sizeof(v));
    return v;
  }
};

template <>
struct Traits<Uint128> {
  static Uint128 FromPair(uint64_t lo, uint64_t hi) { return {lo, hi}; }
  static void ToPair(Uint128 v, uint64_t* lo, uint64_t* hi) {
    *lo = v.lo;
    *hi = v.hi;
  }
  static Uint128 Zero() { return {0, 0}; }
  static Uint128 FromByte(unsigned b) { return {b, 0}; }
  static unsigned LowByte(Uint128 v) { return static_cast<unsigned>(v.lo) & 0xff; }
  static bool LowBit(Uint128 v) { return (v.lo & 1) != 0; }
  static Uint128 LowBits(int n) {
    if (n >= 128) return {~uint64_t(0), ~uint64_t(0)};
    if (n >= 64) return {~uint64_t(0), n == 64 ? 0 : (uint64_t(1) << (n - 64)) - 1};
    return {(uint64_t(1) << n) - 1, 0};
  }
};

// The whitening constant; each degree uses its low bits.
const uint64_t kWhitenLo = 0xf9ce60302e76e41bULL;
const uint64_t kWhitenHi = 0x4f1bbcdcbfa53e0aULL;

// Serialises the builds of tables on first need (few, short, once per table of an engine).
Mutex lazy_tables_mutex(base::LINKER_INITIALIZED);

}  // namespace

template <typename Word, int kSlices>
CRCTables<Word, kSlices>::CRCTables(uint64_t lo, uint64_t hi, int degree, size_t roll_length)
    : CRCImpl(lo, hi, degree, roll_length),
      poly_(Traits<Word>::FromPair(lo, hi)),
      mask_(Traits<Word>::LowBits(degree)),
      table_(),
      roll_(),
      zeroes_(),
      slices_(),
      built_() {}

template <typename Word, int kSlices>
Word CRCTables<Word, kSlices>::Load(uint64_t lo, uint64_t hi) const {
  return Traits<Word>::FromPair(lo, hi) & mask_;
}

template <typename Word, int kSlices>
Word CRCTables<Word, kSlices>::Round(Word v) const {
  return Traits<Word>::LowBit(v) ? (v >> 1) ^ poly_ : v >> 1;
}

// table[n] is `top` for n = 128 and linear in n: each lower power of two is one bit step of the
// entry above it, every other entry the sum of its bits' entries.
template <typename Word, int kSlices>
void CRCTables<Word, kSlices>::BuildTable(Word top, Word* table) const {
  table[0] = Traits<Word>::Zero();
  table[128] = top;
  for (int i = 64; i >= 1; i >>= 1) table[i] = Round(table[2 * i]);
  for (int j = 2; j <= 128; j <<= 1) {
    for (int m = 1; m < j; ++m) table[j + m] = table[j] ^ table[m];
  }
}

template <typename Word, int kSlices>
Word CRCTables<Word, kSlices>::ExtendBytes(Word v, const unsigned char* p, size_t n) const {
  for (; n != 0; --n, ++p) v = (v >> 8) ^ table_[Traits<Word>::LowByte(v) ^ *p];
  return v;
}

template <typename Word, int kSlices>
Word CRCTables<Word, kSlices>::ExtendZeroBytes(Word v, size_t n) const {
  for (; n != 0; --n) v = (v >> 8) ^ table_[Traits<Word>::LowByte(v)];
  return v;
}

// a * b modulo the polynomial; bit degree - 1 - i holds the coefficient of x^i.
template <typename Word, int kSlices>
Word CRCTables<Word, kSlices>::MultiplyMod(Word a, Word b) const {
  Word product = Traits<Word>::Zero();
  const Word zero = Traits<Word>::Zero();
  for (int i = degree() - 1; i >= 0; --i) {
    if (((a >> i) & Traits<Word>::FromByte(1)) != zero) product ^= b;
    b = Round(b);
  }
  return product;
}

// The multi-byte rounds of Extend over n >= kRound bytes; leaves the tail (fewer bytes than one
// round) in p and n.
template <typename Word, int kSlices>
Word CRCTables<Word, kSlices>::Fast(Word v, const unsigned char*& p, size_t& n) const {
  if constexpr (std::is_same_v<Word, Uint128>) {
    // Four bytes per step: the low 32 bits of the code go through the four tables.
    while (n >= kRound) {
      for (int step = 0; step < 4; ++step, p += 4, n -= 4) {
        uint32_t w;
        memcpy(&w, p, sizeof(w));
        w ^= static_cast<uint32_t>(v.lo);
        v = (v >> 32) ^ slices_[3][w & 0xff] ^ slices_[2][(w >> 8) & 0xff] ^
            slices_[1][(w >> 16) & 0xff] ^ slices_[0][w >> 24];
      }
    }
    return v;
  } else {
    // Four lanes, each a code over every fourth word of the input with the other lanes' words
    // counted as zeroes. One lane step runs a word and the three words after it through the
    // slicing tables: table k holds a byte followed by 3 * W + k zero bytes.
    constexpr size_t W = sizeof(Word);
    auto step = [this](Word c) {
      Word r = slices_[W - 1][c & 0xff];
      for (size_t j = 1; j < W; ++j) r ^= slices_[W - 1 - j][(c >> (8 * j)) & 0xff];
      return r;
    };
    Word c0 = v ^ Traits<Word>::Load(p);
    Word c1 = Traits<Word>::Load(p + W);
    Word c2 = Traits<Word>::Load(p + 2 * W);
    Word c3 = Traits<Word>::Load(p + 3 * W);
    p += kRound;
    n -= kRound;
    for (; n >= kRound; p += kRound, n -= kRound) {
      c0 = step(c0) ^ Traits<Word>::Load(p);
      c1 = step(c1) ^ Traits<Word>::Load(p + W);
      c2 = step(c2) ^ Traits<Word>::Load(p + 2 * W);
      c3 = step(c3) ^ Traits<Word>::Load(p + 3 * W);
    }
    // Fold the lanes: each holds its last word still to be run through the code.
    v = ExtendZeroBytes(c0, W) ^ c1;
    v = ExtendZeroBytes(v, W) ^ c2;
    v = ExtendZeroBytes(v, W) ^ c3;
    return ExtendZeroBytes(v, W);
  }
}

template <typename Word, int kSlices>
void CRCTables<Word, kSlices>::Extend(uint64_t* lo, uint64_t* hi, const void* bytes,
                                      size_t length) const {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  Word v = Load(*lo, *hi);
  if (length >= kRound) {
    // Here rather than in Fast, whose loops then keep the position in registers.
    Need(kSlicesTable);
    v = Fast(v, p, length);
  }
  Traits<Word>::ToPair(ExtendBytes(v, p, length), lo, hi);
}

template <typename Word, int kSlices>
void CRCTables<Word, kSlices>::ExtendByZeroes(uint64_t* lo, uint64_t* hi, uint64_t bytes) const {
  Word v = ExtendZeroBytes(Load(*lo, *hi), bytes & 0xff);
  bytes >>= 8;
  if (bytes != 0) Need(kZeroesTable);
  for (int k = 0; bytes != 0; ++k, bytes >>= 4) {
    const uint64_t digit = bytes & 15;
    if (digit != 0) v = MultiplyMod(v, zeroes_[15 * k + digit - 1]);
  }
  Traits<Word>::ToPair(v, lo, hi);
}

template <typename Word, int kSlices>
void CRCTables<Word, kSlices>::Whiten(uint64_t* lo, uint64_t* hi) const {
  const Word c = Traits<Word>::FromPair(kWhitenLo, kWhitenHi) & mask_;
  const Word v = (Load(*lo, *hi) + c) & mask_;
  const int r = rotate();
  Traits<Word>::ToPair(((v >> r) | (v << (degree() - r))) & mask_, lo, hi);
}

template <typename Word, int kSlices>
void CRCTables<Word, kSlices>::Unwhiten(uint64_t* lo, uint64_t* hi) const {
  const Word c = Traits<Word>::FromPair(kWhitenLo, kWhitenHi) & mask_;
  Word v = Load(*lo, *hi);
  const int r = rotate();
  v = ((v << r) | (v >> (degree() - r))) & mask_;
  Traits<Word>::ToPair((v - c) & mask_, lo, hi);
}

template <typename Word, int kSlices>
void CRCTables<Word, kSlices>::Roll(uint64_t* lo, uint64_t* hi, uint8_t o_byte,
                                    uint8_t i_byte) const {
  Need(kRollTable);
  const Word v = Load(*lo, *hi);
  Traits<Word>::ToPair((v >> 8) ^ roll_[o_byte] ^ table_[Traits<Word>::LowByte(v) ^ i_byte], lo,
                       hi);
}

template <typename ArrayType, size_t N>
char (&ArraySizeHelper(ArrayType (&array)[N]))[N];

template <typename Word, int kSlices>
void CRCTables<Word, kSlices>::InitTables() {
  BuildTable(poly_, table_);
}

template <typename Word, int kSlices>
void CRCTables<Word, kSlices>::Build(Lazy table) const {
  ScopedMutexLock lock(&lazy_tables_mutex);
  if (built_[table].load(std::memory_order_relaxed)) return;
  switch (table) {
    case kSlicesTable:
      BuildSlices();
      break;
    case kZeroesTable:
      BuildZeroes();
      break;
    case kRollTable:
      // The roll table's values are codes moved past roll-length zeroes.
      if (!built_[kZeroesTable].load(std::memory_order_relaxed)) {
        BuildZeroes();
        built_[kZeroesTable].store(true, std::memory_order_release);
      }
      BuildRoll();
      break;
    case kLazyTables:
      break;
  }
  built_[table].store(true, std::memory_order_release);
}

template <typename Word, int kSlices>
void CRCTables<Word, kSlices>::BuildSlices() const {
  // Lanes skip the other three lanes' words; the 128-bit steps skip nothing.
  const size_t skip = std::is_same_v<Word, Uint128> ? 0 : 3 * sizeof(Word);
  BuildTable(ExtendZeroBytes(poly_, skip), slices_[0]);
  for (int k = 1; k < kSlices; ++k) BuildTable(Round(slices_[k - 1][1]), slices_[k]);
}

template <typename Word, int kSlices>
void CRCTables<Word, kSlices>::BuildZeroes() const {
  // zeroes_[15 k + d - 1] = x^(8 * 256 * d * 16^k) modulo the polynomial.
  const Word one = Traits<Word>::FromByte(1) << (degree() - 1);
  Word power = ExtendZeroBytes(one, 256);
  int j = 0;
  for (int k = 0; k < 14; ++k) {
    Word acc = power;
    for (int d = 1; d <= 15; ++d) {
      zeroes_[j++] = acc;
      acc = MultiplyMod(acc, power);
    }
    power = acc;
  }
  CHECK(j <= static_cast<int>((sizeof(ArraySizeHelper(this->zeroes_)))));
}

template <typename Word, int kSlices>
void CRCTables<Word, kSlices>::BuildRoll() const {
  // roll_[b] removes byte b from the front of a window of roll-length bytes and moves the start
  // value's term along with the window.
  uint64_t e_lo, e_hi;
  GetPolynomial(&e_lo, &e_hi);
  uint64_t lo = e_lo, hi = e_hi;
  ExtendByZeroes(&lo, &hi, roll_length());
  BuildTable(Traits<Word>::FromPair(lo, hi), roll_);
  lo = e_lo;
  hi = e_hi;
  const unsigned char high_bit = 0x80;
  Extend(&lo, &hi, &high_bit, 1);
  ExtendByZeroes(&lo, &hi, roll_length());
  const Word e1 = Traits<Word>::FromPair(lo, hi);
  for (Word& r : roll_) r ^= e1;
}

template class CRCTables<uint32_t, 4>;
template class CRCTables<uint64_t, 8>;
template class CRCTables<Uint128, 4>;

}  // namespace crc_internal

namespace {

const int kMinDegree = 8;
const int kMaxDegree = 128;

// Default polynomials (bit-reversed) of the degrees the library and its files use.
struct PolynomialRow {
  uint64_t lo;
  uint64_t hi;
  int degree;
};
const PolynomialRow kKnownPolynomials[] = {
    {0xafULL, 0, 8},
    {0x9f18ULL, 0, 16},
    {0x880b67ULL, 0, 24},
    {0xb9e50c1dULL, 0, 32},
    {0xc4fc6ccc1d62ULL, 0, 48},
    {0xab0547580daac74eULL, 0, 64},
    {0x21fe865c87bc0e61ULL, 0xeca61dca77452c88ULL, 128},
};

// The default polynomial of `degree`. Degrees without a row take a fixed pattern: the low
// degree bits of the whitening constant with the x^0 coefficient set.
void DefaultPolynomial(int degree, uint64_t* lo, uint64_t* hi) {
  for (const PolynomialRow& row : kKnownPolynomials) {
    if (row.degree == degree) {
      *lo = row.lo;
      *hi = row.hi;
      return;
    }
  }
  crc_internal::Uint128 v = crc_internal::Traits<crc_internal::Uint128>::LowBits(degree) &
                            crc_internal::Uint128{crc_internal::kWhitenLo, crc_internal::kWhitenHi};
  v = v | (crc_internal::Uint128{1, 0} << (degree - 1));
  *lo = v.lo;
  *hi = v.hi;
}

// The cache of default engines: one list per degree, under one mutex.
Mutex default_mutex(base::LINKER_INITIALIZED);
CRCImpl* default_engines[kMaxDegree - kMinDegree + 1] GUARDED_BY(default_mutex);

CRC* FindDefault(int degree, size_t roll_length) REQUIRES(default_mutex) {
  for (CRCImpl* e = default_engines[degree - kMinDegree]; e != nullptr; e = e->next_default()) {
    if (e->roll_length() == roll_length) return e;
  }
  return nullptr;
}

}  // namespace

CRC::~CRC() {}

CRCImpl::CRCImpl(uint64_t lo, uint64_t hi, int degree, size_t roll_length)
    : is_default_(false),
      next_(nullptr),
      roll_length_(static_cast<uint32_t>(roll_length)),
      degree_(degree),
      rotate_(degree / 2 + 1),
      poly_lo_(lo),
      poly_hi_(hi) {}

CRCImpl::~CRCImpl() { CHECK(!this->is_default_); }

void CRCImpl::GetPolynomial(uint64_t* lo, uint64_t* hi) const {
  *lo = poly_lo_;
  *hi = poly_hi_;
}

CRC* CRC::New(uint64_t lo, uint64_t hi, int degree, size_t roll_length) {
  CHECK(8 <= degree && degree <= 128);
  CHECK(lo != 0 || hi != 0);
  CRCImpl* crc;
  if (degree <= 32) {
    crc = new CRC32(lo, hi, degree, roll_length);
  } else if (degree <= 64) {
    crc = new CRC64(lo, hi, degree, roll_length);
  } else {
    crc = new CRC128(lo, hi, degree, roll_length);
  }
  crc->InitTables();
  return crc;
}

CRC* CRC::Default(int degree, size_t roll_length) {
  CHECK(8 <= degree && degree <= 128);
  {
    ScopedMutexLock lock(&default_mutex);
    if (CRC* crc = FindDefault(degree, roll_length)) return crc;
  }
  return NewDefault(degree, roll_length);
}

CRC* CRC::NewDefault(int degree, size_t roll_length) {
  ScopedMutexLock lock(&default_mutex);
  if (CRC* crc = FindDefault(degree, roll_length)) return crc;
  uint64_t lo, hi;
  DefaultPolynomial(degree, &lo, &hi);
  CRCImpl* crc = static_cast<CRCImpl*>(New(lo, hi, degree, roll_length));
  crc->is_default_ = true;
  crc->next_ = default_engines[degree - kMinDegree];
  default_engines[degree - kMinDegree] = crc;
  return crc;
}
