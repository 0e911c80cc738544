#include "i18n/input/engine/hmm/internal/storage/trie/marisa_bit_vector.h"

#include <marisa.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/trie/darts_clone_testing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using darts_clone_testing::ReadFixture;

std::vector<bool> RandomBits(uint32_t size, double density, uint32_t seed) {
  std::mt19937 rng(seed);
  std::bernoulli_distribution bit(density);
  std::vector<bool> bits(size);
  for (uint32_t i = 0; i < size; ++i) bits[i] = bit(rng);
  return bits;
}

void BuildFrom(const std::vector<bool>& bits, bool select0, bool select1, MarisaBitVector* v) {
  for (bool b : bits) v->PushBack(b);
  v->Build(select0, select1);
}

// Checks every query of `v` against plain counting over `bits`.
void ExpectMatchesNaive(const MarisaBitVector& v, const std::vector<bool>& bits) {
  const uint32_t size = static_cast<uint32_t>(bits.size());
  ASSERT_EQ(v.size(), size);
  uint32_t ones = 0;
  std::vector<uint32_t> one_positions, zero_positions;
  for (uint32_t i = 0; i < size; ++i) {
    ASSERT_EQ(v.Rank1(i), ones) << "rank1 " << i;
    ASSERT_EQ(v.Rank0(i), i - ones) << "rank0 " << i;
    ASSERT_EQ(v.Get(i), bits[i]) << "bit " << i;
    if (bits[i]) {
      ++ones;
      one_positions.push_back(i);
    } else {
      zero_positions.push_back(i);
    }
  }
  ASSERT_EQ(v.Rank1(size), ones);
  ASSERT_EQ(v.num_ones(), ones);
  for (uint32_t k = 0; k < one_positions.size(); ++k) {
    ASSERT_EQ(v.Select1(k), one_positions[k]) << "select1 " << k;
  }
  for (uint32_t k = 0; k < zero_positions.size(); ++k) {
    ASSERT_EQ(v.Select0(k), zero_positions[k]) << "select0 " << k;
  }
  // Arguments out of range.
  EXPECT_FALSE(v.Get(size));
  EXPECT_EQ(v.Rank1(size + 100), ones);
  EXPECT_EQ(v.Select1(ones), size);
  EXPECT_EQ(v.Select0(size - ones), size);
}

std::string ImageOf(const MarisaBitVector& v) {
  return std::string(reinterpret_cast<const char*>(v.image_data()), v.image_size());
}

uint64_t Round8(uint64_t n) { return (n + 7) / 8 * 8; }

