/*
 * Pins the wire format of the engine's metadata and language model parameter messages: field
 * numbers, wire types, type names, defaults and required fields. The kFixtures table pairs a
 * default instance with its schema path, a text form and the raw decoding of its bytes; two tests
 * walk it, so a new row is covered by both. Other tests parse hand-written hex bytes, or none, and
 * check presence, defaults, order and what is written back. The tests share nothing but that
 * constant table.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "i18n/input/engine/hmm/internal/proto/class_ngram_model_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/proto/dictionary_property.pb.h"
#include "i18n/input/engine/hmm/internal/proto/forward_token_dictionary_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/proto/language_model_params.pb.h"
#include "i18n/input/engine/hmm/internal/proto/louds_ngram_model_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/proto/mutable_dictionary_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/proto/phonetic_mappings_data.pb.h"
#include "i18n/input/engine/hmm/internal/proto/token_dictionary_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/proto/token_expander_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/proto/user_dictionary_metadata.pb.h"
#include "i18n/input/engine/hmm/proto/wire_test_util.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace proto {
namespace {

using hmm_schema_testing::ExpectRoundTrip;
using hmm_schema_testing::ExpectWireFixture;
using hmm_schema_testing::FloatBits;
using hmm_schema_testing::Hex;
using hmm_schema_testing::Unhex;
using hmm_schema_testing::WireFixture;
using internal::proto::DictionaryPropertyProto;

// A macro and not a constant, because the rows join it to a file name as adjacent string literals.
#define DIR "i18n/input/engine/hmm/internal/proto/"

// Every field set, with values that only fit the field's type (int64 beyond 32 bits, negative
// int32, enumeration names); the raw decoding shows the field numbers and wire types.
const WireFixture kFixtures[] = {
    {&DictionaryPropertyProto::default_instance(), DIR "dictionary_property.proto",
     "forward_token_order: false", "1: 0\n"},
    {&MutableDictionaryMetaData::default_instance(), DIR "mutable_dictionary_metadata.proto",
     "payload_size: 6 value_data_size: 0 has_key_attribute: false has_value_attribute: true "
     "entry_count: 2147483647 token_category: -1",
     "1: 6\n2: 0\n3: 0\n4: 1\n5: 2147483647\n6: 18446744073709551615\n"},
    {&UserDictionaryMetaData::default_instance(), DIR "user_dictionary_metadata.proto",
     R"(total_count: 5000000000 last_sync_time: -1 property: "\010\000")",
     "1: 5000000000\n2: 18446744073709551615\n3 {\n  1: 0\n}\n"},
    {&ForwardTokenDictionaryMetaData::default_instance(),
     DIR "forward_token_dictionary_metadata.proto",
     R"(token_category: 3 string_2: "ko" strings_3: "x" strings_3: "yz" language_id: 9
        has_word_scores: true encode_type: UNICODE_BLOCK case_sensitive: false flag_8: true
        encoded_token_trie: true hidden_token_text: "<eos>")",
     "1: 3\n2: \"ko\"\n3: \"x\"\n3: \"yz\"\n4: 9\n5: 1\n6: 2\n7: 0\n8: 1\n9: 1\n"
     "10: \"<eos>\"\n"},
    {&TokenExpanderMetaData::default_instance(), DIR "token_expander_metadata.proto",
     "expander_type: TOKEN_EXPANDER_TYPE_4 token_category: -1 language_id: 26 "
     "expand_unmatched_to_self: true",
     "1: 4\n2: 18446744073709551615\n3: 26\n4: 1\n"},
    {&TokenDictionaryMetaData::default_instance(), DIR "token_dictionary_metadata.proto",
     "kind: TOKEN_DICTIONARY_KIND_1 korean_sm_metadata { kind: KOREAN_SM_KIND_1 } int_3: 7 "
     "language_id: 41",
     "1: 1\n2 {\n  1: 1\n}\n3: 7\n4: 41\n"},
    {&PhoneticMappingsData::default_instance(), DIR "phonetic_mappings_data.proto",
     R"(int_1: 2 mapping { text_1: "ga" text_2: "ka" } mapping { text_1: "na" } flag_3: true)",
     "1: 2\n2 {\n  1: \"ga\"\n  2: \"ka\"\n}\n2 {\n  1: \"na\"\n}\n3: 1\n"},
    {&ClassNGramModelMetadata::default_instance(), DIR "class_ngram_model_metadata.proto",
     R"(class_model_type: "ClassBigramModel" flag_2: true flag_3: false)",
     "1: \"ClassBigramModel\"\n2: 1\n3: 0\n"},
    {&LoudsNGramModelMetadata::default_instance(), DIR "louds_ngram_model_metadata.proto",
     "ngram_order: 3 direct_history_limit: 1000 adjust_unknown_word_cost: true "
     "unknown_word_cost_adjustment: -2.5",
     "1: 3\n2: 1000\n3: 1\n4: 0xc0200000\n"},
    {&CommonLanguageModelParams::default_instance(), DIR "language_model_params.proto",
     "int_1: 1 word_id_bits: 20 flag_3: true", "1: 1\n2: 20\n3: 1\n"},
    {&DoubleLevelLanguageModelParams::default_instance(), DIR "language_model_params.proto",
     R"(common_params { word_id_bits: 16 } string_2: "a.lm" string_3: "b.lm" int_4: 8
        int_5: -8)",
     "1 {\n  2: 16\n}\n2: \"a.lm\"\n3: \"b.lm\"\n4: 8\n5: 18446744073709551608\n"},
    {&ComposedNGramModelParams::default_instance(), DIR "language_model_params.proto",
     R"(common_params { word_id_bits: 20 }
        ngram_model_params { string_1: "main" string_2: "ngram" int_3: 3 int_4: 4 int_5: 5 }
        ngram_model_params_list { string_1: "x" }
        ngram_model_params_list { int_3: -3 })",
     "1 {\n  2: 20\n}\n2 {\n  1: \"main\"\n  2: \"ngram\"\n  3: 3\n  4: 4\n  5: 5\n}\n"
     "3 {\n  1: \"x\"\n}\n3 {\n  3: 18446744073709551613\n}\n"},
    {&TrigramModelParams::default_instance(), DIR "language_model_params.proto",
     "common_params { flag_3: true }", "1 {\n  3: 1\n}\n"},
};

// The raw decoding knows no schema, so it prints a varint as an unsigned 64-bit number: -1 appears
// as 18446744073709551615 and -8 as 18446744073709551608. Length-delimited bytes that parse as a
// message are shown as one, which is why the property "\010\000" of UserDictionaryMetaData appears
// as field 3 holding field 1 with value 0. The float -2.5 appears as its bits, 0xc0200000.
TEST(MetadataWireTest, TextFixturesMatchFieldNumbersAndRoundTrip) {
  for (const WireFixture& fixture : kFixtures) ExpectWireFixture(fixture);
}

TEST(MetadataWireTest, TypeNames) {
  // DictionaryPropertyProto sits in package hmm.internal.proto, the other messages in hmm.proto. A
  // nested message has an underscore in its C++ class name but a dot in its protobuf name, as
  // PhoneticMappingsData_Mapping shows.
  const std::pair<const google::protobuf::MessageLite*, const char*> kNames[] = {
      {&DictionaryPropertyProto::default_instance(),
       "i18n_input.engine.hmm.internal.proto.DictionaryPropertyProto"},
      {&MutableDictionaryMetaData::default_instance(),
       "i18n_input.engine.hmm.proto.MutableDictionaryMetaData"},
      {&UserDictionaryMetaData::default_instance(),
       "i18n_input.engine.hmm.proto.UserDictionaryMetaData"},
      {&ForwardTokenDictionaryMetaData::default_instance(),
       "i18n_input.engine.hmm.proto.ForwardTokenDictionaryMetaData"},
      {&TokenExpanderMetaData::default_instance(),
       "i18n_input.engine.hmm.proto.TokenExpanderMetaData"},
      {&TokenDictionaryMetaData::default_instance(),
       "i18n_input.engine.hmm.proto.TokenDictionaryMetaData"},
      {&KoreanSMTokenDictionaryMetaData::default_instance(),
       "i18n_input.engine.hmm.proto.KoreanSMTokenDictionaryMetaData"},
      {&PhoneticMappingsData::default_instance(),
       "i18n_input.engine.hmm.proto.PhoneticMappingsData"},
      {&PhoneticMappingsData_Mapping::default_instance(),
       "i18n_input.engine.hmm.proto.PhoneticMappingsData.Mapping"},
      {&ClassNGramModelMetadata::default_instance(),
       "i18n_input.engine.hmm.proto.ClassNGramModelMetadata"},
      {&LoudsNGramModelMetadata::default_instance(),
       "i18n_input.engine.hmm.proto.LoudsNGramModelMetadata"},
      {&CommonLanguageModelParams::default_instance(),
       "i18n_input.engine.hmm.proto.CommonLanguageModelParams"},
      {&DoubleLevelLanguageModelParams::default_instance(),
       "i18n_input.engine.hmm.proto.DoubleLevelLanguageModelParams"},
      {&ComposedNGramModelParams::default_instance(),
       "i18n_input.engine.hmm.proto.ComposedNGramModelParams"},
      {&ComposedNGramModelParams_NGramModelParams::default_instance(),
       "i18n_input.engine.hmm.proto.ComposedNGramModelParams.NGramModelParams"},
      {&TrigramModelParams::default_instance(), "i18n_input.engine.hmm.proto.TrigramModelParams"},
  };
  for (const auto& name : kNames) EXPECT_EQ(name.first->GetTypeName(), name.second);
}

// Absent fields are not on the wire, so changing a default in a schema changes how bytes already
// stored are read. These checks hold the defaults in place.
TEST(MetadataDefaultsTest, EmptyBytesReadTheDefaults) {
  DictionaryPropertyProto property;
  ASSERT_TRUE(property.ParseFromString(""));
  EXPECT_TRUE(property.forward_token_order());
  EXPECT_FALSE(property.has_forward_token_order());
  EXPECT_EQ(property.SerializeAsString(), "");
  // An explicitly set value is written even when it is zero: 08 is field 1 as a varint and 00 is
  // false. Were it dropped, a reader would fall back to the default, true.
  property.set_forward_token_order(false);
  EXPECT_EQ(Hex(property.SerializeAsString()), "08 00");

  ForwardTokenDictionaryMetaData forward;
  ASSERT_TRUE(forward.ParseFromString(""));
  EXPECT_TRUE(forward.case_sensitive());
  EXPECT_EQ(forward.encode_type(), CODE_POINT_IN_ID);
  EXPECT_EQ(forward.language_id(), 0);

  TokenDictionaryMetaData token;
  ASSERT_TRUE(token.ParseFromString(""));
  EXPECT_EQ(token.language_id(), 26);
  EXPECT_FALSE(token.has_korean_sm_metadata());
  // The addresses are compared: the getter of an unset submessage returns the shared default
  // instance and creates nothing.
  EXPECT_EQ(&token.korean_sm_metadata(), &KoreanSMTokenDictionaryMetaData::default_instance());

  LoudsNGramModelMetadata louds;
  ASSERT_TRUE(louds.ParseFromString(""));
  EXPECT_EQ(louds.ngram_order(), 0);
  EXPECT_FALSE(louds.adjust_unknown_word_cost());
  // Comparing bits makes the check exact. 0xC1600000 has the sign bit set, exponent 130 - 127 = 3
  // and significand 1.75, so the default is -1.75 * 8 = -14.
  EXPECT_EQ(FloatBits(louds.unknown_word_cost_adjustment()), 0xC1600000u);

  DoubleLevelLanguageModelParams double_level;
  // string_2 and string_3 are required, so ParseFromString would return false on empty input; the
  // partial form skips that check.
  ASSERT_TRUE(double_level.ParsePartialFromString(""));
  EXPECT_EQ(double_level.int_4(), 32);
  EXPECT_EQ(double_level.int_5(), 32);
  EXPECT_EQ(&double_level.common_params(), &CommonLanguageModelParams::default_instance());

  ComposedNGramModelParams composed;
  // The chained getter reads the default CommonLanguageModelParams, so it gives 0 without creating
  // a submessage.
  EXPECT_EQ(composed.common_params().word_id_bits(), 0);
  EXPECT_FALSE(composed.common_params().has_word_id_bits());
  EXPECT_FALSE(composed.has_common_params());
  EXPECT_EQ(&composed.ngram_model_params(),
            &ComposedNGramModelParams_NGramModelParams::default_instance());

  EXPECT_EQ(UserDictionaryMetaData::default_instance().property(), "");
  EXPECT_EQ(MutableDictionaryMetaData::default_instance().entry_count(), 0);
}

TEST(MetadataDefaultsTest, ReadingADefaultDoesNotSetIt) {
  // Messages parsed from nothing write nothing, whatever their defaults.
  for (const WireFixture& fixture : kFixtures) {
    // New() makes an empty message of the prototype's own class and hands over ownership, so one
    // loop serves every class in the table.
    std::unique_ptr<google::protobuf::MessageLite> message(fixture.prototype->New());
    // The partial calls are needed because the table includes DoubleLevelLanguageModelParams,
    // whose required fields would make the checked parse fail.
    ASSERT_TRUE(message->ParsePartialFromString(""));
    EXPECT_EQ(message->SerializePartialAsString(), "") << message->GetTypeName();
  }
}

TEST(DoubleLevelLanguageModelParamsTest, RequiredFieldsDecideInitialisation) {
  DoubleLevelLanguageModelParams params;
  EXPECT_FALSE(params.IsInitialized());

  // 12 is field 2, length-delimited, 01 the length and 61 the letter a. The bytes are well formed;
  // the parse below is refused because field 3 is absent.
  const std::string only_field_2 = Unhex("12 01 61");
  EXPECT_FALSE(params.ParseFromString(only_field_2));
  // Parsing clears the message first, so nothing left by the failed parse can affect the checks
  // below.
  ASSERT_TRUE(params.ParsePartialFromString(only_field_2));
  EXPECT_EQ(params.string_2(), "a");
  EXPECT_FALSE(params.IsInitialized());
  EXPECT_EQ(Hex(params.SerializePartialAsString()), "12 01 61");

  // 1a 00 is field 3 with length 0. A required field has to be present, not non-empty, so this is
  // enough.
  ASSERT_TRUE(params.ParseFromString(Unhex("12 01 61 1a 00")));
  EXPECT_TRUE(params.IsInitialized());
  EXPECT_EQ(params.string_3(), "");

  // Optional fields do not count; every other message is initialised when empty.
  EXPECT_FALSE(params.ParseFromString(Unhex("1a 00 20 05 0a 00")));
  EXPECT_TRUE(ComposedNGramModelParams().IsInitialized());
  EXPECT_TRUE(TrigramModelParams().IsInitialized());
}

// A number without a name in the enum is kept among the unknown fields and written back, not
// stored in the enum field. Data from a newer schema thus passes through without loss.
TEST(MetadataWireTest, OutOfRangeEnumsAndUnknownFieldsSurvive) {
  struct Case {
    const google::protobuf::MessageLite* prototype;
    const char* bytes;
  };
  // Fields stand in ascending number order, the unknown ones last in their message, because
  // serialisation writes known fields by number and then the unknown ones; another order might not
  // come back byte for byte. A tag is the field number times 8 plus the wire type: c0 3e decodes
  // to 0x40 + 0x3e * 128 = 8000, field 1000 as a varint. In the LoudsNGramModelMetadata row, field
  // 4 holds infinity and unknown field 5 a NaN.
  const Case kCases[] = {
      // encode_type 3, then unknown field 1000 (varint 1).
      {&ForwardTokenDictionaryMetaData::default_instance(), "30 03 c0 3e 01"},
      {&TokenExpanderMetaData::default_instance(), "08 05"},
      {&TokenExpanderMetaData::default_instance(), "08 ff ff ff ff ff ff ff ff ff 01"},
      {&TokenDictionaryMetaData::default_instance(), "08 02"},
      // korean_sm_metadata whose kind is 2, and language_id -1.
      {&TokenDictionaryMetaData::default_instance(),
       "12 02 08 02 20 ff ff ff ff ff ff ff ff ff 01"},
      {&UserDictionaryMetaData::default_instance(), "08 05 7a 03 61 62 63"},
      {&LoudsNGramModelMetadata::default_instance(), "25 00 00 80 7f 2d 00 00 c0 7f"},
      {&PhoneticMappingsData::default_instance(), "12 05 0a 01 61 18 07"},
      {&ComposedNGramModelParams::default_instance(), "0a 02 20 01 1a 03 0a 01 62 22 00"},
  };
  for (const Case& c : kCases) {
    // Adds the case's bytes to a failure reported inside the helper, so the failing row can be
    // told apart.
    SCOPED_TRACE(c.bytes);
    ExpectRoundTrip(*c.prototype, Unhex(c.bytes));
  }

  ForwardTokenDictionaryMetaData forward;
  // 30 is field 6 as a varint. The enum has no name for 3, so the field counts as unset and the
  // getter gives the default.
  ASSERT_TRUE(forward.ParseFromString(Unhex("30 03")));
  EXPECT_FALSE(forward.has_encode_type());
  EXPECT_EQ(forward.encode_type(), CODE_POINT_IN_ID);

  TokenDictionaryMetaData token;
  // 12 02 opens a two-byte submessage, 08 02: the submessage is present although its kind is not.
  // 20 is field 4, and -1 takes ten bytes because a negative int32 is sign-extended to 64 bits.
  ASSERT_TRUE(token.ParseFromString(Unhex("12 02 08 02 20 ff ff ff ff ff ff ff ff ff 01")));
  EXPECT_TRUE(token.has_korean_sm_metadata());
  EXPECT_FALSE(token.korean_sm_metadata().has_kind());
  EXPECT_EQ(token.language_id(), -1);
}

TEST(MetadataWireTest, RepeatedStringsAndMessagesKeepTheirOrder) {
  ForwardTokenDictionaryMetaData forward;
  // The bytes hold "b", "" and "a": an empty string still takes a place, and nothing is sorted.
  ASSERT_TRUE(forward.ParseFromString(Unhex("1a 01 62 1a 00 1a 01 61")));
  ASSERT_EQ(forward.strings_3_size(), 3);
  EXPECT_EQ(forward.strings_3(0), "b");
  EXPECT_EQ(forward.strings_3(1), "");
  EXPECT_EQ(forward.strings_3(2), "a");

  // A singular message met twice is merged; a repeated one is appended.
  ComposedNGramModelParams composed;
  // Field 2 comes twice, first with int_3 = 1 and then with int_4 = 2, and both values survive.
  // The two field 3 entries become list elements, the first empty and the second with int_5 = 3.
  ASSERT_TRUE(composed.ParseFromString(Unhex("12 02 18 01 1a 00 12 02 20 02 1a 02 28 03")));
  EXPECT_EQ(composed.ngram_model_params().int_3(), 1);
  EXPECT_EQ(composed.ngram_model_params().int_4(), 2);
  ASSERT_EQ(composed.ngram_model_params_list_size(), 2);
  EXPECT_EQ(composed.ngram_model_params_list(1).int_5(), 3);

  ComposedNGramModelParams merged;
  merged.add_ngram_model_params_list()->set_string_1("first");
  // MergeFrom appends repeated fields, so "first" stays at index 0 and the two elements of
  // composed land at 1 and 2.
  merged.MergeFrom(composed);
  ASSERT_EQ(merged.ngram_model_params_list_size(), 3);
  EXPECT_EQ(merged.ngram_model_params_list(0).string_1(), "first");
  EXPECT_EQ(merged.ngram_model_params_list(2).int_5(), 3);
}

}  // namespace
}  // namespace proto
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
