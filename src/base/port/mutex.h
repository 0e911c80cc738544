// Mutex and condition variable: thin wrappers over one POSIX mutex and one POSIX condition
// variable. Every POSIX result is checked; a failure is fatal. Annotated for clang's thread-safety
// analysis (base/port/thread_annotations.h).

#ifndef BASE_PORT_MUTEX_H_
#define BASE_PORT_MUTEX_H_

#include <pthread.h>

#include "base/port/thread_annotations.h"

namespace base {
// Tag of the constructor used by mutexes of static storage duration.
enum LinkerInitialized { LINKER_INITIALIZED };
}  // namespace base

class CondVar;

class CAPABILITY("mutex") Mutex {
 public:
  Mutex();
  explicit Mutex(base::LinkerInitialized);
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE();
  void Unlock() RELEASE();

 private:
  friend class CondVar;
  pthread_mutex_t mutex_;
};

class CondVar {
 public:
  CondVar();
  ~CondVar();
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;

  // Releases `mu` (which the caller holds) while waiting and holds it again on return. Callers
  // test their condition in a loop around it.
  void Wait(Mutex* mu) REQUIRES(mu);
  void SignalAll();

 private:
  pthread_cond_t cv_;
};

// Locks a mutex for the life of a scope.
class SCOPED_CAPABILITY ScopedMutexLock {
 public:
  explicit ScopedMutexLock(Mutex* mu) ACQUIRE(mu) : mu_(mu) { mu_->Lock(); }
  ~ScopedMutexLock() RELEASE() { mu_->Unlock(); }
  ScopedMutexLock(const ScopedMutexLock&) = delete;
  ScopedMutexLock& operator=(const ScopedMutexLock&) = delete;

 private:
  Mutex* const mu_;
};

#endif  // BASE_PORT_MUTEX_H_
