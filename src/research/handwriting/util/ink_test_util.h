// Test helpers: inks written as text, "x,y x,y|x,y" (strokes separated by "|").

#ifndef RESEARCH_HANDWRITING_UTIL_INK_TEST_UTIL_H_
#define RESEARCH_HANDWRITING_UTIL_INK_TEST_UTIL_H_

#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>

#include "research/handwriting/proto/ink.pb.h"

namespace research_handwriting {
namespace hw_testing {

// Splits on '|' first and on blanks second, so "0,0 1,1||2,2" gives three strokes, the middle one
// without points. Coordinates are parsed by std::stof, which also reads "nan" and throws on text
// that does not begin with a number.
inline Ink MakeInk(const std::string& text) {
  Ink ink;
  std::stringstream strokes(text);
  std::string stroke_text;
  while (std::getline(strokes, stroke_text, '|')) {
    Stroke* stroke = ink.add_strokes();
    std::stringstream points(stroke_text);
    std::string point;
    while (points >> point) {
      const size_t comma = point.find(',');
      stroke->add_x(std::stof(point.substr(0, comma)));
      stroke->add_y(std::stof(point.substr(comma + 1)));
    }
  }
  // std::getline yields no empty field after a final separator: "|" alone passes through the loop
  // once, and this line adds the second, empty stroke.
  if (!text.empty() && text.back() == '|') ink.add_strokes();
  return ink;
}

// Points as "x,y" separated by blanks, strokes by "|".
inline std::string InkText(const Ink& ink) {
  // Numbers print with the stream's default of six significant digits, so whole values come back
  // as "2" rather than "2.0".
  std::ostringstream out;
  for (int s = 0; s < ink.strokes_size(); ++s) {
    if (s > 0) out << "|";
    for (int j = 0; j < ink.strokes(s).x_size(); ++j) {
      if (j > 0) out << " ";
      out << ink.strokes(s).x(j) << "," << ink.strokes(s).y(j);
    }
  }
  return out.str();
}

inline Cut MakeCut(int stroke, int point) {
  Cut cut;
  cut.set_stroke(stroke);
  cut.set_point(point);
  return cut;
}

// Cuts from (stroke, point) pairs.
inline Cuts MakeCuts(std::initializer_list<std::pair<int, int>> positions) {
  Cuts cuts;
  for (const auto& p : positions) *cuts.add_cuts() = MakeCut(p.first, p.second);
  return cuts;
}

}  // namespace hw_testing
}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_UTIL_INK_TEST_UTIL_H_
