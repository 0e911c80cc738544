/*
 * Finds data blobs through the dynamic loader and returns pointers straight into the loaded image,
 * without copying. The forms taking a library name open a temporary BuiltInLibrary and pass it to
 * the forms that do the work. Each lookup checks that the library is usable before searching its
 * scope, and proto parsing builds on the same blob lookup.
 */
#include "research/handwriting/mobile/jni/jni_helper.h"

#include <dlfcn.h>

#include <climits>
#include <cstdint>

#include <google/protobuf/message_lite.h>

#include "base/port/logging.h"
#include "i18n/input/engine/storage/built_in_blob.h"

using i18n_input::engine::FindBlobSymbols;
using i18n_input::engine::IsBlobSymbolName;
using i18n_input::engine::OpenBlobLibrary;

void* OpenBuiltInLibrary(const std::string& library_name) {
  void* handle = nullptr;
  OpenBlobLibrary(library_name, RTLD_LAZY | RTLD_NOLOAD, "Error when loading library ", &handle);
  return handle;
}

// The initializer of usable_ also writes handle_ through the pointer, so handle_ must be declared
// first; otherwise its null initializer would overwrite the opened handle.
BuiltInLibrary::BuiltInLibrary(const std::string& library_name)
    : handle_(nullptr),
      usable_(OpenBlobLibrary(library_name, RTLD_LAZY | RTLD_NOLOAD, "Error when loading library ",
                              &handle_)) {}

BuiltInLibrary::~BuiltInLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

// An unusable library also has a null handle and would yield the whole process here, so callers
// test usable() first.
void* BuiltInLibrary::scope() const { return handle_ != nullptr ? handle_ : RTLD_DEFAULT; }

void* FindBuiltInSymbol(const std::string& library_name, const std::string& symbol_name) {
  if (!IsBlobSymbolName(symbol_name)) return nullptr;
  BuiltInLibrary library(library_name);
  if (!library.usable()) return nullptr;
  return dlsym(library.scope(), symbol_name.c_str());
}

const void* LoadBuiltInDataFile(const BuiltInLibrary& library, const std::string& blob_name,
                                size_t* size) {
  const char* start = nullptr;
  const char* end = nullptr;
  if (library.usable()) FindBlobSymbols(library.scope(), blob_name, &start, &end);
  LOG(INFO) << "LoadBuiltInDataFile: " << blob_name << " " << static_cast<const void*>(start) << " "
            << static_cast<const void*>(end);
  // Equal addresses pass: an empty blob gives a non-null pointer and size 0. The order is compared
  // on integers because the two pointers come from separate symbol lookups.
  if (start == nullptr || end == nullptr ||
      reinterpret_cast<uintptr_t>(end) < reinterpret_cast<uintptr_t>(start)) {
    return nullptr;
  }
  // The end symbol lies one past the last byte, so start 0x1000 and end 0x100b give 11.
  if (size != nullptr) {
    *size =
        static_cast<size_t>(reinterpret_cast<uintptr_t>(end) - reinterpret_cast<uintptr_t>(start));
  }
  return start;
}

const void* LoadBuiltInDataFile(const std::string& library_name, const std::string& blob_name,
                                size_t* size) {
  BuiltInLibrary library(library_name);
  return LoadBuiltInDataFile(library, blob_name, size);
}

namespace hwr {

bool ReadProtoFromBuiltInDataFile(const BuiltInLibrary& library, const std::string& blob_name,
                                  google::protobuf::MessageLite* message) {
  size_t size = 0;
  const void* data = LoadBuiltInDataFile(library, blob_name, &size);
  // ParseFromArray takes an int size.
  if (data == nullptr || size == 0 || size > static_cast<size_t>(INT_MAX)) return false;
  return message->ParseFromArray(data, static_cast<int>(size));
}

bool ReadProtoFromBuiltInDataFile(const std::string& library_name, const std::string& blob_name,
                                  google::protobuf::MessageLite* message) {
  BuiltInLibrary library(library_name);
  // The local library keeps its handle open until parsing is done, which matters because the bytes
  // are read in place.
  return ReadProtoFromBuiltInDataFile(library, blob_name, message);
}

}  // namespace hwr
