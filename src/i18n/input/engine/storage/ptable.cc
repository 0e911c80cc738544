/*
 * Stores value ids in one array of 32-bit slots and hands out ranges of it, keeping the free runs
 * linked through the unused slots. The slot count n sits in header_, while slots_ may have spare
 * capacity beyond n. Changes check their arguments first, call MakeWritable before any PutSlot,
 * and then relink runs through WriteFreeRun. Allocation reserves room before it alters the list,
 * and freeing merges neighbours at once, so runs stay apart and in ascending order. Load accepts
 * bytes after checking the whole list, because the later walks and merges build on that shape.
 */
#include "i18n/input/engine/storage/ptable.h"

#include <cstring>

#include "base/port/logging.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/crc_calculator.h"
#include "i18n/input/engine/storage/storage_persister.h"

namespace i18n_input {
namespace engine {
namespace {

constexpr char kMagic[8] = {'P', '-', 'T', 'A', 'B', 'L', 'E', '\0'};
constexpr uint32_t kFileHeaderSize = 24;  // Magic, checksum, header.
constexpr uint32_t kHeaderSize = 8;       // Reserved, n.
constexpr uint32_t kOccupied = 0x80000000u;
constexpr uint32_t kValueMask = 0x7fffffffu;
// Applied after the two tag bits are shifted out, so it covers the link without the occupied bit.
constexpr uint32_t kLinkMask = 0x1fffffffu;
constexpr uint32_t kTagMask = 3;

using Range = PTable::Range;

const Range kNone = PTable::kNoRun;
// The list head as a range. It passes IsValidRange, which lets WriteFreeRun treat it like any
// other neighbour.
const Range kHead = {0, 2};

bool Exists(const Range& range) { return range.start >= 0 && range.length > 0; }

// 5 becomes 6 and 6 stays 6. The 64-bit argument keeps n + 1 from wrapping.
uint32_t RoundUpToEven(uint64_t n) { return static_cast<uint32_t>((n + 1) & ~uint64_t{1}); }

}  // namespace

PTable::PTable() {}

PTable::~PTable() {}

// Does no bounds check: callers compare the index with n first.
uint32_t PTable::Slot(uint32_t index) const { return DecodeFixed32(slots_.data() + 4 * index); }

void PTable::PutSlot(uint32_t index, uint32_t value) {
  // MakeWritable has run: the chunk is private and mutable_data allocates nothing.
  memcpy(slots_.mutable_data() + 4 * index, &value, sizeof(value));
}

// Answers 0 until a header is present. Index and range checks compare with this count, so they all
// fail on a table without Init or Load.
uint32_t PTable::slot_count() const {
  return header_.size() < kHeaderSize ? 0 : DecodeFixed32(header_.data() + 4);
}

void PTable::SetSlotCount(uint32_t n) { memcpy(header_.mutable_data() + 4, &n, sizeof(n)); }

// Must succeed before PutSlot or SetSlotCount runs, since neither checks the pointer it writes
// through.
bool PTable::MakeWritable() {
  return header_.mutable_data() != nullptr && slots_.mutable_data() != nullptr;
}

// Builds both chunks in locals, so a failed allocation leaves the current table as it was.
bool PTable::Init() {
  MemoryChunk header;
  MemoryChunk slots;
  if (!header.Resize(kHeaderSize) || !slots.Resize(2 * 4)) return false;
  const uint32_t header_words[2] = {0, 2};
  memcpy(header.mutable_data(), header_words, sizeof(header_words));
  // The head alone: a run of length 2 at slot 0 linking to itself.
  const uint32_t head[2] = {2, 0};
  memcpy(slots.mutable_data(), head, sizeof(head));
  header_ = header;
  slots_ = slots;
  return true;
}

uint32_t PTable::GetSerializedSize() const {
  const uint32_t n = slot_count();
  // Counts n slots, not the capacity of slots_: a fresh table gives 24 + 8 = 32.
  return n == 0 ? 0 : kFileHeaderSize + 4 * n;
}

uint64_t PTable::ComputeChecksum() const {
  CrcCalculator crc;
  crc.Init(64);
  const uint32_t n = slot_count();
  if (n > 0) {
    crc.Extend(header_.data(), kHeaderSize);
    // Stops at n, so spare capacity never affects the sum. Header and slots together are the same
    // bytes Load checks from offset 16 on.
    crc.Extend(slots_.data(), 4 * n);
  }
  return crc.low();
}

// Checks run from cheap to thorough, each relying on the one before: the header must be present
// before n is read, and the slots before they are summed. The member chunks are replaced after the
// last check, so a refusal changes load_error_ alone.
uint32_t PTable::Load(const MemoryChunk& chunk) {
  auto refuse = [this](const char* cause) {
    load_error_ = cause;
    return 0u;
  };
  const char* data = chunk.data();
  if (chunk.size() < kFileHeaderSize || memcmp(data, kMagic, sizeof(kMagic)) != 0) {
    return refuse("not a P-TABLE file");
  }
  const uint32_t n = DecodeFixed32(data + 20);
  // Computed in 64 bits: with n = 0x40000000, 4 * n would wrap to 0 in 32 bits and the size would
  // look like 24.
  const uint64_t size = kFileHeaderSize + 4 * static_cast<uint64_t>(n);
  if (size > chunk.size()) return refuse("slots cut short");
  CrcCalculator crc;
  crc.Init(64);
  crc.Extend(data + 16, static_cast<uint32_t>(size - 16));
  uint64_t stored;
  memcpy(&stored, data + 8, sizeof(stored));
  if (crc.low() != stored) return refuse("checksum mismatch");
  // A matching checksum says nothing about the links, so the list is still walked.
  if (!IsWellFormed(data + kFileHeaderSize, n)) return refuse("malformed free list");
  header_ = chunk.SubChunk(16, kHeaderSize);
  slots_ = chunk.SubChunk(kFileHeaderSize, 4 * n);
  load_error_.clear();
  return static_cast<uint32_t>(size);
}

// Goes through the table once, following the links and checking the slots between runs on the way.
// Example with n = 5 and slots 3 and 4 free: slot 0 is 3 * 4 + 2 = 14, slot 1 is 3, slot 2 is
// occupied, slot 3 is 2 (next 0, length 2) and slot 4 is 0. The walk visits run 3, ends at link 0,
// and finds slot 1 equal to the last run.
bool PTable::IsWellFormed(const char* slots, uint32_t n) {
  if (n < 2 || n >= kMaxSlots) return false;
  auto slot = [slots](uint32_t i) { return DecodeFixed32(slots + 4 * i); };
  const uint32_t head = slot(0);
  if ((head & kOccupied) != 0 || (head & kTagMask) != 2 || (slot(1) & kOccupied) != 0) {
    return false;
  }
  uint32_t previous = 0;  // Start of the previous run in the list.
  uint32_t end = 2;       // First slot after the previous run.
  // Links strictly ascend below n, so the walk ends within n steps.
  for (uint32_t run = (head >> 2) & kLinkMask; run != 0;) {
    // Ascending, and never adjacent to the previous run (the head excepted).
    if (run < end + (previous == 0 ? 0 : 1) || run >= n) return false;
    // A free slot between two runs would be on no list and could never be allocated.
    for (uint32_t i = end; i < run; ++i) {
      if ((slot(i) & kOccupied) == 0) return false;
    }
    const uint32_t first = slot(run);
    if ((first & kOccupied) != 0) return false;
    uint32_t length = first & kTagMask;
    if (length == 0) return false;
    // Tag 3 means three or more, so a stored length below 3 contradicts it.
    if (length == 3) {
      if (run + 2 >= n) return false;
      length = slot(run + 2);
      if (length < 3) return false;
    }
    // The length is an arbitrary 32-bit value here, so the sum is taken in 64 bits.
    if (static_cast<uint64_t>(run) + length > n) return false;
    // A run of one slot has no room for a back link, so there is nothing to compare.
    if (length >= 2 && slot(run + 1) != previous) return false;
    // InsertFreeRun clears just the first three slots of a run it merges and counts on these being
    // zero.
    for (uint32_t i = run + 3; i < run + length; ++i) {
      if (slot(i) != 0) return false;
    }
    previous = run;
    end = run + length;
    run = (first >> 2) & kLinkMask;
  }
  for (uint32_t i = end; i < n; ++i) {
    if ((slot(i) & kOccupied) == 0) return false;
  }
  // Closes the circle: the head's back link names the last run, or 0 when there is none.
  return slot(1) == previous;
}

// Writing stops at the first failure, so the persister may then hold part of a table.
bool PTable::Save(StoragePersisterInterface* persister) const {
  const uint32_t n = slot_count();
  if (persister == nullptr || n == 0) return false;
  const uint64_t checksum = ComputeChecksum();
  return persister->Write(kMagic, sizeof(kMagic)) &&
         persister->Write(&checksum, sizeof(checksum)) &&
         persister->Write(header_.data(), kHeaderSize) && persister->Write(slots_.data(), 4 * n);
}

int32_t PTable::GetValue(int32_t index) const {
  if (index < 2 || static_cast<uint32_t>(index) >= slot_count()) return -1;
  const uint32_t slot = Slot(index);
  return (slot & kOccupied) == 0 ? -1 : static_cast<int32_t>(slot & kValueMask);
}

bool PTable::GetValue(int32_t index, uint32_t* value) const {
  if (value == nullptr || index < 2 || static_cast<uint32_t>(index) >= slot_count()) return false;
  // For a free slot *value becomes 0xffffffff. No id can equal it, since ids have 31 bits.
  const int32_t v = GetValue(index);
  *value = static_cast<uint32_t>(v);
  return v != -1;
}

bool PTable::SetValue(int32_t index, int32_t value) {
  // A negative value has bit 31 set, the bit that marks occupancy. Refusals come before
  // MakeWritable, so they never copy a viewed table.
  if (index < 2 || static_cast<uint32_t>(index) >= slot_count() || value < 0) return false;
  // A free slot belongs to the free list: writing it would break the list.
  if (IsFreeSlot(index) || !MakeWritable()) return false;
  PutSlot(index, static_cast<uint32_t>(value) | kOccupied);
  return true;
}

// The sum is taken in 64 bits because start + length can exceed int32_t. The head {0, 2} counts as
// valid, so code that changes ranges also checks start >= 2.
bool PTable::IsValidRange(const Range& range) const {
  return range.start >= 0 && range.length > 0 &&
         static_cast<uint64_t>(range.start) + static_cast<uint64_t>(range.length) <= slot_count();
}

// True for slots 0 and 1 as well, which lets list walks start at the head. An index equal to n
// gives false, so callers may probe the slot behind a range.
bool PTable::IsFreeSlot(int32_t index) const {
  return index >= 0 && static_cast<uint32_t>(index) < slot_count() &&
         (Slot(index) & kOccupied) == 0;
}

// The index must be the first slot of a run. A second slot holds a back link, and its low bits
// would be read as a tag: a link of 5 would pass for length 1.
bool PTable::GetFreeRunLength(int32_t index, int32_t* length) const {
  if (length == nullptr || !IsFreeSlot(index)) return false;
  const uint32_t n = slot_count();
  uint32_t run_length = Slot(index) & kTagMask;
  if (run_length == 0) return false;
  if (run_length == 3) {
    if (static_cast<uint32_t>(index) + 2 >= n) return false;
    run_length = Slot(index + 2);
    if (run_length < 3 || run_length >= kMaxSlots) return false;
  }
  if (static_cast<uint64_t>(index) + run_length > n) return false;
  *length = static_cast<int32_t>(run_length);
  return true;
}

// After the last run this yields the head, so a start of 0 tells callers that the list has ended.
bool PTable::GetNextFreeRun(int32_t index, Range* next) const {
  if (next == nullptr || !IsFreeSlot(index)) return false;
  const int32_t start = static_cast<int32_t>((Slot(index) >> 2) & kLinkMask);
  int32_t length;
  if (!GetFreeRunLength(start, &length)) return false;
  *next = {start, length};
  return true;
}

bool PTable::GetPrevFreeRun(int32_t index, Range* prev) const {
  int32_t length;
  if (prev == nullptr || !GetFreeRunLength(index, &length)) return false;
  Range candidate;
  // Runs of two or more slots store their predecessor. A single slot does not, so the list is
  // walked from the head instead.
  if (length >= 2) {
    const int32_t start = static_cast<int32_t>(Slot(index + 1) & kValueMask);
    int32_t prev_length;
    if (!GetFreeRunLength(start, &prev_length)) return false;
    candidate = {start, prev_length};
  } else if (!FindPrevFreeRun(index, &candidate)) {
    return false;
  }
  // The back link must agree with the forward link.
  Range forward;
  if (!GetNextFreeRun(candidate.start, &forward) || forward.start != index) return false;
  *prev = candidate;
  return true;
}

// With runs at 4 and 9, index 7 and index 9 both give the run at 4, and index 3 gives the head.
// The step limit and the ascending check end the walk on a broken list.
bool PTable::FindPrevFreeRun(int32_t index, Range* prev) const {
  if (prev == nullptr || slot_count() < 2) return false;
  Range run = kHead;
  for (uint32_t steps = 0; steps <= slot_count(); ++steps) {
    Range next;
    if (!GetNextFreeRun(run.start, &next)) return false;
    if (next.start == 0 || next.start >= index) {
      *prev = run;
      return true;
    }
    if (next.start <= run.start) return false;  // Not ascending: a broken list.
    run = next;
  }
  return false;
}

// Finding nothing is a success with kNoRun; false means that the list is broken or absent.
bool PTable::FindFreeRun(int32_t count, Range* run) const {
  if (run == nullptr || slot_count() < 2) return false;
  Range current;
  if (!GetNextFreeRun(0, &current)) return false;
  for (uint32_t steps = 0; steps <= slot_count(); ++steps) {
    // Tested before the length, or the head's two slots would satisfy a small request.
    if (current.start == 0) {
      *run = kNone;
      return true;
    }
    if (current.length >= count) {
      *run = current;
      return true;
    }
    Range next;
    if (!GetNextFreeRun(current.start, &next)) return false;
    if (next.start != 0 && next.start <= current.start) return false;
    current = next;
  }
  return false;
}

bool PTable::FindAdjacentFreeRuns(const Range& range, Range* before, Range* after) const {
  if (before == nullptr || after == nullptr || !IsValidRange(range)) return false;
  Range found_after = kNone;
  const int32_t end = range.start + range.length;
  // The slot behind the range, if free, must start a run, because the range itself is expected to
  // be occupied.
  if (IsFreeSlot(end)) {
    int32_t length;
    if (!GetFreeRunLength(end, &length)) return false;
    found_after = {end, length};
  }
  Range found_before = kNone;
  // Excludes start 2, whose left neighbour is slot 1 of the head and must not be merged.
  if (range.start > 2 && IsFreeSlot(range.start - 1)) {
    // The run before the range precedes the run after it in the list, so a stored back link finds
    // it directly. For range {7, 3} between {4, 3} and {10, 2}, slot 11 holds 4. Without that
    // link, the free slots are scanned backwards.
    if (Exists(found_after) && found_after.length >= 2) {
      if (!GetPrevFreeRun(found_after.start, &found_before)) return false;
    } else {
      int32_t start = range.start - 1;
      while (start - 1 >= 2 && IsFreeSlot(start - 1)) --start;
      found_before = {start, range.start - start};
    }
    // The run found must end right before the range.
    int32_t length;
    if (!GetFreeRunLength(found_before.start, &length) ||
        found_before.start + length != range.start) {
      return false;
    }
    found_before.length = length;
  }
  *before = found_before;
  *after = found_after;
  return true;
}

bool PTable::GetFreeListNeighbours(const Range& run, Range* prev, Range* next) const {
  if (prev == nullptr || next == nullptr) return false;
  Range found_prev, found_next;
  if (!GetPrevFreeRun(run.start, &found_prev) || !GetNextFreeRun(run.start, &found_next)) {
    return false;
  }
  *prev = found_prev;
  *next = found_next;
  return true;
}

// Takes two calls to place a run: the one from its predecessor writes the run's back link, and the
// one to its successor writes its first slot and length. For run {5, 4} and next {12, 1}, slot 5
// becomes 12 * 4 + 3 = 51 and slot 7 becomes 4; next is too short for a back link.
bool PTable::WriteFreeRun(const Range& run, const Range& next) {
  if (!IsValidRange(run) || !IsValidRange(next) || !MakeWritable()) return false;
  const uint32_t tag = run.length < 3 ? static_cast<uint32_t>(run.length) : 3;
  PutSlot(run.start, static_cast<uint32_t>(next.start) * 4 + tag);
  if (run.length > 2) PutSlot(run.start + 2, static_cast<uint32_t>(run.length));
  if (next.length > 1) PutSlot(next.start + 1, static_cast<uint32_t>(run.start));
  return true;
}

bool PTable::InsertFreeRun(const Range& before, const Range& after, Range* range) {
  if (range == nullptr || !IsValidRange(*range) || range->start < 2) return false;
  Range merged = *range;
  if (Exists(before)) {
    if (before.start + before.length != range->start) return false;
    merged.start = before.start;
    merged.length += before.length;
  }
  if (Exists(after)) {
    if (range->start + range->length != after.start) return false;
    merged.length += after.length;
  }
  if (!IsValidRange(merged) || merged.start < 2) return false;

  Range prev, next;
  // The neighbours are read before anything is cleared, since their links lie in the slots cleared
  // below. Runs being absorbed drop out: prev comes from before's predecessor and next from
  // after's successor, when those runs exist.
  if (Exists(before)) {
    if (!GetPrevFreeRun(before.start, &prev) ||
        !GetNextFreeRun(Exists(after) ? after.start : before.start, &next)) {
      return false;
    }
  } else if (Exists(after)) {
    if (!GetFreeListNeighbours(after, &prev, &next)) return false;
  } else if (!FindPrevFreeRun(merged.start, &prev) || !GetNextFreeRun(prev.start, &next)) {
    return false;
  }
  if (!MakeWritable()) return false;
  // Zero the merged run. Past their first three slots the runs being merged hold zeros already.
  char* slots = slots_.mutable_data();
  auto zero = [slots](int32_t start, int32_t length) {
    memset(slots + 4 * static_cast<size_t>(start), 0, 4 * static_cast<size_t>(length));
  };
  // Clears the occupied bits of the freed slots. With before {4, 3}, range {7, 2} and after {9,
  // 1}, the merged run is {4, 6}.
  zero(range->start, range->length);
  if (Exists(before)) zero(before.start, before.length < 3 ? before.length : 3);
  if (Exists(after)) zero(after.start, after.length < 3 ? after.length : 3);
  if (!WriteFreeRun(prev, merged) || !WriteFreeRun(merged, next)) return false;
  *range = merged;
  return true;
}

bool PTable::FreeImpl(const Range& range, Range* merged) {
  if (!IsValidRange(range) || range.start < 2) return false;
  // Each slot must be occupied, so freeing a range twice is refused before the list is touched.
  for (int32_t i = 0; i < range.length; ++i) {
    if (IsFreeSlot(range.start + i)) return false;
  }
  Range before, after;
  if (!FindAdjacentFreeRuns(range, &before, &after)) return false;
  *merged = range;
  return InsertFreeRun(before, after, merged);
}

bool PTable::Free(const Range& range) {
  Range merged;
  return FreeImpl(range, &merged);
}

bool PTable::AssignValues(const std::vector<int32_t>& values, const Range& prev, const Range& next,
                          Range* range) {
  if (range == nullptr || !IsValidRange(*range) || range->start < 2 ||
      static_cast<size_t>(range->length) < values.size() || !IsValidRange(prev) ||
      !IsValidRange(next)) {
    return false;
  }
  // Checked in full before the first write, so a bad value cannot leave the run half filled.
  for (int32_t value : values) {
    if (value < 0) return false;
  }
  if (!MakeWritable()) return false;
  const int32_t count = static_cast<int32_t>(values.size());
  for (int32_t i = 0; i < count; ++i) {
    PutSlot(range->start + i, static_cast<uint32_t>(values[i]) | kOccupied);
  }
  // The tail takes the run's old place between prev and next, which keeps the list ascending. Two
  // values put in run {5, 4} leave tail {7, 2}. The old run's first three slots end up as values
  // or as the tail's own fields, so no stale length remains.
  if (count < range->length) {
    const Range tail = {range->start + count, range->length - count};
    if (!WriteFreeRun(prev, tail) || !WriteFreeRun(tail, next)) return false;
    range->length = count;
  } else if (!WriteFreeRun(prev, next)) {
    return false;
  }
  return true;
}

// Adds capacity without changing n. With n = 100 and count = 4, a quarter more gives 125, three
// times the request gives 112, and rounding makes it 126. The slot limit trims this spare room,
// but never below the slots asked for.
bool PTable::EnsureCapacity(uint32_t slots, int32_t count) {
  const uint32_t capacity = slots_.size() / 4;
  if (capacity >= slots) return true;
  const uint32_t n = slot_count();
  // At least a quarter more, or three times the request.
  uint64_t wanted = static_cast<uint64_t>(static_cast<double>(n) * 1.25);
  const uint64_t by_request = n + 3 * static_cast<uint64_t>(count);
  if (by_request > wanted) wanted = by_request;
  wanted = RoundUpToEven(wanted);
  if (wanted > max_slots_) wanted = max_slots_;
  if (wanted < slots) wanted = slots;
  return slots_.Resize(static_cast<uint32_t>(4 * wanted));
}

bool PTable::GetGrowth(int32_t count, uint32_t* growth) const {
  // The new slots extend the last free run when it ends the table.
  Range last;
  // The head's back link gives the last run without a walk.
  if (!GetPrevFreeRun(0, &last)) return false;
  // The start must not be 0: in a table of two slots the head itself ends at n and would pass for
  // a usable tail. For count 5 and a tail of 2, three slots are missing and the growth is 4.
  const int32_t tail =
      (last.start != 0 && static_cast<uint32_t>(last.start + last.length) == slot_count())
          ? last.length
          : 0;
  if (tail >= count) return false;  // FindFreeRun would have found it: a broken list.
  *growth = RoundUpToEven(static_cast<uint64_t>(count - tail));
  return true;
}

bool PTable::ReserveForAllocation(int32_t count) {
  if (count < 1 || static_cast<uint32_t>(count) >= max_slots_) return false;
  Range run;
  if (!FindFreeRun(count, &run)) return false;
  if (Exists(run)) return true;
  const uint32_t n = slot_count();
  uint32_t growth;
  if (!GetGrowth(count, &growth)) return false;
  // Reaching the limit is refused too, so that n stays strictly below it.
  if (static_cast<uint64_t>(n) + growth >= max_slots_) {
    LOG(ERROR) << "Block table is full: " << n << " slots, " << count
               << " more requested, the limit is " << max_slots_;
    return false;
  }
  return MakeWritable() && EnsureCapacity(n + growth, count);
}

bool PTable::AllocateImpl(int32_t count, Range* range) {
  Range run;
  if (!FindFreeRun(count, &run)) return false;
  if (!Exists(run)) {
    const uint32_t n = slot_count();
    uint32_t growth;
    if (!GetGrowth(count, &growth)) return false;
    if (static_cast<uint64_t>(n) + growth >= max_slots_ || !EnsureCapacity(n + growth, count)) {
      return false;
    }
    // n is raised before the new slots are freed, since the range checks compare with it. They are
    // first marked occupied so that FreeImpl accepts them and joins them to a free tail. With n =
    // 10, run {8, 2} and count 5, n becomes 14, the run {8, 6}, and {13, 1} stays free.
    SetSlotCount(n + growth);
    for (uint32_t i = n; i < n + growth; ++i) PutSlot(i, kOccupied);
    if (!FreeImpl({static_cast<int32_t>(n), static_cast<int32_t>(growth)}, &run) ||
        run.length < count) {
      return false;
    }
  }
  Range prev, next;
  // Has to come before AssignValues, which overwrites the links with values.
  if (!GetFreeListNeighbours(run, &prev, &next)) return false;
  if (!AssignValues(std::vector<int32_t>(count, 0), prev, next, &run)) return false;
  *range = run;
  return true;
}

bool PTable::Allocate(int32_t count, Range* range) {
  if (range == nullptr || slot_count() < 2 || !ReserveForAllocation(count)) return false;
  return AllocateImpl(count, range);
}

bool PTable::AllocateValue(int32_t value, Range* range) {
  // A negative value is refused before allocating, or a slot holding 0 would be left behind with
  // no owner.
  if (range == nullptr || value < 0) return false;
  Range allocated;
  if (!Allocate(1, &allocated) || !SetValue(allocated.start, value)) return false;
  *range = allocated;
  return true;
}

bool PTable::InsertValue(int32_t value, int32_t position, Range* range) {
  if (range == nullptr || value < 0 || !IsValidRange(*range) || range->start < 2 || position < 0 ||
      position > range->length) {
    return false;
  }
  // The values are copied out first because freeing the range clears its slots. A free slot in the
  // range reads as -1 and ends the call.
  const Range old = *range;
  std::vector<int32_t> values;
  values.reserve(old.length + 1);
  for (int32_t i = 0; i < old.length; ++i) {
    const int32_t v = GetValue(old.start + i);
    if (v < 0) return false;
    values.push_back(v);
  }
  values.insert(values.begin() + position, value);

  // When the freed range will merge with no neighbour, the values go to a new allocation: make
  // sure it cannot fail after the old range is gone.
  Range before, after;
  if (!FindAdjacentFreeRuns(old, &before, &after)) return false;
  if (!Exists(before) && !Exists(after) && !ReserveForAllocation(old.length + 1)) return false;
  if (!MakeWritable()) return false;

  Range merged;
  if (!FreeImpl(old, &merged)) return false;
  Range result;
  // Any growth through merging gives at least the one slot needed, so the values are written at
  // the start of the merged run. For {6, 2} with {4, 2} free before it, the run is {4, 4}: three
  // values take slots 4 to 6 and slot 7 stays free.
  if (merged.length > old.length) {
    Range prev, next;
    if (!GetFreeListNeighbours(merged, &prev, &next)) return false;
    result = merged;
    if (!AssignValues(values, prev, next, &result)) return false;
  } else {
    // The freed range alone is one slot short, so the values go to another run or to a grown
    // table. AllocateImpl fills the range with zeros, which SetValue then replaces.
    if (!AllocateImpl(old.length + 1, &result)) return false;
    for (int32_t i = 0; i <= old.length; ++i) {
      if (!SetValue(result.start + i, values[i])) return false;
    }
  }
  *range = result;
  return true;
}

bool PTable::RemoveValue(int32_t position, Range* range) {
  if (range == nullptr || !IsValidRange(*range) || range->start < 2 || position < 0 ||
      position >= range->length) {
    return false;
  }
  const Range old = *range;
  // The shifts below copy raw slots, and a free slot among them would spread a link as if it were
  // a value.
  for (int32_t i = 0; i < old.length; ++i) {
    if (IsFreeSlot(old.start + i)) return false;
  }
  if (!MakeWritable()) return false;
  if (old.length == 1) {
    if (!Free(old)) return false;
    // The range is no longer valid after this: InsertValue refuses a length of 0, so a new first
    // value needs AllocateValue.
    range->length = 0;
    return true;
  }
  if (old.start > 2 && IsFreeSlot(old.start - 1)) {
    Range before, after;
    if (!FindAdjacentFreeRuns(old, &before, &after)) return false;
    // With no run after the range, -1 loses to any run before it. Equal lengths favour the run
    // after.
    const int32_t after_length = Exists(after) ? after.length : -1;
    if (after_length < before.length) {
      // Shift the values before the position up one slot and free the first slot, so that it
      // joins the longer run before the range.
      for (int32_t i = position - 1; i >= 0; --i) PutSlot(old.start + i + 1, Slot(old.start + i));
      // In range {5, 4} with position 2, slot 6 was copied to 7 and slot 5 to 6, so slot 5 is now
      // a duplicate that is still marked occupied, as Free requires.
      if (!Free({old.start, 1})) return false;
      *range = {old.start + 1, old.length - 1};
      return true;
    }
  }
  // Closes the gap from the right; the last slot is then a duplicate and is freed, joining a run
  // behind the range if there is one.
  for (int32_t i = position; i + 1 < old.length; ++i) {
    PutSlot(old.start + i, Slot(old.start + i + 1));
  }
  if (!Free({old.start + old.length - 1, 1})) return false;
  *range = {old.start, old.length - 1};
  return true;
}

}  // namespace engine
}  // namespace i18n_input
