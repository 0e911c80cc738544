#include "research/handwriting/util/util.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <utility>

#include "base/port/logging.h"
#include "strings/numbers.h"
#include "strings/stringprintf.h"
#include "util/utf8/internal/unilib.h"
#include "util/utf8/rune.h"

namespace research_handwriting {

uint64_t FingerprintMix(uint64_t a, uint64_t c) {
  uint64_t b = 0xe08c1d668b756f82ull;
  a -= b;
  a -= c;
  a ^= (c >> 43);
  b -= c;
  b -= a;
  b ^= (a << 9);
  c -= a;
  c -= b;
  c ^= (b >> 8);
  a -= b;
  a -= c;
  a ^= (c >> 38);
  b -= c;
  b -= a;
  b ^= (a << 23);
  c -= a;
  c -= b;
  c ^= (b >> 5);
  a -= b;
  a -= c;
  a ^= (c >> 35);
  b -= c;
  b -= a;
  b ^= (a << 49);
  c -= a;
  c -= b;
  c ^= (b >> 11);
  a -= b;
  a -= c;
  a ^= (c >> 12);
  b -= c;
  b -= a;
  b ^= (a << 18);
  c -= a;
  c -= b;
  c ^= (b >> 22);
  return c;
}

namespace {

// The bits of values[j], read from memory so that no float register can change a NaN.
uint64_t FloatBits(const float* values, int j) {
  uint32_t bits;
  std::memcpy(&bits, values + j, sizeof(bits));
  return bits;
}

}  // namespace

uint64_t FingerprintInk(const Ink& ink) {
  if (ink.strokes_size() == 0) return 0;
  uint64_t h = 0;
  for (const Stroke& stroke : ink.strokes()) {
    const int nx = stroke.x_size();
    const int ny = stroke.y_size();
    const float* x = stroke.x().data();
    const float* y = stroke.y().data();
    const int n = nx > ny ? nx : ny;
    h = FingerprintMix(static_cast<uint64_t>(n), h);
    for (int j = 0; j < n; ++j) {
      if (j < nx) h = FingerprintMix(FloatBits(x, j), h);
      if (j < ny) h = FingerprintMix(FloatBits(y, j), h);
    }
  }
  return h;
}

std::string InkFingerprintString(const Ink& ink) {
  return FormatString("%016llx", static_cast<unsigned long long>(FingerprintInk(ink)));
}

double GetDecoderWeight(const varkel::DecoderWeights& weights, const std::string& name) {
  for (const varkel::DecoderWeights_Weight& weight : weights.weight()) {
    if (weight.name() == name) return weight.weight();
  }
  return weights.default_weight();
}

namespace {

bool IsUtf8(const std::string& text) {
  return text.size() <= static_cast<size_t>(INT_MAX) &&
         UniLib::IsStructurallyValid(text.data(), static_cast<int>(text.size()));
}

bool Fail(const std::string& message, std::string* error) {
  *error = message;
  return false;
}

// Text taken from the data, cut for an error message.
std::string DataText(const std::string& text) {
  return text.size() <= 128 ? text : text.substr(0, 128);
}

// The pieces of `text` between occurrences of `delimiter`, empty ones kept.
std::vector<std::string> SplitKeepingEmpty(const std::string& text, char delimiter) {
  std::vector<std::string> pieces;
  size_t from = 0;
  for (size_t at; (at = text.find(delimiter, from)) != std::string::npos; from = at + 1) {
    pieces.push_back(text.substr(from, at - from));
  }
  pieces.push_back(text.substr(from));
  return pieces;
}

// The code points of valid UTF-8, one string each.
std::vector<std::string> SplitCodePoints(const std::string& text) {
  std::vector<std::string> symbols;
  size_t start = 0;
  for (size_t i = 1; i <= text.size(); ++i) {
    if (i == text.size() || !UniLib::IsTrailByte(text[i])) {
      symbols.push_back(text.substr(start, i - start));
      start = i;
    }
  }
  return symbols;
}

constexpr uint64_t kNoValue = ~uint64_t{0};
constexpr uint64_t kMaxCodePoint = 0x10ffff;
// The most characters one class text, one list or one set of restricts may name, ranges counted
// by their length: the Basic Multilingual Plane twice over, room for the largest scripts' sets,
// while a few bytes of hostile ranges cannot make the reader build and sort millions of entries.
constexpr uint64_t kMaxListedChars = uint64_t{1} << 17;

// Adds the characters of a list, ranges expanded, to `chars` (null only checks it), counting
// them into *listed, which holds what earlier lists of the same text named.
bool ParseList(const std::string& list, std::vector<std::string>* chars, uint64_t* listed,
               std::string* error);

// The bounds of the range whose "[[" starts at chars[start]; returns the index of its first "]"
// less start, or -1 with the fault in `*error`.
int32_t ParseRangeBounds(const std::vector<std::string>& chars, size_t start, uint64_t* first,
                         uint64_t* last, std::string* error) {
  CHECK(chars[start] == "[");
  CHECK(chars[start + 1] == "[");
  size_t end = start;
  while (end < chars.size() && chars[end] != "]") ++end;
  if (end >= chars.size()) {
    Fail("Check failed: range_end <= chars.size() - 1 Char range exceeds line end.", error);
    return -1;
  }
  if (end + 1 >= chars.size() || chars[end + 1] != "]") {
    Fail("Check failed: chars[range_end + 1] == \"]\" Char range not properly terminated", error);
    return -1;
  }
  std::string text;
  for (size_t i = start + 2; i < end; ++i) text += chars[i];
  const std::vector<std::string> bounds = SplitKeepingEmpty(text, '-');
  if (bounds.size() > 2) {
    Fail("Check failed: start_end_range.size() <= 2 Not a valid range: " + DataText(text), error);
    return -1;
  }
  // A bound past the last code point is refused too: the expansion would not end.
  *first = ParseHex64WithDefault(bounds.front().c_str(), kNoValue);
  if (*first == kNoValue || *first > kMaxCodePoint) {
    Fail("Check failed: start_cp != -1 Invalid range start", error);
    return -1;
  }
  *last = ParseHex64WithDefault(bounds.back().c_str(), kNoValue);
  if (*last == kNoValue || *last > kMaxCodePoint) {
    Fail("Check failed: end_cp != -1 Invalid range end", error);
    return -1;
  }
  return static_cast<int32_t>(end - start);
}

// Appends the UTF-8 form of every code point from first to last; nothing when last < first.
void AppendRange(uint64_t first, uint64_t last, std::vector<std::string>* out) {
  char buffer[kUtf8MaxBytes];
  for (uint64_t v = first; v <= last; ++v) {
    const int32_t rune = static_cast<int32_t>(v);
    out->emplace_back(buffer, Utf8EncodeRune(buffer, &rune));
  }
}

// ParseCharClassLine, its characters counted into *listed.
bool ParseLine(const std::string& line, std::string* name, std::vector<std::string>* chars,
               bool* defines, uint64_t* listed, std::string* error) {
  *defines = false;
  if (line.empty() || line[0] == '#') return true;
  const std::vector<std::string> parts = SplitKeepingEmpty(line, ' ');
  if (parts.size() > 2) {
    return Fail("Check failed: parts.size() <= 2 Bad line format " + DataText(line), error);
  }
  std::vector<std::string> listed_chars;
  if (parts.size() == 2 &&
      !ParseList(parts[1], chars != nullptr ? &listed_chars : nullptr, listed, error)) {
    return false;
  }
  *name = parts[0];
  if (parts.size() == 1) return true;
  if (chars != nullptr) chars->insert(chars->end(), listed_chars.begin(), listed_chars.end());
  *defines = true;
  return true;
}

// ParseCharClasses into `classes` when not null; only checks the text otherwise.
bool ParseClasses(const std::string& text, const std::string& language,
                  std::map<std::string, std::string>* classes, std::string* error) {
  const std::string suffix = "_" + language;
  // Filled from a copy, so that a refused text leaves the map as it was.
  std::map<std::string, std::string> merged;
  if (classes != nullptr) merged = *classes;
  std::vector<std::string> chars;
  uint64_t listed = 0;
  for (const std::string& line : SplitKeepingEmpty(text, '\n')) {
    chars.clear();
    std::string name;
    bool defines = false;
    if (!ParseLine(line, &name, classes != nullptr ? &chars : nullptr, &defines, &listed, error)) {
      return false;
    }
    if (!defines || classes == nullptr) continue;
    if (name.find('_') != std::string::npos) {
      const size_t at = name.find(suffix);
      if (at == std::string::npos || at != name.size() - suffix.size()) continue;
      name.resize(name.size() - language.size());
    }
    for (const std::string& c : chars) merged[c] = name;
  }
  if (classes != nullptr) classes->swap(merged);
  return true;
}

}  // namespace

void UTF8ReplaceControlWithSpace(std::string* text) {
  if (!IsUtf8(*text)) {
    LOG(ERROR) << "Invalid UTF8 string in UTF8ReplaceControlWithSpace: " << text->size()
               << " bytes";
    text->clear();
    return;
  }
  for (char& c : *text) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
}

bool ParseCharClasses(const std::string& text, const std::string& language,
                      std::map<std::string, std::string>* classes, std::string* error) {
  return ParseClasses(text, language, classes, error);
}

bool ParseCharClassLine(const std::string& line, std::string* name, std::vector<std::string>* chars,
                        bool* defines, std::string* error) {
  uint64_t listed = 0;
  return ParseLine(line, name, chars, defines, &listed, error);
}

bool ParseCharList(const std::string& list, std::vector<std::string>* chars, std::string* error) {
  uint64_t listed = 0;
  return ParseList(list, chars, &listed, error);
}

namespace {

bool ParseList(const std::string& list, std::vector<std::string>* chars, uint64_t* total,
               std::string* error) {
  if (!IsUtf8(list)) return Fail("character list is not UTF-8", error);
  const std::vector<std::string> s = SplitCodePoints(list);
  std::vector<std::string> out;
  uint64_t listed = *total;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == "[" && i + 1 < s.size() && s[i + 1] == "[") {
      uint64_t first = 0, last = 0;
      const int32_t r = ParseRangeBounds(s, i, &first, &last, error);
      if (r < 0) return false;
      if (first <= last) listed += last - first + 1;
      if (listed <= kMaxListedChars && chars != nullptr) AppendRange(first, last, &out);
      i += static_cast<size_t>(r) + 2;
    } else {
      ++listed;
      if (chars != nullptr) out.push_back(s[i]);
      ++i;
    }
    if (listed > kMaxListedChars) {
      return Fail("character list of more than " + std::to_string(kMaxListedChars) + " characters",
                  error);
    }
  }
  if (chars != nullptr) chars->insert(chars->end(), out.begin(), out.end());
  *total = listed;
  return true;
}

}  // namespace

