/*
 * Implements a byte buffer whose handles share a reference-counted Rep. A Rep's bytes come from
 * the heap, from a mapping it owns, or from a parent Rep that it views, and a view keeps its
 * parent alive by holding a reference. Handles copy on write: a shared Rep is cloned before its
 * bytes are changed, and a view or read-only mapping is first copied to the heap. When malloc or
 * realloc fails, the old contents stay in place and the caller gets false or null.
 */
#include "i18n/input/engine/storage/memory_chunk.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "i18n/input/engine/storage/mmap.h"

namespace i18n_input {
namespace engine {

// ---------------------------------------------------------------------------------------------
// MemoryChunk::Rep

MemoryChunk::Rep::Rep()
    : parent_(nullptr), data_(nullptr), size_(0), capacity_(0), ref_count_(1), map_(nullptr) {}

MemoryChunk::Rep::~Rep() { ReleaseStorage(); }

// Takes ownership of map at once, so an empty one, or one without data, is destroyed on return and
// leaves a Rep with no bytes.
MemoryChunk::Rep* MemoryChunk::Rep::NewOverMap(MMap* map) {
  std::unique_ptr<MMap> owned(map);
  Rep* rep = new Rep;
  if (owned == nullptr || owned->GetSize() == 0 || owned->GetData() == nullptr) return rep;
  rep->data_ = static_cast<char*>(owned->GetData());
  rep->size_ = owned->GetSize();
  rep->map_ = std::move(owned);
  return rep;
}

void MemoryChunk::Rep::AddRef() { ref_count_.fetch_add(1, std::memory_order_relaxed); }

void MemoryChunk::Rep::Unref() {
  // The ordering lets the deleting thread see what other threads did before they dropped their
  // references.
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

MemoryChunk::Rep* MemoryChunk::Rep::NewView(uint32_t offset, uint32_t length) {
  // The sum is taken in 64 bits: offset 0xFFFFFFF0 with length 0x20 would otherwise wrap to 0x10
  // and pass.
  if (length == 0 || static_cast<uint64_t>(offset) + length > size_) return nullptr;
  Rep* view = new Rep;
  view->parent_ = this;
  view->data_ = data_ + offset;
  view->size_ = length;
  view->capacity_ = length;
  AddRef();
  return view;
}

// Turns an existing Rep into a view without allocating. The caller must have checked the range and
// that out is a different Rep with a single owner; GetSubChunk does both.
void MemoryChunk::Rep::ViewInto(uint32_t offset, uint32_t length, Rep* out) {
  if (out->parent_ != this) {
    // Take the new reference before letting go of the old storage: the old parent may be this
    // Rep's own ancestor.
    AddRef();
    out->ReleaseStorage();
    out->parent_ = this;
  }
  out->data_ = data_ + offset;
  out->size_ = length;
  out->capacity_ = length;
}

void MemoryChunk::Rep::ReleaseStorage() {
  if (parent_ != nullptr) {
    parent_->Unref();
  } else if (map_ != nullptr) {
    map_.reset();
  } else {
    free(data_);
  }
  parent_ = nullptr;
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

bool MemoryChunk::Rep::DetachToHeap(uint32_t n) {
  // malloc(0) may answer null; one byte keeps "null means out of memory".
  char* buffer = static_cast<char*>(malloc(n == 0 ? 1 : n));
  if (buffer == nullptr) return false;
  const uint32_t kept = size_ < n ? size_ : n;
  // Copied before the old storage is released, since data_ may point into the parent or the
  // mapping.
  if (kept > 0) memcpy(buffer, data_, kept);
  memset(buffer + kept, 0, n - kept);
  if (map_ != nullptr) {
    map_.reset();
  } else if (parent_ != nullptr) {
    parent_->Unref();
    parent_ = nullptr;
  } else {
    free(data_);
  }
  data_ = buffer;
  size_ = n;
  capacity_ = n;
  return true;
}

// A view moves to the heap even when its parent is writable, so a write does not reach the parent
// or its other views.
char* MemoryChunk::Rep::mutable_data() {
  const bool writable_in_place =
      parent_ == nullptr && (map_ == nullptr || map_->GetMode() != kReadOnly);
  if (writable_in_place) return data_;
  if (!DetachToHeap(size_)) return nullptr;
  return data_;
}

bool MemoryChunk::Rep::Resize(uint32_t n, bool round_to_power_of_two, bool zero_fill) {
  if (n == size_) return true;
  if (n == 0) {
    ReleaseStorage();
    return true;
  }
  if (parent_ != nullptr || map_ != nullptr) return DetachToHeap(n);

  uint32_t wanted = n;
  if (round_to_power_of_two) {
    uint64_t power = 1;
    while (power < n) power <<= 1;
    // Above 2^31 the power of two no longer fits the 32-bit capacity: take n exactly.
    wanted = power > UINT32_MAX ? n : static_cast<uint32_t>(power);
    // Growing from 5 to 7 bytes keeps a capacity of 8 and clears just the two new bytes, which may
    // hold data from before an earlier shrink.
    if (wanted == capacity_ && data_ != nullptr) {
      if (zero_fill && n > size_) memset(data_ + size_, 0, n - size_);
      size_ = n;
      return true;
    }
  }
  // The result goes to a local because a failed realloc leaves the old block valid and still owned
  // through data_.
  char* buffer = static_cast<char*>(realloc(data_, wanted));
  if (buffer == nullptr) return false;
  if (zero_fill && n > size_) memset(buffer + size_, 0, n - size_);
  data_ = buffer;
  size_ = n;
  capacity_ = wanted;
  return true;
}

MemoryChunk::Rep* MemoryChunk::Rep::Clone() const {
  if (size_ == 0) return new Rep;
  char* buffer = static_cast<char*>(malloc(size_));
  if (buffer == nullptr) return nullptr;
  Rep* clone = new Rep;
  memcpy(buffer, data_, size_);
  clone->data_ = buffer;
  clone->size_ = size_;
  clone->capacity_ = size_;
  return clone;
}

// ---------------------------------------------------------------------------------------------
// MemoryChunk

MemoryChunk::MemoryChunk() : rep_(nullptr) {}

MemoryChunk::MemoryChunk(MMap* map) : rep_(Rep::NewOverMap(map)) {}

MemoryChunk::MemoryChunk(const MemoryChunk& other) : rep_(other.rep_) {
  if (rep_ != nullptr) rep_->AddRef();
}

MemoryChunk& MemoryChunk::operator=(const MemoryChunk& other) {
  if (this == &other || other.rep_ == rep_) return *this;
  if (rep_ != nullptr) rep_->Unref();
  rep_ = other.rep_;
  if (rep_ != nullptr) rep_->AddRef();
  return *this;
}

MemoryChunk::MemoryChunk(MemoryChunk&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }

MemoryChunk& MemoryChunk::operator=(MemoryChunk&& other) noexcept {
  if (&other == this) return *this;
  if (rep_ != nullptr) rep_->Unref();
  rep_ = other.rep_;
  other.rep_ = nullptr;
  return *this;
}

MemoryChunk::~MemoryChunk() {
  if (rep_ != nullptr) rep_->Unref();
}

// A bad range or an empty source gives an empty chunk, where GetSubChunk returns false and leaves
// out as it was.
MemoryChunk MemoryChunk::SubChunk(uint32_t offset, uint32_t length) const {
  MemoryChunk result;
  if (rep_ != nullptr) result.rep_ = rep_->NewView(offset, length);
  return result;
}

bool MemoryChunk::GetSubChunk(uint32_t offset, uint32_t length, MemoryChunk* out) const {
  if (out == nullptr || rep_ == nullptr || length == 0 ||
      static_cast<uint64_t>(offset) + length > rep_->size()) {
    return false;
  }
  // Reuse out's Rep only when it is out's alone and is not this chunk's own Rep (out == this, or
  // a second handle on it): a Rep cannot become a view of itself.
  if (out->rep_ != nullptr && out->rep_ != rep_ && out->rep_->ref_count() == 1) {
    rep_->ViewInto(offset, length, out->rep_);
    return true;
  }
  // Made before out's old reference is dropped: out may be this chunk, and the view's own
  // reference then keeps the parent alive.
  Rep* view = rep_->NewView(offset, length);
  if (out->rep_ != nullptr) out->rep_->Unref();
  out->rep_ = view;
  return true;
}

bool MemoryChunk::MakeUnique() {
  // Views count as references to their parent, so a chunk with live views is cloned before a write
  // and the views keep the old bytes.
  if (rep_ == nullptr || rep_->ref_count() == 1) return true;
  Rep* clone = rep_->Clone();
  if (clone == nullptr) return false;
  rep_->Unref();
  rep_ = clone;
  return true;
}

char* MemoryChunk::mutable_data() {
  if (rep_ == nullptr || rep_->size() == 0) return nullptr;
  if (!MakeUnique()) return nullptr;
  return rep_->mutable_data();
}

void MemoryChunk::Reset() {
  if (rep_ != nullptr) rep_->Unref();
  rep_ = nullptr;
}

bool MemoryChunk::ZeroFill() {
  if (size() == 0) return true;
  char* bytes = mutable_data();
  if (bytes == nullptr) return false;
  memset(bytes, 0, rep_->size());
  return true;
}

bool MemoryChunk::ResizeImpl(uint32_t n, bool round_to_power_of_two) {
  if (rep_ != nullptr && rep_->ref_count() == 1) {
    return rep_->Resize(n, round_to_power_of_two, /*zero_fill=*/true);
  }
  // A shared Rep is left to its other owners and the copy is resized, even when n equals the
  // current size; if that fails, this chunk stays on the old Rep.
  Rep* fresh = rep_ == nullptr ? new Rep : rep_->Clone();
  if (fresh == nullptr) return false;
  if (!fresh->Resize(n, round_to_power_of_two, /*zero_fill=*/true)) {
    fresh->Unref();
    return false;
  }
  if (rep_ != nullptr) rep_->Unref();
  rep_ = fresh;
  return true;
}

bool MemoryChunk::Resize(uint32_t n) { return ResizeImpl(n, /*round_to_power_of_two=*/false); }

// Rounding up lets repeated small growth reuse spare capacity, except on the step that detaches a
// view or mapping, which allocates exactly n.
bool MemoryChunk::GrowTo(uint32_t n) { return ResizeImpl(n, /*round_to_power_of_two=*/true); }

}  // namespace engine
}  // namespace i18n_input
