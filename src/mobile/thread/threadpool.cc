#include "mobile/thread/threadpool.h"

#include "base/port/logging.h"

ThreadPool::CreateThreadFunction ThreadPool::create_thread_for_testing = &pthread_create;

ThreadPool::ThreadPool(int num_worker_threads) { Init(num_worker_threads); }

void ThreadPool::Init(int num_worker_threads) {
  CHECK(num_worker_threads > 0);
  num_slots_ = num_worker_threads;
  workers_.reserve(num_worker_threads);
  pthread_mutex_init(&mutex_, nullptr);
  pthread_cond_init(&cond_, nullptr);
  stop_ = false;
}

ThreadPool::~ThreadPool() {
  JoinAll();
  pthread_cond_destroy(&cond_);
  pthread_mutex_destroy(&mutex_);
  // A pool that never started leaves its queued closures unrun; they belong to their makers.
}

void ThreadPool::StartWorkers() {
  pthread_mutex_lock(&mutex_);
  const bool already = started_;
  started_ = true;
  pthread_mutex_unlock(&mutex_);
  if (already) return;
  for (int i = 0; i < num_slots_; ++i) {
    pthread_t thread;
    if (create_thread_for_testing(&thread, nullptr, &ThreadPool::ThreadMain, this) != 0) {
      LOG(ERROR) << "Unable to start worker thread " << i << " of " << num_slots_;
      continue;
    }
    // Schedule reads the list under the mutex, also from workers already running tasks.
    pthread_mutex_lock(&mutex_);
    workers_.push_back(thread);
    pthread_mutex_unlock(&mutex_);
  }
  if (workers_.empty()) RunQueuedOnCaller();
}

void ThreadPool::Schedule(Closure* closure) {
  pthread_mutex_lock(&mutex_);
  queue_.push_back(closure);
  const bool inline_run = started_ && workers_.empty();
  pthread_cond_broadcast(&cond_);
  pthread_mutex_unlock(&mutex_);
  if (inline_run) RunQueuedOnCaller();
}

void ThreadPool::RunQueuedLocked() {
  while (!queue_.empty()) {
    Closure* closure = queue_.front();
    queue_.pop_front();
    pthread_mutex_unlock(&mutex_);
    closure->Run();
    pthread_mutex_lock(&mutex_);
  }
}

void ThreadPool::RunQueuedOnCaller() {
  pthread_mutex_lock(&mutex_);
  RunQueuedLocked();
  pthread_mutex_unlock(&mutex_);
}

void* ThreadPool::ThreadMain(void* pool) {
  static_cast<ThreadPool*>(pool)->WorkerLoop();
  return nullptr;
}

void ThreadPool::WorkerLoop() {
  pthread_mutex_lock(&mutex_);
  for (;;) {
    RunQueuedLocked();
    if (stop_) break;
    pthread_cond_wait(&cond_, &mutex_);
  }
  pthread_mutex_unlock(&mutex_);
}

void ThreadPool::JoinAll() {
  pthread_mutex_lock(&mutex_);
  stop_ = true;
  pthread_cond_broadcast(&cond_);
  pthread_mutex_unlock(&mutex_);
  for (pthread_t thread : workers_) pthread_join(thread, nullptr);
  pthread_mutex_lock(&mutex_);
  workers_.clear();
  pthread_mutex_unlock(&mutex_);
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
