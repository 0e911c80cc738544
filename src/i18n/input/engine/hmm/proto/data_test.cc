/*
 * Pins the serialized form of the DataScheme and DataInfo messages and the numbers of their enums.
 * Messages are built or parsed from hex strings, serialized again and compared byte for byte, with
 * Hex and Unhex converting between text and bytes. The cases cover field numbers, presence,
 * unknown fields, enum values out of range and malformed input. A failure here means that bytes
 * already stored could be read differently.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "i18n/input/engine/hmm/proto/data.pb.h"
#include "i18n/input/engine/hmm/proto/hmm_languages.pb.h"
#include "i18n/input/engine/hmm/proto/wire_test_util.h"
#include "i18n/languages/proto/languages.pb.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace proto {
namespace {

using hmm_schema_testing::ExpectRoundTrip;
using hmm_schema_testing::ExpectWireFixture;
using hmm_schema_testing::Hex;
using hmm_schema_testing::Unhex;

TEST(DataSchemeWireTest, TextFixtureMatchesFieldNumbersAndRoundTrips) {
  // The second text shows the raw field numbers and values. A token_category of -2 appears as
  // 18446744073709551614, which is 2^64 - 2, because negative int32 values are sign-extended to 64
  // bits on the wire.
  ExpectWireFixture({&DataScheme::default_instance(), "i18n/input/engine/hmm/proto/data.proto",
                     R"(
data_info {
  data_type: LOUDS16_NGRAM_MODEL
  data_id: "lm"
  location_type: FILE_PATH
  location: "/data/lm.bin"
  token_category: -2
}
data_info {
  data_type: DOUBLE_TRIE_USER_DICTIONARY
  data_id: "user"
  location_type: BUILT_IN
  location: "user_dict"
  token_category: 3
}
bundle_library: "libdata.so"
)",
                     R"(1 {
  1: 31
  2: "lm"
  3: 1
  4: "/data/lm.bin"
  5: 18446744073709551614
}
1 {
  1: 2
  2: "user"
  3: 2
  4: "user_dict"
  5: 3
}
2: "libdata.so"
)"});
}

TEST(DataSchemeWireTest, BuiltMessageSerializesToHandEncodedBytes) {
  DataScheme scheme;
  DataInfo* info = scheme.add_data_info();
  // The setters run from the last field to the first, so the expected bytes also show that output
  // follows field numbers, not the order of calls.
  info->set_token_category(7);
  info->set_location("/p");
  info->set_location_type(FILE_PATH);
  info->set_data_id("a");
  info->set_data_type(STATIC_DICTIONARY);
  scheme.set_bundle_library("b");
  // A tag is the field number times 8 plus the wire type: 0a is field 1 with a length, here 0d for
  // the 2 + 3 + 2 + 4 + 2 = 13 bytes of the DataInfo. The closing 12 01 62 is bundle_library "b".
  EXPECT_EQ(Hex(scheme.SerializeAsString()),
            "0a 0d 08 01 12 01 61 18 01 22 02 2f 70 28 07 12 01 62");
  EXPECT_EQ(scheme.GetTypeName(), "i18n_input.engine.hmm.proto.DataScheme");
  EXPECT_EQ(info->GetTypeName(), "i18n_input.engine.hmm.proto.DataInfo");
}

TEST(DataSchemeWireTest, EmptyBytesParseAsEmptyScheme) {
  DataScheme scheme;
  // Parsing replaces the old contents, so this value must be gone even though the input is empty.
  scheme.set_bundle_library("stale");
  ASSERT_TRUE(scheme.ParseFromString(""));
  EXPECT_EQ(scheme.data_info_size(), 0);
  EXPECT_FALSE(scheme.has_bundle_library());
  EXPECT_EQ(scheme.bundle_library(), "");

  // Unset fields read as zero or empty and take no bytes.
  const DataInfo& info = DataInfo::default_instance();
  EXPECT_EQ(info.data_type(), DATA_TYPE_0);
  EXPECT_EQ(info.location_type(), DATA_LOCATION_TYPE_0);
  EXPECT_EQ(info.token_category(), 0);
  EXPECT_EQ(info.ByteSizeLong(), 0u);
}

struct ParseCase {
  const char* name;
  const char* bytes;
  // Serialization of the parsed message; empty: the input itself.
  const char* reserialized;
  // Looks at the parsed fields; the loop compares the bytes separately, so a value can be absent
  // here and still survive in the output.
  std::function<void(const DataInfo&)> check;
};

TEST(DataInfoWireTest, UnknownFieldsAndOutOfRangeEnumsAreKept) {
  // An enum value outside the declared range leaves its field unset and is kept among the unknown
  // fields, written after the known ones. So 18 02 18 08 reads as location type 2, yet comes back
  // with both values.
  const ParseCase kCases[] = {
      {"location type 8 stays unset", "18 08", "",
       [](const DataInfo& m) {
         EXPECT_FALSE(m.has_location_type());
         // The getter returns the default 0, not the 8 that was on the wire; only the has method
         // tells the two apart.
         EXPECT_EQ(m.location_type(), 0);
       }},
      {"data type 40 stays unset", "08 28", "",
       [](const DataInfo& m) {
         EXPECT_FALSE(m.has_data_type());
         EXPECT_EQ(m.data_type(), 0);
       }},
      {"negative data type stays unset", "08 ff ff ff ff ff ff ff ff ff 01", "",
       [](const DataInfo& m) { EXPECT_FALSE(m.has_data_type()); }},
      {"every value 0 to 31 is a data type", "08 1f", "",
       [](const DataInfo& m) { EXPECT_EQ(m.data_type(), LOUDS16_NGRAM_MODEL); }},
      {"unnamed data type 27 is kept", "08 1b", "",
       [](const DataInfo& m) { EXPECT_EQ(m.data_type(), 27); }},
      {"location type 7 is kept", "18 07", "",
       [](const DataInfo& m) { EXPECT_EQ(m.location_type(), 7); }},
      {"a valid value stays when a later one is out of range", "18 02 18 08", "",
       [](const DataInfo& m) { EXPECT_EQ(m.location_type(), BUILT_IN); }},
      {"the last value of a singular field wins", "12 01 61 12 01 62 28 01 28 02", "12 01 62 28 02",
       [](const DataInfo& m) {
         // The earlier "a" and 1 are overwritten rather than kept as unknown, so the output is
         // shorter than the input.
         EXPECT_EQ(m.data_id(), "b");
         EXPECT_EQ(m.token_category(), 2);
       }},
      // Unknown field 9 of every wire type, met before the known fields: the known fields
      // are written first, then the unknown bytes exactly as they came.
      {"unknown field 9 goes after fields 1 to 5",
       "48 96 01 4a 02 68 69 49 01 02 03 04 05 06 07 08 4d 01 02 03 04 4b 08 01 4c "
       "08 01 12 01 61 18 01 22 01 62 28 05",
       "08 01 12 01 61 18 01 22 01 62 28 05 "
       "48 96 01 4a 02 68 69 49 01 02 03 04 05 06 07 08 4d 01 02 03 04 4b 08 01 4c",
       [](const DataInfo& m) {
         // The tags 48, 49, 4a, 4b and 4d are all field 9 with wire types 0, 1, 2, 3 and 5, and 4c
         // ends the group that 4b opens.
         EXPECT_EQ(m.data_type(), STATIC_DICTIONARY);
         EXPECT_EQ(m.data_id(), "a");
         EXPECT_EQ(m.location(), "b");
         EXPECT_EQ(m.token_category(), 5);
       }},
  };
  for (const ParseCase& c : kCases) {
    SCOPED_TRACE(c.name);
    DataInfo info;
    ASSERT_TRUE(info.ParseFromString(Unhex(c.bytes)));
    c.check(info);
    const std::string expected = *c.reserialized != '\0' ? c.reserialized : c.bytes;
    // The expected text goes through Unhex and Hex as well, so that only bytes are compared, not
    // the spacing of the hex.
    EXPECT_EQ(Hex(info.SerializeAsString()), Hex(Unhex(expected)));
  }
}

TEST(DataInfoWireTest, OutOfRangeEnumInsideSchemeSurvivesRoundTrip) {
  // The first entry holds location type 1 and data type 40, the second only location type 8. The
  // unknown values already come after the known ones, so the bytes can return unchanged.
  auto parsed =
      ExpectRoundTrip(DataScheme::default_instance(), Unhex("0a 04 18 01 08 28 0a 02 18 08 12 00"));
  // Stops before the pointer is dereferenced if the helper returned no message.
  ASSERT_NE(parsed, nullptr);
  const DataScheme& scheme = static_cast<const DataScheme&>(*parsed);
  ASSERT_EQ(scheme.data_info_size(), 2);
  EXPECT_FALSE(scheme.data_info(0).has_data_type());
  EXPECT_EQ(scheme.data_info(0).location_type(), FILE_PATH);
  EXPECT_FALSE(scheme.data_info(1).has_location_type());
  // The input ends in 12 00, a string of length zero: the field is present although it is empty.
  EXPECT_TRUE(scheme.has_bundle_library());
}

TEST(DataInfoWireTest, MalformedBytesFailToParse) {
  const char* kCases[] = {
      "0a",                                   // length missing
      "12 05 61",                             // string shorter than its length
      "08",                                   // varint missing
      "08 ff ff ff ff ff ff ff ff ff ff 01",  // varint longer than ten bytes
      "4b 08 01",                             // group without its end
      "4c",                                   // end of a group never started
      "0f",                                   // wire type 7
      "00",                                   // field number 0
  };
  for (const char* bytes : kCases) {
    // A new message for each case, so nothing from a failed parse carries over to the next.
    DataInfo info;
    EXPECT_FALSE(info.ParseFromString(Unhex(bytes))) << bytes;
  }
}

TEST(DataEnumerationTest, EveryValueOfTheRangesIsValid) {
  // The range includes numbers without a named constant below, such as 27; they must stay valid or
  // parsing would treat them as unknown.
  for (int v = 0; v <= 31; ++v) EXPECT_TRUE(DataType_IsValid(v)) << v;
  EXPECT_FALSE(DataType_IsValid(32));
  EXPECT_FALSE(DataType_IsValid(-1));
  for (int v = 0; v <= 7; ++v) EXPECT_TRUE(DataLocationType_IsValid(v)) << v;
  EXPECT_FALSE(DataLocationType_IsValid(8));

  // Messages store the number, not the name, so renumbering a constant would change the meaning of
  // existing data.
  const std::pair<DataType, int> kNamed[] = {
      {STATIC_DICTIONARY, 1},
      {DOUBLE_TRIE_USER_DICTIONARY, 2},
      {DOUBLE_TRIE_USER_DICTIONARY_3, 3},
      {TOKEN_DICTIONARY, 4},
      {TOKEN_EXPANDER, 5},
      {COMPOSED_NGRAM_MODEL, 6},
      {TWIDDLER, 10},
      {STATIC_DICTIONARY_15, 15},
      {SINGLE_TRIE_STATIC_DICTIONARY, 22},
      {SINGLE_TRIE_USER_DICTIONARY, 23},
      {SINGLE_TRIE_USER_DICTIONARY_24, 24},
      {ENCODED_SINGLE_TRIE_STATIC_DICTIONARY, 25},
      {ARRAY_BIGRAM_MODEL, 26},
      {WORD_ID_TABLE, 28},
      {BIGRAM_MODEL, 29},
      {LOUDS8_NGRAM_MODEL, 30},
      {LOUDS16_NGRAM_MODEL, 31},
  };
  for (const auto& named : kNamed) EXPECT_EQ(static_cast<int>(named.first), named.second);
  EXPECT_EQ(FILE_PATH, 1);
  EXPECT_EQ(BUILT_IN, 2);
}

TEST(LanguageEnumerationTest, UnknownLanguageAndTheBlockLanguages) {
  // The unknown language is 26 rather than 0, so a zero value must not be taken for it.
  EXPECT_EQ(UNKNOWN_LANGUAGE, 26);
  const int kBlockLanguages[] = {9, 35, 64, 37, 111, 60, 52, 110, 46, 44, 59, 41, 69};
  for (int id : kBlockLanguages) EXPECT_TRUE(Language_IsValid(id)) << id;
  EXPECT_TRUE(i18n_languages::proto::LanguageCode_IsValid(0));
}

}  // namespace
}  // namespace proto
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
