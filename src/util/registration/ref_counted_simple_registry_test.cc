/*
 * Exercises the registry and its owning handle with two small class families, one keyed by text
 * and one by an enumeration. Registrations run at load and stay for the whole process, so the
 * tests share one set of keys. Static counters of constructions and destructions show when an
 * object is given back, and tests compare them with a value taken at their own start.
 */
#include "util/registration/ref_counted_simple_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "testing/log_capture.h"
#include "util/registration/proxy_ptr_base.h"

namespace ref_counted_test {

class Rewriter {
 public:
  // Each object gets its own number, starting at 1, which tells objects apart even when the
  // allocator reuses an address.
  Rewriter() : id(++made) {}
  virtual ~Rewriter() { ++deleted; }
  int id;
  // Atomic: creations and releases run on several threads at once.
  static std::atomic<int> made;
  static std::atomic<int> deleted;
};
std::atomic<int> Rewriter::made{0};
std::atomic<int> Rewriter::deleted{0};

class Graphemes : public Rewriter {};
class Words : public Rewriter {};

// KIND_STROKES is left unregistered to serve as an unknown key. KIND_LINES is 3, the number the
// fatal message must print.
enum Kind { KIND_NONE = 0, KIND_LINES = 3, KIND_STROKES = 7 };
class Segmenter {
 public:
  virtual ~Segmenter() {}
  virtual Kind kind() const = 0;
};
class LineSegmenter : public Segmenter {
 public:
  Kind kind() const override { return KIND_LINES; }
};

typedef util::RefCountedSimpleRegistry<Rewriter, std::string> Rewriters;
typedef util::RefCountedSimpleRegistry<Segmenter, Kind> Segmenters;
typedef util::ProxyPtr<Rewriter, std::string> RewriterProxy;
typedef util::ProxyPtr<Segmenter, Kind> SegmenterProxy;

REGISTER_REF_COUNTED_CLASS(Rewriter, std::string, Graphemes, "graphemes");
REGISTER_REF_COUNTED_CLASS(Rewriter, std::string, Words, "words");
REGISTER_REF_COUNTED_CLASS(Segmenter, Kind, LineSegmenter, KIND_LINES);

// A creator whose objects fail their initialisation.
class RefusingCreator : public util::RegistrantCreatorInit<Rewriter, false> {
 public:
  Rewriter* Create() override { return new Words; }
  bool InitObject(Rewriter*) override { return false; }
};
// Needs static storage duration, because the registry keeps the bare pointer and has no call that
// removes it.
RefusingCreator refusing_creator;

// A creator that makes nothing.
class EmptyCreator : public util::RegistrantCreatorInit<Rewriter, false> {
 public:
  Rewriter* Create() override { return nullptr; }
};
EmptyCreator empty_creator;

// The comma operator runs the three registrations as part of initialising one constant. A null
// creator is accepted and still occupies its key.
const bool refusing_registered =
    (Rewriters::Register("refusing", &refusing_creator),
     Rewriters::Register("empty", &empty_creator), Rewriters::Register("null", nullptr), true);

TEST(RefCountedSimpleRegistryTest, RegistrationsAtLoadCreateNewObjects) {
  Rewriter* a = Rewriters::Create("graphemes", true);
  // The form without a flag passes init as false, so InitObject is not called.
  Rewriter* b = Rewriters::Create("graphemes");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_NE(dynamic_cast<Graphemes*>(a), nullptr);
  Rewriter* w = Rewriters::Create("words");
  EXPECT_NE(dynamic_cast<Words*>(w), nullptr);
  Segmenter* s = Segmenters::Create(KIND_LINES, true);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind(), KIND_LINES);
  Rewriters::Release(a);
  Rewriters::Release(b);
  Rewriters::Release(w);
  Segmenters::Release(s);
}

TEST(RefCountedSimpleRegistryTest, KeysAreOrderedAsTheMapOrdersThem) {
  // id_to_creator() does not lock, so the reader holds the mutex for the whole walk.
  ScopedMutexLock lock(Rewriters::mutex());
  std::vector<std::string> keys;
  for (const auto& entry : Rewriters::id_to_creator()) keys.push_back(entry.first);
  // Sorted by text, not in order of registration, and including the keys whose creation fails.
  EXPECT_EQ(keys, (std::vector<std::string>{"empty", "graphemes", "null", "refusing", "words"}));
}

