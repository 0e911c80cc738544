// The gesture decoder's walk over a forward token dictionary: one lexicon node per byte of a
// trie key, labelled by code point.
//
// A node is {label, trie node, position}: the trie node at the end of the edge that holds the
// node's byte, and in `position` the byte length of that edge's label (low 16 bits) and the
// index of the node's byte within it (high 16 bits). The node stands on its trie node when
// index + 1 equals the length; the root is {0, root, 0}.

#include <memory>
#include <string>
#include <vector>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/token/forward_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/unicode_block_encoding.h"
#include "inputmethod/keyboard/decoder/lexicon-interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

using keyboard::decoder::LexiconNode;

class ForwardTokenDictionary::TraversableLexiconImpl : public keyboard::decoder::LexiconInterface {
 public:
  // The dictionary must outlive the lexicon. `encoding`, owned, decodes the labels of an
  // encoded trie (null: labels are raw bytes).
  TraversableLexiconImpl(const ForwardTokenDictionary* dict, uint32_t root,
                         UnicodeBlockEncoding* encoding)
      : dict_(dict), trie_(*dict->tables_.trie), root_(root), encoding_(encoding) {}

  LexiconNode Root() override {
    LexiconNode node;
    node.label = 0;
    node.node = static_cast<int32_t>(root_);
    node.position = 0;
    return node;
  }

  std::string NodeText(const LexiconNode& node) override {
    std::string key;
    if (!trie_.GetNodeKey(TrieNode(node), &key)) return std::string();
    // Drop the bytes of the edge label beyond the node.
    const uint32_t beyond = Length(node) > Index(node) ? Length(node) - Index(node) - 1 : 0;
    if (beyond > key.size()) return std::string();
    key.resize(key.size() - beyond);
    if (encoding_ == nullptr) return key;
    std::string text;
    encoding_->Decode(key.data(), static_cast<int>(key.size()), &text);
    return text;
  }

  void Children(const LexiconNode& node, std::vector<LexiconNode>* children) override {
    children->clear();
    if (Index(node) + 1 < Length(node)) {
      // Inside an edge label: the next byte of the same label.
      if (!trie_.GetNodeLabel(TrieNode(node), &label_) || label_.size() != Length(node)) return;
      LexiconNode child;
      child.label = Label(static_cast<uint8_t>(label_[Index(node) + 1]));
      child.node = node.node;
      child.position = static_cast<int32_t>(static_cast<uint32_t>(node.position) + 0x10000);
      children->push_back(child);
      return;
    }
    if (!trie_.GetChildNodes(TrieNode(node), &labels_, &child_nodes_)) return;
    for (size_t i = 0; i < labels_.size() && i < child_nodes_.size(); ++i) {
      const std::string& label = labels_[i];
      // Positions hold 16-bit lengths.
      if (label.empty() || label.size() > 0xFFFF) continue;
      LexiconNode child;
      child.label = Label(static_cast<uint8_t>(label[0]));
      child.node = static_cast<int32_t>(child_nodes_[i]);
      child.position = static_cast<int32_t>(label.size());
      children->push_back(child);
    }
  }

  bool WordScore(const LexiconNode& node, float* score) override {
    uint32_t key_id = 0;
    if (Index(node) + 1 != Length(node) || !trie_.GetNodeKeyId(TrieNode(node), &key_id)) {
      return false;
    }
    uint32_t begin = 0;
    uint32_t end = 0;
    dict_->CandidateRange(key_id, &begin, &end);
    if (begin >= end) return false;
    // The word is the key's first candidate; bit 21 of its id marks a token that is no word.
    if ((dict_->vector(kTokenIds).Get(begin) & 0x200000) != 0) return false;
    if (score != nullptr) *score = dict_->CandidateScore(begin);
    return true;
  }

  bool PrefixScore(const LexiconNode& node, float* score) override {
    const MemoryChunk& scores = dict_->tables_.prefix_scores;
    const uint32_t id = TrieNode(node);
    // A node past the array has no prefix score.
    const bool known = id < scores.size();
    if (score != nullptr) {
      *score = known ? dict_->LevelScore(static_cast<uint8_t>(scores.data()[id])) : 0.0f;
    }
    return known;
  }

  bool IsWord(const LexiconNode& node) override { return WordScore(node, nullptr); }
  bool HasPrefixScores() override { return dict_->tables_.prefix_scores.size() != 0; }
  bool IsCodepointLabeled() override { return true; }

 private:
  static uint32_t TrieNode(const LexiconNode& node) { return static_cast<uint32_t>(node.node); }
  static uint32_t Length(const LexiconNode& node) {
    return static_cast<uint32_t>(node.position) & 0xFFFF;
  }
  static uint32_t Index(const LexiconNode& node) {
    return static_cast<uint32_t>(node.position) >> 16;
  }
  int32_t Label(uint8_t byte) const {
    if (byte >= 0x80 && encoding_ != nullptr) return encoding_->block_offset() + byte;
    return byte;
  }

  const ForwardTokenDictionary* dict_;
  const MarisaTrie& trie_;
  uint32_t root_;
  std::unique_ptr<UnicodeBlockEncoding> encoding_;
  // Scratch, reused between calls.
  std::string label_;
  std::vector<std::string> labels_;
  std::vector<uint32_t> child_nodes_;
};

keyboard::decoder::LexiconInterface* ForwardTokenDictionary::CreateTraversableLexicon() const {
  uint32_t root = 0;
  if (!loaded_ || !tables_.trie->GetRootNodeId(&root)) return nullptr;
  std::unique_ptr<UnicodeBlockEncoding> encoding;
  if (Encoded()) {
    encoding.reset(new UnicodeBlockEncoding(false));
    if (!encoding->SetLanguage(GetLanguageId())) {
      encoding.reset();
      LOG(ERROR) << "Failed to initialize UnicodeBlockEncoding for language: " << GetLanguageId();
    }
  }
  return new TraversableLexiconImpl(this, root, encoding.release());
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
