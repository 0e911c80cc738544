/*
 * Turns names into loader lookups, testing the spelling of each name before dlopen or dlsym sees
 * it. OpenBlobLibrary yields a handle that can serve as the scope for FindBlobSymbols, which
 * builds both symbol names from the same prefix that IsBlobSymbolName strips. Nothing is
 * remembered between calls.
 */
#include "i18n/input/engine/storage/built_in_blob.h"

#include <dlfcn.h>

#include "base/port/logging.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {

namespace {

constexpr char kSymbolPrefix[] = "_binary_";

bool IsBlobNameChar(char c) {
  // Explicit ranges keep the answer independent of the C locale, which isalnum would consult.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

bool IsBareLibraryName(const std::string& library) {
  return !library.empty() && library.find('/') == std::string::npos;
}

bool IsBlobName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!IsBlobNameChar(c)) return false;
  }
  return true;
}

bool IsBlobSymbolName(const std::string& symbol) {
  const std::string prefix = kSymbolPrefix;
  if (symbol.compare(0, prefix.size(), prefix) != 0) return false;
  for (const std::string suffix : {"_start", "_end"}) {
    // The strict size test refuses an empty name, and also a prefix and suffix that share an
    // underscore: "_binary_end" has 11 characters, which is not more than 8 + 4.
    if (EndsWith(symbol, suffix) && symbol.size() > prefix.size() + suffix.size()) {
      return IsBlobName(
          symbol.substr(prefix.size(), symbol.size() - prefix.size() - suffix.size()));
    }
  }
  return false;
}

bool OpenBlobLibrary(const std::string& library, int mode, const std::string& error_prefix,
                     void** handle) {
  *handle = nullptr;
  if (library.empty()) return true;
  if (!IsBareLibraryName(library)) {
    LOG(ERROR) << error_prefix << ClassNameForLog(library)
               << ": only a bare library file name is accepted";
    return false;
  }
  // Clears any older loader error, so that the dlerror call after dlopen reports on this dlopen
  // alone.
  dlerror();
  void* opened = dlopen(library.c_str(), mode);
  const char* error = dlerror();
  if (error != nullptr || opened == nullptr) {
    // RTLD_NOLOAD of a library that is not loaded fails without a loader message.
    LOG(ERROR) << error_prefix << ClassNameForLog(library) << ": "
               << (error != nullptr ? error : "the library is not loaded");
    // A false return hands out no handle, so one that came along with an error message is released
    // here.
    if (opened != nullptr) dlclose(opened);
    return false;
  }
  *handle = opened;
  return true;
}

void FindBlobSymbols(void* scope, const std::string& name, const char** start, const char** end) {
  *start = nullptr;
  *end = nullptr;
  if (!IsBlobName(name)) return;
  const std::string stem = kSymbolPrefix + name;
  *start = static_cast<const char*>(dlsym(scope, (stem + "_start").c_str()));
  *end = static_cast<const char*>(dlsym(scope, (stem + "_end").c_str()));
}

}  // namespace engine
}  // namespace i18n_input
