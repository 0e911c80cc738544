// The text form of the handwriting kit's inks, one ink per line:
//   LABEL<TAB>x,y,t x,y,t;x,y,t ...
// strokes separated by ';', points by ' ', coordinates in pixels (y down), t in milliseconds.

#ifndef TOOLS_HW_KIT_INK_TEXT_H_
#define TOOLS_HW_KIT_INK_TEXT_H_

#include <cstdlib>
#include <string>

#include "research/handwriting/proto/ink.pb.h"

namespace hw_kit {

// Parses one line into `label` and `ink`; false for a line without a tab or with a point that
// is not three numbers.
inline bool ParseInkLine(const std::string& line, std::string* label,
                         research_handwriting::Ink* ink) {
  ink->Clear();
  const size_t tab = line.find('\t');
  if (tab == std::string::npos) return false;
  label->assign(line, 0, tab);
  research_handwriting::Stroke* stroke = ink->add_strokes();
  const char* p = line.c_str() + tab + 1;
  while (*p != '\0') {
    if (*p == ';') {
      stroke = ink->add_strokes();
      ++p;
      continue;
    }
    if (*p == ' ') {
      ++p;
      continue;
    }
    float v[3];
    for (int k = 0; k < 3; ++k) {
      char* end = nullptr;
      v[k] = std::strtof(p, &end);
      if (end == p) return false;
      p = end;
      if (k < 2) {
        if (*p != ',') return false;
        ++p;
      }
    }
    stroke->add_x(v[0]);
    stroke->add_y(v[1]);
    stroke->add_t(v[2]);
  }
  return true;
}

}  // namespace hw_kit

#endif  // TOOLS_HW_KIT_INK_TEXT_H_
