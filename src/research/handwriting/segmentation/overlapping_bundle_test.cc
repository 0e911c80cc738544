/*
 * Checks the functions under the bundle road one at a time: word list folding, page arithmetic,
 * reading a bundle through a mapping, reading a word list range, and preparing the spec. Most
 * tests run a table of cases, and the refusal tests expect a false result together with exactly
 * one ERROR entry. Ranges are cut out of temporary files with filler on both sides, so a read that
 * starts early or runs on shows up in the result. The mapping tests pass RecordingMap in place of
 * mmap; it writes to file-level variables that the fixture points at its own list before each test
 * and clears afterwards.
 */
#include "research/handwriting/segmentation/overlapping_bundle.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/proto/wire_test_util.h"
#include "research/handwriting/proto/hw_data_test_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hmm_testing::ScopedLogCapture;

// A temporary file of the given bytes, open for reading.
class TempFile {
 public:
  // The name is unlinked as soon as the file is open: the descriptor keeps the bytes alive, and
  // nothing stays in /tmp even when a test stops early. Writing leaves the file position at the
  // end, so a reader has to seek or map and cannot simply start reading.
  explicit TempFile(const std::string& bytes) {
    char name[] = "/tmp/hw_overlapping_bundle_XXXXXX";
    fd_ = mkstemp(name);
    EXPECT_GE(fd_, 0);
    unlink(name);
    EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  ~TempFile() { close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

int CountErrors(const ScopedLogCapture& log) {
  int errors = 0;
  // Entries of priority 6 are the ones counted as errors; the comparison adds 1 or 0.
  for (const auto& entry : log.entries()) errors += entry.priority == 6;
  return errors;
}

TEST(HwOverlappingSetupTest, WordlistText) {
  struct Case {
    const char* name;
    std::string text;
    std::set<std::string> words;
  };
  // The sharp s literal is split before "e" because a \x escape swallows all hex digits that
  // follow, and e is one. The last row passes a length of 4, since a plain C string would end at
  // the zero byte. A lone line break gives one empty entry, while empty text gives none.
  const std::vector<Case> cases = {
      {"letter case", "Apple\napple\nAPPLE\n", {"apple"}},
      {"full folding",
       "Stra\xc3\x9f"
       "e",
       {"strasse"}},
      {"carriage return kept", "word\r\nnext", {"word\r", "next"}},
      {"blanks kept", " a \n", {" a "}},
      {"no final break", "one\ntwo", {"one", "two"}},
      {"final break", "one\ntwo\n", {"one", "two"}},
      {"empty line", "one\n\ntwo", {"one", "", "two"}},
      {"only a break", "\n", {""}},
      {"empty text", "", {}},
      {"bytes kept", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedLogCapture log;
    std::set<std::string> words;
    ReadWordlistText(c.text, &words);
    EXPECT_EQ(words, c.words);
    // The logged number is the size of the set and not the number of lines: the three spellings of
    // apple give size=1.
    EXPECT_TRUE(log.Contains("Read wordlist, size=" + std::to_string(c.words.size())))
        << log.text();
  }
  // Entries add to what the list holds.
  std::set<std::string> words = {"kept"};
  ReadWordlistText("new", &words);
  EXPECT_EQ(words, (std::set<std::string>{"kept", "new"}));
}

TEST(HwOverlappingSetupTest, PageBaseMapping) {
  struct Case {
    uint64_t offset, length, page;
    uint64_t base, size, delta;
  };
  // First row: 5000 / 4096 * 4096 = 4096 is the base, 5000 - 4096 = 904 the delta, and 904 + 100 =
  // 1004 the size. The fourth row starts on the last byte of a page, so its two bytes need 4095 +
  // 2 = 4097 mapped bytes from 0.
  const Case cases[] = {
      {5000, 100, 4096, 4096, 1004, 904},
      {0, 100, 4096, 0, 100, 0},
      {4096, 10, 4096, 4096, 10, 0},
      {4095, 2, 4096, 0, 4097, 4095},
      // Offsets past 4 GiB stay exact.
      {(uint64_t{1} << 32) + 5, 7, 4096, uint64_t{1} << 32, 12, 5},
  };
  for (const Case& c : cases) {
    const PageBaseMapping m = PageBaseMappingOf(c.offset, c.length, c.page);
    EXPECT_EQ(m.base, c.base) << c.offset;
    EXPECT_EQ(m.size, c.size) << c.offset;
    EXPECT_EQ(m.delta, c.delta) << c.offset;
  }
}

// The bundle mapping calls, recorded.
struct MapCall {
  size_t length;
  off_t offset;
};
// MapFunction is a plain function pointer and can carry no state, so the recorder reaches its list
// through this pointer. It is null outside HwOverlappingSetupMapTest, and RecordingMap follows it
// unchecked, so the recorder may only be used from that fixture.
std::vector<MapCall>* map_calls = nullptr;
// An errno value to fail with; 0 lets the mapping through to mmap.
int map_error = 0;

void* RecordingMap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  // Recorded before the failure branch, so a mapping that fails still counts as one call.
  map_calls->push_back({length, offset});
  if (map_error != 0) {
    errno = map_error;
    return MAP_FAILED;
  }
  return mmap(address, length, protection, flags, fd, offset);
}

class HwOverlappingSetupMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    map_calls = &calls_;
    map_error = 0;
  }
  void TearDown() override { map_calls = nullptr; }
  std::vector<MapCall> calls_;
};

// A bundle whose RecognizerSpec protoc encodes.
std::string TestBundleBytes() {
  RecognizerBundle bundle;
  EXPECT_TRUE(bundle.mutable_spec()->ParseFromString(hmm_schema_testing::ProtocEncode(
      "research/handwriting/proto/recognizer_spec.proto", "research_handwriting.RecognizerSpec",
      "recognizer_type: \"overlapping\" languages: \"de\" label_type: \"graphemes\"")));
  // The 3000 bytes make the bundle long enough to run over a page boundary when it starts near the
  // end of a page.
  bundle.set_char_classifier(std::string(3000, 'c'));
  bundle.set_char_classes("digits 0123456789\n");
  return bundle.SerializeAsString();
}

TEST_F(HwOverlappingSetupMapTest, MapsFromThePageBase) {
  const std::string bundle = TestBundleBytes();
  ASSERT_GT(bundle.size(), 3000u);
  const int64_t page = sysconf(_SC_PAGE_SIZE);
  // The start of the file, an offset inside a page, one exactly on a page boundary and one a byte
  // before a boundary. With 4096-byte pages the last is 12287, which maps from 8192 with a delta
  // of 4095.
  for (int64_t offset : {int64_t{0}, int64_t{5000}, page, 3 * page - 1}) {
    SCOPED_TRACE(offset);
    calls_.clear();
    TempFile file(std::string(offset, 'x') + bundle + std::string(77, 'y'));
    RecognizerBundle read;
    ASSERT_TRUE(ReadRecognizerBundle(file.fd(), offset, bundle.size(), &read, RecordingMap));
    EXPECT_EQ(read.SerializeAsString(), bundle);
    ASSERT_EQ(calls_.size(), 1u);
    // Integer division rounds down to the page boundary; the remainder is what the mapped length
    // gains.
    EXPECT_EQ(calls_[0].offset, offset / page * page);
    EXPECT_EQ(calls_[0].length, static_cast<size_t>(offset % page) + bundle.size());
  }
  if (page == 4096) {
    // The mapping seam of a 100-byte range at 5000: 1004 bytes from 4096, read at 904.
    calls_.clear();
    RecognizerBundle small;
    // 98 characters plus one tag byte and one length byte make the 100 bytes asserted below.
    small.set_char_classes(std::string(98, 'z'));
    const std::string bytes = small.SerializeAsString();
    ASSERT_EQ(bytes.size(), 100u);
    TempFile file(std::string(5000, 'x') + bytes + std::string(8, 'y'));
    RecognizerBundle read;
    ASSERT_TRUE(ReadRecognizerBundle(file.fd(), 5000, 100, &read, RecordingMap));
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].offset, 4096);
    EXPECT_EQ(calls_[0].length, 1004u);
    EXPECT_EQ(read.char_classes(), std::string(98, 'z'));
  }
}

