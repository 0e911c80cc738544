/*
 * Runs callbacks from both factories through pointers to their abstract roots, and checks results,
 * repeatability and ownership. The targets report through return values, file-level variables or
 * object fields, which the tests read after Run(). Repeatable callbacks are deleted by the test
 * that made them, while one-shot ones are freed by their own Run().
 */
#include "base/port/callback.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int seven_calls = 0;
int Seven() {
  ++seven_calls;
  return 7;
}
int Twice(int x) { return 2 * x; }
// The string counts by its length, so Run(1, 2, 3, 4, "abcde") gives 10 + 5 = 15.
int Sum5(int a, int b, int c, int d, const std::string& e) {
  return a + b + c + d + static_cast<int>(e.size());
}

std::string joined;
// NOLINTNEXTLINE(performance-unnecessary-value-param): a binding of a by-value parameter
void Join(std::string a, const char* b) { joined = a + b; }

struct Counter {
  int total = 0;
  // The factor of ten exposes swapped arguments: Run(1, 2) adds 12, where the reverse order would
  // add 21.
  void Add(unsigned a, unsigned b) { total += static_cast<int>(a * 10 + b); }
  // Reading total proves that the call reached the right object: 5 bound plus 100 held gives 105.
  void AddBound(int* out, int v) { *out += v + total; }
};

TEST(CallbackTest, RepeatableFunctionCallbacks) {
  seven_calls = 0;
  ResultCallback<int>* seven = NewRepeatableCallback(&Seven);
  EXPECT_TRUE(seven->IsRepeatable());
  seven->CheckIsRepeatable();
  EXPECT_EQ(seven->Run(), 7);
  EXPECT_EQ(seven->Run(), 7);
  EXPECT_EQ(seven_calls, 2);
  delete seven;

  ResultCallback1<int, int>* twice = NewRepeatableCallback(&Twice);
  EXPECT_EQ(twice->Run(21), 42);
  delete twice;

  ResultCallback5<int, int, int, int, int, const std::string&>* sum = NewRepeatableCallback(&Sum5);
  EXPECT_EQ(sum->Run(1, 2, 3, 4, "abcde"), 15);
  EXPECT_EQ(sum->Run(0, 0, 0, 0, ""), 0);
  delete sum;
}

TEST(CallbackTest, RepeatableMemberCallback) {
  Counter counter;
  Callback2<unsigned, unsigned>* add = NewRepeatableCallback(&counter, &Counter::Add);
  EXPECT_TRUE(add->IsRepeatable());
  add->Run(1, 2);
  add->Run(3, 4);
  EXPECT_EQ(counter.total, 12 + 34);
  delete add;
}

TEST(CallbackTest, OneShotCallbacksRunOnceAndDeleteThemselves) {
  // Bound values are copied: changing the source after binding has no effect.
  std::string a = "ab";
  Closure* join = NewCallback(&Join, a, "cd");
  a = "zz";
  EXPECT_FALSE(join->IsRepeatable());
  join->Run();  // deletes itself; ASan reports a leak otherwise
  EXPECT_EQ(joined, "abcd");

  Counter counter;
  counter.total = 100;
  int out = 0;
  Closure* bound = NewCallback(&counter, &Counter::AddBound, &out, 5);
  bound->Run();
  EXPECT_EQ(out, 105);
}

TEST(CallbackTest, RootsAreNotRepeatable) {
  struct Plain : Closure {
    void Run() override {}
  } plain;
  EXPECT_FALSE(plain.IsRepeatable());
  plain.CheckIsRepeatable();  // does nothing
}

TEST(CallbackDeathTest, OneShotIsNotRepeatable) {
  Closure* join = NewCallback(&Join, std::string("x"), "y");
  EXPECT_DEATH(join->CheckIsRepeatable(),
               "callback.cc:[0-9]+ A Closure made with NewCallback\\(\\) is not a repeatable "
               "callback!\n");
  // The death statement ran in a child process, so the callback is still alive here and this run
  // frees it.
  join->Run();
}

}  // namespace
