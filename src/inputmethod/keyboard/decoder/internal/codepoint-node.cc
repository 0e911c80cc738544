/*
 * Turns lexicon nodes into nodes that each stand for a whole character, and converts between code
 * points and UTF-8. ExpandChildren lists a node's children in a per-thread scratch vector, takes
 * code-point labels as they are, and follows multi-byte characters down through
 * DescendContinuation. Prefix scores are filled in afterwards for the nodes just added.
 * GroupChildrenByCodepoint runs this over several nodes and merges the results.
 */
#include "inputmethod/keyboard/decoder/internal/codepoint-node.h"

#include <pthread.h>

#include <unordered_map>

#include "base/port/logging.h"
#include "base/port/mutex.h"
#include "util/utf8/rune.h"

namespace keyboard {
namespace decoder {
namespace {

// One scratch vector of lexicon nodes per thread. The mutex is held only to find or insert the
// calling thread's entry; map nodes never move, so the vector is then used without the lock.
class ScratchMap {
 public:
  ScratchMap() : vectors_(193) { vectors_[pthread_self()]; }

  // Calls on one thread share the same vector, so its contents last only until that thread's next
  // ExpandChildren.
  std::vector<LexiconNode>* ForThisThread() {
    ScopedMutexLock lock(&mutex_);
    return &vectors_[pthread_self()];
  }

 private:
  Mutex mutex_;
  std::unordered_map<pthread_t, std::vector<LexiconNode>> vectors_ GUARDED_BY(mutex_);
};

// Built at load and kept until the process ends, so that no thread finds it destroyed.
ScratchMap* const g_scratch = new ScratchMap();

// Appends the characters that start with the `remaining` continuation bytes below `partial`.
// Returns false when the lexicon cuts a character short.
bool DescendContinuation(LexiconInterface* lexicon, const LexiconNode& partial, int32_t value,
                         int remaining, std::vector<CodepointNode>* out) {
  // Local, because ExpandChildren is still iterating over the thread's scratch vector and each
  // level of the recursion needs its own list.
  std::vector<LexiconNode> next_bytes;
  lexicon->Children(partial, &next_bytes);
  if (next_bytes.empty()) return false;
  bool complete = true;
  for (const LexiconNode& child : next_bytes) {
    // Each continuation byte adds six bits. For E2 82 AC the lead gives 2, then 2 * 64 + 2 = 130,
    // then 130 * 64 + 44 = 8364, which is U+20AC.
    const int32_t next_value = (value << 6) | (child.label & 0x3F);
    if (remaining == 1) {
      CodepointNode node;
      node.node = child;
      node.codepoint = next_value;
      node.lexicon = lexicon;
      out->push_back(node);
    } else if (!DescendContinuation(lexicon, child, next_value, remaining - 1, out)) {
      // The remaining siblings are still visited, but the false result makes ExpandChildren drop
      // everything under this lead byte, complete characters included.
      complete = false;
    }
  }
  return complete;
}

}  // namespace

CodepointNode CodepointNode::Root(LexiconInterface* lexicon) {
  CodepointNode root;
  root.node = lexicon->Root();
  root.lexicon = lexicon;
  return root;
}

void ExpandChildren(const CodepointNode& parent, std::vector<CodepointNode>* out) {
  std::vector<LexiconNode>* children = g_scratch->ForThisThread();
  children->clear();
  // `out` may already hold nodes from earlier calls; scoring starts here so that theirs are left
  // alone.
  const size_t first = out->size();
  LexiconInterface* lexicon = parent.lexicon;
  lexicon->Children(parent.node, children);
  if (lexicon->IsCodepointLabeled()) {
    for (const LexiconNode& child : *children) {
      CodepointNode node;
      node.node = child;
      node.codepoint = child.label;
      node.lexicon = lexicon;
      out->push_back(node);
    }
  } else {
    for (const LexiconNode& child : *children) {
      const int lead = child.label & 0xFF;
      if (lead < 0x80) {
        CodepointNode node;
        node.node = child;
        node.codepoint = lead;
        node.lexicon = lexicon;
        out->push_back(node);
        continue;
      }
      if (lead <= 0xBF) {
        LOG(ERROR) << "Lexicon child skipped: byte " << lead << " cannot start a character";
        continue;
      }
      // The lead byte fixes how many bytes follow and which of its low bits belong to the value:
      // E2 gives 2 more bytes and the value 2.
      const int remaining = lead <= 0xDF ? 1 : lead <= 0xEF ? 2 : 3;
      const int32_t value = lead & (remaining == 1 ? 0x1F : remaining == 2 ? 0x0F : 0x07);
      const size_t before = out->size();
      if (!DescendContinuation(lexicon, child, value, remaining, out)) {
        // A cut-off character: drop what this lead byte gave, so no partial path survives.
        out->resize(before);
        LOG(ERROR) << "Lexicon child skipped: a character after byte " << lead << " is cut off";
      }
    }
  }
  if (lexicon->HasPrefixScores()) {
    for (size_t i = first; i < out->size(); ++i) {
      CodepointNode& node = (*out)[i];
      if (!lexicon->PrefixScore(node.node, &node.score)) node.score = parent.score;
    }
  }
}

std::shared_ptr<const CodepointChildren> GroupChildrenByCodepoint(
    const std::vector<CodepointNode>& nodes) {
  auto groups = std::make_shared<CodepointChildren>();
  std::vector<CodepointNode> children;
  // All expansions collect in one vector, so two nodes that both have a child 'a' end up with one
  // group of two.
  for (const CodepointNode& node : nodes) ExpandChildren(node, &children);
  for (const CodepointNode& child : children) (*groups)[child.codepoint].push_back(child);
  return groups;
}

int EncodeCodepointUtf8(int32_t codepoint, char* buffer) {
  if (codepoint < 0 || (codepoint >= 0xD800 && codepoint <= 0xDFFF) || codepoint > 0x10FFFF) {
    codepoint = kRuneError;
  }
  return Utf8EncodeRune(buffer, &codepoint);
}

std::string CodepointsToUtf8(const int32_t* codepoints, int count) {
  std::string text;
  // A negative count would turn into a huge size in the cast; it reserves nothing and the loop
  // does not run.
  text.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  char buffer[kUtf8MaxBytes];
  for (int i = 0; i < count; ++i) {
    text.append(buffer, static_cast<size_t>(EncodeCodepointUtf8(codepoints[i], buffer)));
  }
  return text;
}

void Utf8ToCodepoints(const char* bytes, int length, std::vector<int32_t>* out) {
  out->clear();
  if (length <= 0) return;
  // Each decoded code point uses at least one byte, so the byte length is enough room.
  out->reserve(static_cast<size_t>(length));
  int position = 0;
  while (true) {
    const int remaining = length - position;
    int32_t rune;
    const int used = Utf8DecodeRuneBounded(&rune, bytes + position, remaining);
    out->push_back(rune);
    // A genuine U+FFFD takes three bytes; any other length with this rune marks a decoding error.
    // Only one byte is then skipped, so the cut-off pair E2 82 gives two U+FFFD.
    if (rune == kRuneError && used != 3) {
      if (remaining < 2) return;
      position += 1;
    } else {
      position += used;
      if (position >= length) return;
    }
  }
}

}  // namespace decoder
}  // namespace keyboard
