#include "research/handwriting/segmentation/label_validate.h"

#include <re2/re2.h>

namespace research_handwriting {
namespace {

// One unit: a chillu; an independent vowel with an optional sign; a cluster of up to four
// consonants joined by viramas with an optional vowel sign and sign, or with an optional u sign,
// virama and sign; the dot reph; a digit; the date mark; any character of another script.
// The formatter would keep re-splitting this multi-byte pattern.
// clang-format off
const char kPattern[] =
    "([ൺ-ൿ]|[അ-ഔൠൡ][ംഃഽ]?|(?:[ക-ഺ]|ൻ്റ)(?:്(?:[ക-ഺ]|ൻ്റ)){0,3}[ാ-ൌൗൢൣ]?[ംഃഽ]?|"
    "(?:[ക-ഺ]|ൻ്റ)(?:്(?:[ക-ഺ]|ൻ്റ)){0,3}ു?്?[ംഃഽ]?|ൎ|[൦-൵]|൹|[^ഀ-ൿ])+";
// clang-format on

}  // namespace

LabelValidator::LabelValidator() : pattern_(new re2::RE2(kPattern)) {}

LabelValidator::~LabelValidator() {}

bool LabelValidator::IsValid(const std::string& label) const {
  if (label == "\u0D46" || label == "\u0D47" || label == "\u0D48") return true;
  return re2::RE2::FullMatch(label, *pattern_);
}

}  // namespace research_handwriting
