// Runs every walk over arbitrary bytes: the scans, the letter-case tables, the case-folding
// replacement (also on bytes that are not UTF-8) and the repairs, and checks what they promise.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/utf8/internal/unicodetext.h"
#include "util/utf8/internal/unilib.h"
#include "util/utf8/internal/utf8_tables.h"
#include "util/utf8/internal/utf8statetable.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  // An exact-size copy, so that a read past the input is a read past the allocation.
  std::vector<char> bytes(data, data + size);
  const char* text = bytes.data();
  const int n = static_cast<int>(size);

  int consumed;
  for (const Utf8StateTable* t : {&kUtf8StructurallyValidTable, &kUtf8InterchangeValidTable,
                                  &kUpperSpanTable, &kTitleSpanTable, &kLowerSpanTable}) {
    Utf8StateTableScan(t, text, n, &consumed);
    Require(consumed >= 0 && consumed <= n);
  }

  std::vector<char> out(4 * size + 16);
  int filled, changes;
  CaseFoldReplace(text, n, out.data(), static_cast<int>(out.size()), &consumed, &filled, &changes);
  Require(consumed >= 0 && consumed <= n && filled >= 0 && filled <= static_cast<int>(out.size()));

  std::string valid = UniLib::CopyReplacingInvalid(text, n, '?');
  Require(UniLib::IsStructurallyValid(valid.data(), static_cast<int>(valid.size())));
  std::string folded = CaseFoldUtf8(valid);
  Require(UniLib::IsStructurallyValid(folded.data(), static_cast<int>(folded.size())));
  Require(CaseFoldUtf8(folded) == folded);

  std::string repaired(text, size);
  repaired.resize(RepairToInterchangeValid(&repaired[0], n));
  Require(UniLib::IsInterchangeValid(repaired.data(), static_cast<int>(repaired.size())));

  UnicodeText unicode;
  unicode.WrapUtf8(repaired.data(), static_cast<int>(repaired.size()));
  int count = 0;
  for (UnicodeText::Iterator it = unicode.begin(); it != unicode.end(); ++it, ++count) {
    const char* p = it.utf8_data();
    Utf8StateTableLookup(&kUpperLookupTable, p);
    Utf8StateTableLookup(&kTitleLookupTable, p);
    Utf8StateTableLookup(&kLowerLookupTable, p);
  }
  Require(count == unicode.CodepointCount());
  return 0;
}
