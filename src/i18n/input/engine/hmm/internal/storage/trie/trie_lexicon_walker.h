// Lexicon nodes over a trie's navigation nodes, one per byte of an edge label, for the gesture
// decoder's lexicons over tries (keyboard::decoder::LexiconInterface).
//
// A node is {label, trie node, position}: the trie node at the end of the edge that holds the
// node's byte, and in `position` the byte length of that edge's label (low 16 bits) and the
// index of the node's byte within it (high 16 bits). The node stands on its trie node when
// index + 1 equals the length; the root is {0, root, 0} and stands on no trie node.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_TRIE_LEXICON_WALKER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_TRIE_LEXICON_WALKER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/lexicon_interface.h"
#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class TrieLexiconWalker {
 public:
  using LexiconNode = keyboard::decoder::LexiconNode;

  // `trie` (not owned) may be null: then there are no nodes below the root. A label byte of 0x80
  // or more is high_label_offset + byte; other bytes are their own labels.
  TrieLexiconWalker(const TrieInterface* trie, int32_t high_label_offset)
      : trie_(trie), high_label_offset_(high_label_offset) {}

  static uint32_t TrieNode(const LexiconNode& node) { return static_cast<uint32_t>(node.node); }
  static uint32_t Length(const LexiconNode& node) {
    return static_cast<uint32_t>(node.position) & 0xFFFF;
  }
  static uint32_t Index(const LexiconNode& node) {
    return static_cast<uint32_t>(node.position) >> 16;
  }
  static bool OnTrieNode(const LexiconNode& node) { return Index(node) + 1 == Length(node); }

  LexiconNode Root() const {
    LexiconNode node;
    uint32_t root = 0;
    if (trie_ != nullptr && trie_->GetRootNodeId(&root)) node.node = static_cast<int32_t>(root);
    return node;
  }

  // The key bytes from the root to the node; false when the trie cannot tell.
  bool NodeBytes(const LexiconNode& node, std::string* bytes) const {
    if (trie_ == nullptr || !trie_->GetNodeKey(TrieNode(node), bytes)) return false;
    // Drop the bytes of the edge label beyond the node.
    const uint32_t beyond = Length(node) > Index(node) ? Length(node) - Index(node) - 1 : 0;
    if (beyond > bytes->size()) return false;
    bytes->resize(bytes->size() - beyond);
    return true;
  }

  // Replaces *children with the node's children: the next byte of the same edge label, or one
  // child per trie child (first byte of its label) in the trie's order.
  void Children(const LexiconNode& node, std::vector<LexiconNode>* children) {
    children->clear();
    if (trie_ == nullptr) return;
    if (Index(node) + 1 < Length(node)) {
      if (!trie_->GetNodeLabel(TrieNode(node), &label_) || label_.size() != Length(node)) return;
      LexiconNode child;
      child.label = Label(static_cast<uint8_t>(label_[Index(node) + 1]));
      child.node = node.node;
      child.position = static_cast<int32_t>(static_cast<uint32_t>(node.position) + 0x10000);
      children->push_back(child);
      return;
    }
    if (!trie_->GetChildNodes(TrieNode(node), &labels_, &child_nodes_)) return;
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

  // The key id of the trie node the node stands on; false inside an edge label, at the root or
  // where no key ends.
  bool KeyId(const LexiconNode& node, uint32_t* key_id) const {
    return trie_ != nullptr && OnTrieNode(node) && trie_->GetNodeKeyId(TrieNode(node), key_id);
  }

 private:
  int32_t Label(uint8_t byte) const { return byte >= 0x80 ? high_label_offset_ + byte : byte; }

  const TrieInterface* trie_;
  int32_t high_label_offset_;
  // Scratch, reused between calls.
  std::string label_;
  std::vector<std::string> labels_;
  std::vector<uint32_t> child_nodes_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_TRIE_LEXICON_WALKER_H_
