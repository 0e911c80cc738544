// PTable: the checksummed "P-TABLE" block table of the mutable dictionaries. It is a growable
// table of n 32-bit slots; each key of a dictionary owns a range of consecutive slots holding its
// value ids. Free slots form runs kept in a circular, doubly linked list ordered by slot index
// and threaded through the free slots themselves:
//
//   occupied slot          bit 31 set, bits 0-30 the value id
//   first slot of a run    bits 2-30 the index of the next run, bits 0-1 min(length, 3)
//   second slot (length >= 2)  the index of the previous run
//   third slot (length >= 3)   the run's length
//   other slots of a run   0
//
// Slots 0 and 1 are the list head, a run of length 2 that is never allocated, split or merged.
// Two free runs are never adjacent, and n stays below 2^29 so that links fit in 29 bits.
//
// File form, little-endian, 24 + 4n bytes: "P-TABLE\0", the u64 checksum (the default CRC-64
// run over bytes 16 to 24 + 4n), u32 reserved (0), u32 n, the n slots. A loaded table views the
// file's bytes and copies them on its first change.
//
// Every operation answers false on an invalid range, an index outside [2, n) or a broken free
// list, and leaves the table as it was at that point. Loading never logs.

#ifndef I18N_INPUT_ENGINE_STORAGE_PTABLE_H_
#define I18N_INPUT_ENGINE_STORAGE_PTABLE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {

class StoragePersisterInterface;

class PTable {
 public:
  // A run of slots. Valid when start >= 0, length > 0 and start + length <= n; kNoRun is none.
  struct Range {
    int32_t start;
    int32_t length;
  };
  static constexpr Range kNoRun = {-1, -1};

  // Slot counts stay below this, so that run links fit in 29 bits.
  static constexpr uint32_t kMaxSlots = 1u << 29;

  // Unusable until Init or Load.
  PTable();
  ~PTable();

  // A fresh table: n = 2, the list head alone. False when memory runs out.
  bool Init();

  // 24 + 4n; 0 before Init or Load.
  uint32_t GetSerializedSize() const;
  // Loads from the start of the chunk, keeping views into it; returns 24 + 4n, or 0 (table
  // unchanged) when the magic, the size, the checksum or the free list is wrong.
  uint32_t Load(const MemoryChunk& chunk);
  // Why the last Load failed, for the caller's messages; empty after a successful one.
  const std::string& load_error() const { return load_error_; }
  // Writes the magic, the checksum, the header and the n slots.
  bool Save(StoragePersisterInterface* persister) const;
  // The checksum of the current header and slots.
  uint64_t ComputeChecksum() const;

  // The number of slots in use (n).
  uint32_t slot_count() const;

  // The value id of an occupied slot; -1 when the index is outside [2, n) or the slot is free.
  int32_t GetValue(int32_t index) const;
  // False when the index is outside [2, n). Otherwise writes GetValue(index) and answers whether
  // the slot is occupied.
  bool GetValue(int32_t index, uint32_t* value) const;
  // Replaces the value id (0 to 2^31 - 1) of the occupied slot `index` (in [2, n)); a free slot
  // is refused.
  bool SetValue(int32_t index, int32_t value);

  // A new range of one slot holding the value.
  bool AllocateValue(int32_t value, Range* range);
  // A new range of `count` slots, all occupied with value 0: the first free run that fits, or
  // room made by growing the table.
  bool Allocate(int32_t count, Range* range);
  // Inserts a value before position `position` (0 to length) of a key's range. The values may
  // move; *range is rewritten.
  bool InsertValue(int32_t value, int32_t position, Range* range);
  // Removes the value at `position` of a key's range; the range shrinks by one and may move by
  // one slot. Removing the only value leaves a range of length 0.
  bool RemoveValue(int32_t position, Range* range);
  // Returns an occupied range (start > 1) to the free list, merging it with free neighbours.
  bool Free(const Range& range);

  // ---- Free-list helpers.

  // Index below n and bit 31 clear.
  bool IsFreeSlot(int32_t index) const;
  // The length of the free run starting at `index`.
  bool GetFreeRunLength(int32_t index, int32_t* length) const;
  // The run after / before the free run starting at `index`, in list order.
  bool GetNextFreeRun(int32_t index, Range* next) const;
  bool GetPrevFreeRun(int32_t index, Range* prev) const;
  // First fit: the lowest free run (after the head) of at least `count` slots, or kNoRun.
  bool FindFreeRun(int32_t count, Range* run) const;
  // The free runs directly before and after `range` (kNoRun when absent).
  bool FindAdjacentFreeRuns(const Range& range, Range* before, Range* after) const;
  // Walking from the head: the last run (possibly the head) whose successor starts at or beyond
  // `index`, or is the head.
  bool FindPrevFreeRun(int32_t index, Range* prev) const;
  // The list neighbours of the free run `run`.
  bool GetFreeListNeighbours(const Range& run, Range* prev, Range* next) const;
  // start >= 0, length > 0 and start + length <= n.
  bool IsValidRange(const Range& range) const;

  // Lowers the slot limit of growth (not of loading), so that tests can reach it.
  void set_max_slots_for_testing(uint32_t limit) { max_slots_ = limit; }

 private:
  // Tests reach the mutators below, which can break what Load checks.
  friend class PTableTestPeer;

  // Links `run` to `next`: run's first slot (and third, for length > 2) and next's back link.
  bool WriteFreeRun(const Range& run, const Range& next);
  // Frees `range`, merged with the adjacent free runs `before` and `after` (when they exist),
  // into the list; *range becomes the merged run.
  bool InsertFreeRun(const Range& before, const Range& after, Range* range);
  // Writes the values into the start of *range, a free run just unlinked from between the runs
  // `prev` and `next`; the rest of the run stays free between them, and *range shrinks to the
  // values.
  bool AssignValues(const std::vector<int32_t>& values, const Range& prev, const Range& next,
                    Range* range);

  uint32_t Slot(uint32_t index) const;
  void PutSlot(uint32_t index, uint32_t value);
  void SetSlotCount(uint32_t n);
  // Makes both chunks private (copying viewed bytes); false when memory runs out.
  bool MakeWritable();
  // Makes sure that Allocate(count) cannot fail for lack of room once it starts changing the
  // table: when no free run fits, checks the slot limit and reserves the slots growth may need.
  bool ReserveForAllocation(int32_t count);
  // The number of slots (even) by which Allocate(count) grows the table when no free run fits.
  bool GetGrowth(int32_t count, uint32_t* growth) const;
  // Grows the slot chunk's capacity to hold at least `slots` slots.
  bool EnsureCapacity(uint32_t slots, int32_t count);
  bool AllocateImpl(int32_t count, Range* range);
  bool FreeImpl(const Range& range, Range* merged);
  // The whole-table check of a loaded file's slots: a well-formed, ascending, circular free list
  // with no adjacent runs, and every slot outside it occupied.
  static bool IsWellFormed(const char* slots, uint32_t n);

  MemoryChunk header_;
  MemoryChunk slots_;
  uint32_t max_slots_ = kMaxSlots;
  std::string load_error_;
};

}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_STORAGE_PTABLE_H_
