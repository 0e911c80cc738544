// Base-128 varints: 7-bit groups, least significant first, bit 7 set on every byte but the last.

#ifndef STRINGS_VARINT_H_
#define STRINGS_VARINT_H_

#include <cstdint>
#include <string>

// Appends the 1-5 byte varint of `value` to *s in one append.
void AppendVarint32(std::string* s, uint32_t value);

#endif  // STRINGS_VARINT_H_
