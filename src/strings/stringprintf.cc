/*
 * Formats printf-style text into strings; both variadic functions pass their arguments to
 * AppendFormatV, which does the work.
 */
#include "strings/stringprintf.h"

#include <cstdio>
#include <memory>

void AppendFormatV(std::string* s, const char* format, va_list args) {
  char stack_buffer[1024];
  va_list copy;
  // vsnprintf uses up the list it reads, so each pass gets its own copy of args.
  va_copy(copy, args);
  const int result = vsnprintf(stack_buffer, sizeof(stack_buffer), format, copy);
  va_end(copy);
  if (result < 0) return;
  // The result does not count the NUL: 1,023 fits, 1,024 would be cut short.
  if (result < static_cast<int>(sizeof(stack_buffer))) {
    s->append(stack_buffer, result);
    return;
  }
  const size_t size = static_cast<size_t>(result) + 1;
  std::unique_ptr<char[]> buffer(new char[size]);
  va_copy(copy, args);
  const int second = vsnprintf(buffer.get(), size, format, copy);
  va_end(copy);
  if (second >= 0 && second <= result) s->append(buffer.get(), second);
}

void AppendFormat(std::string* s, const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(s, format, args);
  va_end(args);
}

std::string FormatString(const char* format, ...) {
  std::string result;
  va_list args;
  va_start(args, format);
  AppendFormatV(&result, format, args);
  va_end(args);
  return result;
}
