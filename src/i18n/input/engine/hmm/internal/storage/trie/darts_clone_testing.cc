/*
 * Builds double arrays, perfect hashes and whole trie images for tests, and loads fixture files.
 * BuildTrieImage joins the parts: it builds units from a sorted copy of the keys, hashes the keys
 * in the caller's order, puts each value in the slot its hash id names, and has AssembleTrieImage
 * lay the pieces out with sizes and padding. Numbers are copied in the host's byte order. Unusable
 * input stops the program through CHECK instead of returning an error.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/darts_clone_testing.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_bit_vector.h"
#include "testing/fixtures.h"
#include "util/hash/murmur.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace darts_clone_testing {
namespace {

constexpr uint32_t kHasLeaf = 0x100;
constexpr uint32_t kExtended = 0x200;
constexpr uint32_t kLeaf = 0x80000000u;
// Candidate bases are looked for only this far behind the end of the array, as darts-clone does.
constexpr uint32_t kWindow = 16 * 256;

// Places the nodes depth first, starting from the root. units_, used_ and next_free_ grow together
// in Reserve and share their indexes. Build is for a single call, since nodes OR their bits into
// units already filled.
class UnitsBuilder {
 public:
  UnitsBuilder(const std::vector<std::string>& keys, const std::vector<int32_t>& values)
      : keys_(keys), values_(values) {
    Reserve(256);
    // The root is taken before anything is placed, so no child can land on position 0.
    used_[0] = true;
    Link(0);
  }

  std::vector<uint32_t> Build() {
    BuildNode(0, 0, keys_.size(), 0);
    // Rounds up to whole blocks: 257 units become 512, while 256 stay 256.
    units_.resize((units_.size() + 255) / 256 * 256, 0);
    return units_;
  }

 private:
  void Reserve(size_t size) {
    while (units_.size() < size) {
      units_.push_back(0);
      used_.push_back(false);
      // A position that links to itself is free.
      next_free_.push_back(static_cast<uint32_t>(next_free_.size()));
    }
  }

  // The first unused position at or after p (union-find over used positions).
  uint32_t NextFree(uint32_t p) {
    Reserve(p + 1);
    uint32_t root = p;
    while (next_free_[root] != root) {
      root = next_free_[root];
      Reserve(root + 1);
    }
    // Points the positions passed on the way straight at the result. With 0 and 1 used, the search
    // from 0 goes 0, 1, 2 and then links 0 directly to 2.
    while (next_free_[p] != root) {
      const uint32_t next = next_free_[p];
      next_free_[p] = root;
      p = next;
    }
    return root;
  }
  void Link(uint32_t p) {
    // Room for p + 2 entries makes the link's target p + 1 exist, so a search that runs off the
    // used positions still finds a free one.
    Reserve(p + 2);
    next_free_[p] = p + 1;
  }
  void Use(uint32_t p) {
    Reserve(p + 1);
    used_[p] = true;
    Link(p);
  }
  // Positions past the end count as free because Use extends the array when one is taken.
  bool IsFree(uint32_t p) { return p >= used_.size() || !used_[p]; }

  // Turns an offset into unit bits, or fails when it has no encoding. Offsets from 2^21 on must be
  // multiples of 256: 2097152 is stored as 8192 with kExtended, and decoding shifts it back by 8.
  // Both forms keep bit 31 clear, so an inner unit never looks like a leaf.
  static bool Encode(uint32_t offset, uint32_t* bits) {
    if (offset < (1u << 21)) {
      *bits = offset << 10;
      return true;
    }
    if (offset % 256 == 0 && (offset >> 8) < (1u << 21)) {
      *bits = ((offset >> 8) << 10) | kExtended;
      return true;
    }
    return false;
  }

  // Places the children of the node at `pos` (keys [lo, hi) share its `depth`-byte prefix).
  void BuildNode(uint32_t pos, size_t lo, size_t hi, size_t depth) {
    // The keys are sorted and distinct, so a key that ends at this depth can only be the first of
    // the range. The others are longer, which keeps keys_[i][depth] in bounds.
    const bool has_leaf = lo < hi && keys_[lo].size() == depth;
    std::vector<uint8_t> labels;
    // Label 0 stands for the leaf, which therefore lands on the base itself.
    if (has_leaf) labels.push_back(0);
    for (size_t i = has_leaf ? lo + 1 : lo; i < hi; ++i) {
      const uint8_t c = static_cast<uint8_t>(keys_[i][depth]);
      CHECK(c != 0) << ": zero byte in a key";
      if (labels.empty() || labels.back() != c) labels.push_back(c);
    }
    // Happens only for the root of an empty key list, since the recursion passes non-empty ranges.
    if (labels.empty()) return;

    const uint32_t end = static_cast<uint32_t>(units_.size());
    uint32_t base = 0, offset_bits = 0;
    // Tries each free position q for the first label. An array of 10000 units is searched from
    // 10000 - 4096 = 5904, and the search can run past the end, where there is room.
    for (uint32_t q = NextFree(end > kWindow ? end - kWindow : 0);; q = NextFree(q + 1)) {
      base = q ^ labels[0];
      // Two nodes sharing a base would step into each other's children.
      if (base == pos || bases_.count(base) != 0 || !Encode(base ^ pos, &offset_bits)) continue;
      bool fits = true;
      for (uint8_t c : labels) fits = fits && IsFree(base ^ c);
      if (fits) break;
    }
    bases_.insert(base);
    // OR keeps the label that the parent wrote into this unit before descending.
    units_[pos] |= offset_bits | (has_leaf ? kHasLeaf : 0);
    // All children are claimed before any subtree is built; otherwise a descendant could take a
    // sibling's position.
    for (uint8_t c : labels) Use(base ^ c);
    if (has_leaf) {
      // Bit 31 marks a leaf, so a negative value could not be told apart from its lower 31 bits.
      CHECK(values_[lo] >= 0) << ": negative value";
      units_[base] = kLeaf | static_cast<uint32_t>(values_[lo]);
    }
    size_t first = has_leaf ? lo + 1 : lo;
    for (size_t i = first; i < hi;) {
      const uint8_t c = static_cast<uint8_t>(keys_[i][depth]);
      size_t j = i;
      while (j < hi && static_cast<uint8_t>(keys_[j][depth]) == c) ++j;
      // This plain assignment must precede the recursive call, which adds the offset and leaf flag
      // to the same unit.
      units_[base ^ c] = c;
      BuildNode(base ^ c, i, j, depth + 1);
      i = j;
    }
  }

  const std::vector<std::string>& keys_;
  const std::vector<int32_t>& values_;
  std::vector<uint32_t> units_;
  std::vector<bool> used_;
  std::vector<uint32_t> next_free_;
  std::unordered_set<uint32_t> bases_;
};

}  // namespace

std::vector<uint32_t> BuildUnits(const std::vector<std::string>& keys,
                                 const std::vector<int32_t>& values) {
  CHECK_EQ(keys.size(), values.size());
  // BuildNode relies on this order to find equal bytes next to each other and the ending key
  // first.
  for (size_t i = 1; i < keys.size(); ++i) {
    CHECK(keys[i - 1] < keys[i]) << ": keys must be sorted and distinct";
  }
  return UnitsBuilder(keys, values).Build();
}

namespace {

void Append(std::string* out, const void* data, size_t length) {
  out->append(static_cast<const char*>(data), length);
}
void AppendU64(std::string* out, uint64_t value) { Append(out, &value, 8); }
// A size of 13 gets 3 zero bytes; the outer % 8 keeps a size of 16 from getting 8 more.
void PadTo8(std::string* out) { out->append((8 - out->size() % 8) % 8, '\0'); }

// A bit vector in its stored form: u64 image size, marisa's image, padding.
std::string StoredBitVector(const std::vector<bool>& bits) {
  MarisaBitVector v;
  for (bool bit : bits) v.PushBack(bit);
  v.Build(true, true);
  std::string out;
  AppendU64(&out, v.image_size());
  Append(&out, v.image_data(), v.image_size());
  PadTo8(&out);
  return out;
}

// Finds root of a union-find forest.
uint32_t Root(std::vector<uint32_t>* parent, uint32_t v) {
  while ((*parent)[v] != v) v = (*parent)[v] = (*parent)[(*parent)[v]];
  return v;
}

}  // namespace

// Treats each key as an edge between two hashed vertices and gives it one of them for itself. Its
// id is the rank of that vertex among the chosen ones, so ids run from 0 to num_keys - 1 without
// gaps, and ids[k] belongs to keys[k]. Keys must be distinct: equal keys form a cycle under every
// seed and end in the CHECK below.
PerfectHash BuildPerfectHash(const std::vector<std::string>& keys) {
  const uint32_t num_keys = static_cast<uint32_t>(keys.size());
  PerfectHash hash;
  // Twice as many vertices per half as keys: the key graph is then a forest for most seeds.
  hash.n = 2 * num_keys;
  const uint32_t n = hash.n;
  std::vector<uint32_t> ends(2 * num_keys);
  for (uint64_t seed = 1;; ++seed) {
    CHECK(seed < 1000) << ": no acyclic key graph found";
    // Each key is an edge between its two candidate vertices; a cycle needs another seed.
    std::vector<uint32_t> parent(2 * n);
    for (uint32_t v = 0; v < 2 * n; ++v) parent[v] = v;
    bool acyclic = true;
    for (uint32_t k = 0; k < num_keys && acyclic; ++k) {
      const uint64_t h = MurmurHash64A(keys[k].data(), keys[k].size(), seed);
      // The low half of the hash picks a vertex in [0, n) and the high half one in [n, 2n), so an
      // edge never joins a vertex to itself. With no keys n is 0, but this loop does not run.
      ends[2 * k] = static_cast<uint32_t>(h) % n;
      ends[2 * k + 1] = n + static_cast<uint32_t>(h >> 32) % n;
      const uint32_t a = Root(&parent, ends[2 * k]), b = Root(&parent, ends[2 * k + 1]);
      // Endpoints already in one tree mean that this edge closes a cycle.
      acyclic = a != b;
      parent[a] = b;
    }
    if (!acyclic) continue;
    hash.seed = seed;
    break;
  }

  // Root every tree anywhere; each key takes the endpoint farther from the root, and the
  // selector bits are set so that the lookup picks it: bits differ exactly when it is i1.
  std::vector<std::vector<uint32_t>> edges(2 * n);
  for (uint32_t k = 0; k < num_keys; ++k) {
    edges[ends[2 * k]].push_back(k);
    edges[ends[2 * k + 1]].push_back(k);
  }
  std::vector<bool> selector(2 * n, false), used(2 * n, false), seen(2 * n, false);
  std::vector<uint32_t> chosen(num_keys), stack;
  for (uint32_t root = 0; root < 2 * n; ++root) {
    if (seen[root]) continue;
    seen[root] = true;
    stack.push_back(root);
    while (!stack.empty()) {
      const uint32_t u = stack.back();
      stack.pop_back();
      for (uint32_t k : edges[u]) {
        const uint32_t w = ends[2 * k] == u ? ends[2 * k + 1] : ends[2 * k];
        // In a forest the only seen neighbour is the one the walk came from, so each key is
        // assigned exactly once. A tree has one vertex more than it has edges; the one left over
        // is its root.
        if (seen[w]) continue;
        seen[w] = true;
        chosen[k] = w;
        used[w] = true;
        // The bits of u and w differ exactly when w is the second endpoint. From a first-half root
        // with 0, a child in the second half gets 1, and its own child back in the first half gets
        // 1 too.
        selector[w] = selector[u] != (w == ends[2 * k + 1]);
        stack.push_back(w);
      }
    }
  }
  std::vector<uint32_t> rank(2 * n + 1, 0);
  // rank[v] counts the used vertices below v: if 1, 4 and 6 are used, their ids are 0, 1 and 2.
  for (uint32_t v = 0; v < 2 * n; ++v) rank[v + 1] = rank[v] + used[v];
  hash.ids.resize(num_keys);
  for (uint32_t k = 0; k < num_keys; ++k) hash.ids[k] = rank[chosen[k]];

  AppendU64(&hash.image, hash.seed);
  Append(&hash.image, &n, 4);
  // Fills the 4-byte n up to 8 bytes, so the bit vectors start on an 8-byte boundary.
  hash.image.append(4, '\0');
  hash.image += StoredBitVector(selector);
  hash.image += StoredBitVector(used);
  return hash;
}

std::string ReadFixture(const std::string& name) { return hmm_testing::ReadFixture(name); }

std::vector<std::string> FixtureWords(const std::string& name) {
  return hmm_testing::ReadLinesOrDie(hmm_testing::FixturePath(name));
}

std::vector<uint32_t> FixtureUnits(const std::string& name) {
  const std::string bytes = ReadFixture(name);
  // Bytes beyond the last whole unit are dropped.
  std::vector<uint32_t> units(bytes.size() / 4);
  std::memcpy(units.data(), bytes.data(), 4 * units.size());
  return units;
}

// Writes the parts as given, without checking that they agree. The units and the hash carry their
// byte sizes, which exclude padding; the value table has none, its length following from num_keys
// and value_size.
std::string AssembleTrieImage(uint64_t num_keys, uint64_t value_size,
                              const std::vector<uint32_t>& units, const std::string& hash_image,
                              const std::string& value_table) {
  std::string out;
  AppendU64(&out, num_keys);
  AppendU64(&out, value_size);
  AppendU64(&out, 4 * units.size());
  Append(&out, units.data(), 4 * units.size());
  PadTo8(&out);
  AppendU64(&out, hash_image.size());
  out += hash_image;
  PadTo8(&out);
  out += value_table;
  PadTo8(&out);
  return out;
}

std::string BuildTrieImage(const std::vector<std::string>& keys,
                           const std::vector<std::string>& values, uint32_t value_size,
                           PerfectHash* hash_out) {
  CHECK_EQ(keys.size(), values.size());
  std::vector<std::string> sorted(keys);
  std::sort(sorted.begin(), sorted.end());
  // BuildUnits needs sorted keys, and the value 0 is what IsKeyEnd looks for; the real values go
  // into the table.
  const std::vector<uint32_t> units = BuildUnits(sorted, std::vector<int32_t>(sorted.size(), 0));
  // Hashing the unsorted keys keeps ids[i] in step with values[i].
  PerfectHash hash = BuildPerfectHash(keys);
  std::string table(keys.size() * value_size, '\0');
  for (size_t i = 0; i < keys.size(); ++i) {
    // A value of another length would make replace shift the entries behind it. With 4-byte
    // values, id 3 fills bytes 12 to 15.
    CHECK_EQ(values[i].size(), value_size);
    table.replace(hash.ids[i] * value_size, value_size, values[i]);
  }
  std::string image = AssembleTrieImage(keys.size(), value_size, units, hash.image, table);
  if (hash_out != nullptr) *hash_out = hash;
  return image;
}

}  // namespace darts_clone_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
