// Finds a function of a loaded library by its qualified name in the library's symbol table
// (.symtab), so also one the library keeps local: a test library loaded beside the engine
// library calls the engine library's own code, and with it that library's state, rather than a
// copy of its own.

#ifndef TESTING_LIBRARY_FUNCTIONS_H_
#define TESTING_LIBRARY_FUNCTIONS_H_

#include <string>

namespace hmm_testing {

// The address of the one function named `name` ("ns::Class::Function", without its parameters)
// in the loaded library that holds the address `anchor`. Null when the library cannot be read or
// has no symbol table (a stripped file), or when no function, or more than one (overloads), goes
// by that name; `error` (when given) then says why.
void* FindLibraryFunction(const void* anchor, const std::string& name, std::string* error);

}  // namespace hmm_testing

#endif  // TESTING_LIBRARY_FUNCTIONS_H_