int32_t ParseCharRange(const std::vector<std::string>& chars, int32_t range_start,
                       std::vector<std::string>* chars_in_range, std::string* error) {
  CHECK(chars_in_range == nullptr || chars_in_range->empty());
  CHECK(range_start >= 0 && static_cast<size_t>(range_start) + 1 < chars.size());
  uint64_t first = 0, last = 0;
  const int32_t r = ParseRangeBounds(chars, static_cast<size_t>(range_start), &first, &last, error);
  if (r >= 0 && chars_in_range != nullptr) AppendRange(first, last, chars_in_range);
  return r;
}

bool LoadLanguageRestricts(const google::protobuf::RepeatedPtrField<LanguageRestrict>& restricts,
                           std::map<std::string, std::set<std::string>>* language_restricts,
                           std::string* error) {
  // Filled from a copy, so that refused restricts leave the map as it was.
  std::map<std::string, std::set<std::string>> merged;
  if (language_restricts != nullptr) merged = *language_restricts;
  std::vector<std::string> chars;
  uint64_t listed = 0;
  for (const LanguageRestrict& restrict : restricts) {
    std::string key = restrict.language();
    for (char& c : key) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (!restrict.filename().empty()) {
      return Fail("Reading restricts from files is not supported on Android.", error);
    }
    if (restrict.charset_as_in_charclasses().empty()) {
      return Fail(
          "One of filename and charset_as_in_charclasses has to be set for language "
          "restricts",
          error);
    }
    chars.clear();
    if (!ParseList(restrict.charset_as_in_charclasses(),
                   language_restricts != nullptr ? &chars : nullptr, &listed, error)) {
      return false;
    }
    if (language_restricts != nullptr) merged[key].insert(chars.begin(), chars.end());
  }
  if (language_restricts != nullptr) language_restricts->swap(merged);
  return true;
}

namespace {
std::atomic<int32_t> num_worker_threads(4);
}  // namespace

int32_t NumWorkerThreads() { return num_worker_threads.load(); }

void SetNumWorkerThreads(int32_t n) {
  if (n > 0) num_worker_threads.store(n);
}

}  // namespace research_handwriting