TEST(MarisaBitVectorTest, WritesMarisasImageOfTheWorkedExample) {
  // 600 bits, every third one set, both selects (the format note's worked example).
  MarisaBitVector v;
  for (int i = 0; i < 600; ++i) v.PushBack(i % 3 == 0);
  v.Build(true, true);
  const std::string image = ImageOf(v);
  ASSERT_EQ(image.size(), 176u);

  std::string expected;
  auto bytes = [&expected](std::initializer_list<int> list) {
    for (int b : list) expected.push_back(static_cast<char>(b));
  };
  bytes({0x50, 0, 0, 0, 0, 0, 0, 0});
  for (int w = 0; w < 10; ++w) {
    uint64_t unit = 0;
    for (int b = 0; b < 64 && 64 * w + b < 600; ++b) {
      if ((64 * w + b) % 3 == 0) unit |= uint64_t{1} << b;
    }
    for (int b = 0; b < 8; ++b) expected.push_back(static_cast<char>(unit >> (8 * b)));
  }
  bytes({0x58, 0x02, 0, 0, 0xc8, 0, 0, 0});
  bytes({0x24, 0, 0, 0, 0, 0, 0, 0});
  bytes({0x00, 0x00, 0x00, 0x00, 0x96, 0x15, 0x20, 0x2b, 0x6b, 0x00, 0x59, 0x02});
  bytes({0xab, 0x00, 0x00, 0x00, 0x95, 0x8e, 0x8e, 0x0e, 0x1d, 0x3a, 0x74, 0x00});
  bytes({0xc8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  bytes({0, 0, 0, 0});
  bytes({0x08, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0x58, 0x02, 0, 0});
  bytes({0x08, 0, 0, 0, 0, 0, 0, 0, 0x00, 0, 0, 0, 0x58, 0x02, 0, 0});
  EXPECT_EQ(image, expected);
}

// Calls test(bits, select0, select1) on random bits of sizes around the word, sub-block and
// block boundaries, of densities from empty to full, with every choice of select tables.
template <typename Test>
void ForEachSample(Test test) {
  const uint32_t sizes[] = {0,   1,   2,   31,   32,   33,   63,   64,   65,   127,  128,  129,
                            511, 512, 513, 1023, 1024, 1025, 1536, 4095, 4096, 4097, 20000};
  const double densities[] = {0.0, 0.02, 0.5, 0.98, 1.0};
  uint32_t seed = 1;
  for (uint32_t size : sizes) {
    for (double density : densities) {
      for (int selects = 0; selects < 4; ++selects) {
        SCOPED_TRACE(testing::Message()
                     << "size " << size << " density " << density << " selects " << selects);
        test(RandomBits(size, density, seed++), (selects & 1) != 0, (selects & 2) != 0);
      }
    }
  }
}

TEST(MarisaBitVectorTest, AgreesWithNaiveCountBuiltAndMapped) {
  ForEachSample([](const std::vector<bool>& bits, bool select0, bool select1) {
    const uint32_t size = static_cast<uint32_t>(bits.size());
    MarisaBitVector built;
    BuildFrom(bits, select0, select1, &built);
    EXPECT_EQ(built.has_select0(), select0);
    EXPECT_EQ(built.has_select1(), select1);
    ExpectMatchesNaive(built, bits);

    // Image size: 40 + units + rank index + the select tables asked for.
    const uint32_t ones = built.num_ones();
    uint64_t expected_size = 40 + 8 * ((size + 63) / 64) + Round8(12 * ((size + 511) / 512 + 1));
    if (select0) expected_size += Round8(4 * ((size - ones + 511) / 512 + 1));
    if (select1) expected_size += Round8(4 * ((ones + 511) / 512 + 1));
    EXPECT_EQ(built.image_size(), expected_size);

    // The same image mapped at an address that is not 8-aligned, with trailing bytes.
    std::string buffer = "x" + ImageOf(built) + "trailing";
    MarisaBitVector mapped;
    ASSERT_EQ(mapped.Map(buffer.data() + 1, buffer.size() - 1), built.image_size());
    ExpectMatchesNaive(mapped, bits);
  });
}

// The bits packed into 64-bit words as an image packs them, at an odd address, with every bit
// past the end of the last word set.
std::string PackedUnits(const std::vector<bool>& bits) {
  std::vector<uint64_t> units((bits.size() + 63) / 64, 0);
  for (size_t i = 0; i < bits.size(); ++i) {
    if (bits[i]) units[i / 64] |= uint64_t{1} << (i % 64);
  }
  if (bits.size() % 64 != 0) units.back() |= ~uint64_t{0} << (bits.size() % 64);
  return "x" + std::string(reinterpret_cast<const char*>(units.data()), 8 * units.size());
}

TEST(MarisaBitVectorTest, BuildFromUnitsEqualsBuildingBitByBit) {
  ForEachSample([](const std::vector<bool>& bits, bool select0, bool select1) {
    MarisaBitVector bitwise;
    BuildFrom(bits, select0, select1, &bitwise);
    const std::string packed = PackedUnits(bits);
    MarisaBitVector wordwise;
    wordwise.BuildFromUnits(packed.data() + 1, static_cast<uint32_t>(bits.size()), select0,
                            select1);
    ASSERT_EQ(ImageOf(wordwise), ImageOf(bitwise));
    ExpectMatchesNaive(wordwise, bits);
  });
}

TEST(MarisaBitVectorTest, SmallIndexedVectorWithoutSelectsIs80Bytes) {
  // 65 to 128 bits, rank index only: 8 + 16 + 8 + (8 + 24) + 8 + 8.
  for (uint32_t size : {65u, 100u, 128u}) {
    MarisaBitVector v;
    BuildFrom(RandomBits(size, 0.5, size), false, false, &v);
    EXPECT_EQ(v.image_size(), 80u) << size;
  }
}

// Offsets and sizes of the bit vectors inside a marisa trie image, found by walking its layout.
struct ImageVector {
  size_t offset;
  size_t size;
};

bool SkipArray(const std::string& image, size_t element, size_t* offset, uint64_t* length) {
  if (image.size() - *offset < 8) return false;
  std::memcpy(length, image.data() + *offset, 8);
  if (*length % element != 0 || Round8(*length) > image.size() - *offset - 8) return false;
  *offset += 8 + Round8(*length);
  return true;
}

bool WalkTrie(const std::string& image, size_t* offset, std::vector<ImageVector>* vectors) {
  MarisaBitVector louds, terminal, link, tail_end;
  MarisaBitVector* parts[] = {&louds, &terminal, &link};
  for (MarisaBitVector* part : parts) {
    const size_t n = part->Map(image.data() + *offset, image.size() - *offset);
    if (n == 0) return false;
    vectors->push_back({*offset, n});
    *offset += n;
  }
  uint64_t length, tail_length;
  if (!SkipArray(image, 1, offset, &length)) return false;  // bases
  if (!SkipArray(image, 8, offset, &length)) return false;  // extras units
  *offset += 16;                                            // value size, mask, count
  if (!SkipArray(image, 1, offset, &tail_length)) return false;
  const size_t n = tail_end.Map(image.data() + *offset, image.size() - *offset);
  if (n == 0) return false;
  vectors->push_back({*offset, n});
  *offset += n;
  if (link.num_ones() != 0 && tail_length == 0 && !WalkTrie(image, offset, vectors)) return false;
  if (!SkipArray(image, 12, offset, &length)) return false;  // cache
  *offset += 8;                                              // num_l1_nodes, config
  return *offset <= image.size();
}

// Rebuilds every indexed bit vector of a marisa image with our writer (same select switches),
// bit by bit and from the stored words, and compares the bytes; also checks the stored index
// against plain counting. Returns the number of vectors compared.
int ExpectVectorsReproduced(const std::string& image) {
  size_t offset = 16;
  std::vector<ImageVector> vectors;
  EXPECT_EQ(image.compare(0, 16, std::string("We love Marisa.\0", 16)), 0);
  EXPECT_TRUE(WalkTrie(image, &offset, &vectors));
  EXPECT_EQ(offset, image.size());
  int compared = 0;
  for (const ImageVector& found : vectors) {
    MarisaBitVector stored;
    EXPECT_EQ(stored.Map(image.data() + found.offset, found.size), found.size);
    if (!stored.has_rank_index()) continue;  // never indexed: nothing of ours writes that form
    std::vector<bool> bits(stored.size());
    for (uint32_t i = 0; i < stored.size(); ++i) bits[i] = stored.Get(i);
    MarisaBitVector rebuilt;
    BuildFrom(bits, stored.has_select0(), stored.has_select1(), &rebuilt);
    EXPECT_EQ(ImageOf(rebuilt), image.substr(found.offset, found.size))
        << "vector at offset " << found.offset << " of " << bits.size() << " bits";
    MarisaBitVector from_units;
    from_units.BuildFromUnits(stored.image_data() + 8, stored.size(), stored.has_select0(),
                              stored.has_select1());
    EXPECT_EQ(ImageOf(from_units), image.substr(found.offset, found.size))
        << "words of the vector at offset " << found.offset;
    ExpectMatchesNaive(stored, bits);
    ++compared;
  }
  return compared;
}

std::string MarisaImage(const std::vector<std::string>& keys, int flags) {
  marisa::Keyset keyset;
  for (const std::string& key : keys) keyset.push_back(key.data(), key.size());
  marisa::Trie trie;
  trie.build(keyset, flags);
  std::ostringstream out;
  marisa::write(out, trie);
  return out.str();
}

TEST(MarisaBitVectorTest, ReproducesTheVectorsOfLibmarisaImages) {
  struct Case {
    int num_keys;
    int alphabet;
    int flags;
    bool zero_bytes;
  };
  const Case cases[] = {
      {0, 4, 0, false},
      {1, 4, 0, false},
      {50, 3, 0, false},
      {1000, 4, 0, false},
      {1000, 26, MARISA_LABEL_ORDER, false},
      {5000, 2, 1, false},
      {5000, 8, MARISA_BINARY_TAIL | 2, true},
      {30000, 26, 0, false},
      {30000, 5, MARISA_HUGE_CACHE | MARISA_LABEL_ORDER | 4, false},
  };
  std::mt19937 rng(7);
  int compared = 0, with_select0 = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.num_keys << " keys, flags " << c.flags);
    std::vector<std::string> keys;
    std::uniform_int_distribution<int> length(1, 14), letter(0, c.alphabet - 1);
    for (int i = 0; i < c.num_keys; ++i) {
      std::string key;
      for (int n = length(rng); n > 0; --n) {
        key.push_back(static_cast<char>((c.zero_bytes ? 0 : 'a') + letter(rng)));
      }
      keys.push_back(key);
    }
    const std::string image = MarisaImage(keys, c.flags);
    compared += ExpectVectorsReproduced(image);
    MarisaBitVector louds;
    ASSERT_GT(louds.Map(image.data() + 16, image.size() - 16), 0u);
    with_select0 += louds.has_select0();
  }
  EXPECT_GT(compared, 3 * static_cast<int>(sizeof(cases) / sizeof(cases[0])));
  EXPECT_EQ(with_select0, static_cast<int>(sizeof(cases) / sizeof(cases[0])));
}

