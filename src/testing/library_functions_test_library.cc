// The library library_functions_test loads: one exported anchor, and functions only its symbol
// table names (the build hides every other symbol).

extern "C" __attribute__((visibility("default"))) int hmm_library_functions_anchor() { return 1; }

namespace fixture {

__attribute__((noinline)) int Answer() { return 42; }
// "fixture::Answer" is a prefix of this one's name.
__attribute__((noinline)) int AnswerTwice() { return 84; }

class Counter {
 public:
  int Next(int step);

 private:
  int count_ = 0;
};

__attribute__((noinline)) int Counter::Next(int step) { return count_ += step; }

__attribute__((noinline)) int Overloaded(int value) { return value; }
__attribute__((noinline)) int Overloaded(double value) { return static_cast<int>(value) + 1; }

// Keeps the functions in the library whatever the compiler would drop.
__attribute__((used)) void* const kKept[] = {
    reinterpret_cast<void*>(&Answer), reinterpret_cast<void*>(&AnswerTwice),
    reinterpret_cast<void*>(static_cast<int (*)(int)>(&Overloaded)),
    reinterpret_cast<void*>(static_cast<int (*)(double)>(&Overloaded))};

}  // namespace fixture
