/*
 * Encodes into a stack buffer, low group first: 300 becomes 0xAC, 0x02, and zero still takes one
 * byte.
 */
#include "strings/varint.h"

void AppendVarint32(std::string* s, uint32_t value) {
  char buffer[5];
  int length = 0;
  while (value >= 0x80) {
    buffer[length++] = static_cast<char>(value | 0x80);
    value >>= 7;
  }
  buffer[length++] = static_cast<char>(value);
  s->append(buffer, length);
}
