// Built-in recognizer data: blobs linked into a shared library (the symbol pairs
// "_binary_" + name + "_start" and "_end"), found by name in a library the process has loaded, or
// in the whole process when the library name is empty, and parsed in place. A named library that
// is refused or not loaded finds nothing. A bundle B is the blobs B + "_spec" (RecognizerSpec), B +
// "_feature_reader" (InkReaderProto) and B + "_char_classes" (character-class text, may be absent).
//
//   BuiltInLibrary library("");            // this library itself
//   RecognizerSpec spec;
//   if (!hwr::ReadProtoFromBuiltInDataFile(library, "b_spec", &spec)) ...;
//
// Library names are bare file names (no "/"), and a library is only found when it is loaded
// already: nothing is loaded by a lookup. Only blob symbols are looked up; no function is ever
// found by a name from data. The addresses found stay valid while a BuiltInLibrary over the
// library lives (the name-only forms close their handle before returning, so they rely on the
// process keeping the library loaded, as it does for its own library).

#ifndef RESEARCH_HANDWRITING_MOBILE_JNI_JNI_HELPER_H_
#define RESEARCH_HANDWRITING_MOBILE_JNI_JNI_HELPER_H_

#include <cstddef>
#include <string>

namespace google {
namespace protobuf {
class MessageLite;
}  // namespace protobuf
}  // namespace google

// A handle of the loaded library `library_name` (RTLD_LAZY | RTLD_NOLOAD), or null: at once for
// an empty name, else with the ERROR "Error when loading library " + name + ": " + why. The
// caller dlcloses a handle.
void* OpenBuiltInLibrary(const std::string& library_name);

// The address of blob symbol `symbol_name` ("_binary_" + blob name + "_start" or "_end") in the
// library, or in the whole process when the name is empty; null for a missing symbol, any other
// name, or a library that is refused or not loaded.
void* FindBuiltInSymbol(const std::string& library_name, const std::string& symbol_name);

// A library kept open while it lives; the whole process when the name is empty. A name that is
// refused or names no loaded library leaves it unusable: nothing is found through it.
class BuiltInLibrary {
 public:
  explicit BuiltInLibrary(const std::string& library_name);
  ~BuiltInLibrary();
  BuiltInLibrary(const BuiltInLibrary&) = delete;
  BuiltInLibrary& operator=(const BuiltInLibrary&) = delete;

  // The handle dlsym searches: the library's, or RTLD_DEFAULT.
  void* scope() const;
  bool has_handle() const { return handle_ != nullptr; }
  // False when the library was named but could not be had.
  bool usable() const { return usable_; }

 private:
  void* handle_;
  const bool usable_;
};

// The first byte of blob `blob_name`, or null when a symbol is missing or the end lies before
// the start. Logs INFO "LoadBuiltInDataFile: " + name + " " + start + " " + end. On success the
// size goes to `size` when given; on failure `size` is left untouched.
const void* LoadBuiltInDataFile(const BuiltInLibrary& library, const std::string& blob_name,
                                size_t* size);
const void* LoadBuiltInDataFile(const std::string& library_name, const std::string& blob_name,
                                size_t* size);

namespace hwr {

// True when the blob exists, is not empty and parses into `message`.
bool ReadProtoFromBuiltInDataFile(const BuiltInLibrary& library, const std::string& blob_name,
                                  google::protobuf::MessageLite* message);
bool ReadProtoFromBuiltInDataFile(const std::string& library_name, const std::string& blob_name,
                                  google::protobuf::MessageLite* message);

}  // namespace hwr

#endif  // RESEARCH_HANDWRITING_MOBILE_JNI_JNI_HELPER_H_
