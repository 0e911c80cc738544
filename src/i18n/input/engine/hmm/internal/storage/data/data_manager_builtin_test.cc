// Built-in blobs of data schemes, in a bundle library opened by name and in the process itself.

#include <dlfcn.h>

#include <string>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/proto/wire_test_util.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using hmm_schema_testing::ProtocEncode;
using hmm_testing::ScopedLogCapture;
using storage_testing::ChunkToString;
using storage_testing::ReadFileOrDie;

// A bare file name, because a name with a directory is refused; the loader's own search path has
// to reach the library for the first test to enrol its blob.
const char kBundle[] = "libhmm_data_test_bundle.so";
const char kDataProto[] = "i18n/input/engine/hmm/proto/data.proto";
const char kSchemeType[] = "i18n_input.engine.hmm.proto.DataScheme";

// Gives the expected bytes from the data file itself, so a blob found through its symbols is
// compared with a second source.
std::string TestData(const std::string& name) {
  return ReadFileOrDie(std::string(HMM_DATA_TESTDATA_DIR) + "/" + name);
}

// Whether the bundle library is loaded in the process, without loading it.
bool BundleLoaded() {
  // With RTLD_NOLOAD the call gives null unless the library is already loaded, but a successful
  // call still takes a reference. Without the dlclose below the probe itself would keep the
  // library loaded and the last check of the first test would fail.
  void* handle = dlopen(kBundle, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

// One item in protobuf text format. The type and location type go in as bare enum names; the id
// and the location are put between quotes unescaped, so they must hold no quote or backslash.
std::string Item(const std::string& type, const std::string& id, const std::string& location,
                 const std::string& where) {
  return "data_info { data_type: " + type + " data_id: \"" + id + "\" location_type: " + location +
         " location: \"" + where + "\" }\n";
}

TEST(DataManagerBuiltInTest, BundleLibraryStaysLoadedWhileItsDataIsUsed) {
  // The checks at the end of the test mean something only if nothing else in the process has
  // loaded the library.
  ASSERT_FALSE(BundleLoaded());
  const std::string scheme =
      ProtocEncode(kDataProto, kSchemeType,
                   Item("TOKEN_DICTIONARY", "lib", "BUILT_IN", "dm_library_blob_bin") +
                       Item("STATIC_DICTIONARY", "path", "FILE_PATH", "/some/file") +
                       Item("STATIC_DICTIONARY", "odd", "DATA_LOCATION_TYPE_3", "x") +
                       "bundle_library: \"" + kBundle + "\"\n");
  ASSERT_FALSE(scheme.empty());
  DataManager manager;
  {
    ScopedLogCapture log;
    // One refused item makes the whole call false, yet the items before it stay enrolled.
    EXPECT_FALSE(manager.EnrollDataScheme(scheme));
    EXPECT_TRUE(log.Contains("Unsupported data location type: 3"));
  }
  const DataEnrollmentInfo* lib = manager.GetEnrollment("lib");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(lib->data_type, 4);
  EXPECT_EQ(ChunkToString(lib->memory_chunk), TestData("dm_library_blob.bin"));
  ASSERT_NE(manager.GetEnrollment("path"), nullptr);
  // The file need not exist, as enrolment only records the path.
  EXPECT_EQ(manager.GetEnrollment("path")->file_path, "/some/file");
  EXPECT_FALSE(manager.IsEnrolled("odd"));
  // No getter has run yet: the record's chunk alone holds the mapping that keeps the library
  // loaded.
  EXPECT_TRUE(BundleLoaded());

  RefHolder<TokenDictionaryInterface>* holder = manager.GetTokenDictionary("lib");
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->object->GetTokenCategory(), 7);
  // Destroys the record that `lib` points to, so `lib` must not be read from here on. The caller's
  // holder is now the last user of the blob.
  EXPECT_TRUE(manager.WithdrawData("lib"));
  EXPECT_TRUE(BundleLoaded());  // the object still reads the blob
  // Gives back the last reference, which destroys the object and with it the mapping. The manager
  // is still alive, so the unloading is not the work of its destructor.
  holder->Release();
  EXPECT_FALSE(BundleLoaded());
}

TEST(DataManagerBuiltInTest, ProcessBlobs) {
  struct Case {
    const char* library;
    const char* blob;
    bool found;
    const char* log;
    // The cause that ends the "Unable to load build-in data" line.
    const char* cause;
  };
  const Case cases[] = {
      {"", "dm_process_blob_bin", true, "", ""},
      // A named library that does not open, or a name with a directory (never opened), finds
      // nothing: the process is not searched instead.
      {"libhmm_no_such_bundle.so", "dm_process_blob_bin", false,
       "Error when loading libhmm_no_such_bundle.so: ", "the bundle library does not open"},
      {"./libhmm_data_test_bundle.so", "dm_process_blob_bin", false,
       "Error when loading ./libhmm_data_test_bundle.so: only a bare library file name",
       "the bundle library does not open"},
      {"/abs/lib.so", "dm_process_blob_bin", false, "Error when loading /abs/lib.so: only a bare",
       "the bundle library does not open"},
      {"../x.so", "dm_process_blob_bin", false, "Error when loading ../x.so: only a bare",
       "the bundle library does not open"},
      {"", "dm_no_such_blob", false,
       "Unable to load build-in data at: dm_no_such_blob with bundle library file: ''.",
       "no symbol _binary_dm_no_such_blob_start"},
      // The bundle's own blob is not in the process.
      {"", "dm_library_blob_bin", false, "Unable to load build-in data at: dm_library_blob_bin",
       "no symbol _binary_dm_library_blob_bin_start"},
      // A symbol's own name finds nothing; a name of other characters is not looked up.
      {"", "_binary_dm_process_blob_bin_start", false, "Unable to load build-in data at: ",
       "no symbol _binary__binary_dm_process_blob_bin_start_start"},
      {"", "dm_process-blob_bin", false, "Unable to load build-in data at: ", "not a blob name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library + std::string(" ") + c.blob);
    std::string text = Item("STATIC_DICTIONARY", "p", "BUILT_IN", c.blob);
    // With an empty library name the field is left out of the scheme, which makes the lookup
    // search the whole process.
    if (*c.library) text += "bundle_library: \"" + std::string(c.library) + "\"\n";
    // A new manager for each case, so a record "p" of an earlier case cannot satisfy a later one.
    DataManager manager;
    ScopedLogCapture log;
    EXPECT_EQ(manager.EnrollDataScheme(ProtocEncode(kDataProto, kSchemeType, text)), c.found);
    EXPECT_TRUE(log.Contains(c.log)) << log.text();
    if (!c.found) {
      EXPECT_TRUE(log.Contains("Unable to load build-in data at: " + std::string(c.blob) +
                               " with bundle library file: '" + c.library +
                               "'. (cause: " + c.cause + ")\n"))
          << log.text();
    }
    EXPECT_EQ(manager.IsEnrolled("p"), c.found);
    if (c.found) {
      EXPECT_EQ(ChunkToString(manager.GetEnrollment("p")->memory_chunk),
                TestData("dm_process_blob.bin"));
    }
    // For ./libhmm_data_test_bundle.so, a file that may well exist, this shows that the refused
    // name has not left the library loaded.
    EXPECT_FALSE(BundleLoaded());
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
