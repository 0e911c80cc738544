/*
 * Converts between hex text and bytes, and runs protoc as a child process to encode and decode
 * messages. Each run passes its input, output and error text through temporary files.
 * ExpectWireFixture chains the pieces: protoc encodes the text, its raw decoding is compared, and
 * the generated class must reproduce the same bytes. Problems are reported as gtest failures.
 */
#include "i18n/input/engine/hmm/proto/wire_test_util.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace hmm_schema_testing {
namespace {

class TempFile {
 public:
  TempFile() {
    const char* dir = getenv("TMPDIR");
    path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/hmm_wire_XXXXXX";
    // mkstemp creates the file and overwrites the six X's in place, so path_ holds the real name
    // afterwards. The descriptor is closed because later access goes by name.
    int fd = mkstemp(&path_[0]);
    if (fd >= 0) close(fd);
  }
  ~TempFile() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

  void Write(const std::string& bytes) const {
    // The stream closes on return, so the bytes are on file before the command that reads them
    // starts.
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string Read() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

// Runs protoc with `args`, feeding it `input`; returns its standard output.
std::string RunProtoc(const std::string& args, const std::string& input) {
  TempFile in, out, err;
  in.Write(input);
  const std::string command = std::string(HMM_PROTOC) + " -I" + HMM_SOURCE_DIR + "/src " + args +
                              " <" + in.path() + " >" + out.path() + " 2>" + err.path();
  // The shell performs the redirections; any nonzero status counts as failure, and only then is
  // the error file read.
  int status = system(command.c_str());
  if (status != 0) {
    ADD_FAILURE() << "protoc " << args << " failed: " << err.Read();
    return "";
  }
  return out.Read();
}

}  // namespace

std::string Unhex(const std::string& hex) {
  std::string bytes;
  // The pending high digit, or -1 between pairs: "9f" stores 9, then pushes 9 * 16 + 15 = 159.
  int high = -1;
  for (char c : hex) {
    if (c == ' ' || c == '\n') continue;
    int value = isdigit(static_cast<unsigned char>(c)) ? c - '0' : tolower(c) - 'a' + 10;
    if (high < 0) {
      high = value;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + value));
      high = -1;
    }
  }
  EXPECT_LT(high, 0) << "odd number of hex digits in " << hex;
  return bytes;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  // Unsigned, so that a byte such as 0x96 gives the indexes 9 and 6; a negative value would index
  // outside kDigits.
  for (unsigned char b : bytes) {
    if (!hex.empty()) hex.push_back(' ');
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 15]);
  }
  return hex;
}

uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}

std::string ProtocEncode(const std::string& proto_file, const std::string& type,
                         const std::string& text) {
  return RunProtoc("--encode=" + type + " " + proto_file, text);
}

std::string ProtocDecodeRaw(const std::string& bytes) { return RunProtoc("--decode_raw", bytes); }

std::string ProtocDecode(const std::string& proto_file, const std::string& type,
                         const std::string& bytes) {
  return RunProtoc("--decode=" + type + " " + proto_file, bytes);
}

std::unique_ptr<google::protobuf::MessageLite> ExpectRoundTrip(
    const google::protobuf::MessageLite& prototype, const std::string& bytes) {
  std::unique_ptr<google::protobuf::MessageLite> message(prototype.New());
  if (!message->ParseFromString(bytes)) {
    ADD_FAILURE() << prototype.GetTypeName() << " does not parse " << Hex(bytes);
    return nullptr;
  }
  // Holds only for bytes in the order and form the serializer itself writes. Comparing as hex
  // keeps a failure readable.
  EXPECT_EQ(Hex(message->SerializeAsString()), Hex(bytes)) << prototype.GetTypeName();
  EXPECT_EQ(message->ByteSizeLong(), bytes.size()) << prototype.GetTypeName();
  return message;
}

void ExpectWireFixture(const WireFixture& fixture) {
  SCOPED_TRACE(fixture.prototype->GetTypeName());
  const std::string bytes =
      ProtocEncode(fixture.proto_file, fixture.prototype->GetTypeName(), fixture.text);
  // ProtocEncode returns an empty string on failure, so a fixture must set at least one field.
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(ProtocDecodeRaw(bytes), fixture.raw);
  ExpectRoundTrip(*fixture.prototype, bytes);
}

}  // namespace hmm_schema_testing
