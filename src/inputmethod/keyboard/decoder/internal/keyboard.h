// The decoder's model of one on-screen keyboard: key centres and widths, the distance and
// direction between every pair of keys, and the lookups from lexicon letters to keys once case,
// accents and two-letter spellings are folded away. Keys are identified by their index in layout
// order.

#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_KEYBOARD_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_KEYBOARD_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"

namespace keyboard {
namespace decoder {

class Keyboard {
 public:
  // Layouts with more keys are refused: the pair tables and the search's segment rows grow with
  // the square of the key count.
  static constexpr int kMaxKeys = 128;

  // Null (with an ERROR line) for a layout without keys or with more than kMaxKeys.
  static std::unique_ptr<Keyboard> Create(const KeyboardLayout& layout);

  int num_keys() const { return num_keys_; }
  float key_width() const { return key_width_; }
  const std::vector<int32_t>& codes() const { return codes_; }
  const std::vector<float>& xs() const { return xs_; }
  const std::vector<float>& ys() const { return ys_; }
  const std::vector<float>& widths() const { return widths_; }
  // Distance between the centres of keys i and j; direction (radians) from key i to key j.
  float distance(int i, int j) const { return distances_[i * num_keys_ + j]; }
  float direction(int i, int j) const { return directions_[i * num_keys_ + j]; }

  // The code point of the key whose centre is nearest to the point (the lower index on ties); 0
  // without keys.
  int32_t NearestKeyCodepoint(float x, float y) const;
  // The first key whose code point is exactly `codepoint`; -1 when none.
  int32_t KeyIndexOf(int32_t codepoint) const;
  // The keys that can type a lexicon letter: the key of its folded letter, then the key of the
  // first letter of its two-letter spelling, then the key of the letter itself.
  std::vector<int16_t> KeysForCodepoint(int32_t codepoint) const;
  // Whether `key` types the letter by its folded letter or by its lower case. A key of -1
  // matches when either has no key.
  bool KeyMatchesCodepoint(int32_t codepoint, int16_t key) const;
  // For a letter spelled with two letters: the key of the second when `key` is the key of the
  // first; else -1.
  int32_t SecondKeyOfExpansion(int32_t codepoint, int16_t key) const;

  // Lower case: A-Z, then the Unicode 6.0 simple mappings of U+0080-U+FFFF.
  static int32_t Lower(int32_t codepoint);
  // The lowercase-table lookup alone (U+0080-U+FFFF; anything else unchanged).
  static int32_t LowercaseCodepoint(int32_t codepoint);
  // The first code point of the compatibility decomposition for U+0000-U+04FF (with a few
  // letters folded to their base letter); anything else unchanged.
  static int32_t BaseLetter(int32_t codepoint);
  // The key letter of a lexicon letter: lowered, reduced to its base letter, lowered again.
  static int32_t Fold(int32_t codepoint);
  // The two letters that spell ä, ö, ü and œ; empty for every other code point.
  static const std::vector<int32_t>& GetLetterExpansion(int32_t codepoint);

 private:
  explicit Keyboard(const KeyboardLayout& layout);
  void AddKey(int32_t codepoint, float x, float y, float width);
  void ComputeGeometry();

  int32_t num_keys_ = 0;
  float key_width_ = 0.0f;
  std::vector<int32_t> codes_;
  std::vector<float> xs_;
  std::vector<float> ys_;
  std::vector<float> widths_;
  // num_keys_ x num_keys_, row-major.
  std::vector<float> distances_;
  std::vector<float> directions_;
};

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_KEYBOARD_H_
