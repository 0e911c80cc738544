// engine_data_kit: writes the engine data kit (see engine_data_kit.h) into a directory.
//
//   engine_data_kit --out DIR --words FILE --corpus FILE [--corpus FILE ...]
//                   [--word-counts FILE] [--emoji FILE] [--pinyin FILE [--essay FILE]]
//                   [--hw-reader FILE] [--protoc PATH] [--proto-path DIR]
//
// --word-counts gives the English words' counts ("word<TAB>count" lines) in place of the
// corpus's; the corpus still gives the bigrams.
// The essay must be in the pinyin dictionary's script (convert rime-essay's traditional essay
// with `opencc -c t2s` first). --hw-reader names the built-in recognizer's serialized feature
// reader, whose labels make the handwriting kit. --protoc "" skips the decoded .txt dumps of the
// schemes.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/engine_data_kit.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: engine_data_kit --out DIR --words FILE --corpus FILE [--corpus FILE ...] "
               "[--word-counts FILE] [--emoji FILE] [--pinyin FILE [--essay FILE]] "
               "[--hw-reader FILE] "
               "[--protoc PATH] [--proto-path DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  namespace kit = i18n_input::engine::hmm::data_kit;
  kit::Sources sources;
  std::string out;
  std::string protoc = HMM_PROTOC;
  std::string proto_path = HMM_PROTO_PATH;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (flag == "--out") {
      out = value;
    } else if (flag == "--words") {
      sources.word_list = value;
    } else if (flag == "--corpus") {
      sources.corpus.push_back(value);
    } else if (flag == "--word-counts") {
      sources.word_counts = value;
    } else if (flag == "--emoji") {
      sources.emoji_test = value;
    } else if (flag == "--pinyin") {
      sources.pinyin_dictionary = value;
    } else if (flag == "--essay") {
      sources.essay = value;
    } else if (flag == "--hw-reader") {
      sources.handwriting_reader = value;
    } else if (flag == "--protoc") {
      protoc = value;
    } else if (flag == "--proto-path") {
      proto_path = value;
    } else {
      return Usage();
    }
  }
  if (out.empty() || sources.word_list.empty() || sources.corpus.empty()) return Usage();
  // The data scheme names files by absolute path, so it can be enrolled from anywhere.
  mkdir(out.c_str(), 0755);
  char* absolute = realpath(out.c_str(), nullptr);
  if (absolute == nullptr) {
    std::fprintf(stderr, "engine_data_kit: cannot use %s: %s\n", out.c_str(), std::strerror(errno));
    return 1;
  }
  out = absolute;
  std::free(absolute);
  kit::Summary summary;
  std::string error;
  if (!kit::WriteKit(sources, out, protoc, proto_path, &summary, &error)) {
    std::fprintf(stderr, "engine_data_kit: %s\n", error.c_str());
    return 1;
  }
  std::printf(
      "engine_data_kit: %s\n"
      "  english: %zu words under %zu keys (%zu skipped), %zu corpus words, model %zu words "
      "%zu bigrams, %zu emoji\n",
      out.c_str(), summary.english_words, summary.english_keys, summary.skipped_words,
      summary.corpus_tokens, summary.model_words, summary.model_bigrams, summary.emoji);
  if (!sources.pinyin_dictionary.empty()) {
    std::printf("  pinyin: %zu words, %zu syllables, model %zu unigrams %zu bigrams %zu trigrams\n",
                summary.pinyin_words, summary.syllables, summary.essay_unigrams,
                summary.essay_bigrams, summary.essay_trigrams);
  }
  if (!sources.handwriting_reader.empty()) {
    std::printf("  handwriting: %zu labels, %zu words\n", summary.handwriting_labels,
                summary.handwriting_words);
  }
  return 0;
}
