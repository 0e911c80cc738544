// RefHolder<T>: the shared, reference-counted holder in which the data manager hands out data
// objects and the setting manager hands out setting values; RefPtr<T>: one reference on a
// holder, given back when the pointer is reset or destroyed.
//
// The manager that made a holder keeps one reference while it caches it; each getter hands out
// one more, which the caller gives back with Release on any thread (a RefPtr does it). When the
// manager drops the holder (the data was withdrawn or replaced) it marks it stale first, so users
// that kept it across calls know to ask again; the object stays usable until the last Release.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_REF_HOLDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_REF_HOLDER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace i18n_input {
namespace engine {
namespace hmm {

template <class T>
struct RefHolder {
  // Takes ownership of `obj`; the new holder carries one reference.
  explicit RefHolder(T* obj) : object(obj), ref_count(1), stale(0) {}
  RefHolder(const RefHolder&) = delete;
  RefHolder& operator=(const RefHolder&) = delete;

  void AddRef() { ref_count.fetch_add(1, std::memory_order_relaxed); }

  // Drops one reference; the last one deletes the object and the holder. The caller must not
  // touch the holder afterwards.
  void Release() {
    // NOLINTNEXTLINE(bugprone-sizeof-expression): sizeof of an incomplete type does not compile
    static_assert(sizeof(T) > 0, "the object's type must be complete where it is released");
    if (ref_count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete object;
      delete this;
    }
  }

  // Only the owning manager marks, just before it releases its own reference. Never reset.
  void MarkStale() { stale.store(1, std::memory_order_release); }
  bool IsStale() const { return stale.load(std::memory_order_acquire) == 1; }

  T* const object;
  std::atomic<int32_t> ref_count;
  // 1 once the manager dropped the holder; written under the manager's mutex, read without it.
  std::atomic<int32_t> stale;

 private:
  ~RefHolder() {}
};

// Owns one reference on a holder (or none). Copying takes another reference, moving hands the
// reference over; each pointer on its own thread, the holder shared between threads.
template <class T>
class RefPtr {
 public:
  RefPtr() = default;
  RefPtr(std::nullptr_t) {}  // NOLINT: converts like a null pointer
  // Takes over the caller's reference on `holder` (may be null), as a getter hands it out.
  explicit RefPtr(RefHolder<T>* holder) : holder_(holder) {}
  RefPtr(const RefPtr& other) : holder_(other.holder_) {
    if (holder_ != nullptr) holder_->AddRef();
  }
  RefPtr(RefPtr&& other) noexcept : holder_(other.holder_) { other.holder_ = nullptr; }
  RefPtr& operator=(RefPtr other) noexcept {
    std::swap(holder_, other.holder_);
    return *this;
  }
  ~RefPtr() {
    if (holder_ != nullptr) holder_->Release();
  }

  // Takes over the caller's reference on `holder` and gives back the previous one.
  void reset(RefHolder<T>* holder = nullptr) { RefPtr(holder).swap(*this); }
  void swap(RefPtr& other) noexcept { std::swap(holder_, other.holder_); }

  RefHolder<T>* get() const { return holder_; }
  RefHolder<T>* operator->() const { return holder_; }
  explicit operator bool() const { return holder_ != nullptr; }
  // The held object; null without a holder or when the holder holds none.
  T* object() const { return holder_ != nullptr ? holder_->object : nullptr; }
  bool IsNullOrStale() const { return holder_ == nullptr || holder_->IsStale(); }

 private:
  RefHolder<T>* holder_ = nullptr;
};

// A new holder over `object` (taken over, may be null), its one reference in the pointer.
template <class T>
RefPtr<T> MakeRefPtr(T* object) {
  return RefPtr<T>(new RefHolder<T>(object));
}

template <class T>
bool operator==(const RefPtr<T>& ptr, std::nullptr_t) {
  return ptr.get() == nullptr;
}
template <class T>
bool operator!=(const RefPtr<T>& ptr, std::nullptr_t) {
  return ptr.get() != nullptr;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_REF_HOLDER_H_
