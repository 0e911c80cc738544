// MemoryChunk: a reference-counted byte range. Its bytes live in a memory mapping (MMap), in a
// heap buffer of its own, or in a window (view) into another chunk. Copying a chunk or taking a
// sub-chunk shares the bytes; a chunk copies its bytes only when it is written while they are
// shared, borrowed or read-only. Every engine data object loads from a MemoryChunk and keeps
// views into it, so a mapped data file is never copied just to be read.
//
// Reference counts are atomic: chunks sharing one Rep may be copied and destroyed on different
// threads. Nothing else is synchronised; a chunk handle must not be written or resized while
// another thread uses the same handle.

#ifndef I18N_INPUT_ENGINE_STORAGE_MEMORY_CHUNK_H_
#define I18N_INPUT_ENGINE_STORAGE_MEMORY_CHUNK_H_

#include <atomic>
#include <cstdint>
#include <memory>

namespace i18n_input {
namespace engine {

class MMap;

class MemoryChunk {
 public:
  // The shared representation. It has at most one source of storage: a parent Rep (a view, which
  // holds one reference on the parent), an owned mapping, or a heap buffer from malloc/realloc.
  // A view's capacity is its size: it can address no byte past its window. Only MemoryChunk
  // changes a Rep.
  class Rep {
   public:
    Rep(const Rep&) = delete;
    Rep& operator=(const Rep&) = delete;

    int32_t ref_count() const { return ref_count_.load(std::memory_order_acquire); }
    const char* data() const { return data_; }
    uint32_t size() const { return size_; }
    uint32_t capacity() const { return capacity_; }
    const Rep* parent() const { return parent_; }
    const MMap* map() const { return map_.get(); }

   private:
    friend class MemoryChunk;

    Rep();
    ~Rep();

    void AddRef();
    // Drops one reference; the last one releases the storage and deletes the Rep.
    void Unref();
    // A new view Rep of [offset, offset + length), holding a reference on this Rep; null when
    // the length is 0 or the range leaves this Rep.
    Rep* NewView(uint32_t offset, uint32_t length);
    // Turns `out` (a Rep nobody else shares, other than this one) into a view of
    // [offset, offset + length) of this Rep. The range must lie inside this Rep.
    void ViewInto(uint32_t offset, uint32_t length, Rep* out);
    // Drops the parent reference, deletes the owned map or frees the heap buffer; the Rep is
    // then empty. The reference count is untouched.
    void ReleaseStorage();
    // Moves the bytes into a new heap buffer of n bytes (truncating or zero-extending), and lets
    // go of the old storage, an old heap buffer included. False, with nothing changed, when
    // memory runs out.
    bool DetachToHeap(uint32_t n);
    // A writable pointer to the bytes: views and read-only mappings are detached to the heap
    // first. Null when empty or out of memory.
    char* mutable_data();
    // Sets the size to n, keeping the first min(size, n) bytes. See the .cc for the capacity rule.
    bool Resize(uint32_t n, bool round_to_power_of_two, bool zero_fill);
    // A new heap Rep holding a copy of the bytes, or null when memory runs out.
    Rep* Clone() const;

    // Builds a Rep over a mapping it takes ownership of (deleted at once when it maps nothing).
    static Rep* NewOverMap(MMap* map);

    Rep* parent_;
    char* data_;
    uint32_t size_;
    uint32_t capacity_;
    std::atomic<int32_t> ref_count_;
    std::unique_ptr<MMap> map_;
  };

  // The empty chunk: no data, size 0.
  MemoryChunk();
  // Takes ownership of `map` and wraps its bytes. A null map, or one that maps no bytes, gives a
  // chunk with a Rep but no data.
  explicit MemoryChunk(MMap* map);
  MemoryChunk(const MemoryChunk& other);
  MemoryChunk& operator=(const MemoryChunk& other);
  // Takes other's bytes without touching the reference count; other becomes empty.
  MemoryChunk(MemoryChunk&& other) noexcept;
  MemoryChunk& operator=(MemoryChunk&& other) noexcept;
  ~MemoryChunk();

  const char* data() const { return rep_ == nullptr ? nullptr : rep_->data(); }
  uint32_t size() const { return rep_ == nullptr ? 0 : rep_->size(); }
  // The shared representation, null for the empty chunk.
  const Rep* rep() const { return rep_; }

  // A view of [offset, offset + length) sharing this chunk's bytes; empty when this chunk is
  // empty, the length is 0 or the range does not lie inside the chunk.
  MemoryChunk SubChunk(uint32_t offset, uint32_t length) const;
  // Makes *out a view of [offset, offset + length), reusing out's Rep when nobody else shares it.
  // False, with *out unchanged, when out is null, this chunk is empty, the length is 0 or the
  // range does not lie inside the chunk. `out` may be this chunk.
  bool GetSubChunk(uint32_t offset, uint32_t length, MemoryChunk* out) const;

  // A writable pointer to this chunk's bytes; bytes shared with other chunks, borrowed or mapped
  // read-only are copied first. Null when the chunk is empty or memory runs out (the chunk is
  // then unchanged).
  char* mutable_data();
  // Makes the chunk empty.
  void Reset();
  // Makes the bytes writable as mutable_data does and sets them all to 0. False when memory ran
  // out (nothing is changed).
  bool ZeroFill();
  // Sets the size to n with capacity exactly n (Resize) or rounded up to a power of two (GrowTo),
  // keeping the first min(size, n) bytes and zero-filling growth. False, with the chunk unchanged,
  // when memory runs out.
  bool Resize(uint32_t n);
  bool GrowTo(uint32_t n);

 private:
  bool ResizeImpl(uint32_t n, bool round_to_power_of_two);
  // Makes rep_ unshared, cloning it when needed. False when the clone failed.
  bool MakeUnique();

  Rep* rep_;
};

}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_STORAGE_MEMORY_CHUNK_H_
