// Script and written-form predicates over the first code point of a UTF-8 label, from fixed
// code-point ranges and ICU's Unicode properties (Alphabetic, Joining_Type, Decomposition_Type).
// An undecodable first byte counts as U+FFFD; an empty label has no code point and gives false
// (0 for the integer properties).

#ifndef RESEARCH_HANDWRITING_UTIL_CHAR_PROPS_H_
#define RESEARCH_HANDWRITING_UTIL_CHAR_PROPS_H_

#include <cstdint>
#include <string>

namespace research_handwriting {

// U+0900..U+097F.
bool IsDevanagari(const std::string& label);
// U+0620..U+064A, U+066E..U+06D3, U+FB50..U+FDCF, U+FDF0..U+FDFF, U+FE70..U+FEFF: the Arabic
// letters and presentation forms, without the vowel marks and the Arabic-Indic digits.
bool IsArabicLetterCodepoint(const std::string& label);
bool IsAlphabeticCodepoint(const std::string& label);
// ICU's UJoiningType value.
int32_t GetJoiningType(const std::string& label);
// ICU's UDecompositionType value.
int32_t GetDecompositionType(const std::string& label);
// An alphabetic Arabic letter whose decomposition is tagged final, initial or medial.
bool IsConnectedArabicForm(const std::string& label);
// An alphabetic Arabic letter whose decomposition is tagged isolated.
bool IsIsolatedArabicForm(const std::string& label);
// An alphabetic Arabic letter that joins on both sides.
bool IsDualJoiningArabic(const std::string& label);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_UTIL_CHAR_PROPS_H_
