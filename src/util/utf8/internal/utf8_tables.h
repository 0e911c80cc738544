// The state tables of the library, generated from Unicode 7.0 data by
// tools/gen_utf8_state_tables.js (see there for the data source).

#ifndef UTIL_UTF8_INTERNAL_UTF8_TABLES_H_
#define UTIL_UTF8_INTERNAL_UTF8_TABLES_H_

#include "util/utf8/internal/utf8statetable.h"

// Scan tables. Structural validity passes every shortest-form encoding of a Unicode scalar
// value; it stops with 240 on illegal or truncated sequences and with 242 on encoded surrogates.
// Its fast range is 0x20-0x7F. Interchange validity also rejects (242) the control characters
// other than TAB, LF, FF and CR, U+007F-U+009F, U+FDD0-U+FDEF and U+xFFFE/U+xFFFF of every
// plane; its fast range is 0x20-0x7E.
extern const Utf8StateTable kUtf8StructurallyValidTable;
extern const Utf8StateTable kUtf8InterchangeValidTable;

// Replacement table of the full case folding (C and F mappings, no Turkic T mappings), for
// GenericReplace after CaseFoldAsciiStep. Only for structurally valid text.
extern const Utf8StateTable kUtf8CaseFoldTable;

// General Categories Lu, Lt and Ll of Unicode 7.0. A lookup table answers for one complete
// character (Utf8StateTableLookup); a span table passes the members and rejects (242) every
// other character (Utf8StateTableScan). Fast ranges: A-Z for upper, a-z for lower, none for title.
extern const Utf8StateTable kUpperLookupTable;
extern const Utf8StateTable kUpperSpanTable;
extern const Utf8StateTable kTitleLookupTable;
extern const Utf8StateTable kTitleSpanTable;
extern const Utf8StateTable kLowerLookupTable;
extern const Utf8StateTable kLowerSpanTable;

#endif  // UTIL_UTF8_INTERNAL_UTF8_TABLES_H_
