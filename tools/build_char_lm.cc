// Builds a character language model file from UTF-8 text, one text per line:
//   build_char_lm ORDER INPUT.txt OUTPUT.lm
// Each line becomes "<S>", its code points and "</S>"; costs are -ln(c(h, w) / c(h)) over
// histories of up to ORDER - 1 strings.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "i18n/input/engine/storage/storage_persister.h"
#include "research/handwriting/language/trie_writer.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: build_char_lm ORDER INPUT.txt OUTPUT.lm\n";
    return 2;
  }
  const int order = std::atoi(argv[1]);
  if (order < 1 || order > 16) {
    std::cerr << "build_char_lm: ORDER must be 1..16\n";
    return 2;
  }
  std::ifstream input(argv[2], std::ios::binary);
  if (!input) {
    std::cerr << "build_char_lm: cannot read " << argv[2] << "\n";
    return 1;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(input, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  std::string bytes, error;
  if (!research_handwriting::WriteCharLmFile(research_handwriting::CountCharLm(lines, order),
                                             &bytes, &error)) {
    std::cerr << "build_char_lm: " << error << "\n";
    return 1;
  }
  // Written as every save is: a temporary of its own beside the file, renamed over it.
  i18n_input::engine::FileStoragePersister file;
  if (bytes.size() > UINT32_MAX || !file.Open(argv[3], 0644) ||
      !file.Write(bytes.data(), static_cast<uint32_t>(bytes.size())) || !file.Close()) {
    file.Discard();
    std::cerr << "build_char_lm: cannot write " << argv[3] << "\n";
    return 1;
  }
  return 0;
}
