/*
 * Tests splitting at three levels: whole splits through the Split helper, the views that Find
 * returns, and SplitStringAtAnyOf, which appends to a vector. The tables concentrate on empty
 * pieces, empty delimiters and empty texts.
 */
#include "strings/split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

template <typename Delimiter>
std::vector<std::string> Split(const std::string& text, Delimiter delimiter) {
  Splitter<Delimiter> splitter(text, std::move(delimiter));
  // The pieces are copied into strings because the views end with the local splitter.
  std::vector<std::string> pieces;
  splitter.AppendTo(&pieces);
  return pieces;
}

using Pieces = std::vector<std::string>;

TEST(SplitterTest, LiteralDelimiter) {
  struct Case {
    std::string text;
    std::string delimiter;
    Pieces pieces;
  };
  // Matching runs from the left without overlap: "a:::b" is cut at the first two colons and leaves
  // ":b". The text with a NUL needs its explicit length, since a plain literal would end at "a".
  const Case cases[] = {
      {"a,,b,", ",", {"a", "b"}},
      {",a", ",", {"a"}},
      {"", ",", {}},
      {",,,", ",", {}},
      {"abc", ",", {"abc"}},
      {"a::b:c::", "::", {"a", "b:c"}},
      {"a:::b", "::", {"a", ":b"}},
      {"abc", "", {"a", "b", "c"}},
      {"", "", {}},
      {"ab", "abc", {"ab"}},
      {std::string("a\0b", 3), std::string(1, '\0'), {"a", "b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Split(c.text, LiteralDelimiter(c.delimiter)), c.pieces)
        << "'" << c.text << "' at '" << c.delimiter << "'";
  }
}

TEST(SplitterTest, AnyOfDelimiter) {
  struct Case {
    std::string text;
    std::string set;
    Pieces pieces;
  };
  const Case cases[] = {
      {"a b\tc", " \t", {"a", "b", "c"}},
      {" \ta  \t b ", " \t", {"a", "b"}},
      {"abc", "", {"a", "b", "c"}},
      {"", "", {}},
      {"", " ", {}},
      {"x=1;y=2", "=;", {"x", "1", "y", "2"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Split(c.text, AnyOfDelimiter(c.set)), c.pieces) << "'" << c.text << "'";
  }
}

TEST(SplitterTest, PiecesViewTheSplittersOwnCopy) {
  std::string text = "one two";
  Splitter<AnyOfDelimiter> splitter(text, AnyOfDelimiter(" "));
  text.assign("XXXXXXX");  // the splitter copied it
  TextSpan first, second, third;
  ASSERT_TRUE(splitter.Next(&first));
  ASSERT_TRUE(splitter.Next(&second));
  EXPECT_FALSE(splitter.Next(&third));
  // A second call after the end must still return false.
  EXPECT_FALSE(splitter.Next(&third));
  EXPECT_EQ(first.ToString(), "one");
  EXPECT_EQ(second.ToString(), "two");
}

TEST(DelimiterTest, FindAnswersTheNextDelimiterView) {
  const std::string text = "a,bc,";
  const TextSpan span(text);
  const LiteralDelimiter comma(",");
  TextSpan d = comma.Find(span, 0);
  // The span views text itself, so subtracting the pointers gives the offset of the delimiter.
  EXPECT_EQ(d.data() - text.data(), 1);
  EXPECT_EQ(d.length(), 1);
  d = comma.Find(span, 5);
  EXPECT_EQ(d.data() - text.data(), 5);  // not found: the empty view at the end
  EXPECT_EQ(d.length(), 0);
  d = LiteralDelimiter("").Find(span, 2);
  EXPECT_EQ(d.data() - text.data(), 3);  // empty delimiter: empty view one byte on
  EXPECT_EQ(d.length(), 0);
  // The earliest position in the text wins, not the order of the set: the byte at 2 is 'b', the
  // second member.
  d = AnyOfDelimiter("cb").Find(span, 2);
  EXPECT_EQ(d.data() - text.data(), 2);
  EXPECT_EQ(d.length(), 1);
  d = AnyOfDelimiter("").Find(span, 0);
  EXPECT_EQ(d.data() - text.data(), 1);
  EXPECT_EQ(d.length(), 0);
}

TEST(SplitStringAtAnyOfTest, AppendsNonEmptyPieces) {
  Pieces out;
  SplitStringAtAnyOf("a b\tc", " \t", &out);
  EXPECT_EQ(out, (Pieces{"a", "b", "c"}));
  // The vector now has content, so this call takes the path that gathers the pieces separately
  // first.
  SplitStringAtAnyOf("d  e", " ", &out);
  EXPECT_EQ(out, (Pieces{"a", "b", "c", "d", "e"}));
  Pieces bytes;
  SplitStringAtAnyOf("xyz", nullptr, &bytes);
  EXPECT_EQ(bytes, (Pieces{"x", "y", "z"}));
  // An empty text adds nothing and must also leave the three earlier pieces in place.
  SplitStringAtAnyOf("", " ", &bytes);
  EXPECT_EQ(bytes.size(), 3u);
}

}  // namespace
