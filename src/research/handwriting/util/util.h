// Helpers of the handwriting recognizer: ink fingerprints, decoder weight lookup, control
// character cleaning, the reader of the character-class text and the language restricts built
// from it, and the process-wide worker count.
//
// Character-class text: lines "<class> <characters>" ("#" comments, empty lines and a class
// alone add nothing). A class "name_L" applies only to language L and is stored as "name_";
// a class without "_" applies to every language. Characters are code points, or "[[a-b]]" /
// "[[a]]" for the hexadecimal code points a to b:
//
//   std::map<std::string, std::string> classes;
//   std::string error;
//   if (!ParseCharClasses(text, "en", &classes, &error)) LOG(ERROR) << error;

#ifndef RESEARCH_HANDWRITING_UTIL_UTIL_H_
#define RESEARCH_HANDWRITING_UTIL_UTIL_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <google/protobuf/repeated_field.h>

#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/recognizer_spec.pb.h"
#include "research/ocr/proto/decoder_options.pb.h"

namespace research_handwriting {

// Absorbs `a` into the running hash `c` (a 64-bit Jenkins mix) and returns the new hash.
uint64_t FingerprintMix(uint64_t a, uint64_t c);

// A hash of the ink's coordinates and stroke structure: per stroke its point count (the longer of
// x and y), then x[j] and y[j] of every point as IEEE-754 single-precision bits. Times and every
// other field do not count; 0.0 and -0.0 differ. 0 for an ink without strokes. Allocates nothing.
uint64_t FingerprintInk(const Ink& ink);
// FingerprintInk as 16 lowercase hexadecimal digits.
std::string InkFingerprintString(const Ink& ink);

// The weight of the first entry named exactly `name` (same length and bytes), 1.0 when that
// entry has no weight; with no such entry the message's default weight (1.0 when unset).
double GetDecoderWeight(const varkel::DecoderWeights& weights, const std::string& name);

// Replaces every byte below 0x20 by a space; other bytes stay (0x7f, multi-byte controls). Text
// that is not UTF-8 becomes empty, logged at ERROR by its length.
void UTF8ReplaceControlWithSpace(std::string* text);

// The readers below return false with the fault in `*error` (the reader's own check text) and
// change none of their outputs then. Text that is not UTF-8 is refused; so is a range bound above
// U+10FFFF.

// Adds character -> class of every line of `text` that applies to `language`; a character listed
// again takes the later class. A null `classes` only checks the text.
bool ParseCharClasses(const std::string& text, const std::string& language,
                      std::map<std::string, std::string>* classes, std::string* error);
// One line: `*defines` is true when it names a class and characters (appended to `chars`),
// false for a comment, an empty line or a class alone. False for more than one blank.
bool ParseCharClassLine(const std::string& line, std::string* name, std::vector<std::string>* chars,
                        bool* defines, std::string* error);
// Appends the characters of a list, ranges expanded, to `chars`; null only checks the list.
bool ParseCharList(const std::string& list, std::vector<std::string>* chars, std::string* error);
// The range whose "[[" starts at chars[range_start], expanded into the empty `chars_in_range`
// (null only checks it). Returns the index of its first "]" less range_start, or -1 on a fault.
int32_t ParseCharRange(const std::vector<std::string>& chars, int32_t range_start,
                       std::vector<std::string>* chars_in_range, std::string* error);
// Adds every restrict's characters to the set under its language key, lower-cased (A-Z only).
// A null `language_restricts` only checks the restricts.
bool LoadLanguageRestricts(const google::protobuf::RepeatedPtrField<LanguageRestrict>& restricts,
                           std::map<std::string, std::set<std::string>>* language_restricts,
                           std::string* error);

// The process-wide number of tasks that parallel recognizer steps split their work into: 4 until
// set. Only positive values are taken.
int32_t NumWorkerThreads();
void SetNumWorkerThreads(int32_t num_worker_threads);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_UTIL_UTIL_H_
