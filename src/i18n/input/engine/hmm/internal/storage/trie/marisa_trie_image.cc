#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie_image.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

#include "base/port/logging.h"
#include "i18n/input/engine/storage/coding.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

const char kHeader[16] = "We love Marisa.";

constexpr uint32_t kNone = 0xFFFFFFFF;   // unused cache entry: parent and child
constexpr uint32_t kNoExtra = 0xFFFFFF;  // cache entry of an ordinary child: high 24 bits

bool IsPowerOfTwo(uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

// Per byte of LOUDS bits (bit j is position j): 2 * (ones before the one) - (its position),
// least over the byte's ones (127 when it has none), and 2 * ones - 8, the change in
// 2 * ones - position over the byte.
struct LoudsByteTable {
  int8_t least_excess[256];
  int8_t excess_change[256];
  constexpr LoudsByteTable() : least_excess(), excess_change() {
    for (int b = 0; b < 256; ++b) {
      int ones = 0, least = 127;
      for (int j = 0; j < 8; ++j) {
        if (((b >> j) & 1) == 0) continue;
        if (2 * ones - j < least) least = 2 * ones - j;
        ++ones;
      }
      least_excess[b] = static_cast<int8_t>(least);
      excess_change[b] = static_cast<int8_t>(2 * ones - 8);
    }
  }
};
constexpr LoudsByteTable kLoudsBytes;

// What the check of a level's links into its nested trie reads. A link value (its node's base,
// with its extra above it) is good from clamp (the nested root's last child + 1) up to limit
// (the nested trie's end); the values below clamp are good where too_short is false.
struct LinkValueCheck {
  const uint8_t* link_units;
  const uint8_t* bases;
  // One byte before the extras: each extra, shifted up 8 bits, is read from the 8 bytes that
  // start one byte before its first bit's byte (the extras' length comes before them, and the
  // width, mask and count after them).
  const uint8_t* extras;
  uint32_t num_links;
  uint32_t clamp;
  uint32_t limit;
  const uint8_t* too_short;  // clamp + 1 entries

  uint32_t Bad(uint32_t value) const {
    // Most values are good: only the others are looked up.
    if (value - clamp < std::max(limit, clamp) - clamp) return 0;
    return (value >= limit) | too_short[std::min(value, clamp)];
  }
};

// Whether every link value is good, for extras kWidth bits wide. The links are read eight link
// ids at a time: the extras of eight links fill kWidth whole bytes, so each one's byte and shift
// within its group are constants. The link nodes come from the link flags in order; there are
// exactly num_links of them (the vector is in built form), so the scan for the next one stays
// inside the flags.
template <uint32_t kWidth>
bool LinkValuesAreGood(const LinkValueCheck& check) {
  constexpr uint64_t kExtraMask = ((uint64_t{1} << kWidth) - 1) << 8;
  const uint8_t* unit = check.link_units;
  const uint8_t* bases = check.bases;
  uint64_t flags = DecodeFixed64(unit);
  auto next_base = [&] {
    while (flags == 0) {
      unit += 8;
      bases += 64;
      flags = DecodeFixed64(unit);
    }
    const size_t c = static_cast<size_t>(__builtin_ctzll(flags));
    flags &= flags - 1;
    return bases[c];
  };
  uint32_t bad = 0, id = 0;
  for (const uint8_t* group = check.extras; check.num_links - id >= 8; id += 8, group += kWidth) {
    uint32_t values[8];
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 8; ++i) {
      values[i] = next_base() |
                  static_cast<uint32_t>(
                      (DecodeFixed64(group + i * kWidth / 8) >> (i * kWidth % 8)) & kExtraMask);
    }
    for (uint32_t value : values) bad |= check.Bad(value);
  }
  for (uint64_t bit = uint64_t{id} * kWidth; id < check.num_links; ++id, bit += kWidth) {
    bad |= check.Bad(
        next_base() |
        static_cast<uint32_t>((DecodeFixed64(check.extras + bit / 8) >> (bit % 8)) & kExtraMask));
  }
  return bad == 0;
}

template <uint32_t... kWidths>
constexpr std::array<bool (*)(const LinkValueCheck&), sizeof...(kWidths)> LinkValueCheckTable(
    std::integer_sequence<uint32_t, kWidths...>) {
  return {&LinkValuesAreGood<kWidths>...};
}
// By extras width, 0 to 32.
constexpr auto kLinkValuesAreGood = LinkValueCheckTable(std::make_integer_sequence<uint32_t, 33>());

}  // namespace

// One trie of the image: level 0 is the outer trie, level k + 1 the nested trie that holds the
// multi-byte labels of level k; the last level keeps them in its tail instead.
struct MarisaTrieImage::Level {
  MarisaBitVector louds;
  MarisaBitVector terminal;
  MarisaBitVector link;
  const uint8_t* bases = nullptr;
  uint32_t num_nodes = 0;
  // Link values divided by 256, w bits each, one per link node.
  const uint8_t* extras = nullptr;
  uint64_t num_extras_units = 0;
  uint32_t extras_width = 0;
  uint32_t extras_mask = 0;
  uint64_t num_extras = 0;
  const uint8_t* tail = nullptr;
  uint32_t tail_size = 0;
  MarisaBitVector tail_end;  // binary tail: one bit per byte, set on each string's last byte
  bool binary_tail = false;
  bool has_next = false;  // labels live in the nested trie, not in the tail
  const uint8_t* cache = nullptr;
  uint32_t cache_size = 0;
  uint32_t cache_mask = 0;
  uint32_t num_l1_nodes = 0;
  uint32_t config = 0;

  uint32_t Extra(uint32_t link_id) const {
    if (extras_width == 0) return 0;
    const uint64_t bit = uint64_t{link_id} * extras_width;
    const uint64_t word = bit / 64;
    const uint32_t shift = bit % 64;
    uint64_t value = DecodeFixed64(extras + 8 * word) >> shift;
    if (shift + extras_width > 64) value |= DecodeFixed64(extras + 8 * (word + 1)) << (64 - shift);
    return static_cast<uint32_t>(value) & extras_mask;
  }
  uint32_t LinkValue(uint32_t node, uint32_t link_id) const {
    return bases[node] | (Extra(link_id) << 8);
  }
  // Calls visit(node, link_id) for each link node in order.
  template <class Visit>
  void ForEachLink(Visit visit) const {
    const uint8_t* units = link.image_data() + 8;
    uint32_t link_id = 0;
    for (size_t w = 0; w < (uint64_t{num_nodes} + 63) / 64; ++w) {
      for (uint64_t flags = DecodeFixed64(units + 8 * w); flags != 0; flags &= flags - 1) {
        const uint32_t c = static_cast<uint32_t>(64 * w + __builtin_ctzll(flags));
        if (c >= num_nodes) return;
        visit(c, link_id++);
      }
    }
  }
  uint32_t Parent(uint32_t node) const {
    return node < parents.size() ? parents[node] : louds.Select1(node) - node - 1;
  }

