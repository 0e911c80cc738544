// Call-once: a 32-bit control word that makes a function run exactly once, however many threads
// arrive together. The word is zero-initialised static storage and moves
//   0 (not started) -> kOnceRunning -> kOnceWaiter (someone waits) -> kOnceDone.
// Waiters spin with a growing back-off until the word reads done.
//
//   static std::atomic<uint32_t> once;
//   CallOnce(&once, &BuildTables);

#ifndef BASE_PORT_ONCE_H_
#define BASE_PORT_ONCE_H_

#include <atomic>
#include <cstdint>

typedef std::atomic<uint32_t> OnceControl;

const uint32_t kOnceInit = 0x00000000;
const uint32_t kOnceRunning = 0x65C2937B;
const uint32_t kOnceWaiter = 0x05A308D2;
const uint32_t kOnceDone = 0x3F2D8AB0;

// One entry of a transition table: when the word reads `from`, move it to `to`; a final entry
// ends the wait.
struct SpinLockWaitTransition {
  uint32_t from;
  uint32_t to;
  bool done;
};

// Waits until the word reads a value whose first matching entry is final, making the entry's
// transition on the way; returns the value acted on.
uint32_t SpinWaitForTransition(OnceControl* word, const SpinLockWaitTransition* transitions,
                               int count);

// The pause between passes of a wait: none, a yield, then pseudo-random sleeps of up to about
// 1 ms growing to about 16.8 ms. Preserves errno.
void SpinBackoffDelay(int loop);

// The slow path; prefer CallOnce, which tests the word first.
void CallOnceImpl(OnceControl* control, void (*function)(void*), void* arg);

// Runs `function` once for `control`; every call returns once it has run.
inline void CallOnce(OnceControl* control, void (*function)()) {
  if (control->load(std::memory_order_acquire) == kOnceDone) return;
  CallOnceImpl(
      control, [](void* f) { reinterpret_cast<void (*)()>(f)(); },
      reinterpret_cast<void*>(function));
}

// The same with a function of one pointer argument.
template <typename T>
inline void CallOnce(OnceControl* control, void (*function)(T*), T* arg) {
  if (control->load(std::memory_order_acquire) == kOnceDone) return;
  struct Thunk {
    void (*function)(T*);
    T* arg;
  } thunk{function, arg};
  CallOnceImpl(
      control, [](void* t) { static_cast<Thunk*>(t)->function(static_cast<Thunk*>(t)->arg); },
      &thunk);
}

#endif  // BASE_PORT_ONCE_H_
