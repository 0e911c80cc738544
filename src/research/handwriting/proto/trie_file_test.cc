/*
 * Checks the model file framing by writing files with WriteTrieFile and reading them back with
 * ReadTrieHeader and then TrieArrays, which needs the header the first call filled. Parameters
 * builds a message the reader accepts and File turns it into bytes; tests for refusals damage such
 * a message or its bytes, or build the frame by hand with WithHeader. Refusals are compared by
 * their exact error text, so rewording a message in the library breaks these tests. The last test
 * ties the fuzzer's stored seed to the writer's present output.
 */
#include "research/handwriting/proto/trie_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace research_handwriting {
namespace {

// Gives depth + 1 factors, the least the reader accepts: depth 2 yields 0.5, 1.0 and 1.5. The
// symbols s0, s1 ... are distinct, so a test that wants a duplicate adds it itself.
TrieParameters Parameters(int vocab, int nodes, int depth) {
  TrieParameters parameters;
  for (int i = 0; i <= depth; ++i) parameters.add_quant_factors(0.5f * (i + 1));
  for (int i = 0; i < vocab; ++i) parameters.add_vocab("s" + std::to_string(i));
  parameters.set_num_nodes(nodes);
  parameters.set_depth(depth);
  return parameters;
}

// Labels cycle through the vocabulary, which keeps each one below its size; `parameters` therefore
// needs at least one symbol as soon as it has nodes, or the modulo divides by zero. The node count
// must not be negative, since it sizes the vectors.
std::string File(const TrieParameters& parameters, const std::string& bit_vector) {
  std::vector<uint16_t> labels(parameters.num_nodes());
  for (size_t i = 0; i < labels.size(); ++i) labels[i] = i % parameters.vocab_size();
  std::vector<uint8_t> values(parameters.num_nodes(), 255);
  std::string bytes, error;
  EXPECT_TRUE(WriteTrieFile(parameters, bit_vector, labels, values, &bytes, &error)) << error;
  return bytes;
}

TEST(TrieFileTest, BitVectorOffsetAfterTheHeader) {
  EXPECT_EQ(TrieBitVectorOffset(5), 12u);
  EXPECT_EQ(TrieBitVectorOffset(8), 12u);
  EXPECT_EQ(TrieBitVectorOffset(0), 4u);
  // 4 + 0xffffffff is 0x100000003, which rounds up to 0x100000004. In 32 bits the sum would wrap
  // to 3 and give offset 4.
  EXPECT_EQ(TrieBitVectorOffset(0xffffffffu), 0x100000004u) << "64-bit";

  // Headers of 5 and 8 bytes in real files.
  TrieParameters five;
  // One factor is enough for the unset depth, which reads as 0.
  five.add_quant_factors(1.0f);  // 0d + 4 bytes
  TrieParameters eight = five;
  eight.add_vocab("a");  // 12 01 61
  for (const TrieParameters* parameters : {&five, &eight}) {
    const std::string bytes = File(*parameters, "BITV");
    TrieHeader header;
    std::string error;
    ASSERT_TRUE(ReadTrieHeader(bytes.data(), bytes.size(), &header, &error)) << error;
    EXPECT_EQ(header.bit_vector_offset, 12u);
    // The 5-byte header ends at 9 and needs three zero bytes to reach 12; the 8-byte one ends at
    // 12 exactly, so both sides are empty strings.
    EXPECT_EQ(bytes.substr(4 + parameters->ByteSizeLong(), 12 - 4 - parameters->ByteSizeLong()),
              std::string(12 - 4 - parameters->ByteSizeLong(), '\0'))
        << "zero padding";
    EXPECT_EQ(bytes.substr(12, 4), "BITV");
  }
}

TEST(TrieFileTest, LabelWidthAndArrayOffsets) {
  // 256 and 257 symbols sit on either side of the switch to two-byte labels. The label array takes
  // nodes * width bytes, so 1000 nodes at width 2 put the values 2000 bytes after the bit vector;
  // with no nodes, labels and values start at the same offset.
  struct Case {
    int vocab, nodes;
    int width;
    uint64_t values_after_bit_vector;
  } cases[] = {
      {256, 10, 1, 10}, {257, 10, 2, 20}, {300, 1000, 2, 2000}, {200, 1000, 1, 1000}, {1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vocab);
    const std::string bit_vector(24, '\x5a');
    const std::string bytes = File(Parameters(c.vocab, c.nodes, 2), bit_vector);
    TrieHeader header;
    std::string error;
    ASSERT_TRUE(ReadTrieHeader(bytes.data(), bytes.size(), &header, &error)) << error;
    EXPECT_EQ(header.label_width, c.width);
    EXPECT_EQ(header.vocab.size(), static_cast<size_t>(c.vocab));
    EXPECT_EQ(header.num_nodes, c.nodes);
    EXPECT_EQ(header.depth, 2);
    // Stops here on a wrong size, because the next line indexes the third factor.
    ASSERT_EQ(header.quant_factors.size(), 3u);
    EXPECT_EQ(header.quant_factors[2], 1.5f);
    TrieArrayOffsets arrays;
    ASSERT_TRUE(TrieArrays(header, bit_vector.size(), bytes.size(), &arrays, &error)) << error;
    const uint64_t after = header.bit_vector_offset + bit_vector.size();
    EXPECT_EQ(arrays.labels_offset, after);
    EXPECT_EQ(arrays.values_offset - after, c.values_after_bit_vector);
    EXPECT_EQ(arrays.end, bytes.size());
    // File gives node 1 the label 1 % vocab, which is 1 here, and its low byte lies one label
    // width into the array. The case without nodes has no such byte to read.
    if (c.nodes > 1) {
      // Label 1 of the written file, little-endian.
      EXPECT_EQ(static_cast<uint8_t>(bytes[arrays.labels_offset + c.width]), 1);
    }
  }
}

TEST(TrieFileTest, VocabularyIndexLaterPositionWins) {
  TrieParameters parameters = Parameters(3, 0, 0);
  // "s0" now stands at positions 0 and 3: the list keeps four entries while the index has three
  // keys.
  parameters.add_vocab("s0");
  const std::string bytes = File(parameters, "");
  TrieHeader header;
  std::string error;
  ASSERT_TRUE(ReadTrieHeader(bytes.data(), bytes.size(), &header, &error)) << error;
  EXPECT_EQ(header.vocab.size(), 4u);
  EXPECT_EQ(header.vocab_index.size(), 3u);
  EXPECT_EQ(header.vocab_index.at("s0"), 3);
  EXPECT_EQ(header.vocab_index.at("s2"), 2);
}

TEST(TrieFileTest, FieldsThreeToSixChangeNothing) {
  const TrieParameters plain = Parameters(5, 7, 1);
  TrieParameters extra = plain;
  extra.add_option_3(9);
  extra.set_option_4(true);
  extra.set_option_5(true);
  extra.set_option_6(true);
  TrieHeader a, b;
  std::string error;
  const std::string plain_bytes = File(plain, "bits");
  const std::string extra_bytes = File(extra, "bits");
  ASSERT_TRUE(ReadTrieHeader(plain_bytes.data(), plain_bytes.size(), &a, &error));
  ASSERT_TRUE(ReadTrieHeader(extra_bytes.data(), extra_bytes.size(), &b, &error));
  EXPECT_EQ(a.quant_factors, b.quant_factors);
  EXPECT_EQ(a.vocab, b.vocab);
  EXPECT_EQ(a.vocab_index, b.vocab_index);
  EXPECT_EQ(a.num_nodes, b.num_nodes);
  EXPECT_EQ(a.depth, b.depth);
  EXPECT_EQ(a.label_width, b.label_width);
  TrieArrayOffsets arrays_a, arrays_b;
  // 4 is the length of "bits".
  ASSERT_TRUE(TrieArrays(a, 4, plain_bytes.size(), &arrays_a, &error));
  ASSERT_TRUE(TrieArrays(b, 4, extra_bytes.size(), &arrays_b, &error));
  // The extra fields lengthen the serialized header, so the files are compared from their own
  // labels offset on, not byte for byte from the start.
  EXPECT_EQ(plain_bytes.substr(arrays_a.labels_offset), extra_bytes.substr(arrays_b.labels_offset));
}

// `length` is written little-endian as given and need not match `header_bytes`, which lets a case
// claim more bytes than follow.
std::string WithHeader(const std::string& header_bytes, uint32_t length) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(length >> (8 * i));
  return bytes + header_bytes;
}

