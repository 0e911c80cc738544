/*
 * Turns UTF-8 into UTF-16, has ICU reorder it as one paragraph and writes it back as UTF-8 of the
 * same length. The ICU calls in a conversion share one error code, which is checked after each
 * call that takes it. Text that is purely left-to-right skips the reordering. The optional map
 * comes from ICU in UTF-16 units and is renumbered to code points last.
 */
#include "i18n/bidi/bidiconverter.h"

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/port/logging.h"

namespace {

// Turns a map over UTF-16 units (logical unit -> visual unit) into one over code points: the
// entries of trail surrogates go, and every other visual position moves down by the number of
// trail surrogates placed at or before it.
void RenumberToCodePoints(const UChar* logical, int32_t units, std::vector<int32_t>* map) {
  std::vector<int32_t> trail_positions;
  std::vector<int32_t> kept;
  kept.reserve(units);
  for (int32_t i = 0; i < units; ++i) {
    if (U16_IS_TRAIL(logical[i])) {
      trail_positions.push_back((*map)[i]);
    } else {
      kept.push_back((*map)[i]);
    }
  }
  if (!trail_positions.empty()) {
    std::sort(trail_positions.begin(), trail_positions.end());
    for (int32_t& v : kept) {
      // Example: alef, U+10900, bet reversed have the unit map {3, 2, 1, 0} with the trail at 1.
      // Alef moves from 3 to 2, the lead from 2 to 1, and bet stays at 0.
      v -=
          static_cast<int32_t>(std::upper_bound(trail_positions.begin(), trail_positions.end(), v) -
                               trail_positions.begin());
    }
  }
  map->swap(kept);
}

}  // namespace

BidiConverter::BidiConverter(int reordering_mode, uint16_t write_options)
    : write_options_(write_options) {
  error_code_.reset();
  bidi_converter_ = ubidi_openSized(0, 0, error_code_);
  CHECK(bidi_converter_) << "Error creating the UBiDi converter: " << error_code_.errorName();
  ubidi_setReorderingMode(bidi_converter_, static_cast<UBiDiReorderingMode>(reordering_mode));
}

BidiConverter::~BidiConverter() { ubidi_close(bidi_converter_); }

bool BidiConverter::CheckStatus() {
  if (error_code_.isFailure()) {
    LOG(ERROR) << "Error in third-party ICU library: " << error_code_.errorName();
    // ICU functions return at once when handed a failing code, so without this reset one bad text
    // would fail every later conversion.
    error_code_.reset();
    return false;
  }
  return true;
}

bool BidiConverter::Convert(bool rtl, const char* text, int32_t length, char* out,
                            std::vector<int32_t>* map) {
  if (length == 0) return true;
  if (length < 0) {
    LOG(ERROR) << "Invalid text length for bidi conversion: " << length;
    return false;
  }
  // UTF-16 never needs more units than UTF-8 has bytes.
  std::unique_ptr<UChar[]> logical(new UChar[length]);
  int32_t units = 0;
  u_strFromUTF8(logical.get(), length, &units, text, length, error_code_);
  if (!CheckStatus()) return false;

  // ICU keeps a pointer to this text instead of a copy, so the buffer must live until the last
  // query below.
  ubidi_setPara(bidi_converter_, logical.get(), units, rtl ? 1 : 0, nullptr, error_code_);
  if (!CheckStatus()) return false;

  if (ubidi_getDirection(bidi_converter_) == UBIDI_LTR) {
    memmove(out, text, length);  // the caller may convert in place
    if (map != nullptr) {
      map->resize(units);
      for (int32_t i = 0; i < units; ++i) (*map)[i] = i;
      RenumberToCodePoints(logical.get(), units, map);
    }
    return true;
  }

  std::unique_ptr<UChar[]> visual(new UChar[length]);
  const int32_t reordered_len =
      ubidi_writeReordered(bidi_converter_, visual.get(), length, write_options_, error_code_);
  if (!CheckStatus()) return false;
  if (reordered_len != units) {
    LOG(ERROR) << "Output must be the same length as input.";
    return false;
  }

  int32_t out_length = 0;
  // The input was fully read into UTF-16 by now, so out may overlap it. A result longer than
  // length fails as a buffer overflow; a shorter one is caught by the comparison below.
  u_strToUTF8(out, length, &out_length, visual.get(), reordered_len, error_code_);
  if (!CheckStatus()) return false;
  if (out_length != length) {
    LOG(ERROR) << "Converted output string differs in length from "
               << "input string, which makes no sense (" << out_length << " vs. " << length << ").";
    return false;
  }

  if (map != nullptr) {
    map->resize(units);
    ubidi_getLogicalMap(bidi_converter_, map->data(), error_code_);
    if (!CheckStatus()) return false;
    RenumberToCodePoints(logical.get(), units, map);
  }
  return true;
}
