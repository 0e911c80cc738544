// Reads fuzzed character-class text and restricts. The first line is the language; the rest is
// the class text and, whole, one restrict's character list.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "base/port/logging.h"
#include "research/handwriting/util/util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string language = newline == std::string::npos ? "" : input.substr(0, newline);
  const std::string text = newline == std::string::npos ? input : input.substr(newline + 1);
  std::map<std::string, std::string> classes;
  std::string error;
  const bool parsed = research_handwriting::ParseCharClasses(text, language, &classes, &error);
  std::string check_error;
  // The stored-data check and the reader agree.
  CHECK(research_handwriting::ParseCharClasses(text, language, nullptr, &check_error) == parsed);
  CHECK(check_error == error);

  google::protobuf::RepeatedPtrField<research_handwriting::LanguageRestrict> restricts;
  research_handwriting::LanguageRestrict* restrict = restricts.Add();
  restrict->set_language(language);
  restrict->set_charset_as_in_charclasses(text);
  std::map<std::string, std::set<std::string>> sets;
  research_handwriting::LoadLanguageRestricts(restricts, &sets, &error);
  std::string copy = text;
  research_handwriting::UTF8ReplaceControlWithSpace(&copy);
  return 0;
}