TEST(MarisaBitVectorTest, ReproducesTheVectorsOfTheFixtureImages) {
  for (const char* name : {"small.marisa", "words.marisa"}) {
    SCOPED_TRACE(name);
    const std::string image = ReadFixture(name);
    ASSERT_FALSE(image.empty());
    // Three levels, each with LOUDS, terminal and link vectors; only level 1's terminal flags
    // and the three LOUDS and link vectors are indexed.
    EXPECT_EQ(ExpectVectorsReproduced(image), 7);
  }
  // words.marisa level 1: 3,792 nodes, so 7,586 LOUDS bits of which 3,792 are ones.
  const std::string image = ReadFixture("words.marisa");
  MarisaBitVector louds;
  ASSERT_GT(louds.Map(image.data() + 16, image.size() - 16), 0u);
  EXPECT_EQ(louds.size(), 2u * 3792 + 2);
  EXPECT_EQ(louds.num_ones(), 3792u);
  EXPECT_TRUE(louds.has_select0() && louds.has_select1());
}

// A hand-written image without rank index or select tables (marisa's never-indexed form).
std::string UnindexedImage(const std::vector<bool>& bits) {
  std::vector<uint64_t> units((bits.size() + 63) / 64, 0);
  uint32_t ones = 0;
  for (size_t i = 0; i < bits.size(); ++i) {
    if (bits[i]) units[i / 64] |= uint64_t{1} << (i % 64), ++ones;
  }
  std::string image;
  auto put = [&image](const void* p, size_t n) { image.append(static_cast<const char*>(p), n); };
  const uint64_t units_bytes = 8 * units.size();
  const uint32_t size = static_cast<uint32_t>(bits.size());
  const uint64_t zero = 0;
  put(&units_bytes, 8);
  put(units.data(), units_bytes);
  put(&size, 4);
  put(&ones, 4);
  for (int i = 0; i < 3; ++i) put(&zero, 8);
  return image;
}

