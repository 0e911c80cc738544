// Golden files: the SHA-256 of files that a test writes from fixed input, checked against the
// digests committed in testdata/golden_sha256.txt (sha256sum's "digest  name" lines). The 64-bit
// and the 32-bit x86 builds check the same table, so a byte that differs between the ABIs (a
// size_t, a pointer, padding or uninitialised memory written out) fails the 32-bit run.
//
// Each test executable checks the rows of its own group ("<group>/<file>"): a writer of another
// library adds a golden test to its own executable, with its own group, and its rows to the
// table. A changed or missing row fails with the digests of the run, in the table's form.

#ifndef TESTING_GOLDEN_FILES_H_
#define TESTING_GOLDEN_FILES_H_

#include <stdlib.h>  // mkdtemp

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "gtest/gtest.h"
#include "testing/fixtures.h"

namespace hmm_testing {

// Checks the digest of every file of `files` (name -> bytes) against the row "<group>/<name>",
// and that every row of the group has its file. The digests are coreutils' sha256sum's.
inline void ExpectGoldenDigests(const std::string& group,
                                const std::map<std::string, std::string>& files) {
  char dir_template[] = "/tmp/hmm_golden_XXXXXX";
  const char* dir = mkdtemp(dir_template);
  ASSERT_NE(dir, nullptr);
  std::string command = std::string("cd '") + dir + "' && sha256sum --";
  for (const auto& file : files) {
    EXPECT_FALSE(file.second.empty()) << group << "/" << file.first << " was not written";
    std::ofstream(std::string(dir) + "/" + file.first, std::ios::binary) << file.second;
    command += " '" + file.first + "'";
  }
  std::map<std::string, std::string> digests;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) {
    const std::string text(line);
    const size_t gap = text.find("  ");
    const size_t end = text.find_last_not_of('\n');
    if (gap != std::string::npos && end > gap + 1) {
      digests[group + "/" + text.substr(gap + 2, end - gap - 1)] = text.substr(0, gap);
    }
  }
  pclose(pipe);
  for (const auto& file : files) std::remove((std::string(dir) + "/" + file.first).c_str());
  std::remove(dir);
  ASSERT_EQ(digests.size(), files.size()) << "sha256sum failed";

  std::map<std::string, std::string> committed;
  for (const std::string& row : ReadLinesOrDie(FixturePath("golden_sha256.txt"))) {
    if (row.empty() || row[0] == '#') continue;
    const size_t gap = row.find("  ");
    ASSERT_NE(gap, std::string::npos) << row;
    const std::string name = row.substr(gap + 2);
    if (name.compare(0, group.size() + 1, group + "/") == 0) committed[name] = row.substr(0, gap);
  }
  bool same = true;
  std::string table;
  for (const auto& digest : digests) {
    table += digest.second + "  " + digest.first + "\n";
    auto row = committed.find(digest.first);
    if (row == committed.end() || row->second != digest.second) {
      same = false;
      ADD_FAILURE() << digest.first << ": SHA-256 " << digest.second << ", committed "
                    << (row == committed.end() ? "none" : row->second);
    }
  }
  for (const auto& row : committed) {
    if (digests.count(row.first) == 0) {
      same = false;
      ADD_FAILURE() << "no file is written for the row " << row.first;
    }
  }
  if (!same) ADD_FAILURE() << "This run's digests of " << group << ":\n" << table;
}

}  // namespace hmm_testing

#endif  // TESTING_GOLDEN_FILES_H_
