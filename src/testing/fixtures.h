// Reading the files of the repository's test data (testdata/, passed in as HMM_FIXTURES_DIR).
// A file that cannot be read stops the test with a message naming it, so a missing fixture
// never shows up as empty data.

#ifndef TESTING_FIXTURES_H_
#define TESTING_FIXTURES_H_

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace hmm_testing {

inline std::string FixturePath(const std::string& name) {
  return std::string(HMM_FIXTURES_DIR) + "/" + name;
}

// The whole file at `path`; aborts with the path when it cannot be opened.
inline std::string ReadFileOrDie(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "Cannot read test file %s\n", path.c_str());
    std::abort();
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of the file at `path`, without their line ends.
inline std::vector<std::string> ReadLinesOrDie(const std::string& path) {
  const std::string bytes = ReadFileOrDie(path);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

inline std::string ReadFixture(const std::string& name) { return ReadFileOrDie(FixturePath(name)); }

}  // namespace hmm_testing

#endif  // TESTING_FIXTURES_H_
