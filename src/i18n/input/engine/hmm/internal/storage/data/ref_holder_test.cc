#include "i18n/input/engine/hmm/internal/storage/data/ref_holder.h"

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// Counts its own destructions, so a test sees a double free or a leak as a count.
struct Counted {
  explicit Counted(std::atomic<int>* deaths) : deaths(deaths) {}
  ~Counted() { deaths->fetch_add(1); }
  std::atomic<int>* const deaths;
  std::string text = "held";
};

TEST(RefPtrTest, EachPointerOwnsOneReference) {
  std::atomic<int> deaths(0);
  RefPtr<Counted> first = MakeRefPtr(new Counted(&deaths));
  RefHolder<Counted>* holder = first.get();
  EXPECT_EQ(holder->ref_count.load(), 1);
  {
    RefPtr<Counted> copy = first;  // one more
    EXPECT_EQ(holder->ref_count.load(), 2);
    RefPtr<Counted> moved = std::move(copy);  // handed over
    EXPECT_EQ(copy, nullptr);  // NOLINT(bugprone-use-after-move): the moved-from state is checked
    EXPECT_EQ(holder->ref_count.load(), 2);
    RefPtr<Counted> assigned;
    assigned = moved;
    EXPECT_EQ(holder->ref_count.load(), 3);
    assigned = assigned;  // self-assignment keeps the count
    EXPECT_EQ(holder->ref_count.load(), 3);
  }
  EXPECT_EQ(holder->ref_count.load(), 1);
  EXPECT_EQ(deaths.load(), 0);

  // A getter's reference is adopted, not added to.
  holder->AddRef();
  RefPtr<Counted> adopted(holder);
  EXPECT_EQ(holder->ref_count.load(), 2);
  adopted.reset();
  EXPECT_EQ(adopted.object(), nullptr);
  EXPECT_TRUE(adopted.IsNullOrStale());

  // Resetting to another holder gives the old reference back: the last one deletes.
  first.reset(new RefHolder<Counted>(new Counted(&deaths)));
  EXPECT_EQ(deaths.load(), 1);
  first = nullptr;
  EXPECT_EQ(deaths.load(), 2);
}

TEST(RefPtrTest, StaleHolderStaysReadableUntilTheLastPointerGoes) {
  std::atomic<int> deaths(0);
  RefPtr<Counted> manager = MakeRefPtr(new Counted(&deaths));
  RefPtr<Counted> user = manager;
  EXPECT_FALSE(user.IsNullOrStale());
  // The manager drops the data while a user still reads it.
  manager->MarkStale();
  manager.reset();
  EXPECT_TRUE(user.IsNullOrStale());
  EXPECT_EQ(user.object()->text, "held");
  EXPECT_EQ(deaths.load(), 0);
  user.reset();
  EXPECT_EQ(deaths.load(), 1);
  // A holder without an object is a holder all the same.
  RefPtr<Counted> empty = MakeRefPtr<Counted>(nullptr);
  EXPECT_NE(empty, nullptr);
  EXPECT_EQ(empty.object(), nullptr);
}

TEST(RefPtrThreadTest, CopiesReleasedOnManyThreadsDeleteOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    std::atomic<int> deaths(0);
    RefPtr<Counted> manager = MakeRefPtr(new Counted(&deaths));
    std::vector<RefPtr<Counted>> copies(kThreads, manager);
    std::atomic<int> reads(0);
    std::vector<std::thread> threads;
    threads.reserve(copies.size());
    for (RefPtr<Counted>& copy : copies) {
      // Each thread takes a reference of its own and copies it: the counts are what races here.
      threads.emplace_back(
          // NOLINTNEXTLINE(performance-unnecessary-value-param)
          [&reads](RefPtr<Counted> own) {
            RefPtr<Counted> again = own;  // NOLINT(performance-unnecessary-copy-initialization)
            if (again.object()->text == "held") reads.fetch_add(1);
          },
          std::move(copy));
    }
    // The manager lets go while the threads still read.
    manager->MarkStale();
    manager.reset();
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(reads.load(), kThreads);
    ASSERT_EQ(deaths.load(), 1) << "round " << round;
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