TEST(MarisaBitVectorTest, UnindexedVectorAnswersByScanning) {
  for (uint32_t size : {0u, 1u, 64u, 700u, 3000u}) {
    const std::vector<bool> bits = RandomBits(size, 0.3, size + 11);
    const std::string image = UnindexedImage(bits);
    MarisaBitVector v;
    ASSERT_EQ(v.Map(image.data(), image.size()), image.size());
    EXPECT_FALSE(v.has_rank_index());
    EXPECT_FALSE(v.has_select0() || v.has_select1());
    ExpectMatchesNaive(v, bits);
  }
}

// Builds the image of 1,000 random bits with both selects and returns it.
std::string SampleImage() {
  MarisaBitVector v;
  BuildFrom(RandomBits(1000, 0.4, 3), true, true, &v);
  return ImageOf(v);
}

void Put32(std::string* image, size_t offset, uint32_t value) {
  std::memcpy(&(*image)[offset], &value, 4);
}
void Put64(std::string* image, size_t offset, uint64_t value) {
  std::memcpy(&(*image)[offset], &value, 8);
}

TEST(MarisaBitVectorTest, MapRefusesMalformedImages) {
  const std::string good = SampleImage();
  // Layout of the sample: units 8 + 128, size and ones at 136, rank index count at 144 (3
  // entries, 36 bytes + 4 padding), select-0 count at 192, select-1 count at 208 or later.
  uint32_t ones;
  std::memcpy(&ones, good.data() + 140, 4);
  const size_t select0_at = 192;
  const size_t select1_at = select0_at + 8 + Round8(4 * ((1000 - ones + 511) / 512 + 1));
  struct Case {
    const char* what;
    size_t offset;
    int width;  // 4 or 8
    uint64_t value;
  };
  const Case cases[] = {
      {"unit byte count not a multiple of 8", 0, 8, 124},
      {"unit byte count below the bit count", 0, 8, 120},
      {"unit byte count huge", 0, 8, ~uint64_t{0} - 3},
      {"more ones than bits", 140, 4, 1001},
      {"bit count needing more units", 136, 4, 1025},
      {"bit count needing fewer units", 136, 4, 960},
      {"rank index not whole entries", 144, 8, 35},
      {"rank index of the wrong length", 144, 8, 24},
      {"select-0 table of the wrong length", select0_at, 8, 4},
      {"select-0 table not whole entries", select0_at, 8, 7},
      {"select-1 table of the wrong length", select1_at, 8, 4},
      {"select-1 table running past the end", select1_at, 8, 1 << 20},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    if (c.width == 4) {
      Put32(&bad, c.offset, static_cast<uint32_t>(c.value));
    } else {
      Put64(&bad, c.offset, c.value);
    }
    MarisaBitVector v;
    EXPECT_EQ(v.Map(bad.data(), bad.size()), 0u) << c.what;
  }

  // Every truncation, including one that drops only the last padding bytes.
  for (size_t n = 0; n < good.size(); ++n) {
    MarisaBitVector v;
    ASSERT_EQ(v.Map(good.data(), n), 0u) << n;
  }

  // Select tables without a rank index.
  std::string no_rank = UnindexedImage({true, false});
  const uint64_t eight_bytes = 8;
  const uint32_t two_entries[2] = {1, 2};
  no_rank.replace(no_rank.size() - 16, 8, reinterpret_cast<const char*>(&eight_bytes), 8);
  no_rank.insert(no_rank.size() - 8, reinterpret_cast<const char*>(two_entries), 8);
  MarisaBitVector v;
  EXPECT_EQ(v.Map(no_rank.data(), no_rank.size()), 0u);

  // A failed map keeps what the vector held.
  MarisaBitVector kept;
  ASSERT_EQ(kept.Map(good.data(), good.size()), good.size());
  EXPECT_EQ(kept.Map(good.data(), good.size() - 1), 0u);
  EXPECT_EQ(kept.size(), 1000u);
  EXPECT_EQ(kept.image_data(), reinterpret_cast<const uint8_t*>(good.data()));
}

