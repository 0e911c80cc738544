/*
 * Pins down how the message classes generated from setting.proto behave: their field numbers and
 * wire encoding, their defaults, and their parse, merge, copy, swap and clear operations. One test
 * feeds the kFixtures table to ExpectWireFixture; the others build their own messages from literal
 * hex bytes or setters, so no test relies on state left by another. The hex tests go through Unhex
 * to get bytes, parse them, then compare getters, has-bits and the bytes written back. FloatBits
 * is used where the exact bit pattern of a float matters, since that pattern is what goes on the
 * wire.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "i18n/input/engine/gesture/proto/config.pb.h"
#include "i18n/input/engine/hmm/proto/hmm_languages.pb.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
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

// Schema path given as the second member of every kFixtures row, so that the rows share one
// spelling of it.
#define SETTING "i18n/input/engine/hmm/proto/setting.proto"

// Every field of every message set once (repeated fields twice), with values that only fit
// the field's type; the raw decoding shows field numbers, wire types and the field order.
const WireFixture kFixtures[] = {
    {&DataIdList::default_instance(), SETTING, R"(data_id: "lm" data_id: "")",
     "1: \"lm\"\n1: \"\"\n"},
    {&DictionaryDataSetting::default_instance(), SETTING,
     R"(item { kind: USER_DICTIONARY data_id: "user" } item { kind: DICTIONARY_KIND_3
        data_id: "main" } item {})",
     "1 {\n  1: 2\n  2: \"user\"\n}\n1 {\n  1: 3\n  2: \"main\"\n}\n1: \"\"\n"},
    {&ContextModelSetting::default_instance(), SETTING,
     R"(string_1: "a" string_2: "b" string_3: "c" float_4: 0.5 float_5: -1)",
     "1: \"a\"\n2: \"b\"\n3: \"c\"\n4: 0x3f000000\n5: 0xbf800000\n"},
    {&GenerationModelSetting::default_instance(), SETTING,
     R"(per_dictionary_setting { data_id: "user" dictionary_int_2: -2 int_3: 3
                                 interpolation_float_4: 0.25 }
        per_dictionary_setting { data_id: "main" }
        user_dictionary_entry_value: 4294967295)",
     "1 {\n  1: \"user\"\n  2: 18446744073709551614\n  3: 3\n  4: 0x3e800000\n}\n"
     "1 {\n  1: \"main\"\n}\n2: 4294967295\n"},
    {&MutableDictionaryAccessorSetting::default_instance(), SETTING,
     R"(forward_token_order: false key_suffix: "" dictionary_class_name:
        "SingleTrieUserDictionary" regenerate_key_after_edit: true max_value_length: 64)",
     "1: 0\n2: \"\"\n3: \"SingleTrieUserDictionary\"\n4: 1\n5: 64\n"},
    {&CorrectorSetting::default_instance(), SETTING,
     R"(class_name: "KoreanCorrectionModel" corrector_int_2: 0 corrector_flag_3: true
        correction_model_setting { model_float_1: 0.5 characters: "abc" latin_flag_3: false
                                   latin_flag_4: true latin_float_5: -0.5 })",
     "1: \"KoreanCorrectionModel\"\n2: 0\n3: 1\n"
     "4 {\n  1: 0x3f000000\n  2: \"abc\"\n  3: 0\n  4: 1\n  5: 0xbf000000\n}\n"},
    {&TokenDecoderSetting::default_instance(), SETTING,
     R"(class_name: "TokenDecoder" bfs_later_vertex_flag: true)", "1: \"TokenDecoder\"\n2: 1\n"},
    {&ModeTransitionParams::default_instance(), SETTING,
     R"(int_1: -1 floats_2: 0.5 floats_2: 2 float_3: 0.25 float_4: 0.125 strings_5: "x"
        strings_5: "y" flag_6: true flag_7: false)",
     "1: 18446744073709551615\n2: 0x3f000000\n2: 0x40000000\n3: 0x3e800000\n4: 0x3e000000\n"
     "5: \"x\"\n5: \"y\"\n6: 1\n7: 0\n"},
    {&ScriptModelParams::default_instance(), SETTING,
     R"(name: "Latn" distribution_2 { float_1: 0.5 } distribution_3 { float_2: 0.25 }
        distribution_4 { float_1: -1 float_2: 2 float_3: 0.125 })",
     "1: \"Latn\"\n2 {\n  1: 0x3f000000\n}\n3 {\n  2: 0x3e800000\n}\n"
     "4 {\n  1: 0xbf800000\n  2: 0x40000000\n  3: 0x3e000000\n}\n"},
    {&SubStateDecoderSetting::default_instance(), SETTING,
     R"(type: AUTO_COMPLETION option_mode: OPTION_MODE_1 option_value: -3
        auto_completion_int_4: 4 search_float_5: 0.5 search_side: SEARCH_KEYS bfs_flag_7: false
        bfs_int_set: 8 bfs_int_set: -8 option_source: OPTION_SOURCE_2
        confident_token_ratio: 0.75 confident_flag_11: false
        path_pruner_name: "LatinPathBasedStatePruner" confident_flag_13: true
        confident_flag_14: false confident_flag_15: false confident_flag_16: true
        auto_completion_float_17: 1.5)",
     "1: 1\n2: 1\n3: 18446744073709551613\n4: 4\n5: 0x3f000000\n6: 0\n7: 0\n8: 8\n"
     "8: 18446744073709551608\n9: 2\n10: 0x3f400000\n11: 0\n12: \"LatinPathBasedStatePruner\"\n"
     "13: 1\n14: 0\n15: 0\n16: 1\n17: 0x3fc00000\n"},
    {&DecoderSetting::default_instance(), SETTING,
     R"(token_candidate_filter_values: 1
        token_candidate_filter_values: -1
        candidate_limit_by_data_source { data_id: "user" max_candidates: 5 }
        candidate_separator_rule { rule_key: -2 rule_int_2: 1 separator: " " }
        decoder_enabled: true
        flag_12: true
        max_input_length: 64
        max_input_edges_per_vertex: 12
        max_token_edges_per_vertex: 13
        max_states_per_vertex: 14
        input_decoder_flag: true
        least_initial_filter_enabled: true
        state_decoder_float_21: 0.25
        decoder_int_22: 22
        decoder_float_23: -0.5
        max_candidate_count: 0
        candidate_list_flag_25: true
        candidate_start_filter_enabled: true
        candidate_list_int_27: 27
        state_decoder_flag_28: true
        candidate_list_flag_29: true
        candidate_list_int_30: 30
        decoder_int_31: 31
        candidate_any_end_enabled: false
        candidate_flag_lookup_enabled: true
        candidate_list_flag_34: false
        sub_state_decoder_setting { type: CONFIDENT }
        sub_state_decoder_setting { type: BFS_DICTIONARY search_side: SEARCH_VALUES }
        ngram_delegate_probability: 0.75
        viterbi_float_37: 1.5
        viterbi_limit: 38
        ngram_delegate_int_39: 39
        viterbi_float_40: 2
        state_decoder_int_41: 41
        least_initial_filter_language: 44
        prediction_candidate_flag_43: true
        candidate_score_threshold: -1
        candidate_list_flag_46: false
        flag_47: true
        mode_48: MODE_48_1
        candidate_list_mode: CANDIDATE_LIST_MODE_1
        flag_50: false
        corrector_setting { class_name: "LatinCorrectionModel" corrector_int_2: 2 }
        candidate_list_float_52: 0.125
        token_decoder_setting { class_name: "BFSTokenDecoder" }
        script_model_params { name: "latn" }
        mode_transition_params { int_1: 1 }
        state_decoder_flag_56: false
        single_data_source_flag: true
        viterbi_flag_58: true)",
     R"(1: 1
1: 18446744073709551615
3 {
  1: "user"
  2: 5
}
4 {
  1: 18446744073709551614
  2: 1
  3: " "
}
11: 1
12: 1
13: 64
14: 12
15: 13
16: 14
17: 1
18: 1
21: 0x3e800000
22: 22
23: 0xbf000000
24: 0
25: 1
26: 1
27: 27
28: 1
29: 1
30: 30
31: 31
32: 0
33: 1
34: 0
35 {
  1: 7
}
35 {
  1: 2
  6: 1
}
36: 0x3f400000
37: 0x3fc00000
38: 38
39: 39
40: 0x40000000
41: 41
42: 44
43: 1
45: 0xbf800000
46: 0
47: 1
48: 1
49: 1
50: 0
51 {
  1: "LatinCorrectionModel"
  2: 2
}
52: 0x3e000000
53 {
  1: "BFSTokenDecoder"
}
54 {
  1: "latn"
}
55 {
  1: 1
}
56: 0
57: 1
58: 1
)"},
    {&SettingScheme::default_instance(), SETTING,
     R"(scheme_name: "latin"
        token_dictionary_ids { data_id: "tok" }
        token_expander_ids { data_id: "exp1" data_id: "exp2" }
        dictionary_setting { item { data_id: "main" } }
        secondary_dictionary_setting { item { kind: USER_DICTIONARY } }
        language_model_ids { data_id: "lm" }
        context_model_setting { float_4: 0.5 }
        twiddler_ids { data_id: "tw" }
        extra_data_ids { }
        decoder_setting { decoder_enabled: true }
        prediction_language_model_ids { data_id: "plm" }
        generation_model_setting { user_dictionary_entry_value: 7 }
        mutable_dictionary_accessor_setting { max_value_length: 100 }
        secondary_token_dictionary_ids { data_id: "tok2" }
        gesture_config { decoder_config { } }
        emoji_dictionary_ids { data_id: "emo" })",
     R"(1: "latin"
2 {
  1: "tok"
}
3 {
  1: "exp1"
  1: "exp2"
}
4 {
  1 {
    2: "main"
  }
}
5 {
  1 {
    1: 2
  }
}
6 {
  1: "lm"
}
7 {
  4: 0x3f000000
}
8 {
  1: "tw"
}
9: ""
10 {
  11: 1
}
11 {
  1: "plm"
}
12 {
  2: 7
}
13 {
  5: 100
}
14 {
  1: "tok2"
}
15 {
  1: ""
}
16 {
  1: "emo"
}
)"},
};

// In the raw decodings a negative int32 shows up as a 64-bit number, because protobuf sign-extends
// it to a ten-byte varint: int_1: -1 becomes 18446744073709551615 (2^64 - 1) and -2 ends in 614.
// The unsigned 4294967295 stays as it is, which tells the two types apart. Floats appear as their
// 32-bit pattern, so 0.5 is 0x3f000000.
TEST(SettingWireTest, TextFixturesMatchFieldNumbersAndRoundTrip) {
  // A field set to a zero value is still written, as in "24: 0" for max_candidate_count, because
  // presence is tracked apart from the value. A length-delimited field with no content prints as
  // "" whether it is a string or a message, which is why extra_data_ids { } appears as 9: "".
  for (const WireFixture& fixture : kFixtures) ExpectWireFixture(fixture);
}

TEST(SettingWireTest, TypeNames) {
  // Pairs a default instance with the name expected after the package prefix. Nested messages are
  // joined by an underscore in C++ but by a dot in the schema name, so DictionaryDataSetting_Item
  // must report "DictionaryDataSetting.Item". A new message in the schema needs a row here to be
  // covered.
  const std::pair<const google::protobuf::MessageLite*, const char*> kNames[] = {
      {&SettingScheme::default_instance(), "SettingScheme"},
      {&DataIdList::default_instance(), "DataIdList"},
      {&DictionaryDataSetting::default_instance(), "DictionaryDataSetting"},
      {&DictionaryDataSetting_Item::default_instance(), "DictionaryDataSetting.Item"},
      {&DecoderSetting::default_instance(), "DecoderSetting"},
      {&ContextModelSetting::default_instance(), "ContextModelSetting"},
      {&CandidateLimitByDataSource::default_instance(), "CandidateLimitByDataSource"},
      {&CandidateSeparatorRule::default_instance(), "CandidateSeparatorRule"},
      {&SubStateDecoderSetting::default_instance(), "SubStateDecoderSetting"},
      {&GenerationModelSetting::default_instance(), "GenerationModelSetting"},
      {&GenerationModelSetting_DictionarySetting::default_instance(),
       "GenerationModelSetting.DictionarySetting"},
      {&MutableDictionaryAccessorSetting::default_instance(), "MutableDictionaryAccessorSetting"},
      {&CorrectorSetting::default_instance(), "CorrectorSetting"},
      {&CorrectionModelSetting::default_instance(), "CorrectionModelSetting"},
      {&TokenDecoderSetting::default_instance(), "TokenDecoderSetting"},
      {&ModeTransitionParams::default_instance(), "ModeTransitionParams"},
      {&ScriptDistribution::default_instance(), "ScriptDistribution"},
      {&ScriptModelParams::default_instance(), "ScriptModelParams"},
  };
  // GetTypeName is virtual on MessageLite, so the base pointer is enough to reach the name of the
  // concrete type.
  for (const auto& name : kNames) {
    EXPECT_EQ(name.first->GetTypeName(), std::string("i18n_input.engine.hmm.proto.") + name.second);
  }
}

// Empty input is a valid encoding with no field present, so each getter must fall back to the
// default declared in the schema. Those defaults are part of the contract with stored data: an
// absent field is never written, so changing a default changes the meaning of bytes that already
// exist.
TEST(SettingDefaultsTest, DecoderSettingFromEmptyBytes) {
  DecoderSetting s;
  ASSERT_TRUE(s.ParseFromString(""));
  // The default is 1024, not zero, so a sender that wants zero has to set the field explicitly.
  EXPECT_EQ(s.max_candidate_count(), 1024);
  EXPECT_EQ(s.candidate_list_int_27(), 10000);
  EXPECT_EQ(s.decoder_int_31(), -1);
  EXPECT_TRUE(s.candidate_any_end_enabled());
  EXPECT_TRUE(s.candidate_list_flag_34());
  EXPECT_TRUE(s.candidate_list_flag_46());
  EXPECT_TRUE(s.flag_50());
  EXPECT_TRUE(s.state_decoder_flag_56());
  EXPECT_EQ(s.ngram_delegate_int_39(), 77);
  EXPECT_EQ(s.least_initial_filter_language(), UNKNOWN_LANGUAGE);
  EXPECT_FALSE(s.decoder_enabled());
  EXPECT_EQ(s.mode_48(), MODE_48_0);
  // Comparing bits rather than values also rules out negative zero, which would compare equal to
  // 0.0f but has the sign bit set.
  EXPECT_EQ(FloatBits(s.candidate_score_threshold()), 0u);
  // Unset message fields read as the default instances, never null.
  EXPECT_EQ(&s.token_decoder_setting(), &TokenDecoderSetting::default_instance());
  EXPECT_EQ(s.token_decoder_setting().class_name(), "TokenDecoder");
  EXPECT_EQ(&s.corrector_setting(), &CorrectorSetting::default_instance());
  // Getters can be chained through absent messages: the default CorrectorSetting in turn hands out
  // the default CorrectionModelSetting. Comparing addresses proves that no new object is made for
  // the read.
  EXPECT_EQ(&s.corrector_setting().correction_model_setting(),
            &CorrectionModelSetting::default_instance());
  EXPECT_EQ(&s.script_model_params().distribution_4(), &ScriptDistribution::default_instance());
  EXPECT_EQ(&s.mode_transition_params(), &ModeTransitionParams::default_instance());
  // Reading 1024 above did not mark the field as set. Has-bits, not values, decide what is
  // written, so the message still serializes to nothing.
  EXPECT_FALSE(s.has_max_candidate_count());
  EXPECT_EQ(s.SerializeAsString(), "");
}

// Several flags of this message default to true, so an absent flag and an explicit false mean
// different things. Code that copies or filters these messages has to keep the has-bit and not
// only the value.
TEST(SettingDefaultsTest, SubStateDecoderSettingFromEmptyBytes) {
  SubStateDecoderSetting s;
  ASSERT_TRUE(s.ParseFromString(""));
  EXPECT_EQ(s.type(), SUB_STATE_DECODER_TYPE_0);
  EXPECT_EQ(s.auto_completion_int_4(), 65536);
  // The first check ties the default to the literal 4.6f, the second to its exact pattern. 4.6 is
  // 1.15 * 4, giving the exponent part 0x40800000 plus the fraction 0x133333, which together make
  // 0x40933333.
  EXPECT_EQ(FloatBits(s.auto_completion_float_17()), FloatBits(4.6f));
  EXPECT_EQ(FloatBits(s.auto_completion_float_17()), 0x40933333u);
  EXPECT_TRUE(s.bfs_flag_7());
  EXPECT_TRUE(s.confident_flag_11());
  EXPECT_FALSE(s.confident_flag_13());
  EXPECT_TRUE(s.confident_flag_14());
  EXPECT_TRUE(s.confident_flag_15());
  EXPECT_FALSE(s.confident_flag_16());
  EXPECT_EQ(s.search_side(), SEARCH_KEYS);
  EXPECT_EQ(s.SerializeAsString(), "");
}

// Covers the smaller messages, among them the string defaults, where unset, set to empty and
// cleared are three states to tell apart.
TEST(SettingDefaultsTest, DictionaryAccessorAndModelSettingsFromEmptyBytes) {
  MutableDictionaryAccessorSetting accessor;
  ASSERT_TRUE(accessor.ParseFromString(""));
  EXPECT_TRUE(accessor.forward_token_order());
  // The default suffix is two characters, a space and an apostrophe. The explicit length makes the
  // comparison cover exactly these two bytes.
  EXPECT_EQ(accessor.key_suffix(), std::string(" '", 2));
  EXPECT_EQ(accessor.dictionary_class_name(), "DoubleTrieUserDictionary");
  EXPECT_FALSE(accessor.regenerate_key_after_edit());
  EXPECT_EQ(accessor.max_value_length(), 0);
  // The non-empty defaults read above must not count as present, or an untouched accessor setting
  // would write them out.
  EXPECT_FALSE(accessor.has_forward_token_order());
  EXPECT_FALSE(accessor.has_key_suffix());
  EXPECT_FALSE(accessor.has_dictionary_class_name());
  EXPECT_EQ(accessor.SerializeAsString(), "");
  // An empty suffix is a set field, written as tag 18 and length 0.
  accessor.set_key_suffix("");
  EXPECT_TRUE(accessor.has_key_suffix());
  // The tag byte is 0x12 = 2 << 3 | 2, that is field 2 with the length-delimited wire type.
  // Skipping empty strings when writing would lose this field, and a reader would get the
  // two-character default instead.
  EXPECT_EQ(Hex(accessor.SerializeAsString()), "12 00");
  // Clearing brings the default text back.
  accessor.clear_key_suffix();
  EXPECT_EQ(accessor.key_suffix(), " '");

  GenerationModelSetting_DictionarySetting dictionary;
  ASSERT_TRUE(dictionary.ParseFromString(""));
  EXPECT_EQ(dictionary.int_3(), 1);
  EXPECT_EQ(FloatBits(dictionary.interpolation_float_4()), 0x3951B717u);  // nearest to 0.0002
  EXPECT_EQ(dictionary.dictionary_int_2(), 0);

  // This message is only constructed, not parsed: a fresh object has to show the same defaults as
  // one parsed from empty bytes.
  ContextModelSetting context;
  EXPECT_EQ(FloatBits(context.float_4()), 0x3E99999Au);  // nearest to 0.3
  EXPECT_EQ(FloatBits(context.float_5()), 0u);

  CorrectionModelSetting correction;
  EXPECT_TRUE(correction.latin_flag_3());
  EXPECT_FALSE(correction.latin_flag_4());

  TokenDecoderSetting token_decoder;
  EXPECT_EQ(token_decoder.class_name(), "TokenDecoder");
  EXPECT_FALSE(token_decoder.has_class_name());

  // An empty id list writes nothing.
  DataIdList ids;
  ASSERT_TRUE(ids.ParseFromString(""));
  EXPECT_EQ(ids.data_id_size(), 0);
  EXPECT_EQ(ids.SerializeAsString(), "");

  DictionaryDataSetting_Item item;
  EXPECT_EQ(item.kind(), DICTIONARY_KIND_0);
  // The number itself is fixed here because enum values travel as numbers; renumbering would
  // change the meaning of saved dictionary items.
  EXPECT_EQ(USER_DICTIONARY, 2);
}

// These enums are closed: a number outside the declared range is not stored in the field when
// parsing. The parser keeps the tag and value among the unknown fields, so older code can pass on
// data from a newer schema without loss.
TEST(SettingWireTest, OutOfRangeEnumsGoToUnknownFields) {
  struct Case {
    // Serves twice: it says which type to parse the bytes as, and its address later selects the
    // set of checks to run.
    const google::protobuf::MessageLite* prototype;
    const char* bytes;
  };
  // The first bytes of a row are the tag, field number << 3 | wire type. 08 is field 1 as a
  // varint, 30 is field 6 and 48 is field 9. Numbers above 15 need two bytes: 80 03 is 0 + 3 * 128
  // = 384 = 48 << 3. The value -1 takes ten bytes, so the second item in the last row is 1 + 10 =
  // 11 (0b) bytes long.
  const Case kCases[] = {
      {&SubStateDecoderSetting::default_instance(), "08 09"},  // type 9
      {&SubStateDecoderSetting::default_instance(), "08 ff ff ff ff ff ff ff ff ff 01"},
      {&SubStateDecoderSetting::default_instance(), "10 02"},  // option_mode 2
      {&SubStateDecoderSetting::default_instance(), "30 02"},  // search_side 2
      {&SubStateDecoderSetting::default_instance(), "48 03"},  // option_source 3
      {&DecoderSetting::default_instance(), "80 03 02"},       // mode_48 2
      {&DecoderSetting::default_instance(), "88 03 02"},       // candidate_list_mode 2
      // An item with kind 4, one with kind -1, inside a dictionary setting.
      {&DictionaryDataSetting::default_instance(),
       "0a 02 08 04 0a 0b 08 ff ff ff ff ff ff ff ff ff 01"},
  };
  for (const Case& c : kCases) {
    // Names the failing row by its bytes, as the checks below are shared by all rows.
    SCOPED_TRACE(c.bytes);
    auto parsed = ExpectRoundTrip(*c.prototype, Unhex(c.bytes));
    ASSERT_NE(parsed, nullptr);
    // The value is not stored: the field stays unset.
    if (c.prototype == &DictionaryDataSetting::default_instance()) {
      // The downcast is valid because the prototype's address has just identified the type that
      // was parsed. A row for another message type needs its own branch, since the final else
      // assumes SubStateDecoderSetting.
      const auto& setting = static_cast<const DictionaryDataSetting&>(*parsed);
      // Both items remain in the list. Only the kind inside each is dropped to the unknown fields
      // of that item, so item indexes do not shift.
      ASSERT_EQ(setting.item_size(), 2);
      EXPECT_FALSE(setting.item(0).has_kind());
      EXPECT_FALSE(setting.item(1).has_kind());
    } else if (c.prototype == &DecoderSetting::default_instance()) {
      const auto& setting = static_cast<const DecoderSetting&>(*parsed);
      // Both fields are checked for either DecoderSetting row: one received the bad value and the
      // other was not in the input.
      EXPECT_FALSE(setting.has_mode_48());
      EXPECT_FALSE(setting.has_candidate_list_mode());
    } else {
      const auto& setting = static_cast<const SubStateDecoderSetting&>(*parsed);
      EXPECT_FALSE(setting.has_type());
      EXPECT_FALSE(setting.has_option_mode());
      EXPECT_FALSE(setting.has_search_side());
      EXPECT_FALSE(setting.has_option_source());
    }
  }

  // Values inside the ranges are stored, named or not.
  SubStateDecoderSetting sub;
  // Tag 08 with value 3 lies in the range 0 to 7, so it counts as present, unlike the value 9
  // tried above.
  ASSERT_TRUE(sub.ParseFromString(Unhex("08 03")));
  EXPECT_TRUE(sub.has_type());
  EXPECT_EQ(sub.type(), 3);
  // Walks the whole range, then tests the first number past it. The checks that follow do the same
  // at the upper edge of the other enums, using the numbers that were rejected while parsing
  // above, such as mode_48 2 and kind 4. Extending an enum means moving its edge both here and in
  // kCases.
  for (int v = 0; v <= 7; ++v) EXPECT_TRUE(SubStateDecoderType_IsValid(v)) << v;
  EXPECT_FALSE(SubStateDecoderType_IsValid(8));
  EXPECT_TRUE(Mode48_IsValid(1));
  EXPECT_FALSE(Mode48_IsValid(2));
  EXPECT_TRUE(CandidateListMode_IsValid(1));
  EXPECT_FALSE(CandidateListMode_IsValid(2));
  EXPECT_TRUE(DictionaryKind_IsValid(3));
  EXPECT_FALSE(DictionaryKind_IsValid(4));
  EXPECT_TRUE(OptionSource_IsValid(2));
  EXPECT_FALSE(OptionSource_IsValid(3));
}

// A parser must accept a repeated scalar both as one length-delimited run and as one tag per
// element, whatever the schema declares. Writing uses the one-tag-per-element form for these
// fields, so packed input comes back longer or differently laid out but with the same elements.
TEST(SettingWireTest, RepeatedScalarsAreWrittenUnpackedAndReadInEitherForm) {
  struct Case {
    const google::protobuf::MessageLite* prototype;
    const char* packed;
    const char* unpacked;
  };
  // The same field has a different tag in each form, because the wire type is in the low three
  // bits. bfs_int_set is field 8: 42 is 8 << 3 | 2 for the packed run, 40 is 8 << 3 | 0 for a
  // single varint. In the first row the run holds 1 + 2 + 10 = 13 (0d) bytes, with 300 as ac 02,
  // that is 44 + 2 * 128. The floats are four bytes each, hence tag 15 with wire type 5.
  const Case kCases[] = {
      // token_candidate_filter_values 1, 300, -1.
      {&DecoderSetting::default_instance(), "0a 0d 01 ac 02 ff ff ff ff ff ff ff ff ff 01",
       "08 01 08 ac 02 08 ff ff ff ff ff ff ff ff ff 01"},
      // bfs_int_set 5, 6.
      {&SubStateDecoderSetting::default_instance(), "42 02 05 06", "40 05 40 06"},
      // floats_2 0.5, 2.0.
      {&ModeTransitionParams::default_instance(), "12 08 00 00 00 3f 00 00 00 40",
       "15 00 00 00 3f 15 00 00 00 40"},
      // Unpacked and packed runs of one field append to each other.
      {&SubStateDecoderSetting::default_instance(), "40 05 42 01 06 40 07", "40 05 40 06 40 07"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.packed);
    // New creates an empty message of the prototype's concrete type and passes ownership to the
    // caller, so it goes straight into a unique_ptr.
    std::unique_ptr<google::protobuf::MessageLite> message(c.prototype->New());
    ASSERT_TRUE(message->ParseFromString(Unhex(c.packed)));
    // Passing the expected text through Unhex and Hex puts both sides in the same format, so
    // spacing or letter case in the table cannot cause a mismatch.
    EXPECT_EQ(Hex(message->SerializeAsString()), Hex(Unhex(c.unpacked)));
    // The unpacked form is what the writer produces, so unlike the packed form it should survive a
    // round trip byte for byte.
    ExpectRoundTrip(*c.prototype, Unhex(c.unpacked));
  }

  // Checks the decoded values and not only the bytes. It relies on the
  // token_candidate_filter_values case staying first in kCases.
  DecoderSetting decoder;
  ASSERT_TRUE(decoder.ParseFromString(Unhex(kCases[0].packed)));
  ASSERT_EQ(decoder.token_candidate_filter_values_size(), 3);
  EXPECT_EQ(decoder.token_candidate_filter_values(1), 300);
  EXPECT_EQ(decoder.token_candidate_filter_values(2), -1);
}

// gesture_config holds a message from another package, embedded as field 15. Its content must come
// through unchanged, including the parts this schema cannot name.
TEST(SettingSchemeTest, GestureConfigIsCarriedAsItsOwnSerialization) {
  // A Config whose sub decoder carries fields this schema does not declare.
  const std::string config_bytes = Unhex("0a 05 0a 03 65 6e 67 0a 02 18 12");
  // 7a is 15 << 3 | 2, the tag of gesture_config, and 0b is the length of the bytes above: (2 + 5)
  // + (2 + 2) = 11. Changing config_bytes means changing this length as well.
  const std::string scheme_bytes = Unhex("7a 0b") + config_bytes;
  auto parsed = ExpectRoundTrip(SettingScheme::default_instance(), scheme_bytes);
  ASSERT_NE(parsed, nullptr);
  const auto& scheme = static_cast<const SettingScheme&>(*parsed);
  ASSERT_TRUE(scheme.has_gesture_config());
  // The two top-level 0a tags are two decoder_config entries, one with a payload of 5 bytes and
  // one of 2.
  EXPECT_EQ(scheme.gesture_config().decoder_config_size(), 2);
  EXPECT_EQ(Hex(scheme.gesture_config().SerializeAsString()), Hex(config_bytes));
  // Also without data the getter gives the default Config owned by the other package, so callers
  // need no null check.
  EXPECT_EQ(&SettingScheme::default_instance().gesture_config(),
            &gesture::proto::Config::default_instance());
}

// has_decoder_setting is the way to tell an absent setting from one that is present but empty; the
// getter gives the same default values for both.
TEST(SettingSchemeTest, AbsentDecoderSettingReadsAsTheDefault) {
  SettingScheme scheme;
  ASSERT_TRUE(scheme.ParseFromString(Unhex("0a 01 61")));  // scheme_name only
  EXPECT_FALSE(scheme.has_decoder_setting());
  EXPECT_EQ(&scheme.decoder_setting(), &DecoderSetting::default_instance());
  EXPECT_EQ(scheme.decoder_setting().max_candidate_count(), 1024);
  // True even with nearly all fields absent, so a sparse scheme can be parsed and serialized
  // without a missing-required-field failure.
  EXPECT_TRUE(scheme.IsInitialized());

  // ParseFromString clears the message before reading, so the scheme_name from the first parse
  // must not remain. Keeping old content would take MergeFromString.
  ASSERT_TRUE(scheme.ParseFromString(""));
  EXPECT_FALSE(scheme.has_scheme_name());
  EXPECT_EQ(scheme.ByteSizeLong(), 0u);
}

// Unknown fields are written after the known ones, wherever they stood in the input. The result is
// equivalent but not byte-identical, so comparing or hashing serialized settings needs care.
TEST(SettingSchemeTest, DecoderSettingKeepsItsUnknownFieldAfterTheKnownOnes) {
  // decoder_setting: unknown field 99 (varint 1) before decoder_enabled (field 11).
  SettingScheme scheme;
  // 52 is field 10 with 5 bytes. Inside, 98 06 is 24 + 6 * 128 = 792 = 99 << 3, and 58 is 88 = 11
  // << 3.
  ASSERT_TRUE(scheme.ParseFromString(Unhex("52 05 98 06 01 58 01")));
  EXPECT_TRUE(scheme.decoder_setting().decoder_enabled());
  EXPECT_EQ(Hex(scheme.decoder_setting().SerializeAsString()), "58 01 98 06 01");
  // The outer length remains 05, since the inner fields changed places but not size.
  EXPECT_EQ(Hex(scheme.SerializeAsString()), "52 05 58 01 98 06 01");
}

// When a singular message field occurs more than once, the parser merges the occurrences instead
// of keeping the last one. Concatenating two serialized schemes therefore combines their decoder
// settings field by field.
TEST(SettingSchemeTest, SingularMessageMetTwiceIsMerged) {
  // decoder_setting { decoder_enabled } then decoder_setting { max_candidate_count: 5 }.
  SettingScheme scheme;
  // The payloads have 2 and 3 bytes, and c0 01 is 64 + 128 = 192 = 24 << 3, max_candidate_count.
  // The merged field is written once, with length 2 + 3 = 5.
  ASSERT_TRUE(scheme.ParseFromString(Unhex("52 02 58 01 52 03 c0 01 05")));
  EXPECT_TRUE(scheme.decoder_setting().decoder_enabled());
  EXPECT_EQ(scheme.decoder_setting().max_candidate_count(), 5);
  EXPECT_EQ(Hex(scheme.SerializeAsString()), "52 05 58 01 c0 01 05");
}

// Merging follows the kind of field: a set scalar or string overwrites, repeated fields append,
// and submessages merge recursively by the same rules.
TEST(SettingSchemeTest, MergeAndClear) {
  SettingScheme target;
  target.mutable_gesture_config()->add_decoder_config();
  target.mutable_language_model_ids()->add_data_id("a");
  SettingScheme source;
  source.set_scheme_name("s");
  source.mutable_gesture_config()->add_decoder_config();
  source.mutable_language_model_ids()->add_data_id("b");
  source.mutable_decoder_setting()->set_max_input_length(9);
  // Parsing replaces the entry added to the source a few lines above. The source config now has
  // two empty entries plus unknown field 100 (a0 06 is 32 + 768 = 800 = 100 << 3), so the merge
  // has unknown data to carry too.
  ASSERT_TRUE(source.mutable_gesture_config()->ParseFromString(Unhex("0a 00 0a 00 a0 06 01")));

  target.MergeFrom(source);
  EXPECT_EQ(target.scheme_name(), "s");
  // One entry from the target plus two from the source. The unknown field arrives with them and is
  // written last.
  EXPECT_EQ(target.gesture_config().decoder_config_size(), 3);
  EXPECT_EQ(Hex(target.gesture_config().SerializeAsString()), "0a 00 0a 00 0a 00 a0 06 01");
  // The target's own "a" keeps index 0 and the source's "b" is appended, so merging a scheme
  // extends its id lists and cannot replace them.
  ASSERT_EQ(target.language_model_ids().data_id_size(), 2);
  EXPECT_EQ(target.language_model_ids().data_id(1), "b");
  EXPECT_EQ(target.decoder_setting().max_input_length(), 9);

  // After Clear the submessage getters must show no earlier content. The size check at the end
  // would catch entries left behind in a submessage that was merely marked absent.
  target.Clear();
  EXPECT_FALSE(target.has_gesture_config());
  EXPECT_FALSE(target.has_decoder_setting());
  EXPECT_EQ(target.ByteSizeLong(), 0u);
  EXPECT_EQ(target.gesture_config().decoder_config_size(), 0);
}

// The runtime reports a failed check by logging it and throwing; nothing in the library
// catches that, so the process ends, as it does from any library frame.
template <typename Message>
void MergeIntoItself(Message* message) noexcept {
  // Source and target are the same object on purpose. The noexcept on this function turns an
  // escaping exception into std::terminate, which gives EXPECT_DEATH the process exit it waits
  // for.
  message->MergeFrom(*message);
}

// Merging a message into itself would append its repeated fields while reading them, so the
// generated code refuses it. The empty DecoderSetting dies as well, which shows that the check
// looks at identity and not at content.
TEST(SettingSchemeDeathTest, MergingIntoItselfIsFatal) {
  SettingScheme scheme;
  scheme.set_scheme_name("s");
  // EXPECT_DEATH runs the statement in a child process, leaving this one intact. The pattern
  // requires the message to come from setting.pb.cc but accepts any line number there, so
  // regenerating the code does not break the test.
  EXPECT_DEATH(MergeIntoItself(&scheme), "setting\\.pb\\.cc:[0-9]+\\] CHECK failed");
  DecoderSetting decoder;
  EXPECT_DEATH(MergeIntoItself(&decoder), "setting\\.pb\\.cc:[0-9]+\\] CHECK failed");
}

// The two messages have different fields set, and only one has an unknown field, so a part that
// failed to move would show up in one of the comparisons.
TEST(DecoderSettingTest, SwapExchangesFieldsHasBitsAndUnknownFields) {
  DecoderSetting a;
  ASSERT_TRUE(a.ParseFromString(Unhex("08 07 58 01 98 06 01")));
  DecoderSetting b;
  b.set_max_candidate_count(3);
  b.mutable_token_decoder_setting()->set_class_name("BFSTokenDecoder");
  // Both encodings are taken before the swap, as they are the reference for what each side must
  // hold afterwards.
  const std::string a_bytes = a.SerializeAsString();
  const std::string b_bytes = b.SerializeAsString();

  a.Swap(&b);
  EXPECT_EQ(Hex(a.SerializeAsString()), Hex(b_bytes));
  EXPECT_EQ(Hex(b.SerializeAsString()), Hex(a_bytes));
  // Presence has to move with the values. With the bits left behind, a would claim a
  // decoder_enabled it never received.
  EXPECT_FALSE(a.has_decoder_enabled());
  EXPECT_TRUE(b.has_decoder_enabled());
  EXPECT_EQ(a.token_decoder_setting().class_name(), "BFSTokenDecoder");
  // b gave its submessage away, so its getter falls back to the default class name.
  EXPECT_EQ(b.token_decoder_setting().class_name(), "TokenDecoder");

  // Swapping with itself must leave the content as it is, not clear or duplicate it.
  a.Swap(&a);
  EXPECT_EQ(Hex(a.SerializeAsString()), Hex(b_bytes));
}

// Goes through the copy constructor and CopyFrom, with values chosen so that a lost has-bit
// changes what a getter returns.
TEST(DecoderSettingTest, CopiesKeepHasBitsAndUnknownFields) {
  SubStateDecoderSetting sub;
  // Sets type to 7, confident_flag_11 to an explicit 0 and adds unknown field 100. That flag
  // defaults to true, so a copy that dropped its has-bit would read true instead of false.
  ASSERT_TRUE(sub.ParseFromString(Unhex("08 07 58 00 a0 06 01")));
  SubStateDecoderSetting sub_copy(sub);
  EXPECT_EQ(Hex(sub_copy.SerializeAsString()), "08 07 58 00 a0 06 01");
  EXPECT_TRUE(sub_copy.has_confident_flag_11());
  EXPECT_FALSE(sub_copy.confident_flag_11());

  TokenDecoderSetting token;
  token.set_bfs_later_vertex_flag(true);
  // An unset string with a default must stay unset in the copy. Marking it present would write
  // "TokenDecoder" into the output although nobody had set it.
  TokenDecoderSetting token_copy(token);
  EXPECT_EQ(token_copy.class_name(), "TokenDecoder");
  EXPECT_FALSE(token_copy.has_class_name());
  EXPECT_TRUE(token_copy.bfs_later_vertex_flag());

  GenerationModelSetting_DictionarySetting dictionary;
  dictionary.set_data_id("user");
  dictionary.set_interpolation_float_4(0.5f);
  GenerationModelSetting_DictionarySetting dictionary_copy;
  dictionary_copy.set_int_3(9);
  // CopyFrom clears the destination first, so int_3 goes from 9 back to its default 1 and is no
  // longer present. MergeFrom would have left the 9, since the source does not set that field.
  dictionary_copy.CopyFrom(dictionary);
  EXPECT_EQ(dictionary_copy.int_3(), 1);
  EXPECT_FALSE(dictionary_copy.has_int_3());
  EXPECT_EQ(dictionary_copy.data_id(), "user");
  EXPECT_EQ(dictionary_copy.interpolation_float_4(), 0.5f);
}

}  // namespace
}  // namespace proto
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