  // Built by Map from the bits above, so that a walk reads no LOUDS select. Outer trie: node v's
  // children are the nodes [first_child[v], first_child[v + 1]) (n + 1 entries), and
  // label_first[c] is the first byte of the label of the edge into node c (0 for the root).
  // link_second[l] is the second byte of the label of link l. Nested tries: each node's parent,
  // for the upward label texts.
  std::vector<uint32_t> first_child;
  std::vector<uint8_t> label_first;
  std::vector<uint8_t> link_second;
  std::vector<uint32_t> parents;
};

// Reads the arrays and scalars of an image in order, refusing anything that is not present.
class MarisaTrieImage::Parser {
 public:
  Parser(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t offset() const { return offset_; }

  bool Skip(size_t n) {
    if (size_ - offset_ < n) return false;
    offset_ += n;
    return true;
  }
  bool ReadU32(uint32_t* value) {
    if (size_ - offset_ < 4) return false;
    *value = DecodeFixed32(data_ + offset_);
    offset_ += 4;
    return true;
  }
  bool ReadU64(uint64_t* value) {
    if (size_ - offset_ < 8) return false;
    *value = DecodeFixed64(data_ + offset_);
    offset_ += 8;
    return true;
  }
  // A u64 byte count (a multiple of `element`), the bytes, and the padding to 8.
  bool ReadArray(uint64_t element, const uint8_t** bytes, uint64_t* count) {
    uint64_t length;
    if (!ReadU64(&length) || length % element != 0 || length > size_ - offset_) return false;
    const uint64_t padded = PaddedSize(length, 8);
    if (padded > size_ - offset_) return false;
    *bytes = data_ + offset_;
    *count = length / element;
    offset_ += static_cast<size_t>(padded);
    return true;
  }
  bool ReadBitVector(MarisaBitVector* vector) {
    const size_t n = vector->Map(data_ + offset_, size_ - offset_);
    if (n == 0) return false;
    offset_ += n;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

MarisaTrieImage::MarisaTrieImage() : walk_(new WalkIndexState()) {}
MarisaTrieImage::~MarisaTrieImage() {}

void MarisaTrieImage::Clear() {
  levels_.clear();
  walk_.reset(new WalkIndexState());
  io_size_ = 0;
  num_nodes_ = 0;
  num_keys_ = 0;
}

bool MarisaTrieImage::ZeroUnusedExtrasBits(void* data, size_t size) {
  MarisaTrieImage image;
  if (image.Map(data, size) == 0) return false;
  uint8_t* bytes = static_cast<uint8_t*>(data);
  for (const std::unique_ptr<Level>& level : image.levels_) {
    uint8_t* units = bytes + (level->extras - bytes);
    const uint64_t used_bits = uint64_t{level->extras_width} * level->num_extras;
    const uint64_t end = 8 * level->num_extras_units;
    uint64_t at = used_bits / 8;
    if (used_bits % 8 != 0) {
      units[at] &= static_cast<uint8_t>((1u << (used_bits % 8)) - 1);
      ++at;
    }
    if (at < end) std::memset(units + at, 0, end - at);
  }
  return true;
}

size_t MarisaTrieImage::Map(const void* data, size_t size) {
  std::vector<std::unique_ptr<Level>> old_levels;
  old_levels.swap(levels_);
  const size_t old_io_size = io_size_;
  std::string error;
  auto fail = [&](const std::string& what) {
    LOG(ERROR) << "Malformed marisa trie image: " << what;
    map_error_ = what;
    levels_.swap(old_levels);
    io_size_ = old_io_size;
    return size_t{0};
  };

  if (data == nullptr) return fail("no data");
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  Parser parser(bytes, size);
  if (size < sizeof(kHeader) || std::memcmp(bytes, kHeader, sizeof(kHeader)) != 0) {
    return fail("bad header");
  }
  parser.Skip(sizeof(kHeader));

  // Each level's vectors, bases, extras and tail; a nested trie follows when the level has link
  // nodes and no tail; then the caches and trailers come back up, innermost first.
  for (;;) {
    const size_t k = levels_.size();
    const std::string at = "level " + std::to_string(k + 1) + ": ";
    if (k == kMaxLevels) return fail("more than 127 tries");
    levels_.emplace_back(new Level());
    Level& level = *levels_.back();
    const uint8_t* tail = nullptr;
    uint64_t count = 0;
    uint64_t tail_length = 0;
    if (!parser.ReadBitVector(&level.louds) || !parser.ReadBitVector(&level.terminal) ||
        !parser.ReadBitVector(&level.link)) {
      return fail(at + "truncated or malformed bit vector");
    }
    if (!parser.ReadArray(1, &level.bases, &count)) return fail(at + "truncated bases");
    if (count > kNone) return fail(at + "too many nodes");
    level.num_nodes = static_cast<uint32_t>(count);
    if (!parser.ReadArray(8, &level.extras, &level.num_extras_units) ||
        !parser.ReadU32(&level.extras_width) || !parser.ReadU32(&level.extras_mask) ||
        !parser.ReadU64(&level.num_extras)) {
      return fail(at + "truncated link extras");
    }
    if (!parser.ReadArray(1, &tail, &tail_length)) return fail(at + "truncated tail");
    if (tail_length > kNone) return fail(at + "tail too long");
    level.tail = tail;
    level.tail_size = static_cast<uint32_t>(tail_length);
    if (!parser.ReadBitVector(&level.tail_end)) return fail(at + "malformed tail end flags");
    level.binary_tail = !level.tail_end.empty();
    level.has_next = level.link.num_ones() != 0 && level.tail_size == 0;
    if (!level.has_next) break;
  }
  for (size_t k = levels_.size(); k-- > 0;) {
    Level& level = *levels_[k];
    const std::string at = "level " + std::to_string(k + 1) + ": ";
    uint64_t entries = 0;
    if (!parser.ReadArray(12, &level.cache, &entries)) return fail(at + "truncated cache");
    if (!IsPowerOfTwo(entries) || entries > (uint64_t{1} << 31) || (k == 0 && entries < 256)) {
      return fail(at + "bad cache size");
    }
    level.cache_size = static_cast<uint32_t>(entries);
    level.cache_mask = level.cache_size - 1;
    if (!parser.ReadU32(&level.num_l1_nodes) || !parser.ReadU32(&level.config)) {
      return fail(at + "truncated trailer");
    }
    // marisa's configuration word: tries, cache level, tail mode, node order.
    const uint32_t config = level.config;
    const uint32_t tries = config & 0x7F, cache = config & 0xF80, tail = config & 0xF000,
                   order = config & 0xF0000;
    if ((config >> 20) != 0 || tries == 0 ||
        (cache != 0 && cache != 0x80 && cache != 0x100 && cache != 0x200 && cache != 0x400 &&
         cache != 0x800) ||
        (tail != 0 && tail != 0x1000 && tail != 0x2000) ||
        (order != 0 && order != 0x10000 && order != 0x20000)) {
      return fail(at + "bad configuration word");
    }
  }
  if (!Validate(&error)) return fail(error);
  walk_.reset(new WalkIndexState());
  io_size_ = parser.offset();
  map_error_.clear();
  num_nodes_ = levels_[0]->num_nodes;
  num_keys_ = levels_[0]->terminal.num_ones();
  return io_size_;
}

bool MarisaTrieImage::Validate(std::string* error) {
  // Innermost first: a level's label lengths come from the level below it.
  std::vector<uint32_t> lengths;
  for (size_t k = levels_.size(); k-- > 0;) {
    if (!ValidateLevel(k, &lengths, error) || !ValidateCache(k, error)) {
      *error = "level " + std::to_string(k + 1) + ": " + *error;
      return false;
    }
  }
  return true;
}

void MarisaTrieImage::BuildWalkIndexesOnce() const {
  std::call_once(walk_->once, [this] {
    BuildWalkIndexes();
    walk_->built.store(true, std::memory_order_release);
  });
}

void MarisaTrieImage::BuildWalkIndexes() const {
  // Innermost first: the outer trie's labels are read through the nested tries' parents.
  for (size_t k = levels_.size(); k-- > 0;) {
    Level& level = *levels_[k];
    const uint32_t n = level.num_nodes;
    const uint8_t* units = level.louds.image_data() + 8;
    const size_t num_units = (uint64_t{level.louds.size()} + 63) / 64;
    if (k == 0) {
      // The zero with index z, at position i, closes the child list of node z - 1 and opens that
      // of node z, whose first child is the next one: node (i + 1) - (z + 1).
      level.first_child.assign(size_t{n} + 1, 0);
      uint32_t zeros = 0;
      for (size_t w = 0; w < num_units && zeros <= n; ++w) {
        for (uint64_t bits = ~DecodeFixed64(units + 8 * w); bits != 0 && zeros <= n;
             bits &= bits - 1) {
          const uint32_t i = static_cast<uint32_t>(64 * w + __builtin_ctzll(bits));
          level.first_child[zeros] = i - zeros;
          ++zeros;
        }
      }
      // A one-byte label is the node's base; a link's label has two bytes or more (Validate),
      // and only those two are read.
      level.label_first.assign(level.bases, level.bases + n);
      level.label_first[0] = 0;
      level.link_second.assign(level.link.num_ones(), 0);
      level.ForEachLink([&](uint32_t c, uint32_t link_id) {
        uint8_t two[2] = {0, 0};
        size_t got = 0;
        EmitLink(0, level.LinkValue(c, link_id), [&](uint8_t byte) {
          two[got++] = byte;
          return got < 2;
        });
        level.label_first[c] = two[0];
        level.link_second[link_id] = two[1];
      });
    } else {
      // The one with index c, at position i, is node c, and its parent is node i - c - 1.
      level.parents.assign(n, 0);
      uint32_t ones = 0;
      for (size_t w = 0; w < num_units && ones < n; ++w) {
        for (uint64_t bits = DecodeFixed64(units + 8 * w); bits != 0 && ones < n;
             bits &= bits - 1) {
          const uint32_t i = static_cast<uint32_t>(64 * w + __builtin_ctzll(bits));
          if (ones != 0) level.parents[ones] = i - ones - 1;
          ++ones;
        }
      }
    }
  }
}

// Checks level k's vectors, links and tail. On entry *lengths holds the length of the upward
// text of every node of level k + 1 (empty for the last level); on return, of level k's.
bool MarisaTrieImage::ValidateLevel(size_t k, std::vector<uint32_t>* lengths, std::string* error) {
  Level& level = *levels_[k];
  const uint32_t n = level.num_nodes;
  const MarisaBitVector& louds = level.louds;
  if (n == 0 || louds.num_ones() != n || uint64_t{louds.size()} != 2 * uint64_t{n} + 2) {
    *error = "LOUDS size does not match the node count";
    return false;
  }
  if (!louds.has_rank_index() || !louds.has_select1() || (k == 0 && !louds.has_select0())) {
    *error = "LOUDS index missing";
    return false;
  }
  if (k == 0) {
    if (level.terminal.size() != n + 1 || !level.terminal.has_rank_index() ||
        !level.terminal.has_select1() || level.terminal.Get(n)) {
      *error = "bad terminal flags";
      return false;
    }
  } else if (!level.terminal.empty()) {
    *error = "nested trie with terminal flags";
    return false;
  }
  if (level.link.size() != n || !level.link.has_rank_index() || level.link.Get(0)) {
    *error = "bad link flags";
    return false;
  }
  const uint32_t num_links = level.link.num_ones();
  const uint32_t w = level.extras_width;
  const uint64_t extras_units =
      w == 0 ? (level.num_extras == 0 ? 0 : 1) : (uint64_t{w} * level.num_extras + 63) / 64;
  if (level.num_extras != num_links || w > 32 ||
      level.extras_mask != (w == 32 ? kNone : (uint32_t{1} << w) - 1) ||
      level.num_extras_units != extras_units) {
    *error = "bad link extras";
    return false;
  }
  if (level.binary_tail && level.tail_end.size() != level.tail_size) {
    *error = "tail end flags do not match the tail";
    return false;
  }
  if (!level.has_next && (num_links == 0) != (level.tail_size == 0)) {
    *error = "tail without links, or links without tail";
    return false;
  }
  // marisa's own searches trust the rank index and select tables: they must be exactly the ones
  // derived from the bits, with zeros past the last bit.
  if (!louds.IsInBuiltForm() || (k == 0 && !level.terminal.IsInBuiltForm()) ||
      !level.link.IsInBuiltForm()) {
    *error = "rank or select index does not match its bits";
    return false;
  }

  // Where each tail string ends: the position of its NUL (text) or of its last byte (binary).
  std::vector<uint32_t> ends;
  if (level.tail_size != 0) {
    for (uint32_t i = 0; i < level.tail_size; ++i) {
      if (level.binary_tail ? level.tail_end.Get(i) : level.tail[i] == 0) ends.push_back(i);
    }
    if (ends.empty() || ends.back() != level.tail_size - 1) {
      *error = "unterminated tail string";
      return false;
    }
  }
  const uint32_t next_nodes = level.has_next ? levels_[k + 1]->num_nodes : 0;
  {
    std::vector<uint32_t> quick;
    if (quick_passes_ && LevelPassesQuickly(k, *lengths, ends, &quick)) {
      if (k != 0) lengths->swap(quick);
      return true;
    }
  }

  // One pass over the LOUDS ones: the one with index c, at position i, is node c, and the
  // i - c zeros before it close the child lists of the virtual parent and of nodes 0 to
  // i - c - 2, so its parent is node i - c - 1. In a tree in breadth-first order every parent
  // precedes its children. Label and text lengths follow the tree from the root. (The bits past
  // the end of the last unit are zero: the image equals its rebuilt form.)
  std::vector<uint32_t> own(n, 0);
  uint32_t ones = 0, link_id = 0, root_children = 0;
  bool tree = true;
  const uint8_t* units = louds.image_data() + 8;
  const size_t num_units = (uint64_t{louds.size()} + 63) / 64;
  for (size_t w = 0; w < num_units && tree; ++w) {
    for (uint64_t bits = DecodeFixed64(units + 8 * w); bits != 0 && tree; bits &= bits - 1) {
      const uint32_t i = static_cast<uint32_t>(64 * w + __builtin_ctzll(bits));
      const uint32_t c = ones++;
      const uint32_t zeros = i - c;
      if (c == 0 || zeros == 0 || zeros > c) {
        tree = c == 0 && i == 0;
        continue;
      }
      const uint32_t parent = zeros - 1;
      uint64_t label = 1;
      if (level.link.Get(c)) {
        const uint32_t value = level.LinkValue(c, link_id++);
        if ((value >> 8) == kNoExtra) {
          *error = "link value out of range";
          return false;
        }
        if (level.has_next) {
          if (value == 0 || value >= next_nodes) {
            *error = "link to a missing nested node";
            return false;
          }
          label = (*lengths)[value];
        } else {
          if (value >= level.tail_size) {
            *error = "link past the tail";
            return false;
          }
          const uint32_t end = *std::lower_bound(ends.begin(), ends.end(), value);
          label = level.binary_tail ? end - value + 1 : end - value;
        }
        if (label < 2) {
          *error = "multi-byte label shorter than two bytes";
          return false;
        }
      }
      // Nested tries: the upward text stops at a child of the root. Outer trie: the whole path.
      const uint64_t text = label + (k != 0 && parent == 0 ? 0 : own[parent]);
      if (text > kMaxKeyLength) {
        *error = "label or key longer than " + std::to_string(kMaxKeyLength) + " bytes";
        return false;
      }
      own[c] = static_cast<uint32_t>(text);
      if (parent == 0) ++root_children;
    }
  }
  if (!tree || ones != n) {
    *error = "LOUDS bits do not form a tree";
    return false;
  }
  if (root_children != level.num_l1_nodes) {
    *error = "root child count does not match";
    return false;
  }
  lengths->swap(own);
  return true;
}

// The exact pass's checks in word-wise passes: the tree shape over the LOUDS bytes (a block of
// them at a time where the rank index shows it cannot fail), the links in one pass over the
// link flags and extras, and, for a nested trie, the text lengths in one pass over the LOUDS
// ones. The outer trie's keys are not followed at all: their length is bounded by the depth of
// the trie times its longest label. True only when the exact pass would accept the level (and
// then *text_lengths holds what it would return for a nested trie); false when anything fails or
// the bound cannot rule out a key over the limit, and the exact pass decides.
bool MarisaTrieImage::LevelPassesQuickly(size_t k, const std::vector<uint32_t>& nested_lengths,
                                         const std::vector<uint32_t>& tail_ends,
                                         std::vector<uint32_t>* text_lengths) const {
  const Level& level = *levels_[k];
  const MarisaBitVector& louds = level.louds;
  const uint32_t n = level.num_nodes;

  // In breadth-first LOUDS the one at position i with index c is node c and its parent is node
  // i - c - 1, which must come before it: i <= 2c for every one but the root's at 0, and the
  // bit after the root's is a zero. A block of 512 bits whose start has an excess 2c - i of 511
  // or more cannot go below zero within it; the others are checked byte by byte. The rank
  // index is exact and the bits past the end are zero (the vector is in built form).
  const uint8_t* bits = louds.image_data() + 8;
  const size_t num_bytes = (uint64_t{louds.size()} + 7) / 8;
  if ((bits[0] & 3) != 1) return false;
  for (size_t block = 0; 64 * block < num_bytes; ++block) {
    const uint64_t position = 512 * uint64_t{block};
    int64_t excess =
        2 * int64_t{louds.Rank1(static_cast<uint32_t>(position))} - static_cast<int64_t>(position);
    if (excess >= 511) continue;
    int64_t least = 0;
    const size_t end = std::min<size_t>(num_bytes, 64 * block + 64);
    for (size_t i = 64 * block; i < end; ++i) {
      const uint8_t byte = bits[i];
      least = std::min<int64_t>(least, excess + kLoudsBytes.least_excess[byte]);
      excess += kLoudsBytes.excess_change[byte];
    }
    if (least < 0) return false;
  }
  // The root's children are the ones between the first two zeros.
  if (louds.Select0(1) - 2 != level.num_l1_nodes) return false;

  // Links. Into a nested trie: a node other than its root whose text, the label, has two bytes
  // or more; a child of the nested root has only its own label, so it must be a link itself,
  // while any deeper node has its own byte and its parent's. Into the tail: a string of two
  // bytes or more starts there.
  const uint8_t* link_units = level.link.image_data() + 8;
  const size_t num_link_units = (uint64_t{n} + 63) / 64;
  const uint32_t next_nodes = level.has_next ? levels_[k + 1]->num_nodes : 0;
  const uint32_t next_root_children = level.has_next ? levels_[k + 1]->num_l1_nodes : 0;
  std::vector<uint32_t> own;
  if (k != 0) own.assign(n, 1);  // labels first, then texts
  if (level.has_next) {
    // too_short[v] says whether nested node v (0 to the last root child; the entry after them
    // is false) has a one-byte text; values are clamped into it. A value of 0xFFFFFF00 or more
    // has the reserved extra or lies past the nested trie.
    const MarisaBitVector& next_links = levels_[k + 1]->link;
    std::vector<uint8_t> too_short(uint64_t{next_root_children} + 2, 0);
    too_short[0] = 1;
    for (uint32_t v = 1; v <= next_root_children; ++v) too_short[v] = !next_links.Get(v);
    const LinkValueCheck check = {link_units,
                                  level.bases,
                                  level.extras - 1,
                                  level.link.num_ones(),
                                  next_root_children + 1,
                                  std::min<uint32_t>(next_nodes, 0xFFFFFF00u),
                                  too_short.data()};
    if (k == 0) {
      // The outer trie holds most of the links and needs only their checks.
      if (!kLinkValuesAreGood[level.extras_width](check)) return false;
    } else {
      // A nested trie's links, 64 nodes at a time, keeping each link's label length.
      const uint64_t width = level.extras_width;
      const uint64_t extra_mask = uint64_t{level.extras_mask} << 8;
      uint64_t bit = 0;
      for (size_t w = 0; w < num_link_units; ++w) {
        const uint8_t* bases = level.bases + 64 * w;
        uint32_t bad = 0;
        for (uint64_t flags = DecodeFixed64(link_units + 8 * w); flags != 0; flags &= flags - 1) {
          const size_t c = static_cast<size_t>(__builtin_ctzll(flags));
          const uint32_t value =
              bases[c] | static_cast<uint32_t>(
                             (DecodeFixed64(check.extras + bit / 8) >> (bit % 8)) & extra_mask);
          bit += width;
          bad |= check.Bad(value);
          own[64 * w + c] = nested_lengths[std::min(value, check.limit - 1)];
        }
        if (bad != 0) return false;
      }
    }
  } else {
    // A label's length is the distance to the first string end at or after it: first_end[b] is
    // the index in tail_ends of the first end at or after byte 32 b, so at most 32 ends follow.
    std::vector<uint32_t> first_end;
    if (k != 0) {
      first_end.resize(level.tail_size / 32 + 1);
      size_t e = 0;
      for (size_t b = 0; b < first_end.size(); ++b) {
        while (e < tail_ends.size() && tail_ends[e] < 32 * b) ++e;
        first_end[b] = static_cast<uint32_t>(e);
      }
    }
    uint32_t link_id = 0;
    for (size_t w = 0; w < num_link_units; ++w) {
      for (uint64_t flags = DecodeFixed64(link_units + 8 * w); flags != 0; flags &= flags - 1) {
        const uint32_t c = static_cast<uint32_t>(64 * w + __builtin_ctzll(flags));
        const uint32_t value = level.LinkValue(c, link_id++);
        if ((value >> 8) == kNoExtra || value >= level.tail_size) return false;
        const bool short_label = level.binary_tail
                                     ? level.tail_end.Get(value)
                                     : level.tail[value] == 0 || level.tail[value + 1] == 0;
        if (short_label) return false;
        if (k != 0) {
          // The last tail byte ends a string, so an end at or after value exists.
          size_t e = first_end[value / 32];
          while (tail_ends[e] < value) ++e;
          own[c] = level.binary_tail ? tail_ends[e] - value + 1 : tail_ends[e] - value;
        }
      }
    }
  }

  if (k != 0) {
    // A nested node's text is its label and its parent's text (parents come first; the root's
    // is empty); saturated past the limit.
    own[0] = 0;
    uint32_t ones = 0, longest = 0;
    const size_t num_units = (uint64_t{louds.size()} + 63) / 64;
    for (size_t w = 0; w < num_units; ++w) {
      for (uint64_t ones_bits = DecodeFixed64(bits + 8 * w); ones_bits != 0;
           ones_bits &= ones_bits - 1) {
        const uint32_t i = static_cast<uint32_t>(64 * w + __builtin_ctzll(ones_bits));
        const uint32_t c = ones++;
        if (c == 0) continue;
        const uint32_t parent = i - c - 1;
        const uint32_t text = static_cast<uint32_t>(
            std::min<uint64_t>(uint64_t{own[c]} + own[parent], kMaxKeyLength + 1));
        own[c] = text;
        longest = std::max(longest, text);
      }
    }
    if (longest > kMaxKeyLength) return false;
    text_lengths->swap(own);
    return true;
  }

  // The outer trie's keys: at most one label per depth below the root. The nodes of one depth
  // are a range [a, b), their children [Select0(a) - a, Select0(b) - b).
  uint64_t depth = 0;
  for (uint32_t first = 1; first < n; ++depth) {
    const uint32_t next = louds.Select0(first) - first;
    if (next <= first || next > n || depth > kMaxKeyLength) return false;
    first = next;
  }
  uint32_t longest = 1;
  if (level.has_next) {
    for (uint32_t length : nested_lengths) longest = std::max(longest, length);
  } else if (!tail_ends.empty()) {
    const uint32_t terminator = level.binary_tail ? 0 : 1;
    longest = tail_ends[0] + 1 - terminator;
    for (size_t i = 1; i < tail_ends.size(); ++i) {
      longest = std::max(longest, tail_ends[i] - tail_ends[i - 1] - terminator);
    }
  }
  return depth * longest <= kMaxKeyLength;
}

// Every cache entry is unused, or holds a real edge (parent -> child) with the child's base and
// link value, in the slot that the searches look it up in.
bool MarisaTrieImage::ValidateCache(size_t k, std::string* error) const {
  const Level& level = *levels_[k];
  for (uint32_t slot = 0; slot < level.cache_size; ++slot) {
    const uint8_t* entry = level.cache + 12 * static_cast<size_t>(slot);
    const uint32_t parent = DecodeFixed32(entry), child = DecodeFixed32(entry + 4),
                   extra = DecodeFixed32(entry + 8);
    if (parent == kNone && child == kNone) continue;
    bool ok = child != 0 && child < level.num_nodes && parent == level.Parent(child);
    int first_byte = -1;
    if (ok && level.link.Get(child)) {
      const uint32_t value = level.LinkValue(child, level.link.Rank1(child));
      ok = extra == value;
      if (ok) first_byte = FirstLinkByte(k, value);
    } else if (ok) {
      ok = (extra >> 8) == kNoExtra && (extra & 0xFF) == level.bases[child];
      first_byte = level.bases[child];
    }
    if (ok) {
      const uint32_t expected =
          k == 0 ? (parent ^ (parent << 5) ^ static_cast<uint32_t>(first_byte)) & level.cache_mask
                 : child & level.cache_mask;
      ok = expected == slot;
    }
    if (!ok) {
      *error = "bad cache entry " + std::to_string(slot);
      return false;
    }
  }
  return true;
}

MarisaTrieImage::MatchResult MarisaTrieImage::MatchLink(size_t k, uint32_t link, const char* query,
                                                        size_t length, size_t* pos) const {
  const Level& level = *levels_[k];
  if (!level.has_next) {
    const uint8_t* tail = level.tail;
    size_t p = *pos;
    if (level.binary_tail) {
      for (uint32_t i = link;; ++i) {
        if (p == length) return *pos = p, kMatchQueryEnd;
        if (static_cast<uint8_t>(query[p]) != tail[i]) return *pos = p, kMatchMismatch;
        ++p;
        if (level.tail_end.Get(i)) break;
      }
    } else {
      for (uint32_t i = link; tail[i] != 0; ++i) {
        if (p == length) return *pos = p, kMatchQueryEnd;
        if (static_cast<uint8_t>(query[p]) != tail[i]) return *pos = p, kMatchMismatch;
        ++p;
      }
    }
    *pos = p;
    return kMatchFull;
  }
  // The upward text of node `link` of the nested trie.
  const Level& next = *levels_[k + 1];
  uint32_t node = link;
  for (;;) {
    const uint8_t* entry = next.cache + 12 * static_cast<size_t>(node & next.cache_mask);
    uint32_t parent;
    uint32_t value;
    bool is_link;
    if (DecodeFixed32(entry + 4) == node) {
      parent = DecodeFixed32(entry);
      value = DecodeFixed32(entry + 8);
      is_link = (value >> 8) != kNoExtra;
      if (!is_link) value &= 0xFF;
    } else {
      parent = kNone;
      is_link = next.link.Get(node);
      value = is_link ? next.LinkValue(node, next.link.Rank1(node)) : next.bases[node];
    }
    if (is_link) {
      const MatchResult result = MatchLink(k + 1, value, query, length, pos);
      if (result != kMatchFull) return result;
    } else {
      if (*pos == length) return kMatchQueryEnd;
      if (static_cast<uint8_t>(query[*pos]) != value) return kMatchMismatch;
      ++*pos;
    }
    if (node <= next.num_l1_nodes) return kMatchFull;
    node = parent != kNone ? parent : next.Parent(node);
  }
}

template <class Emit>
bool MarisaTrieImage::EmitLink(size_t k, uint32_t link, Emit&& emit) const {
  const Level& level = *levels_[k];
  if (!level.has_next) {
    // Validate: every tail string ends inside the tail.
    const uint8_t* tail = level.tail;
    if (level.binary_tail) {
      for (uint32_t i = link;; ++i) {
        if (!emit(tail[i])) return false;
        if (level.tail_end.Get(i)) return true;
      }
    }
    for (uint32_t i = link; tail[i] != 0; ++i) {
      if (!emit(tail[i])) return false;
    }
    return true;
  }
  const Level& next = *levels_[k + 1];
  for (uint32_t node = link;; node = next.Parent(node)) {
    if (next.link.Get(node)) {
      if (!EmitLink(k + 1, next.LinkValue(node, next.link.Rank1(node)), emit)) return false;
    } else if (!emit(next.bases[node])) {
      return false;
    }
    if (node <= next.num_l1_nodes) return true;
  }
}

void MarisaTrieImage::AppendLink(size_t k, uint32_t link, std::string* text, size_t limit) const {
  if (text->size() >= limit) return;
  EmitLink(k, link, [text, limit](uint8_t byte) {
    text->push_back(static_cast<char>(byte));
    return text->size() < limit;
  });
}

std::unique_ptr<MarisaTrieImage::ByteTable> MarisaTrieImage::BuildByteTable() const {
  if (!mapped()) return nullptr;
  NeedWalkIndexes();
  const Level& level = *levels_[0];
  const uint32_t n = level.num_nodes;
  if (level.terminal.num_ones() == 0) return nullptr;
  // Child ranges that follow each other inside the nodes, and distinct first bytes per node.
  const std::vector<uint32_t>& first_child = level.first_child;
  for (uint32_t v = 0; v < n; ++v) {
    const uint32_t begin = first_child[v], end = first_child[v + 1];
    if (begin > end || end > n || (v == 0 && begin != 1 && begin != end)) return nullptr;
    uint64_t seen[4] = {0, 0, 0, 0};
    for (uint32_t c = begin; c < end; ++c) {
      const uint8_t byte = level.label_first[c];
      const uint64_t bit = uint64_t{1} << (byte & 63);
      if ((seen[byte >> 6] & bit) != 0) return nullptr;
      seen[byte >> 6] |= bit;
    }
  }
  // The expanded labels may take 16 times the image and 1 MiB more; a hostile image whose
  // nested tries hold far longer texts walks the label road.
  const size_t limit =
      byte_table_limit_ != 0
          ? byte_table_limit_
          : static_cast<size_t>(std::min<uint64_t>(16 * uint64_t{io_size_} + (1u << 20), 1u << 31));
  std::unique_ptr<ByteTable> table(new ByteTable());
  table->first_child_ = first_child.data();
  table->label_first_ = level.label_first.data();
  std::vector<uint32_t>& key_ids = table->key_ids_;
  key_ids.assign(n, ByteTable::kNoKey);
  const uint8_t* terminal_units = level.terminal.image_data() + 8;
  uint32_t key_id = 0;
  for (size_t w = 0; w < (uint64_t{n} + 63) / 64; ++w) {
    for (uint64_t flags = DecodeFixed64(terminal_units + 8 * w); flags != 0; flags &= flags - 1) {
      const size_t c = 64 * w + __builtin_ctzll(flags);
      if (c >= n) break;
      key_ids[c] = key_id++;
    }
  }
  // The labels' bytes after the first are counted before they are written, so that they take
  // one allocation of their exact size: a growing buffer would leave up to half its room unused,
  // and trimming it afterwards would free and allocate as much again.
  const std::vector<uint32_t> link_lengths = LinkTextLengths(0);
  uint64_t total = 0;
  for (uint32_t length : link_lengths) total += length - 1;  // two bytes or more (Validate)
  if (total > limit) return nullptr;
  // Each link's label after its first byte; the nodes up to the next link share its end.
  std::vector<uint32_t>& rest_at = table->rest_at_;
  rest_at.resize(size_t{n} + 1);
  std::vector<uint8_t>& rest = table->rest_;
  rest.resize(static_cast<size_t>(total));
  uint32_t filled = 0;  // rest_at is set for the nodes before it
  uint32_t end = 0;     // rest is written before it
  level.ForEachLink([&](uint32_t c, uint32_t link_id) {
    std::fill(rest_at.begin() + filled, rest_at.begin() + c + 1, end);
    filled = c + 1;
    const uint32_t stop = end + link_lengths[link_id] - 1;
    bool first = true;
    EmitLink(0, level.LinkValue(c, link_id), [&](uint8_t byte) {
      if (!first) rest[end++] = byte;
      first = false;
      return end < stop;
    });
  });
  std::fill(rest_at.begin() + filled, rest_at.end(), end);
  std::fill(table->root_child_, table->root_child_ + 256, ByteTable::kNoNode);
  for (uint32_t c = first_child[0]; c < first_child[1]; ++c) {
    table->root_child_[level.label_first[c]] = c;
  }
  return table;
}

std::vector<uint32_t> MarisaTrieImage::LinkTextLengths(size_t k) const {
  const Level& level = *levels_[k];
  std::vector<uint32_t> lengths(level.link.num_ones());
  if (!level.has_next) {
    // Up to the string's end flag or its NUL, which Validate found inside the tail.
    level.ForEachLink([&](uint32_t c, uint32_t link_id) {
      uint32_t i = level.LinkValue(c, link_id);
      if (level.binary_tail) {
        while (!level.tail_end.Get(i)) ++i;
        ++i;
      } else {
        while (level.tail[i] != 0) ++i;
      }
      lengths[link_id] = i - level.LinkValue(c, link_id);
    });
    return lengths;
  }
  // A nested node's upward text: its own label, then its parent's text below the root's
  // children. Parents come before their children.
  const Level& next = *levels_[k + 1];
  const std::vector<uint32_t> next_lengths = LinkTextLengths(k + 1);
  std::vector<uint32_t> text(next.num_nodes, 0);
  std::vector<uint32_t>::const_iterator next_length = next_lengths.begin();
  for (uint32_t v = 1; v < next.num_nodes; ++v) {
    const uint32_t own = next.link.Get(v) ? *next_length++ : 1;
    text[v] = own + (v <= next.num_l1_nodes ? 0 : text[next.parents[v]]);
  }
  level.ForEachLink(
      [&](uint32_t c, uint32_t link_id) { lengths[link_id] = text[level.LinkValue(c, link_id)]; });
  return lengths;
}

int MarisaTrieImage::FirstLinkByte(size_t k, uint32_t link) const {
  for (;; ++k) {
    const Level& level = *levels_[k];
    if (!level.has_next) return level.tail[link];
    const Level& next = *levels_[k + 1];
    if (!next.link.Get(link)) return next.bases[link];
    link = next.LinkValue(link, next.link.Rank1(link));
  }
}

void MarisaTrieImage::AppendLabel(uint32_t node, uint32_t link_id, std::string* text) const {
  const Level& level = *levels_[0];
  if (level.link.Get(node)) {
    AppendLink(0, level.LinkValue(node, link_id), text);
  } else {
    text->push_back(static_cast<char>(level.bases[node]));
  }
}

MarisaTrieImage::MatchResult MarisaTrieImage::Step(const char* query, size_t length, uint32_t* node,
                                                   size_t* pos, uint32_t* child) const {
  const Level& level = *levels_[0];
  const uint32_t parent = *node;
  const uint8_t byte = static_cast<uint8_t>(query[*pos]);
  // The cache holds the heaviest edges. For one parent each first byte has its own slot, so an
  // entry of this parent in the byte's slot is the child that the byte selects.
  const uint8_t* entry =
      level.cache + 12 * static_cast<size_t>((parent ^ (parent << 5) ^ byte) & level.cache_mask);
  if (DecodeFixed32(entry) == parent) {
    const uint32_t c = DecodeFixed32(entry + 4);
    const uint32_t extra = DecodeFixed32(entry + 8);
    *child = c;
    if ((extra >> 8) == kNoExtra) {
      ++*pos;
      *node = c;
      return kMatchFull;
    }
    size_t p = *pos;
    const MatchResult result = MatchLink(0, extra, query, length, &p);
    if (result == kMatchFull) {
      *pos = p;
      *node = c;
    }
    return result;
  }

  // Siblings' labels start with distinct bytes: only the child whose label starts with the byte
  // can match.
  const uint32_t end = level.first_child[parent + 1];
  for (uint32_t c = level.first_child[parent]; c < end; ++c) {
    if (level.label_first[c] != byte) continue;
    *child = c;
    if (!level.link.Get(c)) {
      ++*pos;
      *node = c;
      return kMatchFull;
    }
    size_t p = *pos;
    const MatchResult result =
        MatchLink(0, level.LinkValue(c, level.link.Rank1(c)), query, length, &p);
    if (result == kMatchFull) {
      *pos = p;
      *node = c;
    }
    return result;
  }
  return kMatchMismatch;
}

MarisaTrieImage::LookupResult MarisaTrieImage::Lookup(const char* query, size_t length,
                                                      SearchState* state,
                                                      uint32_t* edge_child) const {
  if (num_keys() == 0 || state->node >= num_nodes() || state->pos > length) return kNoMatch;
  NeedWalkIndexes();
  uint32_t node = state->node;
  size_t pos = state->pos;
  while (pos < length) {
    uint32_t child;
    const MatchResult result = Step(query, length, &node, &pos, &child);
    if (result == kMatchFull) continue;
    if (result == kMatchMismatch) return kNoMatch;
    if (edge_child != nullptr) *edge_child = child;
    break;  // the query ends inside the label into `child`
  }
  state->node = node;
  state->pos = static_cast<uint32_t>(pos);
  return pos == length && levels_[0]->terminal.Get(node) ? kKeyMatch : kPathMatch;
}

MarisaTrieImage::LookupResult MarisaTrieImage::LookupThrough(const Child& child, const char* query,
                                                             size_t length, SearchState* state,
                                                             uint32_t* edge_child) const {
  if (num_keys() == 0 || state->node >= num_nodes() || state->pos >= length) return kNoMatch;
  NeedWalkIndexes();
  if (child.single) {
    state->node = child.node;
    ++state->pos;
    return Lookup(query, length, state, edge_child);
  }
  size_t p = state->pos;
  switch (MatchLink(0, levels_[0]->LinkValue(child.node, child.link_id), query, length, &p)) {
    case kMatchFull:
      state->node = child.node;
      state->pos = static_cast<uint32_t>(p);
      return Lookup(query, length, state, edge_child);
    case kMatchQueryEnd:
      if (edge_child != nullptr) *edge_child = child.node;
      return kPathMatch;
    default:
      return kNoMatch;
  }
}

template <class Visit>
void MarisaTrieImage::VisitChildren(uint32_t node, Visit visit) const {
  if (!IsNode(node)) return;
  NeedWalkIndexes();
  const Level& level = *levels_[0];
  const uint32_t end = level.first_child[node + 1];
  bool have_link_id = false;
  uint32_t link_id = 0;
  for (uint32_t c = level.first_child[node]; c < end; ++c) {
    Child child;
    child.node = c;
    child.first_byte = level.label_first[c];
    child.single = !level.link.Get(c);
    child.link_id = 0;
    child.second_byte = 0;
    if (!child.single) {
      if (!have_link_id) {
        link_id = level.link.Rank1(c);
        have_link_id = true;
      }
      child.second_byte = level.link_second[link_id];
      child.link_id = link_id++;
    }
    visit(child);
  }
}

void MarisaTrieImage::GetChildFirstBytes(uint32_t node, uint64_t bits[4]) const {
  bits[0] = bits[1] = bits[2] = bits[3] = 0;
  if (!IsNode(node)) return;
  NeedWalkIndexes();
  const Level& level = *levels_[0];
  const uint32_t end = level.first_child[node + 1];
  for (uint32_t c = level.first_child[node]; c < end; ++c) {
    const uint8_t byte = level.label_first[c];
    bits[byte >> 6] |= uint64_t{1} << (byte & 63);
  }
}

void MarisaTrieImage::GetChildren(uint32_t node, std::vector<Child>* out) const {
  out->clear();
  VisitChildren(node, [out](const Child& child) { out->push_back(child); });
}

void MarisaTrieImage::GetChildLabel(const Child& child, std::string* label) const {
  label->clear();
  NeedWalkIndexes();
  if (child.single) {
    label->push_back(static_cast<char>(child.first_byte));
  } else {
    AppendLabel(child.node, child.link_id, label);
  }
}

bool MarisaTrieImage::GetNodeKeyId(uint32_t node, uint32_t* key_id) const {
  if (!IsNode(node) || !levels_[0]->terminal.Get(node)) return false;
  *key_id = levels_[0]->terminal.Rank1(node);
  return true;
}

bool MarisaTrieImage::GetKeyNode(uint32_t key_id, uint32_t* node) const {
  if (key_id >= num_keys()) return false;
  *node = levels_[0]->terminal.Select1(key_id);
  return true;
}

bool MarisaTrieImage::AppendNodeLabel(uint32_t node, std::string* text) const {
  if (!IsNode(node)) return false;
  NeedWalkIndexes();
  if (node != 0) AppendLabel(node, levels_[0]->link.Rank1(node), text);
  return true;
}

bool MarisaTrieImage::AppendNodeKey(uint32_t node, std::string* text) const {
  if (!IsNode(node)) return false;
  NeedWalkIndexes();
  std::vector<uint32_t> path;
  for (; node != 0; node = levels_[0]->Parent(node)) path.push_back(node);
  for (size_t i = path.size(); i-- > 0;) {
    AppendLabel(path[i], levels_[0]->link.Rank1(path[i]), text);
  }
  return true;
}

MarisaTrieImage::ChildIterator::ChildIterator(const MarisaTrieImage& image, uint32_t node)
    : image_(image) {
  if (!image.IsNode(node)) return;
  image.NeedWalkIndexes();
  const Level& level = *image.levels_[0];
  next_ = level.first_child[node];
  end_ = level.first_child[node + 1];
  if (next_ < end_) link_id_ = level.link.Rank1(next_);
}

bool MarisaTrieImage::ChildIterator::Next() {
  if (next_ >= end_) return false;
  child_ = next_++;
  child_link_id_ = link_id_;
  if (image_.levels_[0]->link.Get(child_)) ++link_id_;
  return true;
}

void MarisaTrieImage::ChildIterator::GetLabel(std::string* label) const {
  label->clear();
  image_.AppendLabel(child_, child_link_id_, label);
}

bool MarisaTrieImage::PredictiveSearch::Start(const char* query, size_t length, SearchState state) {
  stack_.clear();
  key_.clear();
  report_start_ = false;
  if (image_.num_keys() == 0 || state.node >= image_.num_nodes() || state.pos > length) {
    return false;
  }
  image_.NeedWalkIndexes();
  uint32_t node = state.node;
  size_t pos = state.pos;
  while (pos < length) {
    uint32_t child;
    const MatchResult result = image_.Step(query, length, &node, &pos, &child);
    if (result == kMatchFull) continue;
    if (result == kMatchMismatch) return false;
    // The query ends inside the label into `child`: the keys start with the whole label.
    key_.assign(query, pos);
    image_.AppendLabel(child, image_.levels_[0]->link.Rank1(child), &key_);
    node = child;
    break;
  }
  if (pos == length) key_.assign(query, length);
  node_ = node;
  report_start_ = true;
  PushFrame(node);
  return true;
}

void MarisaTrieImage::PredictiveSearch::PushFrame(uint32_t node) {
  const Level& level = *image_.levels_[0];
  Frame frame;
  frame.next_child = level.first_child[node];
  frame.end_child = level.first_child[node + 1];
  frame.link_id = frame.next_child < frame.end_child ? level.link.Rank1(frame.next_child) : 0;
  frame.key_length = static_cast<uint32_t>(key_.size());
  stack_.push_back(frame);
}

bool MarisaTrieImage::PredictiveSearch::Next() {
  if (!report_start_ && stack_.empty()) return false;
  const Level& level = *image_.levels_[0];
  if (report_start_) {
    report_start_ = false;
    if (level.terminal.Get(node_)) {
      key_id_ = level.terminal.Rank1(node_);
      return true;
    }
  }
  while (!stack_.empty()) {
    Frame& frame = stack_.back();
    if (frame.next_child >= frame.end_child) {
      stack_.pop_back();
      continue;
    }
    const uint32_t child = frame.next_child++;
    const uint32_t link_id = frame.link_id;
    if (level.link.Get(child)) ++frame.link_id;
    key_.resize(frame.key_length);
    image_.AppendLabel(child, link_id, &key_);
    PushFrame(child);
    if (level.terminal.Get(child)) {
      node_ = child;
      key_id_ = level.terminal.Rank1(child);
      return true;
    }
  }
  return false;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
