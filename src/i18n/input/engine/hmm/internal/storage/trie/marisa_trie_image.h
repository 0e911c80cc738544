// A validating reader over a marisa-trie image, used in place (nothing is copied).
//
// libmarisa maps an image after checking little more than its array sizes, and then trusts every
// index, link and offset in it. Map() instead checks the whole structure before anything searches
// the image: the LOUDS bits of every level, the rank and select indexes of every bit vector, the
// link values against the nested tries and the tail, the tail strings, the cache entries, and the
// lengths of the labels and keys. An image that passes is consistent, so both this reader and
// libmarisa's own searches over the same bytes stay inside it and give the same answers. The
// checks run word-wise over the bit vectors and arrays, about as fast as reading the image; a
// pass that follows the tree node by node runs only to name the fault of an image they refuse.
//
// The walks read tables built from the checked bits (child ranges, label first and second bytes,
// nested-trie parents). They are built by the first call that walks the image, not by Map, so an
// image that is only mapped, or searched through libmarisa alone, never pays for them. Any number
// of threads may walk one mapped image at once; the first of them builds the tables and the
// others wait for it.
//
// On top of that the reader offers what libmarisa's public interface lacks: a lookup that can be
// resumed from a saved (node, query position) state and tells "key", "path but no key" and
// "not in the trie" apart, a resumable predictive search, node to key id, node text and edge
// label, and the children of a node in stored order.
//
// Nodes are the level-1 trie's, numbered breadth-first from the root (0). A search state
// (node, pos) means: the first pos bytes of the query are exactly the path text of node.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_MARISA_TRIE_IMAGE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_MARISA_TRIE_IMAGE_H_

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/marisa_bit_vector.h"
#include "i18n/input/engine/storage/coding.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class MarisaTrieImage {
 public:
  // Longest key (path text) an image may hold. Real key sets stay far below; the limit bounds
  // the work of any one label or key that a hostile image could make explode through its nested
  // tries.
  static constexpr uint32_t kMaxKeyLength = 1u << 20;
  // marisa's configuration allows at most 127 tries.
  static constexpr size_t kMaxLevels = 127;

  // Outcomes of Lookup.
  enum LookupResult {
    kKeyMatch = 0,   // the query ends exactly at a node that ends a key
    kPathMatch = 1,  // the query is a path of the trie (it may end inside an edge label), no key
    kNoMatch = 2,    // the query leaves the trie, or the trie has no keys
  };

  struct SearchState {
    uint32_t node = 0;
    uint32_t pos = 0;
  };

  MarisaTrieImage();
  ~MarisaTrieImage();
  MarisaTrieImage(const MarisaTrieImage&) = delete;
  MarisaTrieImage& operator=(const MarisaTrieImage&) = delete;

  // Reads and validates the image at the start of [data, data + size); the bytes must outlive the
  // reader. Returns the image length (libmarisa's io_size; bytes after it are not looked at), or 0
  // after logging one ERROR line naming the fault; the reader is unchanged then.
  size_t Map(const void* data, size_t size);
  // The fault named by the last refused Map; empty after a successful one.
  const std::string& map_error() const { return map_error_; }
  void Clear();

  // Zeroes, in the image at [data, data + size), the bits of every level's link extras past the
  // last packed value (the rest of the last unit word; the whole word when every value is 0).
  // Nothing reads them; libmarisa's 64-bit build writes zeros there but its 32-bit build leaves
  // them uninitialised, so its images would differ from run to run and carry heap bytes. False,
  // after Map's ERROR line and with nothing changed, when the image does not map.
  static bool ZeroUnusedExtrasBits(void* data, size_t size);

  bool mapped() const { return !levels_.empty(); }
  size_t io_size() const { return io_size_; }
  uint32_t num_nodes() const { return num_nodes_; }
  uint32_t num_keys() const { return num_keys_; }
  size_t num_levels() const { return levels_.size(); }

  bool IsNode(uint32_t node) const { return node < num_nodes(); }

  // Key id of the key that ends at `node`; false when the id is not a node or ends no key.
  bool GetNodeKeyId(uint32_t node, uint32_t* key_id) const;
  // The node where key `key_id` ends; false when there is no such key.
  bool GetKeyNode(uint32_t key_id, uint32_t* node) const;
  // Appends the text of the path from the root to `node`, or only the label of the edge into it
  // (empty for the root). False, with nothing appended, when the id is not a node.
  bool AppendNodeKey(uint32_t node, std::string* text) const;
  bool AppendNodeLabel(uint32_t node, std::string* text) const;

  // Matches query[state->pos, length) from state->node. After kKeyMatch and kPathMatch the state
  // is the deepest node reached in full and the position just after it (a query that ends inside
  // an edge label leaves the state before that edge); after kNoMatch it is unspecified. The
  // state must be valid for the query: a node of this image and pos <= length. When the query
  // ends inside an edge label, *edge_child (if given) receives the node that edge leads to.
  LookupResult Lookup(const char* query, size_t length, SearchState* state,
                      uint32_t* edge_child = nullptr) const;

  // The first bytes of the edge labels out of `node`, as a 256-bit set (byte b is bit b % 64 of
  // bits[b / 64]): a step from `node` can match a byte only if it is in the set. Empty when the
  // id is not a node.
  void GetChildFirstBytes(uint32_t node, uint64_t bits[4]) const;

  // A child of a node: its id, the first byte of its edge label, whether the label is that byte
  // alone, and (for a longer label) its link id and the label's second byte.
  struct Child {
    uint32_t node;
    uint32_t link_id;
    uint8_t first_byte;
    uint8_t second_byte;
    bool single;
  };
  // The children of `node` in stored order (none when the id is not a node).
  void GetChildren(uint32_t node, std::vector<Child>* out) const;
  // Lookup of query[state->pos, length), whose first byte is `child`'s first byte, where `child`
  // is one of GetChildren(state->node): the same answer, without finding the child again.
  LookupResult LookupThrough(const Child& child, const char* query, size_t length,
                             SearchState* state, uint32_t* edge_child = nullptr) const;
  // Replaces `label` with the child's edge label.
  void GetChildLabel(const Child& child, std::string* label) const;

  // The outer trie with every edge label expanded, for exact walks that step byte by byte
  // through arrays: no label text is built and no nested trie or tail is walked. A position
  // (node, rest) stands on the edge into `node` with its last `rest` label bytes still to match;
  // rest 0 is the node itself. It reads the image's child ranges and first bytes, so it is valid
  // while the image stays mapped as it was built.
  class ByteTable {
   public:
    static constexpr uint32_t kNoKey = 0xFFFFFFFF;
    struct Position {
      uint32_t node = 0;
      uint32_t rest = 0;
    };

    // Moves `position` through text[0, length); false, with `position` unchanged, when the
    // trie has no path there.
    bool Walk(const char* text, size_t length, Position* position) const {
      uint32_t node = position->node;
      uint32_t rest = position->rest;
      for (size_t i = 0; i < length;) {
        if (rest == 0) {
          node = FindChild(node, static_cast<uint8_t>(text[i++]));
          if (node == kNoNode) return false;
          rest = rest_at_[node + 1] - rest_at_[node];
          continue;
        }
        const uint8_t* label = rest_.data() + (rest_at_[node + 1] - rest);
        const size_t n = std::min<size_t>(rest, length - i);
        for (size_t j = 0; j < n; ++j) {
          if (label[j] != static_cast<uint8_t>(text[i + j])) return false;
        }
        rest -= static_cast<uint32_t>(n);
        i += n;
      }
      position->node = node;
      position->rest = rest;
      return true;
    }
    // The id of the key that ends at `position`, or kNoKey.
    uint32_t KeyAt(Position position) const {
      return position.rest == 0 ? key_ids_[position.node] : kNoKey;
    }
    // The bytes a walk from `position` can go on with, as GetChildFirstBytes sets them.
    void NextBytes(Position position, uint64_t bits[4]) const {
      bits[0] = bits[1] = bits[2] = bits[3] = 0;
      if (position.rest != 0) {
        const uint8_t byte = rest_[rest_at_[position.node + 1] - position.rest];
        bits[byte >> 6] |= uint64_t{1} << (byte & 63);
        return;
      }
      const uint32_t end = first_child_[position.node + 1];
      for (uint32_t c = first_child_[position.node]; c < end; ++c) {
        const uint8_t byte = label_first_[c];
        bits[byte >> 6] |= uint64_t{1} << (byte & 63);
      }
    }

   private:
    friend class MarisaTrieImage;
    static constexpr uint32_t kNoNode = 0xFFFFFFFF;
    // The child of `node` whose label starts with `byte`, or kNoNode. Every walk starts at the
    // root, whose children are indexed by byte; most other nodes have a few children, read in
    // place, and memchr scans the long lists.
    uint32_t FindChild(uint32_t node, uint8_t byte) const {
      if (node == 0) return root_child_[byte];
      const uint32_t begin = first_child_[node];
      const uint32_t end = first_child_[node + 1];
      if (end - begin <= 8) {
        for (uint32_t c = begin; c < end; ++c) {
          if (label_first_[c] == byte) return c;
        }
        return kNoNode;
      }
      const uint8_t* first = label_first_ + begin;
      const void* hit = std::memchr(first, byte, end - begin);
      return hit == nullptr
                 ? kNoNode
                 : begin + static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - first);
    }

    // The image's: node v's children are [first_child_[v], first_child_[v + 1]), and
    // label_first_[c] is the first byte of the label into c.
    const uint32_t* first_child_ = nullptr;
    const uint8_t* label_first_ = nullptr;
    // Node c's label bytes after the first are rest_[rest_at_[c], rest_at_[c + 1]) (none for a
    // one-byte label); n + 1 entries.
    std::vector<uint32_t> rest_at_;
    std::vector<uint8_t> rest_;
    // Per node, the id of the key that ends there, or kNoKey.
    std::vector<uint32_t> key_ids_;
    // Per byte, the root's child whose label starts with it, or kNoNode.
    uint32_t root_child_[256];
  };
  // The byte table of the mapped image, about 8 bytes a node and the labels' bytes; null when
  // the image has no keys, when two children of one node share a first byte (libmarisa never
  // writes that; the label road then answers a query by which of the cache and the child scan it
  // takes), or when the labels would take more than 16 times the image and 1 MiB.
  std::unique_ptr<ByteTable> BuildByteTable() const;

  // Children of a node in stored order.
  class ChildIterator {
   public:
    // Starts before the first child of `node` (no children when it is not a node).
    ChildIterator(const MarisaTrieImage& image, uint32_t node);
    // Moves to the next child; false after the last.
    bool Next();
    uint32_t node() const { return child_; }
    // Replaces `label` with the current child's edge label.
    void GetLabel(std::string* label) const;

   private:
    const MarisaTrieImage& image_;
    uint32_t next_ = 0;     // the next child
    uint32_t end_ = 0;      // past the last child
    uint32_t link_id_ = 0;  // link id of the next link child
    uint32_t child_ = 0;
    uint32_t child_link_id_ = 0;
  };

  // Predictive search: every key that starts with the query, in libmarisa's order (the node the
  // query reaches, then its subtree in pre-order, children in stored order).
  class PredictiveSearch {
   public:
    explicit PredictiveSearch(const MarisaTrieImage& image) : image_(image) {}
    // Walks query[state.pos, length) from state.node (a query that ends inside a label takes
    // the whole label). The key texts start with query[0, state.pos). False when no key can
    // start with the query; Next then yields nothing.
    bool Start(const char* query, size_t length, SearchState state);
    // Moves to the next key; false when there are no more.
    bool Next();
    const std::string& key() const { return key_; }
    uint32_t key_id() const { return key_id_; }
    uint32_t node() const { return node_; }

   private:
    struct Frame {
      uint32_t next_child;
      uint32_t end_child;  // past the last child
      uint32_t link_id;    // next link child's link id
      uint32_t key_length;
    };
    void PushFrame(uint32_t node);

    const MarisaTrieImage& image_;
    std::vector<Frame> stack_;
    std::string key_;
    uint32_t key_id_ = 0;
    uint32_t node_ = 0;
    bool report_start_ = false;
  };

 private:
  friend class MarisaTrieImageTestPeer;
  struct Level;
  class Parser;
  enum MatchResult { kMatchFull, kMatchMismatch, kMatchQueryEnd };

  // Label primitives. A link value of level k is a node of level k + 1 (whose upward text is
  // the label) or, in the last level, an offset into the tail.
  MatchResult MatchLink(size_t k, uint32_t link, const char* query, size_t length,
                        size_t* pos) const;
  // Calls emit(uint8_t) with each byte of the link's text in order until it returns false;
  // false when it did.
  template <class Emit>
  bool EmitLink(size_t k, uint32_t link, Emit&& emit) const;
  // Appends the link's text, only up to `limit` bytes of *text.
  void AppendLink(size_t k, uint32_t link, std::string* text, size_t limit = SIZE_MAX) const;
  int FirstLinkByte(size_t k, uint32_t link) const;
  // Appends the label of the edge into level-1 `node`, whose link id (when it is a link node) is
  // `link_id`.
  void AppendLabel(uint32_t node, uint32_t link_id, std::string* text) const;
  // The length of the label text of each link of level k, by link id (the walk indexes must be
  // built).
  std::vector<uint32_t> LinkTextLengths(size_t k) const;
  // Builds each level's walk indexes (see Level) over a validated image.
  void BuildWalkIndexes() const;
  // Makes sure the walk indexes are built: every public call that walks the image calls it first.
  void NeedWalkIndexes() const {
    if (!walk_->built.load(std::memory_order_acquire)) BuildWalkIndexesOnce();
  }
  void BuildWalkIndexesOnce() const;
  // Calls visit(const Child&) for each child of `node` in stored order.
  template <class Visit>
  void VisitChildren(uint32_t node, Visit visit) const;

  // Level-1 child step: finds the child of *node whose label starts with query[*pos] and
  // matches its label. kMatchFull moves *node and *pos past it; kMatchQueryEnd means the query
  // ends inside that label (*child is set, *node and *pos unchanged).
  MatchResult Step(const char* query, size_t length, uint32_t* node, size_t* pos,
                   uint32_t* child) const;

  bool Validate(std::string* error);
  bool ValidateLevel(size_t k, std::vector<uint32_t>* lengths, std::string* error);
  bool ValidateCache(size_t k, std::string* error) const;
  bool LevelPassesQuickly(size_t k, const std::vector<uint32_t>& nested_lengths,
                          const std::vector<uint32_t>& tail_ends,
                          std::vector<uint32_t>* text_lengths) const;

  std::vector<std::unique_ptr<Level>> levels_;
  // Whether levels_' walk indexes are built; made anew with every mapped image.
  struct WalkIndexState {
    std::once_flag once;
    std::atomic<bool> built{false};
  };
  std::unique_ptr<WalkIndexState> walk_;
  // Off in tests only, to compare the quick passes with the exact one.
  bool quick_passes_ = true;
  // Most bytes a byte table's labels may take; 0 for 16 times the image and 1 MiB more.
  size_t byte_table_limit_ = 0;
  size_t io_size_ = 0;
  std::string map_error_;
  uint32_t num_nodes_ = 0;
  uint32_t num_keys_ = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_MARISA_TRIE_IMAGE_H_
