// Test helper of the handwriting data tests: a whole file's bytes.

#ifndef RESEARCH_HANDWRITING_PROTO_HW_DATA_TEST_UTIL_H_
#define RESEARCH_HANDWRITING_PROTO_HW_DATA_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace hw_data_testing {

// The file's bytes; a test failure and "" when it cannot be opened.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace hw_data_testing

#endif  // RESEARCH_HANDWRITING_PROTO_HW_DATA_TEST_UTIL_H_
