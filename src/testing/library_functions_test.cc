/*
 * Runs the symbol lookup on real shared libraries built as fixtures, one with its symbol table and
 * one stripped. Each test loads a library and takes its exported anchor as the address that
 * identifies it. Found functions are called through cast pointers, so a wrong address or signature
 * would show in the result; refused names are checked by their error text.
 */
#include "testing/library_functions.h"

#include <dlfcn.h>

#include <string>

#include "gtest/gtest.h"

namespace hmm_testing {
namespace {

// A loaded fixture library and the address of its exported anchor.
class LoadedLibrary {
 public:
  // A failed load leaves a null handle, and anchor() then returns null, so the tests assert the
  // anchor before they go on.
  explicit LoadedLibrary(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~LoadedLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  void* handle() const { return handle_; }
  const void* anchor() const {
    return handle_ == nullptr ? nullptr : dlsym(handle_, "hmm_library_functions_anchor");
  }

 private:
  void* const handle_;
};

TEST(LibraryFunctionsTest, FindsFunctionsTheLibraryDoesNotExport) {
  LoadedLibrary library(HMM_LIBRARY_FUNCTIONS_FIXTURE);
  ASSERT_NE(library.anchor(), nullptr) << dlerror();
  std::string error;
  void* answer = FindLibraryFunction(library.anchor(), "fixture::Answer", &error);
  ASSERT_NE(answer, nullptr) << error;
  EXPECT_EQ(reinterpret_cast<int (*)()>(answer)(), 42);
  void* twice = FindLibraryFunction(library.anchor(), "fixture::AnswerTwice", &error);
  ASSERT_NE(twice, nullptr) << error;
  EXPECT_EQ(reinterpret_cast<int (*)()>(twice)(), 84);
  // A member function takes its object first.
  struct CounterState {
    int count = 5;
  } counter;
  // The struct stands in for the object, with its int at offset zero like the counter's only
  // field. 5 + 3 = 8 is both returned and stored, which shows that the function worked on this
  // object.
  void* next = FindLibraryFunction(library.anchor(), "fixture::Counter::Next", &error);
  ASSERT_NE(next, nullptr) << error;
  EXPECT_EQ(reinterpret_cast<int (*)(CounterState*, int)>(next)(&counter, 3), 8);
  EXPECT_EQ(counter.count, 8);
  // The library does not export it.
  EXPECT_EQ(dlsym(library.handle(), "_ZN7fixture6AnswerEv"), nullptr);
}

TEST(LibraryFunctionsTest, RefusesWhatIsNotOneFunction) {
  LoadedLibrary library(HMM_LIBRARY_FUNCTIONS_FIXTURE);
  ASSERT_NE(library.anchor(), nullptr) << dlerror();
  // "fixture::Answe" is a mere prefix of a real name, and "Answer" lacks its namespace; both must
  // fail because the whole qualified name is compared.
  const struct {
    const char* name;
    const char* error;
  } cases[] = {
      {"fixture::Overloaded", "has more than one function fixture::Overloaded"},
      {"fixture::Answe", "has no function fixture::Answe"},
      {"Answer", "has no function Answer"},
      {"fixture::Missing", "has no function fixture::Missing"},
      // A data symbol is no function.
      {"fixture::kKept", "has no function fixture::kKept"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(FindLibraryFunction(library.anchor(), c.name, &error), nullptr) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
  // The error pointer is optional, even when the lookup fails.
  EXPECT_EQ(FindLibraryFunction(library.anchor(), "fixture::Missing", nullptr), nullptr);
}

TEST(LibraryFunctionsTest, NeedsALoadedLibraryWithASymbolTable) {
  LoadedLibrary stripped(HMM_LIBRARY_FUNCTIONS_STRIPPED_FIXTURE);
  // Stripping keeps the dynamic symbols, so dlsym still finds the anchor although .symtab is gone.
  ASSERT_NE(stripped.anchor(), nullptr) << dlerror();
  std::string error;
  EXPECT_EQ(FindLibraryFunction(stripped.anchor(), "fixture::Answer", &error), nullptr);
  EXPECT_NE(error.find("has no symbol table"), std::string::npos) << error;
  // An address no library holds.
  int on_the_stack = 0;
  EXPECT_EQ(FindLibraryFunction(&on_the_stack, "fixture::Answer", &error), nullptr);
  // The whole text is compared, since without a library there is no path in front of it.
  EXPECT_EQ(error, "no loaded library holds the anchor");
}

}  // namespace
}  // namespace hmm_testing
