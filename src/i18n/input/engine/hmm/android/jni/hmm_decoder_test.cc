#include "i18n/input/engine/hmm/android/jni/hmm_decoder.h"

#include <dlfcn.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

std::string ReadTestFile(const std::string& name) {
  std::ifstream in(std::string(HMM_JNI_TESTDATA_DIR) + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The committed list of every native: "Class method signature" lines.
std::vector<std::string> CommittedNatives() {
  std::vector<std::string> rows;
  std::istringstream in(ReadTestFile("registered_natives.txt"));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) rows.push_back(line);
  }
  return rows;
}

TEST(JniBridgeTables, RegistrationRowsEqualTheCommittedList) {
  const std::string package = "com/kestro/android/apps/inputmethod/libs/hmm/";
  std::vector<std::string> actual;
  std::vector<std::string> classes;
  for (const JniRegistrationRow& row : RegistrationTable()) {
    const std::string class_name = row.class_name;
    ASSERT_EQ(class_name.compare(0, package.size(), package), 0) << class_name;
    classes.push_back(class_name.substr(package.size()));
    for (int i = 0; i < row.count; ++i) {
      ASSERT_NE(row.methods[i].fnPtr, nullptr) << row.methods[i].name;
      actual.push_back(classes.back() + " " + row.methods[i].name + " " + row.methods[i].signature);
    }
  }
  EXPECT_EQ(classes, (std::vector<std::string>{"EngineFactory", "DataManagerImpl",
                                               "SettingManagerImpl", "HmmEngineInterfaceImpl",
                                               "MutableDictionaryAccessorInterfaceImpl"}));
  std::vector<std::string> expected = CommittedNatives();
  ASSERT_EQ(expected.size(), 112u);
  EXPECT_EQ(actual, expected);
}

TEST(JniBridgeBlobs, FindsBlobsInALibraryAndInTheProcess) {
  const std::string library_bytes = ReadTestFile("jni_library_blob.bin");
  const std::string process_bytes = ReadTestFile("jni_process_blob.bin");
  ASSERT_FALSE(library_bytes.empty());
  ASSERT_FALSE(process_bytes.empty());
  // libhmm_jni_process_blob.so is linked into this test; the bundle library is opened by name.
  struct Case {
    const char* library;
    const char* blob;
    const std::string* bytes;
  };
  const Case cases[] = {
      {"libhmm_jni_library_blob.so", "jni_library_blob_bin", &library_bytes},
      {"", "jni_process_blob_bin", &process_bytes},
      // A library that does not open, or is named by a path, finds nothing: the whole process
      // is not searched instead.
      {"libhmm_no_such_library.so", "jni_process_blob_bin", nullptr},
      {"/tmp/libhmm_jni_library_blob.so", "jni_process_blob_bin", nullptr},
      {"../x.so", "jni_process_blob_bin", nullptr},
      {"libhmm_jni_library_blob.so", "jni_no_such_blob", nullptr},
      {"", "jni_library_blob_bin", nullptr},
  };
  for (const Case& c : cases) {
    uint32_t length = 12345;
    const char* start = FindBuiltInData(c.library, c.blob, &length);
    if (c.bytes == nullptr) {
      EXPECT_EQ(start, nullptr) << c.library << " " << c.blob;
      continue;
    }
    ASSERT_NE(start, nullptr) << c.library << " " << c.blob;
    if (std::string(c.library).empty()) {
      EXPECT_EQ(std::string(start, length), *c.bytes);
    } else {
      EXPECT_EQ(length, c.bytes->size());
    }
    // The length is optional.
    EXPECT_EQ(FindBuiltInData(c.library, c.blob, nullptr), start);
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
