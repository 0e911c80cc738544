/*
 * Walks UTF-8 text byte by byte through constant tables, either to find how far it qualifies or to
 * copy it with characters replaced. In both kinds of walk the current row is the state, and a row
 * inside the start block means that no character is in progress. A walk that stops in another row
 * is backed up to the lead byte. The replacing walk copies a byte first and then patches the
 * output behind it, keeping at least as much output room as there is input left. Case folding
 * alternates an ASCII loop with that walk, and kExitDoAgain passes control between them.
 */
#include "util/utf8/internal/utf8statetable.h"

#include <cstring>

#include "base/port/logging.h"
#include "util/utf8/internal/utf8_tables.h"

namespace {

inline uint32_t Load32(const uint8_t* p) {
  // Little-endian whatever the host, so that the fast-range arithmetic sees bytes in text order.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline bool IsTrail(uint8_t b) { return (b & 0xC0) == 0x80; }

// Steps back at least one byte, then on over continuation bytes, never before `begin`: from the
// byte after a character in progress to its lead byte.
inline const uint8_t* BackToLead(const uint8_t* p, const uint8_t* begin) {
  do {
    --p;
  } while (p > begin && IsTrail(*p));
  return p;
}

// The size counts entries, not rows: with a start block of 512 and 64-entry rows, state 8 lies at
// 8 << 6 = 512 and is therefore already inside a character.
inline bool InStartBlock(const Utf8StateTable* st, const uint8_t* row, const uint8_t* row0) {
  return static_cast<uint32_t>(row - row0) < st->start_block_size;
}

// The eight-byte skip of Utf8StateTableScan: passes groups of bytes in the fast range or whose
// fast-exit flags are clear.
const uint8_t* FastSkip(const Utf8StateTable* st, const uint8_t* src, const uint8_t* limit) {
  const uint8_t* fe = st->fast_exit;
  // The range test cannot tell which bytes outside the range are harmless, so a table without
  // flags gets no skip.
  if (fe == nullptr) return src;
  while (limit - src >= 8) {
    uint32_t w0 = Load32(src);
    uint32_t w1 = Load32(src + 4);
    // A byte outside the range sets a top bit. For a range of 0x20 up to but excluding 0x7F, the
    // constants repeat 0x20 and 0x01: 0x1F - 0x20 wraps to 0xFF and 0x7F + 0x01 gives 0x80, while
    // 0x41 gives 0x21 and 0x42. A hit only leads to the exact test by flags.
    uint32_t out =
        (w0 - st->fast_low) | (w0 + st->fast_high) | (w1 - st->fast_low) | (w1 + st->fast_high);
    if ((out & 0x80808080u) != 0) {
      if ((fe[src[0]] | fe[src[1]] | fe[src[2]] | fe[src[3]]) != 0) break;
      if ((fe[src[4]] | fe[src[5]] | fe[src[6]] | fe[src[7]]) != 0) {
        src += 4;
        break;
      }
    }
    src += 8;
  }
  return src;
}

// The inner loop of GenericReplace: copies source bytes and walks their entries until an exit
// code, which it returns with the byte that gave it consumed and copied; -1 at the end of input.
template <int kShift>
inline int CopyWalk(const uint8_t* row0, const uint8_t** row_io, const uint8_t** src_io,
                    const uint8_t* limit, uint8_t** dst_io) {
  const uint8_t* row = *row_io;
  const uint8_t* src = *src_io;
  uint8_t* dst = *dst_io;
  int e = -1;
  while (src < limit) {
    const uint8_t c = *src++;
    *dst++ = c;
    const int entry = row[c];
    if (entry >= kExitIllegalStructure) {
      e = entry;
      break;
    }
    // Reached only for a next state, so after an exit the row is still the one that held the exit
    // code. GenericReplace finds the replacement data relative to it.
    row = row0 + (static_cast<uint32_t>(entry) << kShift);
  }
  *row_io = row;
  *src_io = src;
  *dst_io = dst;
  return e;
}

// A-Z to a-z, everything else to itself.
struct AsciiFoldMap {
  uint8_t map[128];
  constexpr AsciiFoldMap() : map() {
    for (int i = 0; i < 128; ++i) map[i] = static_cast<uint8_t>(i >= 'A' && i <= 'Z' ? i + 32 : i);
  }
};
constexpr AsciiFoldMap kAsciiFold;

}  // namespace

// Empty edits are dropped before the operation is compared, so copy 3, delete 0, copy 2 still
// merges into copy 5.
void EditOffsetRecorder::Record(Op op, int n) {
  if (n <= 0) return;
  if (op != pending_op_) {
    Emit();
    pending_op_ = op;
  }
  pending_length_ += n;
}

void EditOffsetRecorder::Emit() {
  uint32_t length = static_cast<uint32_t>(pending_length_);
  if (length == 0) return;
  if (length > 63) {
    bool leading = true;
    for (int shift = 30; shift >= 6; shift -= 6) {
      uint32_t group = (length >> shift) & 0x3F;
      // Only leading zero groups may go. A length of 4096 is 1 << 12 and needs its inner zero: a
      // copy becomes 0x01, 0x00, 0x40.
      if (group == 0 && leading) continue;
      leading = false;
      edits_.push_back(static_cast<char>(group));
    }
  }
  edits_.push_back(static_cast<char>((pending_op_ << 6) | (length & 0x3F)));
  pending_length_ = 0;
}

int Utf8StateTableScan(const Utf8StateTable* st, const char* text, int length,
                       int* bytes_consumed) {
  *bytes_consumed = 0;
  if (length <= 0) return kExitOK;
  const uint8_t* begin = reinterpret_cast<const uint8_t*>(text);
  const uint8_t* src = begin;
  const uint8_t* limit = begin + length;
  const uint8_t* row0 = st->entries + st->start_state;
  const int shift = static_cast<int>(st->row_shift);
  for (;;) {
    // The flags know nothing of the row, so the skip is valid only at a character boundary; each
    // pass of this loop starts at one, in the start row.
    src = FastSkip(st, src, limit);
    if (src >= limit) {
      *bytes_consumed = length;
      return kExitOK;
    }
    const uint8_t* row = row0;
    int e = 0;
    while (src < limit) {
      e = row[*src];
      if (e >= kExitIllegalStructure) break;
      ++src;
      row = row0 + (static_cast<uint32_t>(e) << shift);
    }
    const bool boundary = InStartBlock(st, row, row0);
    if (src >= limit) {
      if (boundary) {
        *bytes_consumed = length;
        return kExitOK;
      }
      *bytes_consumed = static_cast<int>(BackToLead(src, begin) - begin);
      return kExitIllegalStructure;
    }
    // At a boundary the stopping byte itself starts the rejected character. Otherwise the
    // character began earlier: in "ab", C3 A0, C3, "A" the walk stops at offset 5 and backs up to
    // 4.
    if (!boundary) src = BackToLead(src, begin);
    if (e != kExitDoAgain) {
      *bytes_consumed = static_cast<int>(src - begin);
      return e;
    }
  }
}

int Utf8StateTableScanFastAscii(const Utf8StateTable* st, const char* text, int length,
                                int* bytes_consumed) {
  const uint8_t* begin = reinterpret_cast<const uint8_t*>(text);
  const uint8_t* src = begin;
  // A negative length becomes an empty range, which scans as kExitOK with nothing consumed.
  const uint8_t* limit = begin + (length > 0 ? length : 0);
  int e;
  do {
    while (limit - src >= 8 && ((Load32(src) | Load32(src + 4)) & 0x80808080u) == 0) src += 8;
    int consumed;
    e = Utf8StateTableScan(st, reinterpret_cast<const char*>(src), static_cast<int>(limit - src),
                           &consumed);
    src += consumed;
  } while (e == kExitDoAgain);
  *bytes_consumed = static_cast<int>(src - begin);
  return e;
}

bool Utf8StateTableLookup(const Utf8StateTable* st, const char* character) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(character);
  const uint8_t* row0 = st->entries + st->start_state;
  const int shift = static_cast<int>(st->row_shift);
  const uint8_t lead = p[0];
  uint32_t v = row0[lead];
  int more = 0;
  if (lead >= 0x80) more = (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : 3;
  // Each value but the last names a row; the last one is the property itself, so it is not
  // compared with the exit codes.
  for (int i = 1; i <= more; ++i) v = row0[(v << shift) + p[i]];
  return v != 0;
}

int GenericReplace(const Utf8StateTable* st, const char* source, int source_length,
                   char* destination, int destination_length, bool is_plain_text,
                   int* bytes_consumed, int* bytes_filled, int* chars_changed,
                   EditOffsetRecorder* recorder) {
  *bytes_consumed = 0;
  *bytes_filled = 0;
  *chars_changed = 0;
  // Establishes the rule that the output left is never shorter than the input left, which lets
  // CopyWalk write without a bounds check.
  if (destination_length < source_length) return kExitDstSpaceFull;
  const uint8_t* begin = reinterpret_cast<const uint8_t*>(source);
  const uint8_t* src = begin;
  const uint8_t* limit = begin + (source_length > 0 ? source_length : 0);
  uint8_t* out = reinterpret_cast<uint8_t*>(destination);
  uint8_t* dst = out;
  uint8_t* const dst_limit = out + destination_length;
  const uint8_t* recorded = src;  // source position up to which edits are recorded
  const uint8_t* row0 = st->entries + st->start_state;
  const int shift = static_cast<int>(st->row_shift);
  const uint8_t* row = row0;
  int changes = 0;
  int e = kExitOK;

  // A drop of `drop` output bytes and an addition of `add` bytes for the character just read.
  auto record = [&](int drop, int add) {
    if (recorder == nullptr || drop == add) return;
    // The source is already past the replaced character. If "a" and a three-byte character are
    // read and that character shrinks to one byte, the stretch is 4 and the edits are copy 2,
    // delete 2. Replacements of equal length stay inside the copied stretch.
    int stretch = static_cast<int>(src - recorded);
    if (add > drop) {
      recorder->Copy(stretch);
      recorder->Insert(add - drop);
    } else {
      recorder->Copy(stretch - (drop - add));
      recorder->Delete(drop - add);
    }
    recorded = src;
  };

  bool stopped = false;
  for (;;) {
    e = shift == 8 ? CopyWalk<8>(row0, &row, &src, limit, &dst)
                   : CopyWalk<6>(row0, &row, &src, limit, &dst);
    if (e < 0) break;  // input ended
    const uint8_t c = src[-1];
    const bool boundary = InStartBlock(st, row, row0);
    // Start block rows are 256 entries wide even in a 64-entry table, so the same exit code finds
    // its data 256 entries on at a boundary and 64 entries on inside a character.
    const ptrdiff_t w = boundary ? 256 : (ptrdiff_t{1} << shift);
    const uint8_t* data = row + c;  // the data k rows further is data[k * w]
    const uint8_t* next_row = row0;
    switch (e) {
      case kExitReplace1:
        dst[-1] = data[w];
        break;
      case kExitReplace2:
        dst[-2] = data[2 * w];
        dst[-1] = data[w];
        break;
      case kExitReplace3:
        dst[-3] = data[3 * w];
        dst[-2] = data[2 * w];
        dst[-1] = data[w];
        break;
      case kExitReplace21:
        --dst;
        dst[-1] = data[w];
        record(1, 0);
        break;
      case kExitReplace31:
        dst -= 2;
        dst[-1] = data[w];
        record(2, 0);
        break;
      case kExitReplace32:
        --dst;
        dst[-2] = data[2 * w];
        dst[-1] = data[w];
        record(1, 0);
        break;
      case kExitReplace1S0:
        dst[-1] = data[256];
        break;
      case kExitReplaceOffset1:
      case kExitReplaceOffset2: {
        uint32_t index = data[w];
        // The second data row supplies the high byte: 0x01 and 0x02 give index 0x102, the remap
        // entry at byte 1032.
        if (e == kExitReplaceOffset2) index |= static_cast<uint32_t>(data[2 * w]) << 8;
        const uint8_t* entry = st->remap_entries + 4 * index;
        // Taken before the move to the alternate, so the drop is that of the first entry in either
        // case. The alternate supplies its own addition and next-state flag.
        const int drop = entry[0] & 0x7F;
        if (!is_plain_text && (entry[1] & 0x80) != 0) entry += 4;
        const int add = entry[1] & 0x7F;
        const uint8_t* bytes = st->remap_bytes + (entry[2] | entry[3] << 8);
        // Tested before the output is touched, so that a refused character can be taken back as
        // plain copied bytes. With "xx" growing to two bytes each and room for 3, the first leaves
        // 1 for 1; the second would need one byte more than there is.
        if ((dst_limit - dst) + drop - add < limit - src) {
          e = kExitDstSpaceFull;
          stopped = true;
          break;
        }
        dst -= drop;
        memcpy(dst, bytes, add);
        dst += add;
        record(drop, add);
        // The next state is stored right after the added bytes, so it is found by the length of
        // the addition.
        if ((entry[0] & 0x80) != 0) next_row = row0 + (static_cast<uint32_t>(bytes[add]) << shift);
        break;
      }
      default:  // 240, 242, 253 and any code this walk does not replace with
        stopped = true;
        break;
    }
    if (stopped) {
      // The stopping byte goes back, and so does the rest of a character in progress.
      --src;
      --dst;
      if (!boundary) {
        const uint8_t* lead = BackToLead(src, begin);
        // The bytes of an unreplaced character were copied one for one, so both pointers go back
        // by the same distance.
        dst -= src - lead;
        src = lead;
      }
      break;
    }
    ++changes;
    row = next_row;
  }
  if (!stopped) {
    e = kExitOK;
    if (!InStartBlock(st, row, row0)) {
      const uint8_t* lead = BackToLead(src, begin);
      dst -= src - lead;
      src = lead;
      e = kExitIllegalStructure;
    }
  }
  if (recorder != nullptr && src > recorded) recorder->Copy(static_cast<int>(src - recorded));
  *bytes_consumed = static_cast<int>(src - begin);
  *bytes_filled = static_cast<int>(dst - out);
  *chars_changed = changes;
  // A caller that loops on kExitDoAgain, as CaseFoldReplace does, would never end if the walk
  // returned it without progress.
  CHECK((e != kExitDoAgain) || (*bytes_consumed > 0))
      << "Internal error: GenericReplace source pointer did not advance.";
  return e;
}

int CaseFoldAsciiStep(const char* source, int source_length, char* destination,
                      int destination_length, int* bytes_consumed, int* bytes_filled,
                      int* chars_changed) {
  *bytes_consumed = 0;
  *bytes_filled = 0;
  *chars_changed = 0;
  if (destination_length < source_length) return kExitDstSpaceFull;
  const uint8_t* src = reinterpret_cast<const uint8_t*>(source);
  uint8_t* dst = reinterpret_cast<uint8_t*>(destination);
  const int n = source_length > 0 ? source_length : 0;
  int i = 0;
  int changes = 0;
  int e = kExitOK;
  // It is the output address that gets aligned, not the source. A byte of 0x80 or more also ends
  // this loop, and the group test below then sees it if four bytes remain.
  while (i < n && (reinterpret_cast<uintptr_t>(dst + i) & 3) != 0 && src[i] < 0x80) {
    dst[i] = kAsciiFold.map[src[i]];
    changes += dst[i] != src[i];
    ++i;
  }
  while (n - i >= 4) {
    const uint32_t group = Load32(src + i);
    if ((group & 0x80808080u) != 0) {
      e = kExitDoAgain;
      break;
    }
    // Capitals, 0x41 to 0x5A, have bit 0x20 clear, so a group with that bit set in all four bytes
    // holds none. Others such as '@' merely take the slower path and map to themselves.
    if ((group & 0x20202020u) == 0x20202020u) {
      memcpy(dst + i, src + i, 4);
    } else {
      for (int k = i; k < i + 4; ++k) {
        dst[k] = kAsciiFold.map[src[k]];
        changes += dst[k] != src[k];
      }
    }
    i += 4;
  }
  *bytes_consumed = i;
  *bytes_filled = i;
  *chars_changed = changes;
  return e;
}

int CaseFoldReplace(const char* source, int source_length, char* destination,
                    int destination_length, int* bytes_consumed, int* bytes_filled,
                    int* chars_changed) {
  int consumed = 0;
  int filled = 0;
  int changes = 0;
  int e = kExitOK;
  do {
    if (consumed < source_length) {
      int c, f, ch;
      e = CaseFoldAsciiStep(source + consumed, source_length - consumed, destination + filled,
                            destination_length - filled, &c, &f, &ch);
      consumed += c;
      filled += f;
      changes += ch;
      // The table walk's code replaces that of the ASCII step whenever input is left. A full
      // destination is not lost, since GenericReplace makes the same length test on the same
      // remainder.
      if (consumed < source_length) {
        e = GenericReplace(&kUtf8CaseFoldTable, source + consumed, source_length - consumed,
                           destination + filled, destination_length - filled, false, &c, &f, &ch,
                           nullptr);
        consumed += c;
        filled += f;
        changes += ch;
      }
    }
  } while (e == kExitDoAgain);
  *bytes_consumed = consumed;
  *bytes_filled = filled;
  *chars_changed = changes;
  return e;
}