TEST(MarisaBitVectorTest, CorruptIndexNeverReadsOutsideTheImage) {
  // Random bytes over the rank entries and select samples of well-formed images (the counts are
  // kept, so the images still map): every query must stay inside the image (the sanitizers
  // watch) and answer within the vector.
  std::mt19937 rng(5);
  for (uint32_t size : {1u, 600u, 5000u}) {
    MarisaBitVector source;
    BuildFrom(RandomBits(size, 0.5, size), true, true, &source);
    const std::string good = ImageOf(source);
    std::vector<bool> is_count(good.size(), false);
    size_t at = 8 + 8 * ((size + 63) / 64) + 8;
    for (int array = 0; array < 3; ++array) {
      uint64_t length;
      std::memcpy(&length, good.data() + at, 8);
      for (int i = 0; i < 8; ++i) is_count[at + i] = true;
      at += 8 + Round8(length);
    }
    const size_t index_start = 8 + 8 * ((size + 63) / 64) + 8;
    for (int round = 0; round < 50; ++round) {
      // An exact-size heap copy so that any overread is caught.
      std::vector<uint8_t> bad(good.begin(), good.end());
      for (size_t i = index_start; i < bad.size(); ++i) {
        if (!is_count[i] && rng() % 4 == 0) bad[i] = static_cast<uint8_t>(rng());
      }
      MarisaBitVector v;
      ASSERT_EQ(v.Map(bad.data(), bad.size()), bad.size());
      for (uint32_t i = 0; i <= size + 1; ++i) {
        ASSERT_LE(v.Rank1(i), i);
        ASSERT_LE(v.Select1(i), size);
        ASSERT_LE(v.Select0(i), size);
      }
    }
  }
}

