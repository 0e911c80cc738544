// Byte-driven state tables over UTF-8 text. A table walks the bytes of a text without decoding
// them into code points: each byte selects an entry of the current row, an entry below 240 names
// the next row and an entry of 240 or more ends the walk with an exit code. Validity checks,
// letter-case properties and case folding all run on such tables (the generated tables are
// declared in util/utf8/internal/utf8_tables.h).
//
//   int consumed;
//   if (Utf8StateTableScan(&kUtf8InterchangeValidTable, text, length, &consumed) != kExitOK) {
//     // text[consumed] starts the first character that is not valid for interchange
//   }

#ifndef UTIL_UTF8_INTERNAL_UTF8STATETABLE_H_
#define UTIL_UTF8_INTERNAL_UTF8STATETABLE_H_

#include <cstdint>
#include <string>

// One constant table. Rows hold 2^row_shift entries; the entry for byte b is the row's start
// plus b. The rows of the start block (the states at a character boundary) are 256 entries wide
// whatever row_shift is. Replacement data for an exit lies one, two or three rows further in the
// same column.
struct Utf8StateTable {
  uint32_t start_state;       // byte offset of the start row inside `entries`
  uint32_t start_block_size;  // entries from the start row that belong to boundary states
  uint32_t table_size;        // entries
  uint32_t max_expansion;     // output growth bound of a replacement table; 0 for the others
  uint32_t row_shift;         // 8 (256-entry rows) or 6 (64-entry rows)
  uint32_t entry_width;       // bytes per entry: 1
  uint32_t fast_low;          // lower end of the fast range, in all four bytes
  uint32_t fast_high;         // 0x80 minus the fast range's exclusive upper end, in all four bytes
  const uint8_t* entries;
  const uint8_t* remap_entries;  // 4 bytes per remap entry (replacement tables)
  const uint8_t* remap_bytes;    // bytes the remap entries add (replacement tables)
  const uint8_t* fast_exit;      // 256 flags: nonzero for a byte that may stop or change the walk
};

// Exit codes. Entries of 240 and above; 239 is produced by the walks only.
enum Utf8StateTableExit {
  kExitDstSpaceFull = 239,  // output full
  kExitIllegalStructure = 240,
  kExitOK = 241,              // whole input done
  kExitReject = 242,          // the character does not qualify
  kExitReplace1 = 243,        // last output byte := entry one row further
  kExitReplace2 = 244,        // last two := entries two and one rows further
  kExitReplace3 = 245,        // last three := entries three, two and one rows further
  kExitReplace21 = 246,       // drop one byte, then last := one row further
  kExitReplace31 = 247,       // drop two bytes, then last := one row further
  kExitReplace32 = 248,       // drop one byte, then last two := two and one rows further
  kExitReplaceOffset1 = 249,  // remap entry indexed by the entry one row further
  kExitReplaceOffset2 = 250,  // remap entry indexed by (two rows further) << 8 | one row further
  kExitReplace1S0 = 251,      // last output byte := entry 256 entries further
  kExitDoAgain = 253,         // stop; the caller runs its fast path again from this byte
};

// Records how a replacement walk edited its input, as a string of edit codes: each code is one
// byte (operation << 6) | (length & 0x3F), operation 1 copy, 2 insert, 3 delete; a length above 63
// is preceded by its higher 6-bit groups (bits 30 down to 6, leading zero groups left out) as
// bytes of operation 0. Consecutive calls of one operation merge into one code.
class EditOffsetRecorder {
 public:
  EditOffsetRecorder() = default;
  EditOffsetRecorder(const EditOffsetRecorder&) = delete;
  EditOffsetRecorder& operator=(const EditOffsetRecorder&) = delete;

  void Copy(int n) { Record(kCopy, n); }
  void Insert(int n) { Record(kInsert, n); }
  void Delete(int n) { Record(kDelete, n); }

  // Emits the pending operation; edits() then holds every recorded edit.
  void Flush() { Emit(); }
  const std::string& edits() const { return edits_; }

 private:
  enum Op { kNone = 0, kCopy = 1, kInsert = 2, kDelete = 3 };
  void Record(Op op, int n);
  void Emit();

  std::string edits_;
  Op pending_op_ = kNone;
  int pending_length_ = 0;
};

// Walks `text` from the start state, skipping bytes of the table's fast range eight at a time.
// Stores in *bytes_consumed how far the text qualifies, backed up to a character boundary, and
// returns the exit code that stopped the walk: kExitOK when every byte was consumed.
int Utf8StateTableScan(const Utf8StateTable* table, const char* text, int length,
                       int* bytes_consumed);

// As Utf8StateTableScan, skipping runs of ASCII first; for tables that pass every ASCII byte.
int Utf8StateTableScanFastAscii(const Utf8StateTable* table, const char* text, int length,
                                int* bytes_consumed);

// True when the entry reached by the last byte of the character at `character` is nonzero. The
// character must be complete and well-formed; it is not checked.
bool Utf8StateTableLookup(const Utf8StateTable* table, const char* character);

// Copies `source` to `destination` through a replacement table. `is_plain_text` clear selects the
// alternate of a remap entry that has one. Returns kExitOK when all of the source was consumed,
// kExitDstSpaceFull when the destination (which must be at least as long as the source) ran out,
// or the exit code that stopped the walk; the counts always end at a character boundary.
int GenericReplace(const Utf8StateTable* table, const char* source, int source_length,
                   char* destination, int destination_length, bool is_plain_text,
                   int* bytes_consumed, int* bytes_filled, int* chars_changed,
                   EditOffsetRecorder* recorder);

// Lowers A-Z while copying ASCII, four bytes at a time once the output is aligned. Returns
// kExitDoAgain before the first four-byte group that holds a byte of 0x80 or more, kExitOK when
// fewer than four bytes remain (which are left to the table walk), kExitDstSpaceFull when the
// destination is shorter than the source.
int CaseFoldAsciiStep(const char* source, int source_length, char* destination,
                      int destination_length, int* bytes_consumed, int* bytes_filled,
                      int* chars_changed);

// Full Unicode 7.0 case folding of structurally valid UTF-8: the ASCII step and the case-folding
// table in turn. Returns kExitOK, or kExitDstSpaceFull with the counts of the part folded so far.
int CaseFoldReplace(const char* source, int source_length, char* destination,
                    int destination_length, int* bytes_consumed, int* bytes_filled,
                    int* chars_changed);

#endif  // UTIL_UTF8_INTERNAL_UTF8STATETABLE_H_
