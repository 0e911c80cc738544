/*
 * Turns a layout into parallel arrays of keys plus square tables of pairwise distance and
 * direction, then answers which keys can type a given letter. Creation checks the key count,
 * copies the keys and computes the tables last, since their size and row stride come from the
 * final count. Letter lookups lower the code point, reduce it to its base letter and search the
 * keys in layout order, so the first of several keys with the same code wins.
 */
#include "inputmethod/keyboard/decoder/internal/keyboard.h"

#include <algorithm>
#include <cmath>

#include "base/port/logging.h"

namespace keyboard {
namespace decoder {
namespace {

#include "inputmethod/keyboard/decoder/internal/keyboard_tables.inc"

// The distance in double, rounded to float. The squares of floats are exact in double, so this
// equals hypot's rounding while costing a square root.
float Hypot(float dx, float dy) {
  const double x = dx;
  const double y = dy;
  return static_cast<float>(std::sqrt(x * x + y * y));
}

}  // namespace

std::unique_ptr<Keyboard> Keyboard::Create(const KeyboardLayout& layout) {
  // Checked before any key is copied, which bounds each pair table at 128 x 128 = 16384 entries.
  if (layout.keys_size() > kMaxKeys) {
    LOG(ERROR) << "Cannot create a keyboard with " << layout.keys_size() << " keys (at most "
               << kMaxKeys << ")";
    return nullptr;
  }
  std::unique_ptr<Keyboard> keyboard(new Keyboard(layout));
  if (keyboard->num_keys_ == 0) {
    LOG(ERROR) << "Cannot create a keyboard with 0 valid keys";
    return nullptr;
  }
  keyboard->ComputeGeometry();
  return keyboard;
}

Keyboard::Keyboard(const KeyboardLayout& layout) : key_width_(layout.key_width()) {
  for (const Key& key : layout.keys()) AddKey(key.code_point(), key.x(), key.y(), key.width());
}

void Keyboard::AddKey(int32_t codepoint, float x, float y, float width) {
  codes_.push_back(codepoint);
  xs_.push_back(x);
  ys_.push_back(y);
  widths_.push_back(width);
  ++num_keys_;
}

void Keyboard::ComputeGeometry() {
  const size_t n = static_cast<size_t>(num_keys_);
  // The zeros filled in here remain as the diagonal, which the loop skips.
  distances_.assign(n * n, 0.0f);
  directions_.assign(n * n, 0.0f);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      if (i == j) continue;
      const float dx = xs_[j] - xs_[i];
      const float dy = ys_[j] - ys_[i];
      distances_[i * n + j] = Hypot(xs_[i] - xs_[j], ys_[i] - ys_[j]);
      // From q at (50, 50) to a at (100, 150) the distance is about 111.8 and the direction
      // atan2(100, 50), about 1.11. Distances are symmetric, but directions depend on the order of
      // the pair.
      directions_[i * n + j] =
          (dx == 0.0f && dy == 0.0f)
              ? 0.0f
              : static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
    }
  }
}

int32_t Keyboard::NearestKeyCodepoint(float x, float y) const {
  if (num_keys_ == 0) return 0;
  int best = 0;
  float best_distance = Hypot(x - xs_[0], y - ys_[0]);
  for (int k = 1; k < num_keys_; ++k) {
    const float d = Hypot(x - xs_[k], y - ys_[k]);
    if (d < best_distance) {
      best = k;
      best_distance = d;
    }
  }
  return codes_[best];
}

int32_t Keyboard::KeyIndexOf(int32_t codepoint) const {
  for (int k = 0; k < num_keys_; ++k) {
    if (codes_[k] == codepoint) return k;
  }
  return -1;
}

