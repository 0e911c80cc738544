// The lower-case words of Debian's wamerican list (/usr/share/dict/american-english) within a
// length range, in the list's order.

#ifndef BENCH_WAMERICAN_WORDS_H_
#define BENCH_WAMERICAN_WORDS_H_

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace bench_words {

inline std::vector<std::string> LowerCaseWamerican(size_t min_length, size_t max_length) {
  std::vector<std::string> words;
  std::ifstream in("/usr/share/dict/american-english");
  for (std::string line; std::getline(in, line);) {
    if (line.size() < min_length || line.size() > max_length) continue;
    if (std::all_of(line.begin(), line.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
      words.push_back(line);
    }
  }
  return words;
}

}  // namespace bench_words

#endif  // BENCH_WAMERICAN_WORDS_H_
