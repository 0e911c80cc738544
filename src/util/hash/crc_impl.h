// The engines behind CRC: CRCImpl holds what every degree shares; CRC32, CRC64 and CRC128 hold
// the tables for codes of degree 8 to 32, 33 to 64 and 65 to 128, each in a word of that width.
//
// A code of degree d below its word width w is computed as the degree-w code of the polynomial
// times x^(w - d): in bit-reversed form both have the same numeric value, so one set of
// word-wide tables serves every degree of the class and the code stays within its low d bits.

#ifndef UTIL_HASH_CRC_IMPL_H_
#define UTIL_HASH_CRC_IMPL_H_

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "util/hash/crc.h"

namespace crc_internal {

// Unsigned 128-bit word (the 32-bit target has no native one).
struct Uint128 {
  uint64_t lo;
  uint64_t hi;
};

inline Uint128 operator^(Uint128 a, Uint128 b) { return {a.lo ^ b.lo, a.hi ^ b.hi}; }
inline Uint128& operator^=(Uint128& a, Uint128 b) { return a = a ^ b; }
inline Uint128 operator&(Uint128 a, Uint128 b) { return {a.lo & b.lo, a.hi & b.hi}; }
inline Uint128 operator|(Uint128 a, Uint128 b) { return {a.lo | b.lo, a.hi | b.hi}; }
inline bool operator==(Uint128 a, Uint128 b) { return a.lo == b.lo && a.hi == b.hi; }
inline bool operator!=(Uint128 a, Uint128 b) { return !(a == b); }
inline Uint128 operator>>(Uint128 a, int s) {
  if (s == 0) return a;
  if (s >= 128) return {0, 0};
  if (s >= 64) return {a.hi >> (s - 64), 0};
  return {(a.lo >> s) | (a.hi << (64 - s)), a.hi >> s};
}
inline Uint128 operator<<(Uint128 a, int s) {
  if (s == 0) return a;
  if (s >= 128) return {0, 0};
  if (s >= 64) return {0, a.lo << (s - 64)};
  return {a.lo << s, (a.hi << s) | (a.lo >> (64 - s))};
}
inline Uint128 operator+(Uint128 a, Uint128 b) {
  const uint64_t lo = a.lo + b.lo;
  return {lo, a.hi + b.hi + (lo < a.lo ? 1 : 0)};
}
inline Uint128 operator-(Uint128 a, Uint128 b) {
  return {a.lo - b.lo, a.hi - b.hi - (a.lo < b.lo ? 1 : 0)};
}

}  // namespace crc_internal

class CRCImpl : public CRC {
 public:
  ~CRCImpl() override;

  void GetPolynomial(uint64_t* lo, uint64_t* hi) const override;

  // Builds the byte table every operation reads; run once by the factory. The other tables are
  // built by the first operation that reads them.
  virtual void InitTables() = 0;

  int degree() const { return degree_; }
  size_t roll_length() const { return roll_length_; }
  int rotate() const { return rotate_; }
  CRCImpl* next_default() const { return next_; }

 protected:
  CRCImpl(uint64_t lo, uint64_t hi, int degree, size_t roll_length);

 private:
  friend class CRC;

  bool is_default_;
  CRCImpl* next_;  // next default engine of the same degree
  uint32_t roll_length_;
  int degree_;
  int rotate_;  // degree / 2 + 1, for Whiten
  uint64_t poly_lo_;
  uint64_t poly_hi_;
};

namespace crc_internal {

// The tables and operations of one word width. kSlices is the number of slicing tables.
//
// Only the byte table is built with the engine: Extend reads the slicing tables only for inputs of
// a round or more, ExtendByZeroes the zero powers and Roll the roll table, so each is built when
// its first reader needs it, once, under a mutex. A reader sees the table through an acquire load
// of its flag, so engines stay safe to share between threads.
template <typename Word, int kSlices>
class CRCTables : public CRCImpl {
 public:
  void Extend(uint64_t* lo, uint64_t* hi, const void* bytes, size_t length) const override;
  void ExtendByZeroes(uint64_t* lo, uint64_t* hi, uint64_t bytes) const override;
  void Whiten(uint64_t* lo, uint64_t* hi) const override;
  void Unwhiten(uint64_t* lo, uint64_t* hi) const override;
  void Roll(uint64_t* lo, uint64_t* hi, uint8_t o_byte, uint8_t i_byte) const override;
  void InitTables() override;

 protected:
  CRCTables(uint64_t lo, uint64_t hi, int degree, size_t roll_length);

 private:
  Word Load(uint64_t lo, uint64_t hi) const;
  Word Round(Word v) const;  // one bit step: v * x mod P
  void BuildTable(Word top, Word* table) const;
  Word ExtendBytes(Word v, const unsigned char* p, size_t n) const;
  Word ExtendZeroBytes(Word v, size_t n) const;
  Word MultiplyMod(Word a, Word b) const;
  // The bytes of one multi-byte round: four lanes of a word, or four steps of four bytes.
  static constexpr size_t kRound = sizeof(Word) <= 8 ? 4 * sizeof(Word) : 16;
  Word Fast(Word v, const unsigned char*& p, size_t& n) const;

  // The tables built on first need.
  enum Lazy { kSlicesTable, kZeroesTable, kRollTable, kLazyTables };
  void Need(Lazy table) const {
    if (!built_[table].load(std::memory_order_acquire)) Build(table);
  }
  void Build(Lazy table) const;
  void BuildSlices() const;
  void BuildZeroes() const;
  void BuildRoll() const;

  Word poly_;
  Word mask_;  // low degree bits
  Word table_[256];
  mutable Word roll_[256];
  mutable Word zeroes_[256];  // 14 groups of 15: 256 * d * 16^k zero bytes
  mutable Word slices_[kSlices][256];
  mutable std::atomic<bool> built_[kLazyTables];
};

}  // namespace crc_internal

// Degrees 8 to 32: 16 bytes per round as four interleaved 32-bit lanes.
class CRC32 final : public crc_internal::CRCTables<uint32_t, 4> {
 public:
  CRC32(uint64_t lo, uint64_t hi, int degree, size_t roll_length)
      : CRCTables(lo, hi, degree, roll_length) {}
};

// Degrees 33 to 64: 32 bytes per round as four interleaved 64-bit lanes.
class CRC64 final : public crc_internal::CRCTables<uint64_t, 8> {
 public:
  CRC64(uint64_t lo, uint64_t hi, int degree, size_t roll_length)
      : CRCTables(lo, hi, degree, roll_length) {}
};

// Degrees 65 to 128: 16 bytes per round, four bytes per step.
class CRC128 final : public crc_internal::CRCTables<crc_internal::Uint128, 4> {
 public:
  CRC128(uint64_t lo, uint64_t hi, int degree, size_t roll_length)
      : CRCTables(lo, hi, degree, roll_length) {}
};

#endif  // UTIL_HASH_CRC_IMPL_H_
