/*
 * Joins, filters, replaces and case-maps strings, and caches whether the process runs under
 * Valgrind. Both replace functions rest on AppendReplaced, and both case functions run MapBytes
 * over a table. The longer operations size or build their result first, to limit reallocation and
 * to keep the source readable while it is viewed.
 */
#include "strings/util.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "base/port/logging.h"

namespace {

// 256-entry byte maps: A-Z to a-z, and a-z to A-Z; every other byte to itself.
struct AsciiCaseTables {
  char lower[256];
  char upper[256];
  constexpr AsciiCaseTables() : lower(), upper() {
    for (int i = 0; i < 256; ++i) {
      lower[i] = static_cast<char>(i >= 'A' && i <= 'Z' ? i + ('a' - 'A') : i);
      upper[i] = static_cast<char>(i >= 'a' && i <= 'z' ? i - ('a' - 'A') : i);
    }
  }
};
// Computed at compile time, so the tables are ready even for code that runs during static
// initialization.
constexpr AsciiCaseTables kAsciiCase;

void MapBytes(std::string* s, const char (&map)[256]) {
  // Indexing through operator[] makes a shared buffer unique before writing.
  for (size_t i = 0; i < s->size(); ++i) (*s)[i] = map[static_cast<unsigned char>((*s)[i])];
}

// Appends `text` to *out with the first (or every) non-overlapping occurrence of the non-empty
// `old_piece` replaced, scanning left to right; returns the number of replacements.
int AppendReplaced(TextSpan text, TextSpan old_piece, TextSpan new_piece, bool replace_all,
                   std::string* out) {
  int count = 0;
  int32_t pos = 0;
  // An empty old_piece would match at pos again and again without advancing, so callers must rule
  // it out first. Replacing "aa" in "aaa" matches at 0, goes on from 2 and keeps the last "a".
  // Inserted text goes to *out and is not searched again.
  for (int32_t found; (found = text.Find(old_piece, pos)) >= 0;) {
    out->append(text.data() + pos, found - pos);
    new_piece.AppendToString(out);
    pos = found + old_piece.length();
    ++count;
    if (!replace_all) break;
  }
  text.Substr(pos, text.length() - pos).AppendToString(out);
  return count;
}

}  // namespace

std::string ConcatPieces(TextSpan a, TextSpan b) {
  const TextSpan pieces[] = {a, b};
  return ConcatPieces(pieces, 2);
}

std::string ConcatPieces(TextSpan a, TextSpan b, TextSpan c, TextSpan d) {
  const TextSpan pieces[] = {a, b, c, d};
  return ConcatPieces(pieces, 4);
}

std::string ConcatPieces(const TextSpan* pieces, int count) {
  size_t total = 0;
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    // The cast on the first term makes the whole sum run in size_t, so large pieces do not
    // overflow int32_t.
    total += static_cast<size_t>(pieces[i].length()) + pieces[i + 1].length() +
             pieces[i + 2].length() + pieces[i + 3].length();
  }
  for (; i < count; ++i) total += pieces[i].length();
  std::string result;
  result.reserve(total);
  for (i = 0; i < count; ++i) pieces[i].AppendToString(&result);
  return result;
}

void AppendPieces(std::string* s, TextSpan a, TextSpan b) {
  // The pieces must not view *s, since reserve may move its buffer.
  s->reserve(s->size() + a.length() + b.length());
  a.AppendToString(s);
  b.AppendToString(s);
}

int RemoveCharsInPlace(std::string* s, const std::string& set) {
  const size_t first = s->find_first_of(set);
  if (set.empty() || first == std::string::npos) return static_cast<int>(s->size());
  bool member[256] = {};
  for (unsigned char c : set) member[c] = true;
  // kept is the next place to write and stays behind i, so no unread byte is overwritten. Removing
  // "b" from "abcb" starts with kept at 1, moves 'c' there, drops the last 'b' and resizes to 2,
  // giving "ac".
  size_t kept = first;
  for (size_t i = first + 1; i < s->size(); ++i) {
    const char c = (*s)[i];
    if (!member[static_cast<unsigned char>(c)]) (*s)[kept++] = c;
  }
  s->resize(kept);
  return static_cast<int>(kept);
}

std::string ReplaceSubstring(TextSpan text, TextSpan old_piece, TextSpan new_piece,
                             bool replace_all) {
  std::string result;
  if (old_piece.empty()) {
    text.CopyToString(&result);
  } else {
    AppendReplaced(text, old_piece, new_piece, replace_all, &result);
  }
  return result;
}

int ReplaceAllInPlace(const char* old_piece, int old_length, const char* new_piece, int new_length,
                      std::string* s) {
  CHECK(s != NULL);
  const TextSpan old_span(old_piece, old_length);
  // Searching first leaves the string untouched, with no result built, when nothing matches.
  if (s->empty() || old_span.empty() || TextSpan(*s).Find(old_span, 0) < 0) return 0;
  std::string result;
  // The text argument views *s, so the output goes to a separate string and is swapped in
  // afterwards.
  const int count = AppendReplaced(*s, old_span, TextSpan(new_piece, new_length), true, &result);
  s->swap(result);
  return count;
}

void AsciiToLowerInPlace(std::string* s) { MapBytes(s, kAsciiCase.lower); }

void AsciiToUpperInPlace(std::string* s) { MapBytes(s, kAsciiCase.upper); }

int UnderValgrind() {
  // -1 means not looked up yet. Relaxed order is enough: threads that race here each read the
  // environment and store their own answer, and no other data depends on it.
  static std::atomic<int> under_valgrind{-1};
  int answer = under_valgrind.load(std::memory_order_relaxed);
  if (answer < 0) {
    const char* value = getenv("RUNNING_ON_VALGRIND");
    // Unset and exactly "0" mean no; any other value means yes.
    answer = value != nullptr && strcmp(value, "0") != 0 ? 1 : 0;
    under_valgrind.store(answer, std::memory_order_relaxed);
  }
  return answer;
}
