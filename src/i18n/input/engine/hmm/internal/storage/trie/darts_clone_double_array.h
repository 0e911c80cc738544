// A darts-clone double array (darts-clone's Darts::DoubleArray) used in place over its units.
//
// Every unit is a little-endian u32:
//   inner unit  bits 0-7 label (the byte on the edge into it), bit 8 has-leaf, bit 9 offset
//               extension, bits 10-31 offset; offset = (u >> 10) << ((u & 0x200) >> 6)
//   leaf unit   bit 31 set, bits 0-30 the value
// Unit 0 is the root. A step by byte c from position p goes to q = p ^ offset(unit p) ^ c and
// succeeds when label(unit q) = c, the label being u & 0x800000FF (so a step never lands on a
// leaf). A unit with has-leaf keeps its leaf at p ^ offset(unit p).
//
// The units come from data files: every position is checked against the unit count, so a corrupt
// array makes steps fail instead of reading outside it. A zero byte never steps (keys cannot hold
// one).

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_DARTS_CLONE_DOUBLE_ARRAY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_DARTS_CLONE_DOUBLE_ARRAY_H_

#include <cstdint>
#include <cstring>

namespace i18n_input {
namespace engine {
namespace hmm {

class DartsCloneDoubleArray {
 public:
  static constexpr uint32_t kRoot = 0;

  DartsCloneDoubleArray() = default;

  // Uses `num_units` units at `units` without copying; they must outlive the array.
  void set_array(const void* units, uint32_t num_units) {
    units_ = static_cast<const uint8_t*>(units);
    num_units_ = units_ == nullptr ? 0 : num_units;
  }
  uint32_t num_units() const { return num_units_; }

  // Steps byte c from *pos; on success *pos is the new position.
  bool Step(uint32_t* pos, uint8_t c) const {
    if (c == 0 || *pos >= num_units_) return false;
    const uint32_t next = *pos ^ Offset(Unit(*pos)) ^ c;
    if (next >= num_units_ || (Unit(next) & 0x800000FFu) != c) return false;
    *pos = next;
    return true;
  }

  // Steps every byte of [text, text + length) from *pos. On success *pos is the position reached
  // (unchanged for an empty text); on failure *pos is left as it was.
  bool Traverse(const char* text, int32_t length, uint32_t* pos) const {
    uint32_t p = *pos;
    if (p >= num_units_) return length <= 0;  // nothing to step from
    // Each step's unit gives the offset of the next one.
    uint32_t unit = Unit(p);
    for (int32_t i = 0; i < length; ++i) {
      const uint8_t c = static_cast<uint8_t>(text[i]);
      const uint32_t next = p ^ Offset(unit) ^ c;
      if (c == 0 || next >= num_units_) return false;
      unit = Unit(next);
      if ((unit & 0x800000FFu) != c) return false;
      p = next;
    }
    *pos = p;
    return true;
  }

  // The value of the leaf at a position, -1 when it has none.
  int32_t LeafValue(uint32_t pos) const {
    if (pos >= num_units_) return -1;
    const uint32_t unit = Unit(pos);
    if ((unit & 0x100u) == 0) return -1;
    const uint32_t leaf = pos ^ Offset(unit);
    if (leaf >= num_units_) return -1;
    return static_cast<int32_t>(Unit(leaf) & 0x7FFFFFFFu);
  }

  // Whether the path to a position ends a key: a leaf holding value 0.
  bool IsKeyEnd(uint32_t pos) const { return LeafValue(pos) == 0; }

  static uint32_t Offset(uint32_t unit) { return (unit >> 10) << ((unit & 0x200u) >> 6); }

 private:
  uint32_t Unit(uint32_t pos) const {
    uint32_t unit;
    std::memcpy(&unit, units_ + 4 * static_cast<size_t>(pos), sizeof(unit));
    return unit;
  }

  const uint8_t* units_ = nullptr;
  uint32_t num_units_ = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_DARTS_CLONE_DOUBLE_ARRAY_H_
