/*
 * Worker threads and scheduling callers share one closure queue, and both empty it through
 * RunQueuedLocked. A caller runs closures itself only when the pool has started and its worker
 * list is empty. One mutex covers the queue, the worker list and the start and stop flags; it is
 * released around every closure, so that a task can schedule more tasks.
 */
#include "mobile/thread/threadpool.h"

#include "base/port/logging.h"

ThreadPool::CreateThreadFunction ThreadPool::create_thread_for_testing = &pthread_create;

ThreadPool::ThreadPool(int num_worker_threads) { Init(num_worker_threads); }

void ThreadPool::Init(int num_worker_threads) {
  CHECK(num_worker_threads > 0);
  num_slots_ = num_worker_threads;
  ScopedMutexLock lock(&mutex_);
  workers_.reserve(num_worker_threads);
  stop_ = false;
}

ThreadPool::~ThreadPool() {
  JoinAll();
  // A pool that never started leaves its queued closures unrun; they belong to their makers.
}

int ThreadPool::num_started_workers() const {
  ScopedMutexLock lock(&mutex_);
  return static_cast<int>(workers_.size());
}

void ThreadPool::StartWorkers() {
  bool already;
  {
    ScopedMutexLock lock(&mutex_);
    already = started_;
    started_ = true;
  }
  // started_ was tested and set in one locked step, so a repeated or concurrent call creates no
  // second set of threads.
  if (already) return;
  for (int i = 0; i < num_slots_; ++i) {
    pthread_t thread;
    if (create_thread_for_testing(&thread, nullptr, &ThreadPool::ThreadMain, this) != 0) {
      LOG(ERROR) << "Unable to start worker thread " << i << " of " << num_slots_;
      continue;
    }
    // Schedule reads the list under the mutex, also from workers already running tasks.
    ScopedMutexLock lock(&mutex_);
    workers_.push_back(thread);
  }
  if (num_started_workers() == 0) RunQueuedOnCaller();
}

void ThreadPool::Schedule(Closure* closure) {
  bool inline_run;
  {
    ScopedMutexLock lock(&mutex_);
    queue_.push_back(closure);
    inline_run = started_ && workers_.empty();
    cond_.SignalAll();
  }
  if (inline_run) RunQueuedOnCaller();
}

void ThreadPool::RunQueuedLocked() {
  while (!queue_.empty()) {
    Closure* closure = queue_.front();
    // Popped before the mutex is released, so no other thread can take the same closure.
    queue_.pop_front();
    mutex_.Unlock();
    closure->Run();
    mutex_.Lock();
  }
}

void ThreadPool::RunQueuedOnCaller() {
  ScopedMutexLock lock(&mutex_);
  RunQueuedLocked();
}

void* ThreadPool::ThreadMain(void* pool) {
  static_cast<ThreadPool*>(pool)->WorkerLoop();
  return nullptr;
}

void ThreadPool::WorkerLoop() {
  ScopedMutexLock lock(&mutex_);
  for (;;) {
    RunQueuedLocked();
    // Reached only with the queue empty, so closures queued before the stop still run.
    if (stop_) break;
    cond_.Wait(&mutex_);
  }
}

void ThreadPool::JoinAll() {
  std::vector<pthread_t> workers;
  {
    ScopedMutexLock lock(&mutex_);
    stop_ = true;
    cond_.SignalAll();
    // Joined from a copy with the mutex released: a worker needs the mutex to leave its loop, so
    // joining under it would deadlock.
    workers = workers_;
  }
  for (pthread_t thread : workers) pthread_join(thread, nullptr);
  ScopedMutexLock lock(&mutex_);
  workers_.clear();
}

void CompletionCounter::Add(int delta) {
  ScopedMutexLock lock(&mutex_);
  count_ += delta;
  cond_.SignalAll();
}

void CompletionCounter::Wait() {
  ScopedMutexLock lock(&mutex_);
  while (count_ != 0) cond_.Wait(&mutex_);
}
