#include "i18n/input/engine/hmm/android/jni/jni_handle_registry.h"

#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

TEST(JniBridgeHandles, AddressesSignExtendAndComeBack) {
  int object = 0;
  const int64_t handle = ToHandle(&object);
  EXPECT_EQ(FromHandle<int>(handle), &object);
  EXPECT_EQ(ToHandle(nullptr), 0);
  if (sizeof(void*) == 4) {
    // An address with its top bit set reads as a negative Java long.
    const void* high = reinterpret_cast<const void*>(static_cast<uintptr_t>(0x80000010u));
    EXPECT_EQ(ToHandle(high), static_cast<int64_t>(-0x7ffffff0LL));
    EXPECT_EQ(FromHandle<const void>(ToHandle(high)), high);
  }
}

TEST(JniBridgeHandles, OnlyLiveHandlesOfTheRightKindAreFound) {
  HandleRegistry registry;
  registry.AddFactory(100, 101, 102);
  EXPECT_TRUE(registry.Add(200, HandleKind::kEngine, 100));
  EXPECT_TRUE(registry.Add(300, HandleKind::kResultList, 0));
  struct Case {
    int64_t handle;
    HandleKind kind;
    bool live;
  };
  const Case cases[] = {
      {100, HandleKind::kFactory, true},    {200, HandleKind::kEngine, true},
      {300, HandleKind::kResultList, true}, {0, HandleKind::kFactory, false},
      {200, HandleKind::kAccessor, false},  {100, HandleKind::kEngine, false},
      {101, HandleKind::kFactory, false},   {999, HandleKind::kEngine, false},
      {-200, HandleKind::kEngine, false},   {200 + (int64_t{1} << 32), HandleKind::kEngine, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(registry.Contains(c.handle, c.kind), c.live) << c.handle;
  }
  EXPECT_EQ(registry.FactoryOfDataManager(101), 100);
  EXPECT_EQ(registry.FactoryOfSettingManager(102), 100);
  EXPECT_EQ(registry.FactoryOfDataManager(102), 0);
  EXPECT_EQ(registry.FactoryOfDataManager(0), 0);
  // Handles already live, handle 0, unknown owners and factories through Add are refused.
  EXPECT_FALSE(registry.Add(200, HandleKind::kAccessor, 0));
  EXPECT_FALSE(registry.Add(0, HandleKind::kEngine, 0));
  EXPECT_FALSE(registry.Add(400, HandleKind::kEngine, 999));
  EXPECT_FALSE(registry.Add(400, HandleKind::kEngine, 200));
  EXPECT_FALSE(registry.Add(400, HandleKind::kFactory, 0));
  EXPECT_FALSE(registry.Contains(400, HandleKind::kEngine));
}

TEST(JniBridgeHandles, AFactoryWithDependentsIsNotRemoved) {
  HandleRegistry registry;
  registry.AddFactory(100, 101, 102);
  ASSERT_TRUE(registry.Add(200, HandleKind::kEngine, 100));
  ASSERT_TRUE(registry.Add(201, HandleKind::kAccessor, 100));
  EXPECT_EQ(registry.DependentCount(100), 2);
  hmm_testing::ScopedLogCapture log;
  EXPECT_FALSE(registry.Remove(100, HandleKind::kFactory));
  EXPECT_NE(log.text().find("still has 2 live"), std::string::npos) << log.text();
  EXPECT_TRUE(registry.Contains(100, HandleKind::kFactory));
  EXPECT_EQ(registry.FactoryOfDataManager(101), 100);
  // A remove of the wrong kind forgets nothing.
  EXPECT_FALSE(registry.Remove(200, HandleKind::kAccessor));
  EXPECT_TRUE(registry.Remove(200, HandleKind::kEngine));
  EXPECT_FALSE(registry.Remove(200, HandleKind::kEngine));
  EXPECT_TRUE(registry.Remove(201, HandleKind::kAccessor));
  EXPECT_EQ(registry.DependentCount(100), 0);
  EXPECT_TRUE(registry.Remove(100, HandleKind::kFactory));
  EXPECT_EQ(registry.FactoryOfDataManager(101), 0);
  EXPECT_FALSE(registry.Remove(100, HandleKind::kFactory));
}

// A moved-out engine is gone for every native, yet keeps its factory from being removed until
// the new owner has destroyed it.
TEST(JniBridgeHandles, AMovedOutObjectKeepsItsFactory) {
  HandleRegistry registry;
  registry.AddFactory(100, 101, 102);
  ASSERT_TRUE(registry.Add(200, HandleKind::kEngine, 100));
  ASSERT_TRUE(registry.Add(300, HandleKind::kResultList, 0));
  int64_t factory = -1;
  // Unknown handles, other kinds and factories do not move.
  const struct {
    int64_t handle;
    HandleKind kind;
  } refused[] = {{0, HandleKind::kEngine},
                 {999, HandleKind::kEngine},
                 {200, HandleKind::kAccessor},
                 {100, HandleKind::kFactory}};
  for (const auto& c : refused) {
    EXPECT_FALSE(registry.MoveOut(c.handle, c.kind, &factory)) << c.handle;
    EXPECT_EQ(factory, -1);
  }
  EXPECT_TRUE(registry.Contains(200, HandleKind::kEngine));

  ASSERT_TRUE(registry.MoveOut(200, HandleKind::kEngine, &factory));
  EXPECT_EQ(factory, 100);
  EXPECT_FALSE(registry.Contains(200, HandleKind::kEngine));
  EXPECT_FALSE(registry.Remove(200, HandleKind::kEngine));
  EXPECT_FALSE(registry.MoveOut(200, HandleKind::kEngine, &factory));
  EXPECT_EQ(registry.DependentCount(100), 1);
  {
    hmm_testing::ScopedLogCapture log;
    EXPECT_FALSE(registry.Remove(100, HandleKind::kFactory));
  }
  // Moved back, it is the factory's live engine again; moved out and destroyed, it is forgotten.
  registry.MoveBack(200, HandleKind::kEngine, factory);
  EXPECT_TRUE(registry.Contains(200, HandleKind::kEngine));
  EXPECT_EQ(registry.DependentCount(100), 1);
  // Only a moved-out object's count is released: a live engine's hold stays.
  registry.ReleaseMoved(factory);
  EXPECT_EQ(registry.DependentCount(100), 1);
  ASSERT_TRUE(registry.MoveOut(200, HandleKind::kEngine, &factory));
  registry.ReleaseMoved(factory);
  registry.ReleaseMoved(factory);
  EXPECT_EQ(registry.DependentCount(100), 0);
  // An object without a factory moves out and back alone.
  ASSERT_TRUE(registry.MoveOut(300, HandleKind::kResultList, &factory));
  EXPECT_EQ(factory, 0);
  registry.ReleaseMoved(factory);
  EXPECT_TRUE(registry.Remove(100, HandleKind::kFactory));
  registry.ReleaseMoved(100);  // a factory that is gone: nothing happens
  EXPECT_EQ(registry.DependentCount(100), 0);
}

TEST(JniBridgeHandles, RecognizerObjectsAreKnownByTheirOwner) {
  HandleRegistry registry;
  ASSERT_TRUE(registry.Add(10, HandleKind::kHwStorage, 0));
  ASSERT_TRUE(registry.Add(11, HandleKind::kHwStorage, 0));
  ASSERT_TRUE(registry.Add(20, HandleKind::kHwContext, 10));
  ASSERT_TRUE(registry.Add(21, HandleKind::kHwContext, 10));
  ASSERT_TRUE(registry.Add(22, HandleKind::kHwContext, 11));
  ASSERT_TRUE(registry.Add(30, HandleKind::kHwSegmentationLattice, 20));
  ASSERT_TRUE(registry.Add(31, HandleKind::kLattice, 20));
  // Only factories, storages and contexts own.
  EXPECT_FALSE(registry.Add(40, HandleKind::kLattice, 30));
  EXPECT_FALSE(registry.Add(40, HandleKind::kLattice, 31));
  EXPECT_TRUE(registry.ContainsOwned(20, HandleKind::kHwContext, 10));
  EXPECT_FALSE(registry.ContainsOwned(22, HandleKind::kHwContext, 10));
  EXPECT_FALSE(registry.ContainsOwned(20, HandleKind::kHwSegmentationLattice, 10));
  EXPECT_FALSE(registry.ContainsOwned(0, HandleKind::kHwContext, 0));
  EXPECT_TRUE(registry.Contains(31, HandleKind::kLattice));
  EXPECT_EQ(registry.Owned(10, HandleKind::kHwContext), (std::vector<int64_t>{20, 21}));
  EXPECT_EQ(registry.Owned(20, HandleKind::kLattice), (std::vector<int64_t>{31}));
  EXPECT_TRUE(registry.Owned(0, HandleKind::kLattice).empty());
  // A storage goes with its contexts still recorded: they are found, then removed.
  EXPECT_TRUE(registry.Remove(10, HandleKind::kHwStorage));
  EXPECT_EQ(registry.Owned(10, HandleKind::kHwContext), (std::vector<int64_t>{20, 21}));
  EXPECT_TRUE(registry.Remove(20, HandleKind::kHwContext));
  EXPECT_TRUE(registry.Remove(21, HandleKind::kHwContext));
  EXPECT_TRUE(registry.Owned(10, HandleKind::kHwContext).empty());
  EXPECT_TRUE(registry.ContainsOwned(22, HandleKind::kHwContext, 11));
}

// Result lists are owned by their gesture decoder; the decoder ends only its own, so an address
// that a list of another decoder holds again is left alone.
TEST(JniBridgeHandles, ResultListsAreEndedOnlyByTheirDecoder) {
  HandleRegistry registry;
  registry.AddFactory(1, 2, 3);
  ASSERT_TRUE(registry.Add(10, HandleKind::kGestureDecoder, 1));
  ASSERT_TRUE(registry.Add(11, HandleKind::kGestureDecoder, 1));
  ASSERT_TRUE(registry.Add(50, HandleKind::kResultList, 10));
  ASSERT_TRUE(registry.Add(51, HandleKind::kResultList, 11));
  EXPECT_FALSE(registry.RemoveOwned(51, HandleKind::kResultList, 10));
  EXPECT_FALSE(registry.RemoveOwned(50, HandleKind::kGestureDecoder, 10));
  EXPECT_TRUE(registry.Contains(51, HandleKind::kResultList));
  // Taken by the bulk input: the decoder no longer ends it.
  EXPECT_TRUE(registry.Remove(50, HandleKind::kResultList));
  EXPECT_FALSE(registry.RemoveOwned(50, HandleKind::kResultList, 10));
  EXPECT_TRUE(registry.RemoveOwned(51, HandleKind::kResultList, 11));
  EXPECT_FALSE(registry.Contains(51, HandleKind::kResultList));
  EXPECT_FALSE(registry.RemoveOwned(0, HandleKind::kResultList, 0));
  EXPECT_TRUE(registry.Remove(10, HandleKind::kGestureDecoder));
  EXPECT_TRUE(registry.Remove(11, HandleKind::kGestureDecoder));
  EXPECT_TRUE(registry.Remove(1, HandleKind::kFactory));
}

TEST(JniBridgeHandles, EightThreadsShareTheRegistry) {
  HandleRegistry registry;
  registry.AddFactory(1, 2, 3);
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::vector<std::thread> threads;
  std::vector<int> removed(kThreads, 0);
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&registry, &removed, t] {
      for (int i = 0; i < kRounds; ++i) {
        const int64_t handle = 1000 + t * kRounds + i;
        if (!registry.Add(handle, HandleKind::kEngine, 1)) continue;
        if (!registry.Contains(handle, HandleKind::kEngine)) continue;
        registry.FactoryOfDataManager(2);
        // Every thread also races for the handle of the thread before it: one remove wins.
        const int64_t other = 1000 + ((t + kThreads - 1) % kThreads) * kRounds + i;
        removed[t] += registry.Remove(other, HandleKind::kEngine) ? 1 : 0;
        removed[t] += registry.Remove(handle, HandleKind::kEngine) ? 1 : 0;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  int total = 0;
  for (int n : removed) total += n;
  EXPECT_EQ(total, kThreads * kRounds);
  EXPECT_EQ(registry.DependentCount(1), 0);
  EXPECT_TRUE(registry.Remove(1, HandleKind::kFactory));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
