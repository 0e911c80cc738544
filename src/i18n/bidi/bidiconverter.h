// BidiConverter: reorders UTF-8 text between logical order (as stored) and visual order (as
// shown) with ICU's bidirectional algorithm, by default mirroring characters that have a
// mirrored form.
// One converter holds one ICU object whose paragraph changes on every call: calls on one
// converter must not overlap.
//
//   BidiConverter to_visual(0);  // ICU reordering mode: 0 logical to visual, 5 visual back
//   std::string out(text.size(), '\0');
//   std::vector<int32_t> map;  // logical code point -> visual code point position
//   if (to_visual.Convert(/*rtl=*/true, text.data(), text.size(), &out[0], &map)) ...

#ifndef I18N_BIDI_BIDICONVERTER_H_
#define I18N_BIDI_BIDICONVERTER_H_

#include <unicode/errorcode.h>
#include <unicode/ubidi.h>

#include <cstdint>
#include <vector>

class BidiConverter {
 public:
  // `reordering_mode` is ICU's UBiDiReorderingMode; ICU ignores values outside 0-6.
  // `write_options` are ICU's ubidi_writeReordered options (default: mirroring only).
  explicit BidiConverter(int reordering_mode, uint16_t write_options = UBIDI_DO_MIRRORING);
  ~BidiConverter();
  BidiConverter(const BidiConverter&) = delete;
  BidiConverter& operator=(const BidiConverter&) = delete;

  // Converts `length` bytes of UTF-8 at `text` as one paragraph of base direction right-to-left
  // (`rtl`) or left-to-right, writing exactly `length` bytes to `out`, which must hold that many.
  // With `map`, stores for each code point of the input its code-point position in the output.
  // Returns false, with an ERROR log line, when ICU refuses the text (invalid UTF-8, ...) or
  // the output would not have the input's length; the converter stays usable.
  bool Convert(bool rtl, const char* text, int32_t length, char* out, std::vector<int32_t>* map);

 private:
  // False, after logging and clearing the error, when the last ICU call failed.
  bool CheckStatus();

  UBiDi* bidi_converter_;
  uint16_t write_options_;
  icu::ErrorCode error_code_;
};

#endif  // I18N_BIDI_BIDICONVERTER_H_
