/*
 * Keeps a double-array trie as two chunks, a header and an array of units, and reads both through
 * cached raw pointers and a cached unit count. A trie becomes usable either through Load, which
 * points those views at the incoming bytes and adopts them only once the checks pass, or through
 * Initialize, which builds an empty one. Lookups step from the root by adding a byte to a unit's
 * base and confirming the step by the target's check. Ordered walks try child bytes by rank
 * instead, so keys come out in byte order. Writes to units go through a separate pointer that
 * MakeWritable has to set first.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/da_trie.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/trie/da_trie_internal.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/crc_calculator.h"
#include "i18n/input/engine/storage/storage_persister.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

const char kMagic[DATrie::kMagicSize] = {'D', 'A', '-', 'T', 'R', 'I', 'E', '\0'};

}  // namespace

using da_trie_internal::ValidLength;
using da_trie_internal::WriteValueChunk;

// ---------------------------------------------------------------------------------------------
// The trie.

DATrie::DATrie() {}
DATrie::~DATrie() {}

// Gives 0 while no header is viewed, so on a fresh trie the alphabet size reads as 0 and the child
// listings stop before they touch a unit.
uint32_t DATrie::HeaderWord(uint32_t offset) const {
  return header_data_ == nullptr ? 0 : DecodeFixed32(header_data_ + offset);
}

void DATrie::SetHeaderWord(uint32_t offset, uint32_t value) {
  char* header = header_.mutable_data();
  EncodeFixed32(header + offset, value);
  // Takes the read pointer from the buffer just written, so that later reads see the new word.
  header_data_ = reinterpret_cast<const uint8_t*>(header);
}

// The order matters: HeaderWord reads through header_data_, so that pointer has to be set before
// the unit count is taken. Clearing mutable_units_ means that MakeWritable must run before the
// next SetBase or SetCheck.
void DATrie::CacheViews() {
  header_data_ = reinterpret_cast<const uint8_t*>(header_.data());
  units_data_ = units_.data();
  mutable_units_ = nullptr;
  n_ = HeaderWord(kUnitCountOffset);
}

bool DATrie::MakeWritable() {
  if (header_.mutable_data() == nullptr) return false;
  char* units = units_.mutable_data();
  if (units == nullptr) return false;
  // Reads and writes must go to the same buffers from here on, so the read pointers are taken
  // again after both chunks have handed out their writable memory.
  header_data_ = reinterpret_cast<const uint8_t*>(header_.data());
  units_data_ = units;
  mutable_units_ = units;
  return true;
}

uint64_t DATrie::ComputeChecksum() const {
  if (header_data_ == nullptr) return 0;
  CrcCalculator crc;
  crc.Init(64);
  crc.Extend(header_data_, kHeaderSize);
  crc.Extend(units_data_, n_ * kUnitSize);  // n < 2^29 units of 8 bytes
  return crc.low();
}

// Works on the cached views, so the caller must switch them to the candidate bytes first. The
// order of the tests counts: ValidateChildren uses each used unit's check as an index without a
// range test, which ValidateStructure has established by then, and takes a nonzero rank as proof
// of membership, which ValidateAlphabet has established.
std::string DATrie::FindFault(uint64_t stored_checksum) const {
  if (ComputeChecksum() != stored_checksum) return "checksum mismatch";
  if (!ValidateStructure()) return "a unit does not reach the root";
  if (!ValidateFreeList()) return "broken free list";
  if (!ValidateAlphabet()) return "alphabet and rank tables disagree";
  if (!ValidateChildren()) return "a unit is not a child of its check";
  if (HeaderWord(kKeyCountOffset) != CountLeaves()) return "key count disagrees with the leaves";
  return std::string();
}

// Returns the bytes consumed, or 0 on refusal; bytes after the units are left for the caller. With
// 256 units that is 8 + 8 + 536 + 2048 = 2600. A refused load keeps the trie held before and
// changes only the load error.
uint32_t DATrie::Load(const MemoryChunk& chunk) {
  // Refusals are silent but for the structure checks' own lines; the cause is kept for the
  // caller.
  auto refuse = [this](const char* cause) {
    load_error_ = cause;
    return 0u;
  };
  const uint32_t size = chunk.size();
  const char* data = chunk.data();
  uint32_t offset = 0;
  char magic[kMagicSize];
  if (!ReadBytes(data, size, kMagicSize, &offset, magic) ||
      std::memcmp(magic, kMagic, kMagicSize) != 0) {
    return refuse("not a DA-TRIE file");
  }
  char stored[8];
  MemoryChunk header;
  if (!ReadBytes(data, size, sizeof(stored), &offset, stored) ||
      !ReadSubChunk(chunk, kHeaderSize, &offset, &header)) {
    return refuse("header cut short");
  }
  const uint64_t stored_checksum = DecodeFixed64(stored);
  const uint32_t n = DecodeFixed32(header.data() + kUnitCountOffset);
  const uint32_t m = DecodeFixed32(header.data() + kAlphabetSizeOffset);
  // Must come before the multiplication below: under 2^29 units of 8 bytes the product still fits
  // in 32 bits. The lower bound also ensures that units 0 and 1, which the checks read directly,
  // exist.
  if (n < kInitialUnitCount || n >= kMaxUnitCount) return refuse("unit count out of range");
  MemoryChunk units;
  if (!ReadSubChunk(chunk, n * kUnitSize, &offset, &units)) return refuse("units cut short");
  // Both tables have 256 entries, so a larger size would send ValidateAlphabet past the end of the
  // alphabet.
  if (m < 1 || m > 256) return refuse("alphabet size out of range");
  const uint32_t consumed = offset;

  // Validate over the new views; put the old ones back on failure.
  const uint8_t* old_header = header_data_;
  const char* old_units = units_data_;
  char* old_mutable = mutable_units_;
  const uint32_t old_n = n_;
  header_data_ = reinterpret_cast<const uint8_t*>(header.data());
  units_data_ = units.data();
  n_ = n;
  // The header's key count must be the number of leaves: the editor keeps it by one per edit
  // and saves it, so a wrong count would wrap and be written back.
  const std::string fault = FindFault(stored_checksum);
  // Putting back the pointers and the count is enough, because header_ and units_ have not been
  // assigned yet and still hold the old bytes.
  if (!fault.empty()) {
    header_data_ = old_header;
    units_data_ = old_units;
    mutable_units_ = old_mutable;
    n_ = old_n;
    load_error_ = fault;
    return 0;
  }
  load_error_.clear();
  header_ = header;
  units_ = units;
  // The views were taken from the local chunks; this takes them from the members, and drops a
  // write pointer left from the trie held before.
  CacheViews();
  initialized_ = true;
  return consumed;
}

bool DATrie::ValidateAlphabet() const {
  // The alphabet lists the member bytes in ascending order from byte 0, and the rank table is
  // its inverse. Tables that disagree would send the ordered walks of the iterators in circles.
  const uint32_t m = HeaderWord(kAlphabetSizeOffset);
  if (AlphabetAt(0) != 0 || RankOf(0) != 0) {
    LOG(ERROR) << "DA-TRIE alphabet and rank tables disagree";
    return false;
  }
  std::vector<bool> member(256, false);
  bool consistent = true;
  for (uint32_t r = 0; r < m; ++r) {
    // Strictly ascending order also rules out duplicates. For the members 0, 'a' and 'b' the ranks
    // must be 0, 1 and 2.
    if ((r > 0 && AlphabetAt(r) <= AlphabetAt(r - 1)) || RankOf(AlphabetAt(r)) != r) {
      consistent = false;
    }
    member[AlphabetAt(r)] = true;
  }
  // Lookups read rank 0 on a nonzero byte as "not in the alphabet", so a nonmember with another
  // rank would pass as a member. Byte 0 is skipped because 0 is its proper rank.
  for (int b = 1; b < 256; ++b) {
    if (!member[b] && RankOf(static_cast<uint8_t>(b)) != 0) consistent = false;
  }
  if (!consistent) LOG(ERROR) << "DA-TRIE alphabet and rank tables disagree";
  return consistent;
}

bool DATrie::ValidateChildren() const {
  // Every used unit past the root must sit in its parent's child group at a member code (code 0
  // for a leaf), and no leaf is a parent. The editor moves and frees units by these rules.
  for (uint32_t i = 2; i < n_; ++i) {
    if (IsFreeUnit(i)) continue;
    const uint32_t parent = static_cast<uint32_t>(Check(i));
    // Computed in 64 bits because a base can hold any 32-bit value. With a parent base of 300,
    // unit 397 has code 97, the byte 'a'.
    const int64_t code = static_cast<int64_t>(i) - Base(parent);
    if (code < 0 || code > 255 || (code != 0 && RankOf(static_cast<uint8_t>(code)) == 0) ||
        IsLeaf(parent)) {
      LOG(ERROR) << "DA-TRIE unit " << i << " is not a child of its check " << parent;
      return false;
    }
  }
  return true;
}

// Follows the checks upward from each used unit until the root or a unit already proven to reach
// it. If unit 9 has gone 9, 5, 1, a later unit whose check is 5 stops at 5, so the whole pass
// stays linear in the unit count.
bool DATrie::ValidateStructure() const {
  if (Base(0) > 0 || Check(0) > 0 || Base(kRoot) < 1 || Check(kRoot) < 1) return false;
  if (n_ <= 2) return true;
  std::vector<bool> verified(n_, false);
  std::vector<bool> on_path(n_, false);
  std::vector<uint32_t> path;
  for (uint32_t i = 2; i < n_; ++i) {
    if (IsFreeUnit(i) || verified[i]) continue;
    path.assign(1, i);
    on_path[i] = true;
    uint32_t cur = i;
    bool ok = true;
    while (true) {
      const int32_t c = Check(cur);
      if (c < 0 || static_cast<uint32_t>(c) >= n_) {
        LOG(ERROR) << "Cross boundary: Cur" << cur << ", check " << c;
        ok = false;
        break;
      }
      // Meeting a unit of the current path again means that the chain is a cycle. This test comes
      // before the push, and the marks are cleared after each path so that the next one starts
      // fresh.
      if (on_path[c]) {
        LOG(ERROR) << "Loop detected. Cur " << cur << ", check " << c;
        ok = false;
        break;
      }
      path.push_back(c);
      on_path[c] = true;
      if (c == static_cast<int32_t>(kRoot) || verified[c]) break;
      cur = c;
    }
    for (uint32_t unit : path) {
      on_path[unit] = false;
      verified[unit] = true;
    }
    if (!ok) return false;
  }
  return true;
}

// A unit's negated check is the next free unit and its negated base the previous one; 0 ends the
// list at either side. Unit 0 holds the first in its check and the last in its base.
bool DATrie::ValidateFreeList() const {
  // Links of a file not yet validated can hold any value: negate them in 64 bits.
  const int64_t first = -static_cast<int64_t>(Check(0));
  if (first == 0) return Base(0) == 0 && Check(0) == 0 && CountFreeUnits() == 0;
  if (first < 0 || first >= n_ || Base(static_cast<uint32_t>(first)) != 0) return false;
  // Besides the links, the editor relies on the list holding every free unit in ascending order.
  uint32_t cur = static_cast<uint32_t>(first);
  uint32_t listed = 1;
  while (true) {
    const int64_t next = -static_cast<int64_t>(Check(cur));
    if (next < 0 || next >= n_) return false;
    if (next == 0) break;
    // Requiring each link to go up also guarantees that the loop ends, since a cycle would have to
    // step back somewhere.
    if (next <= cur || Base(static_cast<uint32_t>(next)) != -static_cast<int32_t>(cur)) {
      return false;
    }
    cur = static_cast<uint32_t>(next);
    ++listed;
  }
  // Comparing the counts catches free units that are missing from the list, which following the
  // links alone cannot show.
  return Base(0) == -static_cast<int32_t>(cur) && CountFreeUnits() == listed;
}

uint32_t DATrie::CountFreeUnits() const {
  uint32_t count = 0;
  for (uint32_t i = 1; i < n_; ++i) {
    if (IsFreeUnit(i)) ++count;
  }
  return count;
}

bool DATrie::Save(StoragePersisterInterface* persister) const {
  if (persister == nullptr || !initialized_ || n_ < kInitialUnitCount || n_ >= kMaxUnitCount) {
    return false;
  }
  const uint64_t checksum = ComputeChecksum();
  return persister->Write(kMagic, kMagicSize) && persister->Write(&checksum, 8) &&
         persister->Write(header_data_, kHeaderSize) &&
         persister->Write(units_data_, n_ * kUnitSize);
}

uint32_t DATrie::GetSerializedSize() const {
  return initialized_ ? n_ * kUnitSize + kFileUnitsOffset : 0;
}

// Counts by scanning the units rather than reading the header's count, so the cost grows with the
// size of the array.
uint32_t DATrie::GetKeyCount() const { return initialized_ ? CountLeaves() : 0; }

uint32_t DATrie::CountLeaves() const {
  uint32_t count = 0;
  for (uint32_t i = 2; i < n_; ++i) {
    if (IsLeaf(i)) ++count;
  }
  return count;
}

// A leaf sits exactly at its parent's base, the slot of code 0. Its own base is a value and may be
// zero or negative; the positive check is what keeps it from looking free. The parent is
// range-tested before its base is read.
bool DATrie::IsLeaf(uint32_t index) const {
  if (index < 2 || index >= n_ || IsFreeUnit(index)) return false;
  const int32_t parent = Check(index);
  return parent >= 0 && static_cast<uint32_t>(parent) < n_ &&
         Base(parent) == static_cast<int32_t>(index);
}

uint32_t DATrie::Traverse(uint32_t start, const char* key, int length) const {
  if (!initialized_ || start >= n_ || !ValidLength(key, length)) return 0;
  uint32_t current = start;
  for (int i = 0; i < length; ++i) {
    // Byte 0 is the terminal code, never a key byte: at a node it names the node's leaf, and at
    // the root it leads back to the root.
    const uint8_t c = static_cast<uint8_t>(key[i]);
    if (c == 0 || RankOf(c) == 0) return 0;
    // With base 300 and byte 'a' (97) the step goes to unit 397. That slot may belong to another
    // node, so only its check proves the step. A negative base becomes a large unsigned number
    // here.
    const uint32_t t = static_cast<uint32_t>(Base(current)) + c;
    if (t >= n_ || Check(t) != static_cast<int32_t>(current)) return 0;
    current = t;
  }
  return current;
}

bool DATrie::GetLeaf(uint32_t node, uint32_t* leaf, int32_t* value) const {
  if (!initialized_ || node >= n_) return false;
  const uint32_t t = static_cast<uint32_t>(Base(node));
  // The check comparison is needed besides IsLeaf: if `node` is itself a leaf whose value is 300,
  // unit 300 may be the leaf of an unrelated key.
  if (!IsLeaf(t) || Check(t) != static_cast<int32_t>(node)) return false;
  *leaf = t;
  *value = Base(t);
  return true;
}

bool DATrie::Find(const char* key, int length, uint32_t* key_id) const {
  const uint32_t node = Traverse(kRoot, key, length);
  if (node == 0) return false;
  uint32_t leaf;
  int32_t value;
  if (!GetLeaf(node, &leaf, &value)) return false;
  if (key_id != nullptr) *key_id = leaf;
  return true;
}

// Starts at the leaf's parent, so the terminal code never enters the key. Each step up yields one
// byte, unit index minus parent base, last byte first: "ab" is collected as 'b', 'a' and then
// reversed.
bool DATrie::GetKey(uint32_t key_id, std::string* key) const {
  if (key == nullptr || !initialized_ || !IsLeaf(key_id)) return false;
  key->clear();
  uint32_t a = static_cast<uint32_t>(Check(key_id));
  // The structure was validated, so every check chain reaches the root; the bound is a guard.
  for (uint32_t steps = 0; a != kRoot; ++steps) {
    const int32_t p = Check(a);
    if (p < 0 || static_cast<uint32_t>(p) >= n_ || steps >= n_) {
      key->clear();
      return false;
    }
    key->push_back(static_cast<char>(static_cast<int64_t>(a) - Base(p)));
    a = static_cast<uint32_t>(p);
  }
  std::reverse(key->begin(), key->end());
  return true;
}

// The value index is ignored because a key has just one value here, the leaf's base.
bool DATrie::GetValue(uint32_t key_id, int32_t, MemoryChunk* value) const {
  if (!initialized_ || !IsLeaf(key_id)) return false;
  return WriteValueChunk(Base(key_id), value);
}

bool DATrie::IsValidKey(const char* key, int length) const {
  if (!initialized_ || !ValidLength(key, length)) return false;
  for (int i = 0; i < length; ++i) {
    const uint8_t c = static_cast<uint8_t>(key[i]);
    if (c == 0 || RankOf(c) == 0) return false;
  }
  return true;
}

bool DATrie::IsValidWildcardKey(const char* key, int length) const {
  if (!initialized_ || !ValidLength(key, length)) return false;
  const uint32_t wildcard = HeaderWord(kWildcardOffset);
  for (int i = 0; i < length; ++i) {
    const uint8_t c = static_cast<uint8_t>(key[i]);
    // If the wildcard is 0, this lets byte 0 through, which IsValidKey always rejects.
    if ((c == 0 || RankOf(c) == 0) && c != wildcard) return false;
  }
  return true;
}

bool DATrie::Initialize(const char* alphabet, int length, uint8_t wildcard) {
  if (length < 0 || (length > 0 && alphabet == nullptr)) return false;
  MemoryChunk header;
  MemoryChunk units;
  if (!header.Resize(kHeaderSize) || !units.Resize(kInitialUnitCount * kUnitSize)) return false;
  char* h = header.mutable_data();
  if (h == nullptr || units.mutable_data() == nullptr) return false;
  bool marked[256] = {};
  for (int i = 0; i < length; ++i) marked[static_cast<uint8_t>(alphabet[i])] = true;
  // The wildcard is cleared before byte 0 is set, so 0 stays a member even when it is the
  // wildcard. Marking bytes in a table also absorbs duplicates in the input.
  marked[wildcard] = false;
  marked[0] = true;
  uint32_t m = 0;
  // Going through the bytes upward yields the ascending alphabet and its inverse that
  // ValidateAlphabet demands. For "ba" with wildcard '*', the alphabet is 0, 'a', 'b' and the size
  // is 3.
  for (int b = 0; b < 256; ++b) {
    if (!marked[b]) continue;
    h[kRankOffset + b] = static_cast<char>(m);
    h[kAlphabetOffset + m] = static_cast<char>(b);
    ++m;
  }
  const uint32_t words[][2] = {
      {kWildcardOffset, wildcard}, {kUnitCountOffset, kInitialUnitCount}, {kAlphabetSizeOffset, m}};
  for (const auto& word : words) std::memcpy(h + word[0], &word[1], 4);
  header_ = header;
  units_ = units;
  header.Reset();
  units.Reset();
  CacheViews();
  // Has to sit between CacheViews, which clears the write pointer, and InitUnits, which writes
  // through it.
  if (!MakeWritable()) return false;
  InitUnits();
  initialized_ = true;
  return true;
}

// Links all units in a row first, then cuts the root out. With 256 units, unit 0 ends with check
// -2 and base -255, unit 2 with base 0 and check -3, and unit 255 with base -254 and check 0. The
// last lines must follow the loops, which also write to units 0 and 1.
void DATrie::InitUnits() {
  for (uint32_t i = 0; i + 1 < n_; ++i) SetCheck(i, -static_cast<int32_t>(i + 1));
  for (uint32_t i = 1; i < n_; ++i) SetBase(i, -static_cast<int32_t>(i - 1));
  SetCheck(n_ - 1, 0);
  SetBase(0, -static_cast<int32_t>(n_ - 1));
  SetCheck(0, -2);
  SetBase(2, 0);
  SetBase(kRoot, 1);
  SetCheck(kRoot, 1);
}

// ---------------------------------------------------------------------------------------------
// Ordered walks.

uint32_t DATrie::FirstLeaf(uint32_t node) const {
  if (!initialized_ || node == 0 || node >= n_ || IsLeaf(node) || IsFreeUnit(node)) return 0;
  return FirstLeafFrom(node, 0, node);
}

uint32_t DATrie::FirstLeafFrom(uint32_t node, uint32_t rank, uint32_t top) const {
  // A depth-first search in rank order, without recursion: the parent of a node is its check,
  // and the search resumes there after the rank of the child it leaves.
  const uint32_t m = HeaderWord(kAlphabetSizeOffset);
  while (true) {
    bool descended = false;
    for (; rank < m; ++rank) {
      const int64_t t = static_cast<int64_t>(AlphabetAt(rank)) + Base(node);
      if (t < 0 || t >= n_ || Check(static_cast<uint32_t>(t)) != static_cast<int32_t>(node)) {
        continue;
      }
      const uint32_t child = static_cast<uint32_t>(t);
      // The terminal code has rank 0, so a key ending at this node comes before its extensions:
      // "a" before "ab". The root is passed over, since with base 1 its code 0 slot is the root
      // itself.
      if (rank == 0) {
        if (node != kRoot) return child;
        continue;
      }
      if (IsLeaf(child) || IsFreeUnit(child)) continue;
      node = child;
      rank = 0;
      descended = true;
      break;
    }
    if (descended) continue;
    // Tested before climbing, so that the search cannot leave the subtree of `top`.
    if (node == top) return 0;
    const uint32_t parent = static_cast<uint32_t>(Check(node));
    // Resumes just past the child that held no leaf; starting again at rank 0 would enter the same
    // child forever. If that child had rank 1, the search goes on at rank 2.
    rank = RankOf(static_cast<uint8_t>(static_cast<int64_t>(node) - Base(parent))) + 1u;
    node = parent;
  }
}

uint32_t DATrie::WalkKey(const char* key, int length) const {
  if (!initialized_ || !ValidLength(key, length)) return 0;
  uint32_t current = kRoot;
  for (int i = 0; i < length; ++i) {
    const int32_t b = Base(current);
    if (b < 1 || key[i] == 0) return 0;  // byte 0 is the terminal code, as in Traverse
    const int64_t t = static_cast<int64_t>(b) + static_cast<uint8_t>(key[i]);
    if (t >= n_ || Check(static_cast<uint32_t>(t)) != static_cast<int32_t>(current)) return 0;
    current = static_cast<uint32_t>(t);
  }
  return current;
}

uint32_t DATrie::FindFirstLeaf(const char* key, int length, int32_t* value) const {
  const uint32_t node = WalkKey(key, length);
  if (node == 0) return 0;
  const uint32_t leaf = FirstLeaf(node);
  // Also covers a FirstLeaf result of 0, because IsLeaf refuses indexes below 2. `value` is
  // written only on success.
  if (!IsLeaf(leaf)) return 0;
  *value = Base(leaf);
  return leaf;
}

// Needs no state besides the leaf: it looks for a later sibling at each level and climbs until the
// key's node is done. With keys "a", "ab" and "b" under the root, the leaf of "a" leads to "ab";
// from there the climb passes node "a" and finds "b" at the root.
uint32_t DATrie::NextLeaf(const char* key, int length, uint32_t leaf, int32_t* value) const {
  const uint32_t k = WalkKey(key, length);
  if (k == 0 || !IsLeaf(leaf)) return 0;
  uint32_t parent = static_cast<uint32_t>(Check(leaf));
  // The leaf must lie under the key's node.
  for (uint32_t a = parent, steps = 0; a != k; ++steps) {
    if (a == kRoot || steps >= n_) return 0;
    a = static_cast<uint32_t>(Check(a));
  }
  const uint32_t m = HeaderWord(kAlphabetSizeOffset);
  uint32_t child = leaf;
  for (uint32_t steps = 0; steps < n_; ++steps) {
    const int64_t code = static_cast<int64_t>(child) - Base(parent);
    if (code < 0 || code > 255) return 0;
    for (uint32_t r = RankOf(static_cast<uint8_t>(code)) + 1u; r < m; ++r) {
      const int64_t t = static_cast<int64_t>(AlphabetAt(r)) + Base(parent);
      if (t < 0 || t >= n_ || Check(static_cast<uint32_t>(t)) != static_cast<int32_t>(parent)) {
        continue;
      }
      const uint32_t next = FirstLeaf(static_cast<uint32_t>(t));
      if (next != 0) {
        *value = Base(next);
        return next;
      }
    }
    // The siblings under the key's node have just been tried, so going higher would reach keys
    // that do not start with `key`.
    if (parent == k || child == kRoot) return 0;
    child = parent;
    parent = static_cast<uint32_t>(Check(parent));
  }
  return 0;
}

void DATrie::ListChildren(uint32_t node, std::vector<uint8_t>* codes) const {
  codes->clear();
  const uint32_t m = HeaderWord(kAlphabetSizeOffset);
  if ((node < n_ && IsFreeUnit(node)) || m == 0) return;
  for (uint32_t r = 0; r < m; ++r) {
    const uint32_t t = static_cast<uint32_t>(Base(node)) + AlphabetAt(r);
    // Members ascend with rank, so with a positive base later slots lie even further past the end.
    if (t >= n_) break;
    if (Check(t) == static_cast<int32_t>(node)) codes->push_back(AlphabetAt(r));
  }
}

// Applies the same tests as ListChildren, terminal slot included. A root with base 1 therefore
// counts itself as a child, because its check is 1: a freshly initialized trie gives 1 here, not
// 0.
int DATrie::CountChildren(uint32_t node) const {
  const uint32_t m = HeaderWord(kAlphabetSizeOffset);
  if ((node < n_ && IsFreeUnit(node)) || m == 0) return 0;
  int count = 0;
  for (uint32_t r = 0; r < m; ++r) {
    const uint32_t t = static_cast<uint32_t>(Base(node)) + AlphabetAt(r);
    if (t >= n_) break;
    if (Check(t) == static_cast<int32_t>(node)) ++count;
  }
  return count;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
