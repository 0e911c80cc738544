// ThreadPool: the library's only source of threads. A fixed set of workers runs Closure tasks
// from one first-in first-out queue; tasks start in scheduling order, several at a time.
// CompletionCounter lets the scheduling thread wait for a batch:
//
//   CompletionCounter counter(1);
//   counter.Add(n);
//   for (...) pool->Schedule(NewCallback(&Task, input, &counter));  // each Task ends with Add(-1)
//   counter.Add(-1);
//   counter.Wait();

#ifndef MOBILE_THREAD_THREADPOOL_H_
#define MOBILE_THREAD_THREADPOOL_H_

#include <pthread.h>

#include <list>
#include <vector>

#include "base/port/callback.h"
#include "base/port/mutex.h"

class ThreadPool {
 public:
  explicit ThreadPool(int num_worker_threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Starts one thread per slot. When no thread can be created, the pool runs its tasks on the
  // scheduling thread instead, so that a caller waiting for a batch never hangs.
  void StartWorkers();

  // Queues `closure` to run once; a one-shot closure deletes itself when it has run.
  void Schedule(Closure* closure);

  // Stops the workers after they have drained the queue, and joins them.
  void JoinAll();

  // Number of worker threads running.
  int num_started_workers() const EXCLUDES(mutex_);

  // The thread-creation call; tests replace it to simulate a system out of threads.
  using CreateThreadFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static CreateThreadFunction create_thread_for_testing;

 private:
  void Init(int num_worker_threads);
  static void* ThreadMain(void* pool);
  void WorkerLoop() EXCLUDES(mutex_);
  void RunQueuedOnCaller() EXCLUDES(mutex_);
  // Runs queued closures until the queue is empty; called and returns with the mutex held, which
  // it releases while a closure runs.
  void RunQueuedLocked() REQUIRES(mutex_);

  mutable Mutex mutex_;
  CondVar cond_;
  std::list<Closure*> queue_ GUARDED_BY(mutex_);
  std::vector<pthread_t> workers_ GUARDED_BY(mutex_);  // only threads that started
  int num_slots_ = 0;
  bool started_ GUARDED_BY(mutex_) = false;
  bool stop_ GUARDED_BY(mutex_) = false;
};

class CompletionCounter {
 public:
  explicit CompletionCounter(int count) : count_(count) {}

  // Adds `delta` to the count and wakes every waiter.
  void Add(int delta);

  // Returns once the count is 0.
  void Wait();

 private:
  int count_ GUARDED_BY(mutex_);
  Mutex mutex_;
  CondVar cond_;
};

#endif  // MOBILE_THREAD_THREADPOOL_H_
