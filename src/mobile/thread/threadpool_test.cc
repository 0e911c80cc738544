/*
 * Exercises the pool with real threads and, by swapping the static thread-creation pointer, with
 * none at all. The tasks record their work in a vector or an atomic count, and the tests read it
 * back once JoinAll, a CompletionCounter or inline running has made sure that the tasks are done.
 * Fatal checks, closure ownership and the cycle clock are covered too.
 */
#include "mobile/thread/threadpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "base/port/cycleclock.h"

namespace {

void Append(std::vector<int>* out, int value) { out->push_back(value); }

TEST(ThreadPoolTest, OneWorkerKeepsSchedulingOrder) {
  std::vector<int> order;
  {
    ThreadPool pool(1);
    pool.StartWorkers();
    for (int i = 0; i < 200; ++i) pool.Schedule(NewCallback(&Append, &order, i));
    // The join also makes it valid to read the plain vector below without a lock.
    pool.JoinAll();  // drains the queue before the workers end
  }
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

void CountAndFinish(std::atomic<int>* count, CompletionCounter* counter) {
  count->fetch_add(1);
  counter->Add(-1);
}

TEST(ThreadPoolTest, FourWorkersDrainABatchThroughTheCounter) {
  ThreadPool pool(4);
  pool.StartWorkers();
  EXPECT_EQ(pool.num_started_workers(), 4);
  std::atomic<int> count{0};
  const int kTasks = 10000;
  // The extra 1 is held by this thread until scheduling ends: 1 + 10000 tasks - 10000 - 1 = 0.
  // Adding the whole batch first keeps early finishers from bringing the count to 0.
  CompletionCounter counter(1);
  counter.Add(kTasks);
  for (int i = 0; i < kTasks; ++i) pool.Schedule(NewCallback(&CountAndFinish, &count, &counter));
  counter.Add(-1);
  counter.Wait();
  EXPECT_EQ(count.load(), kTasks);
}

struct Batch {
  ThreadPool* pool;
  std::atomic<int> count{0};
  // One for each follow-up task; the 200 outer tasks do not touch the counter.
  CompletionCounter counter{200};
};

void ScheduleFollowUp(Batch* batch, int) {
  batch->pool->Schedule(NewCallback(&CountAndFinish, &batch->count, &batch->counter));
}

// Workers pick up queued tasks while the pool is still starting the others; tasks that schedule
// more tasks then read the pool's worker list as it grows.
TEST(ThreadPoolTest, TasksScheduleTasksWhileWorkersStart) {
  ThreadPool pool(8);
  Batch batch;
  batch.pool = &pool;
  for (int i = 0; i < 200; ++i) pool.Schedule(NewCallback(&ScheduleFollowUp, &batch, i));
  pool.StartWorkers();
  batch.counter.Wait();
  EXPECT_EQ(batch.count.load(), 200);
  // batch is destroyed before pool, so the workers that use it are joined first.
  pool.JoinAll();
}

TEST(ThreadPoolTest, CounterAtZeroReturnsAtOnce) {
  CompletionCounter counter(0);
  counter.Wait();
}

TEST(ThreadPoolTest, DestroyedBeforeStartingDoesNotRunTasks) {
  std::vector<int> order;
  Closure* task = NewCallback(&Append, &order, 1);
  {
    ThreadPool pool(3);
    pool.Schedule(task);
  }
  EXPECT_TRUE(order.empty());
  task->Run();  // still owned by its maker
  EXPECT_EQ(order.size(), 1u);
}

int FailToCreate(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

TEST(ThreadPoolTest, WithoutThreadsTasksRunOnTheCaller) {
  ThreadPool::create_thread_for_testing = &FailToCreate;
  std::vector<int> order;
  {
    ThreadPool pool(2);
    pool.Schedule(NewCallback(&Append, &order, 1));
    pool.StartWorkers();
    EXPECT_EQ(pool.num_started_workers(), 0);
    EXPECT_EQ(order, std::vector<int>({1}));  // queued work ran at start
    CompletionCounter counter(1);
    // Append does not touch the counter; with no workers, Schedule has run the task by the time it
    // returns.
    pool.Schedule(NewCallback(&Append, &order, 2));
    counter.Add(-1);
    counter.Wait();
  }
  // The pointer is static, so the failing version would otherwise stay in place for every later
  // pool in the process.
  ThreadPool::create_thread_for_testing = &pthread_create;
  EXPECT_EQ(order, std::vector<int>({1, 2}));
}

TEST(ThreadPoolDeathTest, ZeroWorkersIsFatal) {
  EXPECT_DEATH(ThreadPool pool(0), "Check failed: num_worker_threads > 0 \n");
}

TEST(CycleClockTest, NonDecreasingOnOneThread) {
  int64_t last = CycleClockNow();
  for (int i = 0; i < 1000; ++i) {
    const int64_t now = CycleClockNow();
    // Equal readings pass, as two calls may fall on the same tick.
    EXPECT_GE(now, last);
    last = now;
  }
}

}  // namespace
