// The handles the Java side may pass back: every native object the bridges hand out is recorded
// here by its handle and kind, and a native reads an object only from a handle that is live and
// of the kind it expects. Any other value (0, a stale or never-issued value, a handle of another
// kind) gets the native's null answer.
//
// A handle is a Java long holding the object's address, sign-extended from 32 bits on a 32-bit
// build. The managers of a factory are borrowed: they are live while their factory is.
//
// Every operation takes the registry's one mutex: natives may run on any thread.

#ifndef I18N_INPUT_ENGINE_HMM_ANDROID_JNI_JNI_HANDLE_REGISTRY_H_
#define I18N_INPUT_ENGINE_HMM_ANDROID_JNI_JNI_HANDLE_REGISTRY_H_

#include <cstdint>
#include <map>
#include <vector>

#include "base/port/mutex.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// The Java long of an address.
inline int64_t ToHandle(const void* object) {
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(object));
}

// The address a handle holds.
template <class T>
T* FromHandle(int64_t handle) {
  return reinterpret_cast<T*>(static_cast<intptr_t>(handle));
}

enum class HandleKind : int32_t {
  kFactory = 1,
  kEngine = 2,
  kAccessor = 3,
  kGestureDecoder = 4,
  // A gesture result list, consumed by the engine's bulk input.
  kResultList = 5,
  // A handwriting lattice handed to an engine.
  kLattice = 6,
  // A handwriting recognizer behind WordRecognizerJNI.
  kHwStorage = 7,
  // A recognizer's incremental recognition context (made from its storage).
  kHwContext = 8,
  // A context's segmentation lattice (made from the context; its lattice interfaces are
  // kLattice handles made from the context).
  kHwSegmentationLattice = 9,
};

class HandleRegistry {
 public:
  // The process-wide registry.
  static HandleRegistry* Get();

  HandleRegistry();
  HandleRegistry(const HandleRegistry&) = delete;
  HandleRegistry& operator=(const HandleRegistry&) = delete;

  // Records a new factory with the handles of its two managers.
  void AddFactory(int64_t factory, int64_t data_manager, int64_t setting_manager);
  // Records an object of another kind; `owner` is the live factory, gesture decoder, recognizer
  // storage or recognition context it was made from, or 0. False, with nothing recorded, for handle
  // 0, a handle already live or an owner that is not one of those.
  bool Add(int64_t handle, HandleKind kind, int64_t owner);

  // Whether `handle` is live and of `kind`.
  bool Contains(int64_t handle, HandleKind kind);
  // The live factory whose data manager (setting manager) `handle` is; 0 when none.
  int64_t FactoryOfDataManager(int64_t handle);
  int64_t FactoryOfSettingManager(int64_t handle);

  // Forgets `handle` when it is live and of `kind`; true when it was, and the caller then
  // destroys the object (only one caller gets true). A factory with live dependents is kept:
  // false, with one ERROR line.
  bool Remove(int64_t handle, HandleKind kind);

  // Forgets `handle` as Remove does, but only when it is also made from `owner`: an owner
  // ending an object it made never ends one that the same address now holds for another.
  bool RemoveOwned(int64_t handle, HandleKind kind, int64_t owner);

  // Takes a live `handle` of `kind` out for a new owner outside the registry: the handle is
  // forgotten as by Remove (only one caller gets true), but its factory, stored in *factory (0
  // for none; untouched when false), goes on counting the object, so that the factory outlives
  // it.
  bool MoveOut(int64_t handle, HandleKind kind, int64_t* factory);
  // Records a moved-out object again, under the factory that still counts it: its new owner did
  // not take it.
  void MoveBack(int64_t handle, HandleKind kind, int64_t factory);
  // A moved-out object of `factory` is destroyed: the factory stops counting it.
  void ReleaseMoved(int64_t factory);

  // Live objects made from `factory`, moved-out ones included.
  int DependentCount(int64_t factory);

  // Whether `handle` is live, of `kind` and made from `owner`.
  bool ContainsOwned(int64_t handle, HandleKind kind, int64_t owner);
  // The live handles of `kind` made from `owner` (also after `owner` itself was removed), in
  // ascending order.
  std::vector<int64_t> Owned(int64_t owner, HandleKind kind);

 private:
  struct Entry {
    HandleKind kind;
    int64_t owner;
    int64_t data_manager;
    int64_t setting_manager;
    int dependents;
    // Of a factory: how many of its dependents are moved out (ReleaseMoved can end only those).
    int moved = 0;
  };
  int64_t FactoryOfManager(int64_t handle, bool data_manager) REQUIRES(mutex_);
  // Erases an entry and drops it from its owner's dependents.
  void Erase(std::map<int64_t, Entry>::iterator it) REQUIRES(mutex_);

  Mutex mutex_;
  std::map<int64_t, Entry> entries_ GUARDED_BY(mutex_);
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_ANDROID_JNI_JNI_HANDLE_REGISTRY_H_
