// Runs a fuzz target once over every file of a seed corpus directory, so that the committed
// corpus is replayed as an ordinary test without libFuzzer.

#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  DIR* dir = opendir(argv[1]);
  if (dir == nullptr) {
    std::fprintf(stderr, "no corpus directory %s\n", argv[1]);
    return 1;
  }
  std::vector<std::string> files;
  while (struct dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') files.push_back(std::string(argv[1]) + "/" + entry->d_name);
  }
  closedir(dir);
  for (const std::string& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("replayed %zu inputs\n", files.size());
  return 0;
}
