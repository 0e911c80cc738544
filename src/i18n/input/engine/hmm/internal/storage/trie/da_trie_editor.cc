// The double-array trie's editing: insertion with relocation, update, removal and growth.

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/trie/da_trie.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// The value of an edit: the first 4 bytes of the chunk, little-endian.
bool ReadValueChunk(const MemoryChunk& value, int32_t* out) {
  if (value.size() < 4) {
    LOG(ERROR) << "Value of a double-array trie key needs 4 bytes, got " << value.size();
    return false;
  }
  std::memcpy(out, value.data(), 4);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Editor.

class DATrie::DATrieEditor : public TrieInterface::Editor {
 public:
  // Keeps a bare pointer, so the trie must outlive the editor.
  explicit DATrieEditor(DATrie* trie) : trie_(trie) {}

  bool Insert(const char* key, int length, const MemoryChunk& value, uint32_t* key_id,
              Callback2<unsigned int, unsigned int>* leaf_mover) override {
    int32_t word;
    return ReadValueChunk(value, &word) && trie_->InsertKey(key, length, word, key_id, leaf_mover);
  }
  bool Update(const char* key, int length, const MemoryChunk& value) override {
    int32_t word;
    return ReadValueChunk(value, &word) && trie_->UpdateKey(key, length, word);
  }
  bool Remove(const char* key, int length) override { return trie_->RemoveKey(key, length); }

 private:
  DATrie* trie_;
};

TrieInterface::Editor* DATrie::CreateEditor() {
  return initialized_ ? new DATrieEditor(this) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Editing.

bool DATrie::Grow() {
  // Adds kGrowthUnits free units after n_ and links them to the end of the free list. In that list
  // -Check is the next free unit and -Base the previous one, with unit 0 as head and 0 as end
  // mark. No buffer is allocated while spare capacity can hold them.
  if (static_cast<uint64_t>(n_) + kGrowthUnits >= max_unit_count_) return false;
  const uint64_t capacity = units_.size() / kUnitSize;
  if (capacity <= static_cast<uint64_t>(n_) + kGrowthUnits) {
    // Grows by a quarter, or by 512 units if that is more: 1000 units become 1512, and 4000 become
    // 5000.
    uint64_t grown = std::max(capacity * 5 / 4, capacity + 512);
    grown = std::min<uint64_t>(grown, kMaxUnitCount - 1);
    MemoryChunk bigger;
    if (!bigger.Resize(static_cast<uint32_t>(grown * kUnitSize))) return false;
    char* data = bigger.mutable_data();
    if (data == nullptr) return false;
    std::memset(data, 0xFF, static_cast<size_t>(grown * kUnitSize));
    std::memcpy(data, units_data_, static_cast<size_t>(capacity * kUnitSize));
    units_ = bigger;
    units_data_ = data;
    mutable_units_ = data;
  }
  const uint32_t n = n_;
  // The old tail, read before Base(0) is overwritten below. With an empty list it is 0, and the
  // first new unit is linked straight to the head.
  const int32_t last = -Base(0);
  SetCheck(static_cast<uint32_t>(last), -static_cast<int32_t>(n));
  for (uint32_t i = 0; i + 1 < kGrowthUnits; ++i) {
    SetCheck(n + i, -static_cast<int32_t>(n + i + 1));
  }
  SetCheck(n + kGrowthUnits - 1, 0);
  SetBase(n, -last);
  for (uint32_t i = 1; i < kGrowthUnits; ++i) SetBase(n + i, -static_cast<int32_t>(n + i - 1));
  SetBase(0, -static_cast<int32_t>(n + kGrowthUnits - 1));
  n_ = n + kGrowthUnits;
  SetHeaderWord(kUnitCountOffset, n_);
  return true;
}

// Finds a base, at least 1, where the slots of anchor and of all codes are free. Each free unit
// above anchor is tried as the anchor's slot: with anchor 99 and unit 102 the base is 3, and codes
// 97 and 98 then need units 100 and 101. The caller must take the slots itself.
bool DATrie::FindBase(const uint8_t* codes, size_t count, uint8_t anchor, int32_t* base) {
  // The first free unit above the anchor.
  uint32_t u;
  while (true) {
    u = static_cast<uint32_t>(-Check(0));
    while (u != 0 && u <= anchor) u = static_cast<uint32_t>(-Check(u));
    if (u != 0) break;
    if (!Grow()) return false;
  }
  while (true) {
    // Keeps every slot from the base up to base + 255 inside the array, so the Check reads below
    // stay in range. Base 203 needs at least 461 units.
    while (static_cast<uint64_t>(u) - anchor + 256 >= static_cast<uint64_t>(n_) - 1) {
      if (!Grow()) return false;
    }
    const int32_t b = static_cast<int32_t>(u - anchor);
    bool accepted = true;
    for (size_t i = 0; i < count; ++i) {
      if (Check(static_cast<uint32_t>(b) + codes[i]) >= 0) {
        accepted = false;
        break;
      }
    }
    if (accepted) {
      *base = b;
      return true;
    }
    uint32_t next = static_cast<uint32_t>(-Check(u));
    if (next == 0) {
      // Growth links its new units behind u, so the search goes on from there and need not
      // restart.
      if (!Grow()) return false;
      next = static_cast<uint32_t>(-Check(u));
    }
    u = next;
  }
}

// Unlinks a free unit but leaves its own Base and Check as they were; the caller must then set
// Check, or the unit still looks free.
void DATrie::TakeOut(uint32_t unit) {
  const int32_t prev = -Base(unit);
  const int32_t next = -Check(unit);
  SetCheck(static_cast<uint32_t>(prev), Check(unit));
  SetBase(static_cast<uint32_t>(next), Base(unit));
}

// Searches downward for the nearest free unit, or the head at 0, which keeps the list in ascending
// order. With 5 and 9 free, freeing 7 links 5 to 7 and 7 to 9. FindBase relies on that order when
// it skips units up to the anchor.
void DATrie::FreeUnit(uint32_t unit) {
  uint32_t below = unit - 1;
  while (below > 0 && !IsFreeUnit(below)) --below;
  const int32_t next = -Check(below);
  SetCheck(below, -static_cast<int32_t>(unit));
  SetBase(unit, -static_cast<int32_t>(below));
  SetCheck(unit, -next);
  SetBase(static_cast<uint32_t>(next), -static_cast<int32_t>(unit));
}

// Links a unit in by walking the list upward. hint must be 0 or a free unit below unit, or the
// order breaks.
void DATrie::FreeUnitFrom(uint32_t hint, uint32_t unit) {
  uint32_t prev = hint;
  uint32_t next = static_cast<uint32_t>(-Check(prev));
  while (next != 0 && next < unit) {
    prev = next;
    next = static_cast<uint32_t>(-Check(prev));
  }
  SetCheck(prev, -static_cast<int32_t>(unit));
  SetBase(unit, -static_cast<int32_t>(prev));
  SetCheck(unit, -static_cast<int32_t>(next));
  SetBase(next, -static_cast<int32_t>(unit));
}

// Moves all children of node to base and returns where tracked now lies. The new slots must be
// free and codes ascending, since the unit just freed is the starting hint for the next.
uint32_t DATrie::Relocate(uint32_t tracked, uint32_t node, int32_t base,
                          const std::vector<uint8_t>& codes,
                          Callback2<unsigned int, unsigned int>* leaf_mover) {
  const int32_t old_base = Base(node);
  const uint32_t m = HeaderWord(kAlphabetSizeOffset);
  std::vector<int32_t> saved(codes.size());
  uint32_t hint = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    const uint32_t o = static_cast<uint32_t>(old_base) + codes[i];
    const uint32_t w = static_cast<uint32_t>(base) + codes[i];
    TakeOut(w);
    SetCheck(w, static_cast<int32_t>(node));
    // Read before o is freed, because freeing overwrites Base with a list link.
    saved[i] = Base(o);
    // The grandchildren stay where they are but name their parent in Check, so they are pointed
    // from o to w. A leaf is skipped because its Base is a value.
    if (codes[i] > 0 && saved[i] > 0) {
      for (uint32_t r = 0; r < m; ++r) {
        const uint64_t t = static_cast<uint64_t>(saved[i]) + AlphabetAt(r);
        if (t < n_ && Check(static_cast<uint32_t>(t)) == static_cast<int32_t>(o)) {
          SetCheck(static_cast<uint32_t>(t), static_cast<int32_t>(w));
        }
      }
    }
    if (o == tracked) tracked = w;
    if (o == kRoot) {
      SetCheck(kRoot, 1);
    } else {
      FreeUnitFrom(hint, o);
      hint = o;
    }
  }
  SetBase(node, base);
  for (size_t i = 0; i < codes.size(); ++i) {
    SetBase(static_cast<uint32_t>(base) + codes[i], saved[i]);
  }
  // The leaf has code 0 and so sits at the base itself, which makes the two bases its old and new
  // key id.
  if (!codes.empty() && codes[0] == 0 && leaf_mover != nullptr) {
    leaf_mover->Run(static_cast<uint32_t>(old_base), static_cast<uint32_t>(base));
  }
  return tracked;
}

// Gets the slot for code below *parent, moving one child group if another node owns it, and
// updates *parent if that move shifted it. The slot's Base is left for the caller to set.
bool DATrie::ResolveConflict(uint32_t* parent, uint8_t code,
                             Callback2<unsigned int, unsigned int>* leaf_mover) {
  uint32_t p = *parent;
  const uint32_t t = static_cast<uint32_t>(Base(p)) + code;
  if (Check(t) <= 0) {
    TakeOut(t);
    SetCheck(t, static_cast<int32_t>(p));
    return true;
  }
  const uint32_t owner = static_cast<uint32_t>(Check(t));
  std::vector<uint8_t> p_codes, owner_codes;
  ListChildren(p, &p_codes);
  ListChildren(owner, &owner_codes);
  uint32_t slot;
  // The root's children are not moved. Otherwise the sizes decide, counting the new child for p:
  // with 1 child in p, an owner of 3 stays and p's group moves, while an owner of 2 has its group
  // moved.
  if (owner == kRoot || (p != kRoot && owner_codes.size() > p_codes.size() + 1)) {
    int32_t b;
    if (!FindBase(p_codes.data(), p_codes.size(), code, &b)) return false;
    Relocate(p, p, b, p_codes, leaf_mover);
    slot = static_cast<uint32_t>(b) + code;
  } else {
    int32_t b;
    // The last child serves as the anchor, so it is left out of the codes to test.
    if (!FindBase(owner_codes.data(), owner_codes.size() - 1, owner_codes.back(), &b)) {
      return false;
    }
    // p may itself be a child of owner and move with the group. Its Base does not change, so the
    // slot is still t, now freed.
    p = Relocate(p, owner, b, owner_codes, leaf_mover);
    slot = static_cast<uint32_t>(Base(p)) + code;
  }
  TakeOut(slot);
  SetCheck(slot, static_cast<int32_t>(p));
  *parent = p;
  return true;
}

// Follows the units that exist and creates the rest, with a last step for the closing 0 that leads
// to the leaf. Inserting a key again overwrites its value. A later insertion may move the leaf and
// so change its id, which leaf_mover reports.
bool DATrie::InsertKey(const char* key, int length, int32_t value, uint32_t* key_id,
                       Callback2<unsigned int, unsigned int>* leaf_mover) {
  if (length <= 0 || !IsValidKey(key, length) || !MakeWritable()) return false;
  uint32_t current = kRoot;
  bool created = false;
  for (int i = 0; i <= length; ++i) {
    const uint8_t c = i < length ? static_cast<uint8_t>(key[i]) : 0;
    // Inner nodes keep their child groups inside the array, so at most one growth is ever due
    // here; a base outside the array (only in a crafted file) fails the insertion instead of
    // growing the array to reach it.
    const int32_t b = Base(current);
    bool ok = b >= 1 && static_cast<uint64_t>(b) + c < static_cast<uint64_t>(n_) + kGrowthUnits;
    while (ok && static_cast<uint64_t>(b) + c >= n_) ok = Grow();
    if (ok) {
      const uint32_t t = static_cast<uint32_t>(b) + c;
      if (Check(t) == static_cast<int32_t>(current)) {
        current = t;
        continue;
      }
      ok = ResolveConflict(&current, c, leaf_mover);
    }
    int32_t child_base = 0;
    // Computed anew, since ResolveConflict may have changed both current and its base.
    const uint32_t t = ok ? static_cast<uint32_t>(Base(current)) + c : 0;
    if (ok && i < length) {
      const uint8_t next = i + 1 < length ? static_cast<uint8_t>(key[i + 1]) : 0;
      // Picks the base so that the slot for the next byte is free, and the next step can take it
      // without a conflict.
      ok = FindBase(nullptr, 0, next, &child_base);
      if (ok) SetBase(t, child_base);
    }
    if (!ok) {
      PruneDeadBranch(key, length);
      return false;
    }
    created = true;
    current = t;
  }
  SetBase(current, value);
  // A key that was already there creates no unit and is not counted twice.
  if (created) SetHeaderWord(kKeyCountOffset, HeaderWord(kKeyCountOffset) + 1);
  if (key_id != nullptr) *key_id = current;
  return true;
}

// Cleans up after a failed insertion: walks as far as the key's nodes exist, then frees them from
// the deepest up until one still has a child. Nodes shared with other keys have one and stay.
void DATrie::PruneDeadBranch(const char* key, int length) {
  std::vector<uint32_t> path;
  uint32_t current = kRoot;
  for (int i = 0; i < length; ++i) {
    const int64_t t = static_cast<int64_t>(Base(current)) + static_cast<uint8_t>(key[i]);
    if (t < 1 || t >= n_ || Check(static_cast<uint32_t>(t)) != static_cast<int32_t>(current)) {
      break;
    }
    current = static_cast<uint32_t>(t);
    path.push_back(current);
  }
  while (!path.empty() && CountChildren(path.back()) == 0) {
    FreeUnit(path.back());
    path.pop_back();
  }
}

bool DATrie::UpdateKey(const char* key, int length, int32_t value) {
  const uint32_t node = Traverse(kRoot, key, length);
  uint32_t leaf;
  int32_t old_value;
  // MakeWritable comes last, so a missing key is refused before it runs.
  if (node == 0 || !GetLeaf(node, &leaf, &old_value) || !MakeWritable()) return false;
  SetBase(leaf, value);
  return true;
}

// Frees the leaf and then each ancestor left without children. With a and ab stored, removing ab
// frees its leaf and the node for b, and stops at the node for a, which still has its leaf. No
// other leaf moves, so the remaining ids stay valid.
bool DATrie::RemoveKey(const char* key, int length) {
  if (!initialized_ || length <= 0 || key == nullptr) return false;
  std::vector<uint32_t> path;
  uint32_t current = kRoot;
  for (int i = 0; i <= length; ++i) {
    // No key holds byte 0 inside it; refusing it here keeps the walk off the root's own slot.
    const uint8_t c = i < length ? static_cast<uint8_t>(key[i]) : 0;
    if (i < length && c == 0) return false;
    const uint32_t t = c + static_cast<uint32_t>(Base(current));
    if (t >= n_ || Check(t) != static_cast<int32_t>(current)) return false;
    path.push_back(current);
    current = t;
  }
  const uint32_t leaf = current;
  if (!IsLeaf(leaf) || !MakeWritable()) return false;
  FreeUnit(leaf);
  SetHeaderWord(kKeyCountOffset, HeaderWord(kKeyCountOffset) - 1);
  while (!path.empty()) {
    const uint32_t node = path.back();
    path.pop_back();
    // The root is kept even when the last key is gone.
    if (node == kRoot || CountChildren(node) != 0) break;
    FreeUnit(node);
  }
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