TEST(RefCountedSimpleRegistryTest, FailuresReturnNullQuietly) {
  hmm_testing::ScopedLogCapture log;
  // Taken as a baseline, because the counter also holds the deletions of tests that ran earlier in
  // the process.
  const int deleted = Rewriter::deleted;
  EXPECT_EQ(Rewriters::Create("unknown", true), nullptr);
  EXPECT_EQ(Rewriters::Create("", true), nullptr);
  EXPECT_EQ(Rewriters::Create("null", true), nullptr);
  EXPECT_EQ(Rewriters::Create("empty", true), nullptr);
  EXPECT_EQ(Segmenters::Create(KIND_STROKES, true), nullptr);
  // The refused object is made and deleted; without initialisation it is returned.
  EXPECT_EQ(Rewriters::Create("refusing", true), nullptr);
  // Only the refused object adds a deletion: "null" has no creator to call, and "empty" makes no
  // object.
  EXPECT_EQ(Rewriter::deleted, deleted + 1);
  Rewriter* kept = Rewriters::Create("refusing", false);
  EXPECT_NE(kept, nullptr);
  Rewriters::Release(kept);
  Rewriters::Release(nullptr);
  // The second deletion is that of the kept object; releasing null adds none.
  EXPECT_EQ(Rewriter::deleted, deleted + 2);
  EXPECT_TRUE(log.entries().empty()) << log.text();
  // A failed lookup leaves the mutex free.
  Rewriters::mutex()->Lock();
  Rewriters::mutex()->Unlock();
}

TEST(RefCountedSimpleRegistryTest, ConcurrentCreationsGetTheirOwnObjects) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so each writes to its own slots and nothing reallocates:
  // thread 2, item 5 goes to slot 205.
  std::vector<Rewriter*> made(8 * 100);
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&made, t] {
      for (int i = 0; i < 100; ++i) made[t * 100 + i] = Rewriters::Create("graphemes", true);
    });
  }
  for (std::thread& t : threads) t.join();
  std::vector<Rewriter*> sorted(made);
  std::sort(sorted.begin(), sorted.end());
  // All 800 objects are still alive here, so two equal pointers would mean one object was handed
  // out twice. Sorting puts equal pointers next to each other.
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  for (Rewriter* r : made) Rewriters::Release(r);
}

TEST(ProxyPtrTest, ResetReplacesTheHeldObject) {
  const int deleted = Rewriter::deleted;
  {
    RewriterProxy proxy;
    EXPECT_EQ(proxy.get(), nullptr);
    ASSERT_TRUE(proxy.reset("graphemes"));
    Rewriter* first = proxy.get();
    // Copied now, because the next reset deletes the object that first points to. Comparing
    // addresses would prove nothing, as the new object may get the same one.
    const int first_id = first->id;
    ASSERT_TRUE(proxy.reset("graphemes"));
    EXPECT_NE(proxy->id, first_id);  // a new object; the first was given back
    EXPECT_EQ(Rewriter::deleted, deleted + 1);
    EXPECT_EQ((*proxy).id, proxy.get()->id);
    // An unknown key gives the held object back and leaves the handle empty.
    EXPECT_FALSE(proxy.reset("unknown"));
    EXPECT_EQ(proxy.get(), nullptr);
    EXPECT_EQ(Rewriter::deleted, deleted + 2);
    // reset runs the initialisation check.
    EXPECT_FALSE(proxy.reset("refusing"));
    // The handle was already empty, so this deletion is that of the refused new object.
    EXPECT_EQ(Rewriter::deleted, deleted + 3);
    ASSERT_TRUE(proxy.reset("words"));
  }
  EXPECT_EQ(Rewriter::deleted, deleted + 4);  // destruction gives the last one back
  SegmenterProxy segmenter;
  ASSERT_TRUE(segmenter.reset(KIND_LINES));
  EXPECT_EQ(segmenter->kind(), KIND_LINES);
}

TEST(RefCountedSimpleRegistryDeathTest, FatalTexts) {
  // The statement dies in a child process, so the registry of the test process stays as it was.
  // The expected text is a regular expression, hence the escaped brackets and dots.
  EXPECT_DEATH(
      Rewriters::Register("graphemes", &refusing_creator),
      "Check failed: id_to_creator\\(\\)\\.find\\(id\\) == id_to_creator\\(\\)\\.end\\(\\) "
      "Key graphemes is already registered\\.");
  // The key conflict is fatal before the creator is looked at, so null does here.
  EXPECT_DEATH(
      Segmenters::Register(KIND_LINES, nullptr),
      "Check failed: id_to_creator\\(\\)\\.find\\(id\\) == id_to_creator\\(\\)\\.end\\(\\) "
      "Key 3 is already registered\\.");
  // The failed reset only returns false; it is the dereference after it that is fatal.
  EXPECT_DEATH(
      {
        RewriterProxy proxy;
        proxy.reset("unknown");
        (void)proxy->id;
      },
      "Check failed: elem_ Attempting to dereference an invalid proxy\\. Bailing out\\.");
  // A handle that was never reset fails in the same way through operator*.
  EXPECT_DEATH(
      {
        SegmenterProxy proxy;
        (void)*proxy;
      },
      "Check failed: elem_ Attempting to dereference an invalid proxy\\. Bailing out\\.");
}

}  // namespace ref_counted_test
