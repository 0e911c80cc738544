#include "i18n/input/engine/hmm/android/jni/jni_handle_registry.h"

#include "base/port/logging.h"

namespace i18n_input {
namespace engine {
namespace hmm {

HandleRegistry* HandleRegistry::Get() {
  // Never destroyed: natives may run while the process exits.
  static HandleRegistry* const registry = new HandleRegistry;
  return registry;
}

HandleRegistry::HandleRegistry() {}

void HandleRegistry::AddFactory(int64_t factory, int64_t data_manager, int64_t setting_manager) {
  ScopedMutexLock lock(&mutex_);
  entries_[factory] = Entry{HandleKind::kFactory, 0, data_manager, setting_manager, 0};
}

bool HandleRegistry::Add(int64_t handle, HandleKind kind, int64_t owner) {
  if (handle == 0 || kind == HandleKind::kFactory) return false;
  ScopedMutexLock lock(&mutex_);
  if (entries_.count(handle) != 0) return false;
  if (owner != 0) {
    auto it = entries_.find(owner);
    if (it == entries_.end() ||
        (it->second.kind != HandleKind::kFactory &&
         it->second.kind != HandleKind::kGestureDecoder &&
         it->second.kind != HandleKind::kHwStorage && it->second.kind != HandleKind::kHwContext)) {
      return false;
    }
    ++it->second.dependents;
  }
  entries_[handle] = Entry{kind, owner, 0, 0, 0};
  return true;
}

bool HandleRegistry::Contains(int64_t handle, HandleKind kind) {
  if (handle == 0) return false;
  ScopedMutexLock lock(&mutex_);
  auto it = entries_.find(handle);
  return it != entries_.end() && it->second.kind == kind;
}

int64_t HandleRegistry::FactoryOfManager(int64_t handle, bool data_manager) {
  if (handle == 0) return 0;
  for (const auto& item : entries_) {
    const Entry& entry = item.second;
    if (entry.kind != HandleKind::kFactory) continue;
    if ((data_manager ? entry.data_manager : entry.setting_manager) == handle) return item.first;
  }
  return 0;
}

int64_t HandleRegistry::FactoryOfDataManager(int64_t handle) {
  ScopedMutexLock lock(&mutex_);
  return FactoryOfManager(handle, /*data_manager=*/true);
}

int64_t HandleRegistry::FactoryOfSettingManager(int64_t handle) {
  ScopedMutexLock lock(&mutex_);
  return FactoryOfManager(handle, /*data_manager=*/false);
}

bool HandleRegistry::Remove(int64_t handle, HandleKind kind) {
  if (handle == 0) return false;
  ScopedMutexLock lock(&mutex_);
  auto it = entries_.find(handle);
  if (it == entries_.end() || it->second.kind != kind) return false;
  if (kind == HandleKind::kFactory && it->second.dependents > 0) {
    LOG(ERROR) << "The engine factory still has " << it->second.dependents
               << " live engines, accessors or decoders; it is not deleted";
    return false;
  }
  Erase(it);
  return true;
}

void HandleRegistry::Erase(std::map<int64_t, Entry>::iterator it) {
  if (it->second.owner != 0) {
    auto owner = entries_.find(it->second.owner);
    if (owner != entries_.end()) --owner->second.dependents;
  }
  entries_.erase(it);
}

bool HandleRegistry::RemoveOwned(int64_t handle, HandleKind kind, int64_t owner) {
  if (handle == 0 || kind == HandleKind::kFactory) return false;
  ScopedMutexLock lock(&mutex_);
  auto it = entries_.find(handle);
  if (it == entries_.end() || it->second.kind != kind || it->second.owner != owner) return false;
  Erase(it);
  return true;
}

bool HandleRegistry::MoveOut(int64_t handle, HandleKind kind, int64_t* factory) {
  if (handle == 0 || kind == HandleKind::kFactory) return false;
  ScopedMutexLock lock(&mutex_);
  auto it = entries_.find(handle);
  if (it == entries_.end() || it->second.kind != kind) return false;
  *factory = it->second.owner;
  entries_.erase(it);
  auto owner = entries_.find(*factory);
  if (owner != entries_.end() && owner->second.kind == HandleKind::kFactory) {
    ++owner->second.moved;
  }
  return true;
}

void HandleRegistry::MoveBack(int64_t handle, HandleKind kind, int64_t factory) {
  ScopedMutexLock lock(&mutex_);
  entries_[handle] = Entry{kind, factory, 0, 0, 0};
  auto owner = entries_.find(factory);
  if (owner != entries_.end() && owner->second.kind == HandleKind::kFactory &&
      owner->second.moved > 0) {
    --owner->second.moved;
  }
}

void HandleRegistry::ReleaseMoved(int64_t factory) {
  if (factory == 0) return;
  ScopedMutexLock lock(&mutex_);
  auto it = entries_.find(factory);
  if (it != entries_.end() && it->second.kind == HandleKind::kFactory && it->second.moved > 0) {
    --it->second.moved;
    --it->second.dependents;
  }
}

int HandleRegistry::DependentCount(int64_t factory) {
  ScopedMutexLock lock(&mutex_);
  auto it = entries_.find(factory);
  return it == entries_.end() || it->second.kind != HandleKind::kFactory ? 0
                                                                         : it->second.dependents;
}

bool HandleRegistry::ContainsOwned(int64_t handle, HandleKind kind, int64_t owner) {
  if (handle == 0) return false;
  ScopedMutexLock lock(&mutex_);
  auto it = entries_.find(handle);
  return it != entries_.end() && it->second.kind == kind && it->second.owner == owner;
}

std::vector<int64_t> HandleRegistry::Owned(int64_t owner, HandleKind kind) {
  std::vector<int64_t> handles;
  if (owner == 0) return handles;
  ScopedMutexLock lock(&mutex_);
  for (const auto& item : entries_) {
    if (item.second.kind == kind && item.second.owner == owner) handles.push_back(item.first);
  }
  return handles;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