std::vector<int16_t> Keyboard::KeysForCodepoint(int32_t codepoint) const {
  std::vector<int16_t> keys;
  const int32_t lower = Lower(codepoint);
  const int32_t folded = Fold(codepoint);
  const int32_t kb = KeyIndexOf(folded);
  if (kb >= 0) keys.push_back(static_cast<int16_t>(kb));
  // A letter that folds to itself and has a key is finished here: it has no other spelling to look
  // up.
  if (lower == folded && kb >= 0) return keys;
  const std::vector<int32_t>& expansion = GetLetterExpansion(lower);
  if (!expansion.empty()) {
    const int32_t ka = KeyIndexOf(expansion[0]);
    // For ä the folded letter and the first letter of "ae" are both a, so the check against `kb`
    // keeps that key from being listed twice. A layout with its own ä key gives a, then ä.
    if (ka >= 0 && ka != kb) keys.push_back(static_cast<int16_t>(ka));
  }
  const int32_t kc = KeyIndexOf(lower);
  if (kc >= 0 && kc != kb) keys.push_back(static_cast<int16_t>(kc));
  return keys;
}

bool Keyboard::KeyMatchesCodepoint(int32_t codepoint, int16_t key) const {
  return key == static_cast<int16_t>(KeyIndexOf(Fold(codepoint))) ||
         key == static_cast<int16_t>(KeyIndexOf(Lower(codepoint)));
}

int32_t Keyboard::SecondKeyOfExpansion(int32_t codepoint, int16_t key) const {
  const std::vector<int32_t>& expansion = GetLetterExpansion(Lower(codepoint));
  if (expansion.empty()) return -1;
  // For ä, the key of a leads to the key of e, or to -1 if the layout has no e; any other key on
  // the layout gives -1.
  if (static_cast<int16_t>(KeyIndexOf(expansion[0])) != key) return -1;
  return KeyIndexOf(expansion[1]);
}

int32_t Keyboard::LowercaseCodepoint(int32_t codepoint) {
  // The table holds 16-bit values, and ASCII capitals are left to Lower.
  if (codepoint < 0x80 || codepoint > 0xFFFF) return codepoint;
  const uint16_t(*end)[2] = kLowercasePairs + kLowercasePairCount;
  // The binary search needs the pairs sorted by their first value. It stops at the first pair not
  // below the code point, which may belong to another letter, hence the equality check after it.
  const uint16_t(*found)[2] =
      std::lower_bound(kLowercasePairs, end, codepoint,
                       [](const uint16_t(&pair)[2], int32_t value) { return pair[0] < value; });
  if (found != end && (*found)[0] == codepoint) return (*found)[1];
  return codepoint;
}

int32_t Keyboard::Lower(int32_t codepoint) {
  if (codepoint >= 'A' && codepoint <= 'Z') return codepoint + 32;
  return LowercaseCodepoint(codepoint);
}

int32_t Keyboard::BaseLetter(int32_t codepoint) {
  if (codepoint < 0 || codepoint >= kBaseLetterCount) return codepoint;
  return kBaseLetters[codepoint];
}

// Ä is lowered to ä and then reduced to a. The second lowering catches base letters that come out
// of the table as capitals.
int32_t Keyboard::Fold(int32_t codepoint) { return Lower(BaseLetter(Lower(codepoint))); }

// Expects a code point that is already lowered, since Ä itself would get the empty list. A
// non-empty result has exactly two letters, which SecondKeyOfExpansion relies on. The vectors are
// never freed, so the returned references stay valid for the life of the program.
const std::vector<int32_t>& Keyboard::GetLetterExpansion(int32_t codepoint) {
  static const std::vector<int32_t>* const kNone = new std::vector<int32_t>();
  static const std::vector<int32_t>* const kAe = new std::vector<int32_t>{'a', 'e'};
  static const std::vector<int32_t>* const kOe = new std::vector<int32_t>{'o', 'e'};
  static const std::vector<int32_t>* const kUe = new std::vector<int32_t>{'u', 'e'};
  switch (codepoint) {
    case 0x00E4:
      return *kAe;
    case 0x00F6:
    case 0x0153:
      return *kOe;
    case 0x00FC:
      return *kUe;
    default:
      return *kNone;
  }
}

}  // namespace decoder
}  // namespace keyboard
