// Lexicon positions reached by one whole code point. A lexicon may label its edges with code
// points or with UTF-8 bytes; ExpandChildren hides the difference by descending through the
// continuation bytes of a byte-labelled lexicon. Also the UTF-8 conversions of the search.

#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_CODEPOINT_NODE_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_CODEPOINT_NODE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/lexicon_interface.h"

namespace keyboard {
namespace decoder {

struct CodepointNode {
  LexiconNode node;
  // The code point of the edge into the position; 0 for a root.
  int32_t codepoint = 0;
  // Prefix score of the position; 0 for a root and in lexicons without prefix scores.
  float score = 0.0f;
  LexiconInterface* lexicon = nullptr;

  static CodepointNode Root(LexiconInterface* lexicon);
};

// Appends the code-point children of `parent` to *out, in the lexicon's order (depth first over
// byte sequences in a byte-labelled lexicon). A child of a byte-labelled lexicon that does not
// start a character, or whose character the lexicon cuts short, is skipped with an ERROR line.
// With prefix scores, each child takes its own score, or its parent's when the lexicon has none.
void ExpandChildren(const CodepointNode& parent, std::vector<CodepointNode>* out);

// The children of all `nodes`, grouped by code point in ascending order; within one code point
// in the order of the nodes and of their expansions.
using CodepointChildren = std::map<int32_t, std::vector<CodepointNode>>;
std::shared_ptr<const CodepointChildren> GroupChildrenByCodepoint(
    const std::vector<CodepointNode>& nodes);

// UTF-8 of a code point into buffer[4]; surrogates, negative values and values above U+10FFFF
// are written as U+FFFD. Returns the byte count.
int EncodeCodepointUtf8(int32_t codepoint, char* buffer);
std::string CodepointsToUtf8(const int32_t* codepoints, int count);
// Replaces *out with the code points of the text; each undecodable byte gives one U+FFFD.
void Utf8ToCodepoints(const char* bytes, int length, std::vector<int32_t>* out);

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_CODEPOINT_NODE_H_
