#include "strings/stringprintf.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

TEST(FormatStringTest, FormatsAcrossTheStackBufferLimit) {
  EXPECT_EQ(FormatString("%d-%s-%.2f", 42, "x", 1.5), "42-x-1.50");
  EXPECT_EQ(FormatString("%s", ""), "");
  // 1,023 bytes fit the stack buffer with the NUL; 1,024 and more are formatted twice.
  for (int length : {1, 1022, 1023, 1024, 1025, 4096, 100000}) {
    const std::string body(length - 1, 'a');
    const std::string s = FormatString("%s%c", body.c_str(), 'z');
    EXPECT_EQ(s.size(), static_cast<size_t>(length));
    EXPECT_EQ(s, body + "z");
  }
}

TEST(AppendFormatTest, AppendsAndDropsWhatCannotBeFormatted) {
  std::string s = "n=";
  AppendFormat(&s, "%u", 7u);
  AppendFormat(&s, "%s", std::string(2000, 'b').c_str());
  EXPECT_EQ(s, "n=7" + std::string(2000, 'b'));
  // A wide character that the C locale cannot convert makes the C library fail.
  ASSERT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
  std::string kept = "kept";
  AppendFormat(&kept, "%ls", L"\x4e2d");
  EXPECT_EQ(kept, "kept");
}

}  // namespace