TEST_F(HwOverlappingSetupMapTest, Refusals) {
  const std::string bundle = TestBundleBytes();
  // Bytes 0xff start no field.
  TempFile file(std::string(100, '\xff') + bundle);
  const int64_t size = 100 + bundle.size();
  struct Case {
    const char* name;
    int fd;
    int64_t offset, length;
    int error;
    const char* log;
    bool maps;
  };
  // The last column separates two kinds of refusal. Bad ranges and a descriptor that cannot be
  // examined must be turned down before the map function is called; a truncated bundle, foreign
  // bytes and a failing mapping are noticed only after one call. "Past the end" oversteps by a
  // single byte, and "truncated" stays inside the file, so only parsing can reject it.
  const Case cases[] = {
      {"past the end", file.fd(), 100, static_cast<int64_t>(bundle.size()) + 1, 0,
       "Invalid recognizer bundle range: range of", false},
      {"negative offset", file.fd(), -1, 10, 0, "Invalid recognizer bundle range", false},
      {"length 0", file.fd(), 100, 0, 0, "Invalid recognizer bundle range", false},
      {"offset past the end", file.fd(), size + 1, 1, 0, "Invalid recognizer bundle range", false},
      {"huge length", file.fd(), 0, int64_t{1} << 40, 0, "Invalid recognizer bundle range", false},
      {"closed descriptor", 987, 0, 10, 0, "cannot stat descriptor 987", false},
      {"truncated", file.fd(), 100, static_cast<int64_t>(bundle.size()) - 1, 0,
       "Invalid recognizer bundle: ", true},
      {"not a bundle", file.fd(), 0, 100, 0, "Invalid recognizer bundle: 100 bytes at 0", true},
      {"mapping fails", file.fd(), 100, static_cast<int64_t>(bundle.size()), ENOMEM,
       "mmap failed with 12 : ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls_.clear();
    // Set anew for each row, so the ENOMEM of one case cannot reach another.
    map_error = c.error;
    ScopedLogCapture log;
    RecognizerBundle read;
    EXPECT_FALSE(ReadRecognizerBundle(c.fd, c.offset, c.length, &read, RecordingMap));
    EXPECT_TRUE(log.Contains(c.log)) << log.text();
    EXPECT_EQ(CountErrors(log), 1) << log.text();
    EXPECT_EQ(calls_.size(), c.maps ? 1u : 0u);
  }
}

TEST(HwOverlappingSetupTest, WordlistRange) {
  const std::string words = "alpha\nBeta\n";
  TempFile file(std::string(3000, '#') + words + "tail");
  std::string text;
  EXPECT_TRUE(ReadWordlistRange(file.fd(), 3000, words.size(), &text));
  EXPECT_EQ(text, words);
  // The descriptor is left after the range.
  EXPECT_EQ(lseek(file.fd(), 0, SEEK_CUR), 3000 + static_cast<off_t>(words.size()));
  struct Case {
    int64_t offset, length;
  };
  const int64_t size = 3000 + words.size() + 4;
  // In order: one byte too many, a start exactly at the end of the file, a negative offset, and a
  // length of 0, which is refused here and not treated as an empty list.
  for (const Case& c : {Case{3000, size - 3000 + 1}, Case{size, 1}, Case{-5, 3}, Case{0, 0}}) {
    SCOPED_TRACE(c.offset);
    ScopedLogCapture log;
    text = "old";
    EXPECT_FALSE(ReadWordlistRange(file.fd(), c.offset, c.length, &text));
    EXPECT_TRUE(log.Contains("could not read expected number of bytes from wordlist file"))
        << log.text();
    EXPECT_EQ(CountErrors(log), 1);
  }
  // A pipe has no size to check the range against.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // All three requested bytes are waiting in the pipe, so the refusal cannot be put down to a
  // short read.
  ASSERT_EQ(write(fds[1], "ab\n", 3), 3);
  ScopedLogCapture log;
  EXPECT_FALSE(ReadWordlistRange(fds[0], 0, 3, &text));
  EXPECT_EQ(CountErrors(log), 1);
  close(fds[0]);
  close(fds[1]);
}

TEST(HwOverlappingSetupTest, PrepareBundleSpec) {
  struct Case {
    const char* name;
    std::vector<std::string> languages;
    const char* label_type;
    bool engine;
    const char* override_language;
    std::vector<std::string> expected_languages;
    const char* expected_label_type;
  };
  // The presentation form depends on the first language left after the override: "ar" overridden
  // by "ur" changes "reverse_pf", and "fa" overridden by "ar" leaves it alone. Only "reverse_pf"
  // is replaced; plain "reverse" stays even for "fa".
  const Case cases[] = {
      {"ur override", {"ar", "en"}, "reverse_pf", false, "ur", {"ur"}, "fa_reverse_pf"},
      {"fa override, reverse", {"ar"}, "reverse", false, "fa", {"fa"}, "reverse"},
      {"first language fa", {"fa", "en"}, "reverse_pf", false, "", {"fa", "en"}, "fa_reverse_pf"},
      {"second language fa", {"en", "fa"}, "reverse_pf", false, "", {"en", "fa"}, "reverse_pf"},
      {"ar stays", {"ar"}, "reverse_pf", true, "", {"ar"}, "reverse_pf"},
      {"override to ar", {"fa"}, "reverse_pf", false, "ar", {"ar"}, "reverse_pf"},
      {"no language", {}, "reverse_pf", false, "", {}, "reverse_pf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecognizerSpec bundle_spec;
    bundle_spec.set_recognizer_type("overlapping");
    for (const std::string& language : c.languages) bundle_spec.add_languages(language);
    bundle_spec.set_label_type(c.label_type);
    // Calling the mutable accessor is enough to make the engine section present, even with no
    // field set.
    if (c.engine) bundle_spec.mutable_hmm_engine();
    ScopedLogCapture log;
    RecognizerSpec spec;
    PrepareBundleSpec(bundle_spec, c.override_language, &spec);
    EXPECT_EQ(std::vector<std::string>(spec.languages().begin(), spec.languages().end()),
              c.expected_languages);
    EXPECT_EQ(spec.label_type(), c.expected_label_type);
    // Decoding on the device is switched on (the extension created) unless an engine decodes.
    EXPECT_EQ(spec.HasExtension(overlapping_spec), !c.engine);
    EXPECT_EQ(spec.GetExtension(overlapping_spec).decode_on_device(), !c.engine);
    // The logged language is the bundle's first one from before the override: the first row logs
    // "ar" although the result holds only "ur".
    EXPECT_TRUE(log.Contains("language: " + (c.languages.empty() ? "" : c.languages[0])));
    EXPECT_EQ(log.Contains("setting language override: "), *c.override_language != '\0');
  }
  // With an engine, decode_on_device is left as the bundle has it.
  RecognizerSpec bundle_spec;
  bundle_spec.set_recognizer_type("overlapping");
  bundle_spec.mutable_hmm_engine();
  bundle_spec.MutableExtension(overlapping_spec)->set_decode_on_device(false);
  RecognizerSpec spec;
  PrepareBundleSpec(bundle_spec, "", &spec);
  // Presence is checked beside the value because an unset field could also read as false; the
  // explicit false has to survive the copy.
  EXPECT_TRUE(spec.GetExtension(overlapping_spec).has_decode_on_device());
  EXPECT_FALSE(spec.GetExtension(overlapping_spec).decode_on_device());
}

}  // namespace
}  // namespace research_handwriting