// Whether an image equals the one Build makes from its bits: rebuilt and compared.
bool RebuildsToItself(const MarisaBitVector& v) {
  MarisaBitVector rebuilt;
  rebuilt.BuildFromUnits(v.image_data() + 8, v.size(), v.has_select0(), v.has_select1());
  return ImageOf(rebuilt) == ImageOf(v);
}

TEST(MarisaBitVectorTest, IsInBuiltFormAgreesWithRebuildingOnEveryByteChange) {
  // Every image Build makes is in built form; changing any one byte of it, the counts and sizes
  // included, gives an image that either no longer maps or whose answer equals rebuilding it.
  // Sizes around the block and word boundaries, dense and sparse bits, each select table alone.
  struct Case {
    uint32_t size;
    double density;
    bool select0, select1;
  } kCases[] = {{1, 0.5, true, true},      {63, 0.5, true, true},    {64, 1.0, true, true},
                {511, 0.0, true, true},    {512, 0.5, false, true},  {513, 0.9, true, false},
                {1500, 0.5, false, false}, {2049, 0.02, true, true}, {4096, 0.98, true, true}};
  std::mt19937 rng(11);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.size);
    MarisaBitVector source;
    BuildFrom(RandomBits(c.size, c.density, c.size), c.select0, c.select1, &source);
    EXPECT_TRUE(source.IsInBuiltForm());
    const std::string good = ImageOf(source);
    for (size_t i = 0; i < good.size(); ++i) {
      std::string bad = good;
      bad[i] = static_cast<char>(bad[i] ^ (1u << (rng() % 8)));
      MarisaBitVector v;
      if (v.Map(bad.data(), bad.size()) == 0) continue;
      ASSERT_EQ(v.IsInBuiltForm(), RebuildsToItself(v)) << "byte " << i;
    }
  }
  MarisaBitVector unbuilt;
  EXPECT_FALSE(unbuilt.IsInBuiltForm());
}

TEST(MarisaBitVectorTest, SelectInWord) {
  struct Case {
    uint64_t word;
    uint32_t k;
    uint32_t expected;
  };
  const Case cases[] = {
      {1, 0, 0},
      {0x8000000000000000ULL, 0, 63},
      {~uint64_t{0}, 63, 63},
      {~uint64_t{0}, 64, 64},
      {0, 0, 64},
      {0x0100000000000100ULL, 1, 56},
      {0x0100000000000100ULL, 2, 64},
      {0xF0F0F0F0F0F0F0F0ULL, 5, 13},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MarisaBitVector::SelectInWord(c.word, c.k), c.expected)
        << std::hex << c.word << " " << std::dec << c.k;
  }
}

TEST(MarisaBitVectorDeathTest, PushBackAfterBuildIsFatal) {
  MarisaBitVector v;
  v.PushBack(true);
  v.Build(true, true);
  EXPECT_DEATH(v.PushBack(false), "Check failed: !ready_ : bits pushed");
}

TEST(MarisaBitVectorDeathTest, BuildFromUnitsAfterOtherBitsIsFatal) {
  const uint64_t unit = 5;
  MarisaBitVector pushed;
  pushed.PushBack(true);
  EXPECT_DEATH(pushed.BuildFromUnits(&unit, 3, true, true), "built from units after other bits");
  MarisaBitVector built;
  built.BuildFromUnits(&unit, 3, true, true);
  EXPECT_EQ(built.num_ones(), 2u);
  EXPECT_DEATH(built.BuildFromUnits(&unit, 3, true, true), "built from units after other bits");
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
