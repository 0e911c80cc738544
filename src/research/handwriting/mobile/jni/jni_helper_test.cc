#include "research/handwriting/mobile/jni/jni_helper.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "research/handwriting/proto/hw_data_test_util.h"
#include "research/handwriting/proto/inkfeatures.pb.h"
#include "research/handwriting/proto/recognizer_spec.pb.h"
#include "testing/log_capture.h"

namespace {

using hmm_testing::ScopedLogCapture;
using hw_data_testing::ReadFile;

constexpr char kBlobLibrary[] = "libhmm_hw_test_blobs.so";
constexpr char kUnloadedLibrary[] = "libhmm_hw_test_unloaded_blobs.so";

std::string TestData(const std::string& name) {
  return ReadFile(std::string(HMM_HW_BLOB_TESTDATA) + "/" + name);
}

bool IsLoaded(const char* library) {
  void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

// Loads the test blob library for the whole process (RTLD_GLOBAL), so that both a lookup by
// its name and the process-wide one find its blobs.
class HwBuiltInDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(HMM_HW_TEST_BLOBS, RTLD_LAZY | RTLD_GLOBAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (handle_ != nullptr) dlclose(handle_);
  }
  void* handle_ = nullptr;
};

TEST_F(HwBuiltInDataTest, BlobsByLibraryNameAndThroughTheProcess) {
  struct Case {
    const char* library;
    const char* blob;
    bool found;
    std::string bytes;
    const char* error;  // one ERROR line, or null for none
  };
  const std::string bytes = TestData("hw_blob_bytes.bin");
  ASSERT_EQ(bytes.size(), 11u);
  const std::vector<Case> cases = {
      {kBlobLibrary, "hw_blob_bytes_bin", true, bytes, nullptr},
      {"", "hw_blob_bytes_bin", true, bytes, nullptr},
      {kBlobLibrary, "hw_blob_empty_bin", true, "", nullptr},
      {kBlobLibrary, "hw_blob_half", false, "", nullptr},
      {kBlobLibrary, "hw_blob_missing", false, "", nullptr},
      // Not blob names: nothing is looked up.
      {kBlobLibrary, "hw_blob_bytes_bin_start", false, "", nullptr},
      {kBlobLibrary, "", false, "", nullptr},
      {kBlobLibrary, "hw-blob", false, "", nullptr},
      {kBlobLibrary, "hw_blob/bytes", false, "", nullptr},
      // A path is not opened, and a named library that cannot be had finds nothing: the whole
      // process is not searched instead.
      {"./libhmm_hw_test_blobs.so", "hw_blob_bytes_bin", false, "",
       "Error when loading library ./libhmm_hw_test_blobs.so: only a bare library file name is "
       "accepted"},
      {"/abs/lib.so", "hw_blob_bytes_bin", false, "",
       "Error when loading library /abs/lib.so: only a bare library file name is accepted"},
      {"libhmm_no_such_library.so", "hw_blob_bytes_bin", false, "",
       "Error when loading library libhmm_no_such_library.so: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.library) + " " + c.blob);
    ScopedLogCapture log;
    size_t size = 12345;
    const void* data = LoadBuiltInDataFile(c.library, c.blob, &size);
    if (c.found) {
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(std::string(static_cast<const char*>(data), size), c.bytes);
    } else {
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(size, 12345u);
    }
    int errors = 0;
    for (const auto& entry : log.entries()) {
      if (entry.priority == 6) {
        ++errors;
        ASSERT_NE(c.error, nullptr) << entry.text;
        EXPECT_NE(entry.text.find(c.error), std::string::npos) << entry.text;
      }
    }
    EXPECT_EQ(errors, c.error != nullptr ? 1 : 0);
    EXPECT_TRUE(log.Contains(std::string("LoadBuiltInDataFile: ") + c.blob + " ")) << log.text();
  }
}

TEST_F(HwBuiltInDataTest, LogsBothAddresses) {
  ScopedLogCapture log;
  size_t size = 0;
  const void* data = LoadBuiltInDataFile(kBlobLibrary, "hw_blob_bytes_bin", &size);
  ASSERT_NE(data, nullptr);
  std::ostringstream expected;
  expected << "LoadBuiltInDataFile: hw_blob_bytes_bin " << data << " "
           << static_cast<const void*>(static_cast<const char*>(data) + size);
  EXPECT_TRUE(log.Contains(expected.str())) << log.text();
  // The size pointer is optional.
  EXPECT_EQ(LoadBuiltInDataFile(kBlobLibrary, "hw_blob_bytes_bin", nullptr), data);
  // A library kept open serves the same blob.
  BuiltInLibrary library(kBlobLibrary);
  EXPECT_TRUE(library.has_handle());
  EXPECT_EQ(LoadBuiltInDataFile(library, "hw_blob_bytes_bin", nullptr), data);
}

TEST_F(HwBuiltInDataTest, ProtoBlobs) {
  research_handwriting::RecognizerSpec expected;
  ASSERT_TRUE(expected.ParseFromString(ReadFile(HMM_HW_BLOB_SPEC_PB)));
  ASSERT_EQ(expected.num_threads(), 3);
  for (const char* library : {kBlobLibrary, ""}) {
    research_handwriting::RecognizerSpec spec;
    EXPECT_TRUE(hwr::ReadProtoFromBuiltInDataFile(library, "hw_blob_recognizer_pb", &spec));
    EXPECT_EQ(spec.SerializeAsString(), expected.SerializeAsString());
  }
  research_handwriting::RecognizerSpec spec;
  // Size 0: found, but nothing to parse.
  EXPECT_FALSE(hwr::ReadProtoFromBuiltInDataFile(kBlobLibrary, "hw_blob_empty_bin", &spec));
  EXPECT_FALSE(hwr::ReadProtoFromBuiltInDataFile(kBlobLibrary, "hw_blob_missing", &spec));
  // Bytes that are no RecognizerSpec (its required field is missing).
  EXPECT_FALSE(hwr::ReadProtoFromBuiltInDataFile(kBlobLibrary, "hw_blob_bytes_bin", &spec));
}

TEST_F(HwBuiltInDataTest, OnlyBlobSymbolsAreFound) {
  void* start = dlsym(handle_, "_binary_hw_blob_bytes_bin_start");
  void* end = dlsym(handle_, "_binary_hw_blob_bytes_bin_end");
  ASSERT_NE(start, nullptr);
  for (const char* library : {kBlobLibrary, ""}) {
    EXPECT_EQ(FindBuiltInSymbol(library, "_binary_hw_blob_bytes_bin_start"), start);
    EXPECT_EQ(FindBuiltInSymbol(library, "_binary_hw_blob_bytes_bin_end"), end);
    EXPECT_EQ(FindBuiltInSymbol(library, "_binary_hw_blob_half_end"), nullptr);
  }
  // A function of the library, under a factory name or a blob-like one, is never handed out.
  ASSERT_NE(dlsym(handle_, "create_hw_blob_classifier"), nullptr);
  for (const char* symbol : {"create_hw_blob_classifier", "_binary_create_hw_blob_classifier",
                             "_binary__start", "_binary_a-b_start", "dlopen", ""}) {
    SCOPED_TRACE(symbol);
    EXPECT_EQ(FindBuiltInSymbol(kBlobLibrary, symbol), nullptr);
  }
}

// A lookup by the name of a library the process has not loaded loads nothing, and its
// process-wide search finds no blob that only that library holds. The fixture's library counts
// only when it is not loaded: once a process-wide lookup has found one of its symbols, the
// loader keeps it loaded for the rest of the process (as after HwBuiltInDataTest under
// --gtest_repeat or in one run of the whole binary).
TEST(HwBuiltInDataUnloadedTest, AnUnloadedLibraryIsNotLoaded) {
  ASSERT_FALSE(IsLoaded(kUnloadedLibrary));
  struct Case {
    const char* library;
    const char* blob;  // held only by the library
  };
  std::vector<Case> cases = {{kUnloadedLibrary, "hw_blob_unloaded_bin"}};
  if (!IsLoaded(kBlobLibrary)) cases.push_back({kBlobLibrary, "hw_blob_bytes_bin"});
  for (const Case& c : cases) {
    const char* library = c.library;
    SCOPED_TRACE(library);
    ScopedLogCapture log;
    size_t size = 7;
    EXPECT_EQ(LoadBuiltInDataFile(library, c.blob, &size), nullptr);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(OpenBuiltInLibrary(library), nullptr);
    EXPECT_EQ(FindBuiltInSymbol(library, "_binary_" + std::string(c.blob) + "_start"), nullptr);
    EXPECT_TRUE(log.Contains(std::string("Error when loading library ") + library +
                             ": the library is not loaded"))
        << log.text();
    EXPECT_FALSE(IsLoaded(library));
  }
  // An empty name opens nothing and logs nothing.
  ScopedLogCapture log;
  EXPECT_EQ(OpenBuiltInLibrary(""), nullptr);
  EXPECT_EQ(log.text(), "");
}

// The bundle compiled into the library, found by the library's own name once it is loaded. The
// library stays loaded (its load-time registries live until exit).
TEST(HwBuiltInDataEngineTest, TheBuiltInBundle) {
  void* engine = dlopen(HMM_ENGINE_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
  ASSERT_NE(engine, nullptr) << dlerror();
  {
    BuiltInLibrary library("libhmm_engine.so");
    ASSERT_TRUE(library.has_handle());
    research_handwriting::RecognizerSpec spec;
    EXPECT_TRUE(
        hwr::ReadProtoFromBuiltInDataFile(library, "zh20150406_wemoji_i18n_bundle_spec", &spec));
    EXPECT_EQ(spec.recognizer_type(), "overlapping");
    research_handwriting::InkReaderProto reader;
    EXPECT_TRUE(hwr::ReadProtoFromBuiltInDataFile(
        library, "zh20150406_wemoji_i18n_bundle_feature_reader", &reader));
    EXPECT_GT(reader.alphabet_count_size(), 0);
    size_t size = 0;
    const void* classes =
        LoadBuiltInDataFile(library, "zh20150406_wemoji_i18n_bundle_char_classes", &size);
    ASSERT_NE(classes, nullptr);
    EXPECT_GT(size, 0u);
  }
}

}  // namespace
