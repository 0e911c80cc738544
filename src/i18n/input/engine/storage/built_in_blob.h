// Built-in data: byte blobs linked into a shared library as the symbol pairs
// "_binary_" + name + "_start" (first byte) and "_binary_" + name + "_end" (one past the last),
// the form `ld -r -b binary` gives an embedded file. The data manager's built-in enrolment and
// the handwriting recognizer's built-in bundle both look blobs up here, under one rule: library
// names are bare file names (found by the loader's own search path, never a path from data), and
// only blob data symbols are looked up, never a function by a name from data.

#ifndef I18N_INPUT_ENGINE_STORAGE_BUILT_IN_BLOB_H_
#define I18N_INPUT_ENGINE_STORAGE_BUILT_IN_BLOB_H_

#include <string>

namespace i18n_input {
namespace engine {

// A non-empty library name without "/".
bool IsBareLibraryName(const std::string& library);
// A non-empty blob name of [A-Za-z0-9_] only.
bool IsBlobName(const std::string& name);
// "_binary_" + a blob name + "_start" or "_end".
bool IsBlobSymbolName(const std::string& symbol);

// dlopen of `library` with `mode` (RTLD_LAZY, with RTLD_NOLOAD to find only a library the
// process has loaded already). An empty name is true with a null *handle (the whole process is
// searched) and logs nothing. A name that is not bare, or that the loader refuses, logs one ERROR
// line `error_prefix` + library + ": " + why and is false with a null *handle: a named library
// that cannot be had is a failure, never a search of the whole process. The caller dlcloses a
// handle.
bool OpenBlobLibrary(const std::string& library, int mode, const std::string& error_prefix,
                     void** handle);

// The two symbols of blob `name` in `scope` (a library handle, or RTLD_DEFAULT for the whole
// process); each null when missing. Both null when `name` is not a blob name.
void FindBlobSymbols(void* scope, const std::string& name, const char** start, const char** end);

}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_STORAGE_BUILT_IN_BLOB_H_
