/*
 * Checks bundle packing from three sides: the bytes parse back to the parts, incomplete parts are
 * refused, and the computed size equals the real one. The tests start from built-in spec and
 * reader files or from a minimal hand-made set of parts. The last test runs the command-line tool
 * on the same inputs and compares its output with the in-process result, using a temporary
 * directory for the files.
 */
#include "research/handwriting/proto/recognizer_bundle_packer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "i18n/input/engine/hmm/proto/wire_test_util.h"
#include "research/handwriting/proto/hw_data_test_util.h"
#include "research/handwriting/proto/recognizer_bundle.pb.h"

namespace research_handwriting {
namespace {

using hw_data_testing::ReadFile;

// Owns a fresh directory for one test: the constructor creates it and the destructor removes it
// with all its files.
class TempDir {
 public:
  TempDir() {
    const char* base = getenv("TMPDIR");
    // mkdtemp needs the six trailing X characters and overwrites them in place, so it gets the
    // string's own buffer.
    path_ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/hmm_bundle_XXXXXX";
    // An empty path marks a failed creation and keeps the destructor from running rm.
    if (mkdtemp(&path_[0]) == nullptr) path_.clear();
  }
  ~TempDir() {
    if (!path_.empty()) {
      EXPECT_EQ(system(("rm -rf '" + path_ + "'").c_str()), 0);
    }
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The stream closes on return, so the bytes are on file before a caller reads them or starts the
// tool.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The built-in RecognizerSpec and feature reader with two opaque models and the class text.
RecognizerBundleParts BuiltInParts() {
  RecognizerBundleParts parts;
  EXPECT_TRUE(parts.spec.ParseFromString(ReadFile(HMM_BUILTIN_SPEC_PB)));
  EXPECT_TRUE(parts.ink_reader.ParseFromString(ReadFile(HMM_BUILTIN_READER_PB)));
  // The explicit length keeps the bytes from the NUL on, where a plain C string would end: 10
  // characters plus 3 bytes make 13.
  parts.char_classifier = std::string("char-model\0\x01\x02", 13);
  parts.char_classes = ReadFile(HMM_BUILTIN_CHAR_CLASSES);
  parts.segmenter_classifier = std::string("segmenter-model\0\xff", 17);
  return parts;
}

// `length` bytes at `offset` of the file, read through its descriptor.
std::string ReadRange(const std::string& path, off_t offset, size_t length) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  std::string bytes(length, '\0');
  // pread takes an absolute offset, and a short read fails the comparison with the full length.
  EXPECT_EQ(pread(fd, &bytes[0], length, offset), static_cast<ssize_t>(length));
  close(fd);
  return bytes;
}

TEST(BundlePackerTest, PacksFiveFieldsThatParseBackAtAnyOffset) {
  const RecognizerBundleParts parts = BuiltInParts();
  std::string bytes, error;
  ASSERT_TRUE(PackRecognizerBundle(parts, &bytes, &error)) << error;
  EXPECT_EQ(RecognizerBundleSize(parts), bytes.size());

  TempDir dir;
  for (off_t offset : {0, 5000}) {
    SCOPED_TRACE(offset);
    const std::string path = dir.File("padded" + std::to_string(offset));
    // A serialized message does not record its own end, so the reader must pass exactly the
    // bundle's range. A padding byte 0x7f would read as a tag with wire type 7, which protobuf
    // does not define, so a range that ran into the padding would not parse.
    WriteFile(path, std::string(offset, '\x7f') + bytes + std::string(123, '\x7f'));
    RecognizerBundle bundle;
    ASSERT_TRUE(bundle.ParseFromString(ReadRange(path, offset, bytes.size())));
    // Messages have no equality operator, so the submessages are compared by their serialized
    // bytes.
    EXPECT_EQ(bundle.spec().SerializeAsString(), parts.spec.SerializeAsString());
    EXPECT_EQ(bundle.ink_reader().SerializeAsString(), parts.ink_reader.SerializeAsString());
    EXPECT_EQ(bundle.char_classifier(), parts.char_classifier);
    EXPECT_EQ(bundle.char_classes(), parts.char_classes);
    EXPECT_EQ(bundle.segmenter_classifier(), parts.segmenter_classifier);
    EXPECT_FALSE(bundle.has_option_5());
    EXPECT_EQ(bundle.SerializeAsString(), bytes);
  }

  // protoc's own reading: five top-level fields, the RecognizerSpec's extensions by name.
  const std::string text =
      hmm_schema_testing::ProtocDecode("research/handwriting/proto/recognizer_bundle.proto",
                                       "research_handwriting.RecognizerBundle", bytes);
  int top_level = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    // Nested lines are indented and a closing brace ends a block, so a block such as "spec {"
    // counts once. Text format escapes newlines inside strings, so the class text stays on one
    // line.
    if (text[at] != ' ' && text[at] != '}') ++top_level;
    at = end == std::string::npos ? text.size() : end + 1;
  }
  EXPECT_EQ(top_level, 5) << text.substr(0, 2000);
  for (const char* field : {"spec {", "ink_reader {", "char_classifier: ", "char_classes: ",
                            "segmenter_classifier: ", "[research_handwriting.overlapping_spec]"}) {
    EXPECT_NE(text.find(field), std::string::npos) << field;
  }
}

TEST(BundlePackerTest, RefusesIncompleteParts) {
  RecognizerBundleParts parts = BuiltInParts();
  parts.spec.clear_recognizer_type();
  // The preset value shows that a refusal leaves the output untouched.
  std::string bytes = "kept", error;
  EXPECT_FALSE(PackRecognizerBundle(parts, &bytes, &error));
  EXPECT_EQ(error, "the RecognizerSpec misses a required field");
  EXPECT_EQ(bytes, "kept");

  parts = BuiltInParts();
  // The required-field check descends into extensions, so an empty entry nested in one makes the
  // whole RecognizerSpec incomplete.
  parts.spec.MutableExtension(overlapping_spec)->add_base_recognizer();  // no type
  EXPECT_FALSE(PackRecognizerBundle(parts, &bytes, &error));
  EXPECT_EQ(error, "the RecognizerSpec misses a required field");

  parts = BuiltInParts();
  parts.ink_reader.clear_feature_extractor();
  EXPECT_FALSE(PackRecognizerBundle(parts, &bytes, &error));
  EXPECT_EQ(error, "the feature reader misses a required field");
}

TEST(BundlePackerTest, SizeLimitIsTheProtobufLimit) {
  EXPECT_EQ(kMaxRecognizerBundleBytes, 2147483647u);
  RecognizerBundleParts parts;
  // The least that passes the required-field checks: calling a mutable accessor marks a submessage
  // present even if it stays empty.
  parts.spec.set_recognizer_type("r");
  parts.ink_reader.mutable_alphabet();
  parts.ink_reader.mutable_feature_extractor();
  // Sizes around the one-byte length limit of a field.
  for (size_t length : {0u, 127u, 128u, 16383u, 16384u}) {
    // At 127 the field takes 1 + 1 + 127 = 129 bytes, at 128 it takes 1 + 2 + 128 = 131; 16384 is
    // the first length to need three length bytes. Length 0 covers a field that is set but empty.
    parts.char_classifier.assign(length, 'c');
    std::string bytes, error;
    ASSERT_TRUE(PackRecognizerBundle(parts, &bytes, &error));
    EXPECT_EQ(RecognizerBundleSize(parts), bytes.size()) << length;
  }
}

TEST(BundlePackerTest, CommandLineToolWritesTheSameBundle) {
  const RecognizerBundleParts parts = BuiltInParts();
  std::string expected, error;
  ASSERT_TRUE(PackRecognizerBundle(parts, &expected, &error));
  TempDir dir;
  WriteFile(dir.File("char.model"), parts.char_classifier);
  WriteFile(dir.File("segmenter.model"), parts.segmenter_classifier);
  // The tool takes the output path first, then the spec, reader, character model, class text and
  // segmenter model.
  const std::string command = std::string(HMM_PACK_RECOGNIZER_BUNDLE) + " " +
                              dir.File("out.bundle") + " " + HMM_BUILTIN_SPEC_PB + " " +
                              HMM_BUILTIN_READER_PB + " " + dir.File("char.model") + " " +
                              HMM_BUILTIN_CHAR_CLASSES + " " + dir.File("segmenter.model");
  ASSERT_EQ(system(command.c_str()), 0) << command;
  EXPECT_EQ(ReadFile(dir.File("out.bundle")), expected);

  // An incomplete reader is refused and nothing is written.
  InkReaderProto incomplete;
  // The feature extractor stays unset, so the partial serializer is used, which skips the
  // required-field check.
  incomplete.mutable_alphabet();
  WriteFile(dir.File("incomplete.reader"), incomplete.SerializePartialAsString());
  const std::string refused =
      std::string(HMM_PACK_RECOGNIZER_BUNDLE) + " " + dir.File("refused.bundle") + " " +
      HMM_BUILTIN_SPEC_PB + " " + dir.File("incomplete.reader") + " " + dir.File("char.model") +
      " " + HMM_BUILTIN_CHAR_CLASSES + " " + dir.File("segmenter.model") + " 2>/dev/null";
  EXPECT_NE(system(refused.c_str()), 0);
  // access with F_OK tests only for existence, so a nonzero result means that no output file was
  // left behind.
  EXPECT_NE(access(dir.File("refused.bundle").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace research_handwriting
