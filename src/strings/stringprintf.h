// printf-style formatting into std::string.

#ifndef STRINGS_STRINGPRINTF_H_
#define STRINGS_STRINGPRINTF_H_

#include <cstdarg>
#include <string>

// Appends the formatted text to *s. Output of up to 1,023 bytes is formatted on the stack; longer
// output is formatted a second time into a buffer of its exact size. Nothing is appended when the
// C library cannot format the arguments.
void AppendFormatV(std::string* s, const char* format, va_list args);
void AppendFormat(std::string* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif  // STRINGS_STRINGPRINTF_H_
