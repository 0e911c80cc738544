// The descriptor road of the overlapping recognizer: a recognizer bundle, a character language
// model and a word list come as byte ranges of files the host opened. Everything here checks a
// range against the file (fstat) before it touches it, and refuses with one ERROR line and a
// false result what the recognizer could not be built from.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_OVERLAPPING_BUNDLE_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_OVERLAPPING_BUNDLE_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "research/handwriting/proto/recognizer_bundle.pb.h"
#include "research/handwriting/proto/recognizer_spec.pb.h"

namespace research_handwriting {

// Word list text: lines separated by the byte 0x0A, each taken whole (a carriage return or a
// blank stays part of it), case-folded (full Unicode folding) and inserted; the text after the
// last line break is a line when it is not empty. Logs INFO "Read wordlist, size=" and the
// number of entries in `words` afterwards.
void ReadWordlistText(const std::string& text, std::set<std::string>* words);

// A range mapped from the page boundary at or below its offset.
struct PageBaseMapping {
  uint64_t base;   // file offset of the mapping
  uint64_t size;   // bytes mapped: offset + length - base
  uint64_t delta;  // where the range starts inside the mapping: offset - base
};
PageBaseMapping PageBaseMappingOf(uint64_t offset, uint64_t length, uint64_t page_size);

// The call that maps a bundle range (mmap; tests record the calls).
using MapFunction = void* (*)(void* address, size_t length, int protection, int flags, int fd,
                              off_t offset);

// Parses the bundle of `length` bytes at `offset` of `fd`, mapped read-only and shared from the
// page base, and unmaps it. False with one ERROR line for a range outside the file or beyond
// what a message can hold, a failed mapping, or bytes that do not parse.
bool ReadRecognizerBundle(int fd, int64_t offset, int64_t length, RecognizerBundle* bundle,
                          MapFunction map_function);
bool ReadRecognizerBundle(int fd, int64_t offset, int64_t length, RecognizerBundle* bundle);

// The `length` bytes at `offset` of `fd` (seeking the descriptor there, then reading until all
// came or the file ends). False with the ERROR "could not read expected number of bytes from
// wordlist file" when the range leaves the file or fewer bytes come.
bool ReadWordlistRange(int fd, int64_t offset, int64_t length, std::string* text);

// The RecognizerSpec a bundle's recognizer is initialised with: the bundle's, decoding on the
// device (OverlappingSpec decode_on_device) unless it names an input engine, with the language
// override as its only language when given, and the Persian/Urdu form of the right-to-left
// presentation form rewriter ("reverse_pf" becomes "fa_reverse_pf" for a first language "fa" or
// "ur").
void PrepareBundleSpec(const RecognizerSpec& bundle_spec, const std::string& language_override,
                       RecognizerSpec* spec);

// Whether a compiled-in classifier is registered under "SmallLogLinClassifier" + name.
bool IsCompiledClassifier(const std::string& name);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_OVERLAPPING_BUNDLE_H_
