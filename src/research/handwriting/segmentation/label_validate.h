// LabelValidator: whether a recognized Malayalam text is a sequence of well-formed Malayalam
// orthographic units (chillus, vowels with a sign, consonant clusters with their signs, digits,
// marks) and characters of other scripts. The pattern is compiled once per validator; IsValid
// only reads it and may run on several threads.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_LABEL_VALIDATE_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_LABEL_VALIDATE_H_

#include <memory>
#include <string>

namespace re2 {
class RE2;
}

namespace research_handwriting {

class LabelValidator {
 public:
  LabelValidator();
  ~LabelValidator();
  LabelValidator(const LabelValidator&) = delete;
  LabelValidator& operator=(const LabelValidator&) = delete;

  // A lone left-side vowel sign (U+0D46-U+0D48) is valid; otherwise the whole label must be
  // one or more units. The empty label is invalid.
  bool IsValid(const std::string& label) const;

 private:
  std::unique_ptr<re2::RE2> pattern_;
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_LABEL_VALIDATE_H_
