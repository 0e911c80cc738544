// C-style escaping of bytes, for log lines and for C string literals.

#ifndef STRINGS_ESCAPING_H_
#define STRINGS_ESCAPING_H_

#include <string>
#include <string_view>

// TAB, LF, CR, the quotes and the backslash become \t, \n, \r, \", \' and \\. Other bytes below
// 0x20 or above 0x7E become \xhh (lowercase) with `use_hex`, else \ooo; with `keep_utf8`, bytes
// from 0x80 up are copied instead. With `use_hex`, a hexadecimal digit right after a hex escape
// is escaped too, so that the escape cannot run on into it.
std::string EscapeCStyle(const char* src, int length, bool use_hex, bool keep_utf8);

// EscapeCStyle in its hex form (use_hex true, keep_utf8 false).
std::string EscapeCStyleHex(const char* src, int length);

// A file path from outside the library as a log line shows it: EscapeCStyleHex, so that no line
// break or other control byte reaches the log, cut after its first 4096 bytes.
std::string PathForLog(std::string_view path);

// The two-character escapes above, \ooo for every other byte outside 0x20-0x7E.
std::string EscapeForCLiteral(const char* src, int length);
// Appends the escaped form to *dest.
void EscapeForCLiteral(const char* src, int length, std::string* dest);

#endif  // STRINGS_ESCAPING_H_
