// Table-driven cyclic redundancy codes of any degree from 8 to 128.
//
// A code value travels as two 64-bit words (lo, hi); only its low `degree` bits are used. The
// polynomial is bit-reversed: bit k is the coefficient of x^(degree - 1 - k), the x^degree term is
// implied, and codes are updated from their least significant byte. Every checksum of the engine's
// data files starts from the polynomial itself and applies no final transformation:
//
//   const CRC* crc = CRC::Default(64, 0);
//   uint64_t lo, hi;
//   crc->GetPolynomial(&lo, &hi);
//   crc->Extend(&lo, &hi, data, length);   // lo is the checksum
//
// Engines are immutable once built and may be shared by any number of threads.

#ifndef UTIL_HASH_CRC_H_
#define UTIL_HASH_CRC_H_

#include <cstddef>
#include <cstdint>

class CRC {
 public:
  virtual ~CRC();

  // The generator polynomial: the code of the empty input and the start of every checksum.
  virtual void GetPolynomial(uint64_t* lo, uint64_t* hi) const = 0;

  // Extends the code in place over `length` bytes.
  virtual void Extend(uint64_t* lo, uint64_t* hi, const void* bytes, size_t length) const = 0;

  // Extends the code in place over `bytes` zero bytes, in time logarithmic in `bytes`. The count
  // is 64-bit on every ABI: it counts bytes of a stream, not of memory.
  virtual void ExtendByZeroes(uint64_t* lo, uint64_t* hi, uint64_t bytes) const = 0;

  // Adds a fixed constant and rotates; Unwhiten undoes Whiten.
  virtual void Whiten(uint64_t* lo, uint64_t* hi) const = 0;
  virtual void Unwhiten(uint64_t* lo, uint64_t* hi) const = 0;

  // Slides a window of roll-length bytes by one: drops `o_byte` at its front and appends
  // `i_byte`. The code of a window is its code from GetPolynomial.
  virtual void Roll(uint64_t* lo, uint64_t* hi, uint8_t o_byte, uint8_t i_byte) const = 0;

  // A new engine owned by the caller. Fatal unless 8 <= degree <= 128 and the polynomial is not 0.
  static CRC* New(uint64_t lo, uint64_t hi, int degree, size_t roll_length);

  // The process-wide engine of `degree` with its default polynomial, one per roll length; never
  // deleted. Fatal unless 8 <= degree <= 128.
  static CRC* Default(int degree, size_t roll_length);

  // The cache-filling half of Default.
  static CRC* NewDefault(int degree, size_t roll_length);

 protected:
  CRC() {}
  CRC(const CRC&) = delete;
  CRC& operator=(const CRC&) = delete;
};

#endif  // UTIL_HASH_CRC_H_