TEST(TrieFileTest, RefusalsKeepTheHeader) {
  TrieParameters negative_nodes = Parameters(2, 0, 1);
  negative_nodes.set_num_nodes(-1);
  // Depth -2 would ask for -1 factors, which the single factor present satisfies, so only a
  // separate check on the sign can refuse it.
  TrieParameters negative_depth = Parameters(2, 0, 0);
  negative_depth.set_depth(-2);
  TrieParameters few_factors = Parameters(2, 0, 2);
  few_factors.mutable_quant_factors()->RemoveLast();
  TrieParameters one_factor;
  one_factor.add_quant_factors(1.0f);
  // With the length field a file of this header has 9 bytes, so a claimed length of 6 would need
  // 10 and is one too many.
  const std::string valid = one_factor.SerializeAsString();  // 5 bytes
  // The empty header is a valid message with every field at its default; it gets through parsing
  // and fails only because depth 0 still needs one factor.
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"empty", "", "trie file: no header length in 0 bytes"},
      {"three bytes", std::string(3, '\0'), "trie file: no header length in 3 bytes"},
      {"length past the end", WithHeader(valid, valid.size() + 1),
       "trie file: header of 6 bytes past the end of 9"},
      {"length 4 GiB - 1", WithHeader(valid, 0xffffffffu),
       "trie file: header of 4294967295 bytes past the end of 9"},
      {"no parse", WithHeader("\xff\xff", 2), "trie file: the header does not parse"},
      {"negative node count",
       WithHeader(negative_nodes.SerializeAsString(), negative_nodes.ByteSizeLong()),
       "trie file: negative node count"},
      {"negative depth",
       WithHeader(negative_depth.SerializeAsString(), negative_depth.ByteSizeLong()),
       "trie file: negative depth"},
      {"too few factors", WithHeader(few_factors.SerializeAsString(), few_factors.ByteSizeLong()),
       "trie file: 2 level factors for depth 2"},
      {"empty header", WithHeader("", 0), "trie file: 0 level factors for depth 0"},
  };
  for (const Case& c : cases) {
    TrieHeader header;
    // A marker none of the inputs carries: if a refused read had stored its node count, 77 would
    // be gone.
    header.num_nodes = 77;
    std::string error;
    EXPECT_FALSE(ReadTrieHeader(c.bytes.data(), c.bytes.size(), &header, &error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(header.num_nodes, 77) << c.name;
  }
}

TEST(TrieFileTest, EveryTruncationIsRefused) {
  const std::string bit_vector(16, '\x33');
  // 300 symbols force two-byte labels, so 100 label bytes and 50 value bytes follow the 16-byte
  // bit vector.
  const std::string bytes = File(Parameters(300, 50, 2), bit_vector);
  for (size_t size = 0; size < bytes.size(); ++size) {
    const std::string truncated = bytes.substr(0, size);  // an exact-size copy for ASan
    TrieHeader header;
    std::string error;
    // A cut inside the length or the header is refused here already; from the first size that
    // holds the whole header, TrieArrays has to refuse instead.
    if (!ReadTrieHeader(truncated.data(), truncated.size(), &header, &error)) continue;
    TrieArrayOffsets arrays;
    EXPECT_FALSE(TrieArrays(header, bit_vector.size(), truncated.size(), &arrays, &error)) << size;
    EXPECT_TRUE(error == "trie file: node arrays past the end" ||
                error == "trie file: bit vector past the end")
        << error;
  }
  TrieHeader header;
  std::string error;
  ASSERT_TRUE(ReadTrieHeader(bytes.data(), bytes.size(), &header, &error));
  TrieArrayOffsets arrays;
  // Adding the bit vector offset to the largest 64-bit value would wrap to a small number that
  // looks in range, so the size must be checked without that sum.
  EXPECT_FALSE(TrieArrays(header, ~uint64_t{0}, bytes.size(), &arrays, &error));
  EXPECT_EQ(error, "trie file: bit vector past the end");
}

TEST(TrieFileTest, WriterRefusals) {
  const TrieParameters parameters = Parameters(2, 2, 0);
  std::string bytes, error;
  EXPECT_FALSE(WriteTrieFile(parameters, "", {0}, {1}, &bytes, &error));
  EXPECT_EQ(error, "trie file: labels and values must number num_nodes");
  EXPECT_FALSE(WriteTrieFile(parameters, "", {0, 1}, {1}, &bytes, &error));
  // Two symbols allow labels 0 and 1 only; the counts are right here, so the label check is what
  // refuses.
  EXPECT_FALSE(WriteTrieFile(parameters, "", {0, 2}, {1, 1}, &bytes, &error));
  EXPECT_EQ(error, "trie file: label 2 past the vocabulary");
}

TEST(TrieFileTest, FuzzerSeedIsWhatTheWriterWrites) {
  TrieParameters parameters;
  for (float f : {0.5f, 1.0f, 2.0f}) parameters.add_quant_factors(f);
  for (const char* s : {"a", "b", "c"}) parameters.add_vocab(s);
  parameters.set_num_nodes(4);
  parameters.set_depth(2);
  std::string bytes, error;
  // The explicit length 4 keeps the two zero bytes; built from the pointer alone, the string would
  // end after \x10.
  ASSERT_TRUE(WriteTrieFile(parameters, std::string("\x0b\x10\x00\x00", 4), {0, 1, 2, 1},
                            {255, 3, 7, 255}, &bytes, &error));
  std::ifstream in(std::string(HMM_SOURCE_DIR) +
                       "/src/research/handwriting/proto/trie_file_fuzzer_corpus/small_trie",
                   std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration. A file that
  // cannot be opened gives an empty seed, which fails the comparison. A change to the writer's
  // output needs a new seed file.
  const std::string seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(seed, bytes);
}

}  // namespace
}  // namespace research_handwriting
