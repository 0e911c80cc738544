// Wire bytes of the keyboard decoder messages and the gesture configuration against those that
// Debian's python3-protobuf writes for the same schemas (testdata/message_cases.txt, made by
// tools/gen_keyboard_message_cases.py), then the fields read back from those bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/input/engine/gesture/proto/config.pb.h"
#include "i18n/input/engine/hmm/proto/wire_test_util.h"
#include "inputmethod/keyboard/decoder/proto/decoder-debug.pb.h"
#include "inputmethod/keyboard/decoder/proto/decoder-params.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"
#include "inputmethod/keyboard/decoder/proto/touch-points.pb.h"

namespace keyboard {
namespace decoder {
namespace {

using google::protobuf::MessageLite;
using hmm_schema_testing::Hex;
using hmm_schema_testing::Unhex;
using i18n_input::engine::gesture::proto::Config;
using i18n_input::engine::gesture::proto::Config_DataInfo;
using i18n_input::engine::gesture::proto::Config_SubDecoderConfig;
using i18n_input::engine::gesture::proto::Config_TermExpanderConfig;

// One line of the case file: a case name, a full message type name and the expected wire bytes,
// with an optional fourth column of bytes to parse first. The name picks the builder, the type
// picks the prototype, and the two together identify a case in Read.
struct Case {
  std::string name;
  std::string type;
  std::string bytes;
  // Bytes that are parsed and written again, and the result must equal `bytes`. The two may
  // differ, for instance when the input repeats a nested message.
  std::string input;  // parse cases only
  // Set by the presence of the fourth column rather than by its content, so a case whose input is
  // empty still counts as a parse case.
  bool parsed = false;
};

// An empty byte string is spelled "-" in the file, because the whitespace-separated reading in
// ReadCases could not see an empty column.
std::string FromHexColumn(const std::string& column) {
  return column == "-" ? std::string() : Unhex(column);
}

// The failure on an unreadable file is not fatal, since gtest's ASSERT macros need a void
// function. The loop then reads nothing and returns an empty vector, which the size check in
// EveryCaseWritesThePythonBytes turns into a fatal failure.
std::vector<Case> ReadCases() {
  std::ifstream in(std::string(HMM_SOURCE_DIR) +
                   "/src/inputmethod/keyboard/decoder/proto/testdata/message_cases.txt");
  EXPECT_TRUE(in.good());
  std::vector<Case> cases;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Case c;
    std::string hex, input;
    fields >> c.name >> c.type >> hex;
    c.bytes = FromHexColumn(hex);
    // Extraction fails when the line has three columns, which leaves `parsed` false. A "-" here
    // extracts and gives a parse case with empty input.
    if (fields >> input) {
      c.input = FromHexColumn(input);
      c.parsed = true;
    }
    cases.push_back(c);
  }
  return cases;
}

// Maps the type column to the shared default instance of that message. The instances are borrowed
// and const: callers take a fresh message from New() and never change the prototype. A type used
// in the case file must be listed here, or its case fails.
const std::map<std::string, const MessageLite*>& Prototypes() {
  // Built on first use and deliberately not deleted, so no destructor runs at exit and references
  // to the map stay valid for the whole process.
  static const auto* const prototypes = new std::map<std::string, const MessageLite*>{
      {"keyboard.decoder.Key", &Key::default_instance()},
      {"keyboard.decoder.KeyboardLayout", &KeyboardLayout::default_instance()},
      {"keyboard.decoder.TouchPoint", &TouchPoint::default_instance()},
      {"keyboard.decoder.TouchData", &TouchData::default_instance()},
      {"keyboard.decoder.DecoderParams", &DecoderParams::default_instance()},
      {"keyboard.decoder.GestureSpatialParams", &GestureSpatialParams::default_instance()},
      {"keyboard.decoder.TapSpatialParams", &TapSpatialParams::default_instance()},
      {"keyboard.decoder.DecoderDebugParams", &DecoderDebugParams::default_instance()},
      {"keyboard.decoder.DecoderDebug", &DecoderDebug::default_instance()},
      {"keyboard.decoder.DecoderDebug.Result", &DecoderDebug_Result::default_instance()},
      {"keyboard.decoder.DecoderDebug.Token", &DecoderDebug_Token::default_instance()},
      {"keyboard.decoder.DecoderDebug.Iteration", &DecoderDebug_Iteration::default_instance()},
      {"keyboard.decoder.DecoderDebug.Candidate", &DecoderDebug_Candidate::default_instance()},
      {"i18n_input.engine.gesture.proto.Config", &Config::default_instance()},
      {"i18n_input.engine.gesture.proto.Config.SubDecoderConfig",
       &Config_SubDecoderConfig::default_instance()},
      {"i18n_input.engine.gesture.proto.Config.DataInfo", &Config_DataInfo::default_instance()},
      {"i18n_input.engine.gesture.proto.Config.TermExpanderConfig",
       &Config_TermExpanderConfig::default_instance()},
  };
  return *prototypes;
}

// Takes ownership of a heap message and drops its concrete type. The builders can thus use the
// typed accessors and still share one return type, which the function type in Builders requires.
template <typename T>
std::unique_ptr<MessageLite> Own(T* message) {
  return std::unique_ptr<MessageLite>(message);
}

// Covers a repeated nested message with a full and a sparse element: the second key has no y or
// width, so FullMessagesReadBack can check that absence survives the round trip.
std::unique_ptr<MessageLite> BuildLayoutFull() {
  auto* m = new KeyboardLayout;
  m->set_key_width(100.0f);
  m->set_extra_float_2(2.5f);
  m->set_extra_float_3(-3.0f);
  m->set_extra_float_4(4.0f);
  Key* k = m->add_keys();
  k->set_code_point(113);
  k->set_x(50.0f);
  k->set_y(50.0f);
  k->set_width(100.0f);
  k->set_extra_float_5(5.0f);
  // The pointer is reused for the second element; both keys belong to the layout, so nothing is
  // freed here.
  k = m->add_keys();
  k->set_code_point(-1);
  k->set_x(1e30f);
  return Own(m);
}

// Mixes explicit zeros, the largest int32 and a negative time. Fields set to 0, such as the first
// point's pointer_id and time, must still be written, because presence is tracked apart from the
// value.
std::unique_ptr<MessageLite> BuildTouchFull() {
  auto* m = new TouchData;
  TouchPoint* p = m->add_points();
  p->set_action(TouchPoint::ACTION_DOWN);
  p->set_pointer_id(0);
  p->set_x(12.5f);
  p->set_y(-7.25f);
  p->set_time(0);
  // 228 is U+00E4, and the text below is the same character in UTF-8: the upper bits 00011 give c3
  // and the lower six bits 100100 give a4.
  p->set_code_point(228);
  p->set_extra_text("\xc3\xa4");
  p = m->add_points();
  p->set_action(TouchPoint::ACTION_OTHER_5);
  p->set_pointer_id(3);
  p->set_time(2147483647);
  p = m->add_points();
  p->set_action(TouchPoint::ACTION_UP);
  p->set_time(-5);
  // False differs from the default of true, so losing this field would change what a reader sees.
  m->set_is_gesture(false);
  return Own(m);
}

// The numbers within each message differ from one another, so two swapped fields change the bytes.
// The gesture floats run from 0.5 to 13.5 and the tap floats from -0.25 to -9.25, in steps of one.
// The order of the setters does not matter, as fields are written by field number.
std::unique_ptr<MessageLite> BuildParamsFull() {
  auto* m = new DecoderParams;
  m->set_min_point_distance(0.5f);
  m->set_beam_size(7);
  m->set_completion_prefix_count(2);
  m->set_token_pool_size(5000);
  m->set_max_results(9);
  m->set_beam_threshold(-10.0f);
  m->set_word_end_threshold(-4.0f);
  m->set_prefix_score_weight(0.25f);
  m->set_unknown_word_penalty(-6.0f);
  GestureSpatialParams* g = m->mutable_gesture_spatial_params();
  g->set_spatial_sigma(0.5f);
  g->set_direction_sigma(1.5f);
  g->set_pause_transition_score(2.5f);
  g->set_corner_transition_weight(3.5f);
  g->set_result_spatial_knee(4.5f);
  g->set_result_spatial_penalty(5.5f);
  g->set_corner_angle_threshold(6.5f);
  g->set_pause_time_threshold(7.5f);
  g->set_extra_float_12(8.5f);
  g->set_min_key_score(9.5f);
  g->set_completion_penalty(10.5f);
  g->set_first_point_weight(11.5f);
  g->set_space_key_min_score(12.5f);
  g->set_word_boundary_score(13.5f);
  g->set_allow_word_boundaries(true);
  // Equal to the default, so the read-back test checks its presence rather than its value.
  g->set_word_boundary_at_space_key(false);
  TapSpatialParams* t = m->mutable_tap_spatial_params();
  t->set_spatial_sigma(-0.25f);
  t->set_non_literal_penalty(-1.25f);
  t->set_untyped_letter_score(-2.25f);
  t->set_untyped_punctuation_score(-3.25f);
  t->set_repeated_tap_score(-4.25f);
  t->set_spatial_score_floor(-5.25f);
  t->set_min_key_score(-6.25f);
  t->set_completion_penalty(-7.25f);
  t->set_unspaced_word_boundary_score(-8.25f);
  t->set_space_tap_score(-9.25f);
  t->set_allow_word_boundaries(false);
  m->set_max_word_starts(-1);
  // Negative infinity is also the default here, so only has_min_token_score can tell that it was
  // set.
  m->set_min_token_score(-std::numeric_limits<float>::infinity());
  return Own(m);
}

// Fills the four nested debug types and the embedded touch data, which brings three levels of
// nesting: debug, iteration, token.
std::unique_ptr<MessageLite> BuildDebugFull() {
  auto* m = new DecoderDebug;
  DecoderDebug_Result* r = m->add_results();
  r->set_word("new york");
  r->set_score(-3.5f);
  r->set_language_score(-2.0f);
  r->set_raw_spatial_score(-0.5f);
  r->set_spatial_adjustment(-1.0f);
  r->set_spatial_score(-1.5f);
  r->set_returned(true);
  DecoderDebug_Iteration* it = m->add_iterations();
  DecoderDebug_Token* tok = it->add_tokens();
  tok->set_prefix("new y");
  tok->set_key("y");
  tok->set_previous_key(" ");
  tok->add_extra_texts("x");
  // An empty string in a repeated field is still an element and must be written with length zero;
  // the read-back expects two extra texts.
  tok->add_extra_texts("");
  tok->set_total_score(-1.0f);
  tok->set_language_score(-2.0f);
  tok->set_prefix_score(-3.0f);
  tok->set_prefix_score_weight(-4.0f);
  tok->set_history_score(-5.0f);
  tok->set_spatial_score(-6.0f);
  tok->set_on_key_score(-7.0f);
  tok->set_transit_score(-8.0f);
  it->set_best_score(-3.0f);
  it->set_beam_threshold(-15.0f);
  it->set_word_end_threshold(-9.0f);
  it->set_word_end_threshold_2(-9.0f);
  DecoderDebug_Candidate* c = m->add_candidates();
  c->set_prefix("new y");
  c->set_first_iteration(0);
  c->set_last_iteration(4);
  m->set_prediction_only(false);
  TouchPoint* p = m->mutable_touch_data()->add_points();
  p->set_action(TouchPoint::ACTION_DOWN);
  p->set_pointer_id(0);
  p->set_x(1.0f);
  p->set_y(2.0f);
  p->set_time(0);
  // The second mutable_touch_data() call returns the message created by the first, so the point
  // added above is kept.
  m->mutable_touch_data()->set_is_gesture(true);
  return Own(m);
}

// Two sub decoders, the first detailed and the second holding just a name, so that the second
// reads defaults next to a filled sibling.
std::unique_ptr<MessageLite> BuildConfigFull() {
  auto* m = new Config;
  Config_SubDecoderConfig* s = m->add_decoder_config();
  s->set_name("en");
  s->mutable_decoder_params()->set_beam_size(50);
  s->set_num_top_results(4);
  s->set_num_distinct_first_terms(2);
  // 0 is not the default, which is 26, so it has to survive as an explicit value.
  s->set_language_id(0);
  Config_DataInfo* d = s->add_data_info();
  d->set_role(Config_DataInfo::ROLE_LANGUAGE_MODEL);
  d->set_data_type(Config_DataInfo::LANGUAGE_MODEL);
  d->set_data_id("lm");
  d->set_word_id_table_data_id("ids");
  d->mutable_term_expander_config()->set_token_dictionary_data_id("tokens");
  d->mutable_term_expander_config()->set_setting_id("expansion");
  // This second entry gets no term expander config, which lets the read-back check that nested
  // presence belongs to one element and does not leak from the first.
  s->add_data_info()->set_data_type(Config_DataInfo::DICTIONARY);
  m->add_decoder_config()->set_name("other");
  return Own(m);
}

// Merging appends repeated fields and leaves scalars alone that the source has not set: keys 97
// and then 98, 99 give three keys, and key_width stays 10 because `b` has none.
std::unique_ptr<MessageLite> BuildLayoutMerged() {
  auto* a = new KeyboardLayout;
  a->set_key_width(10.0f);
  a->add_keys()->set_code_point(97);
  KeyboardLayout b;
  b.add_keys()->set_code_point(98);
  b.add_keys()->set_code_point(99);
  // The keys are copied into `a`, so `b` may go out of scope at the return.
  a->MergeFrom(b);
  return Own(a);
}

// The build cases, made through the accessors as the generator makes them.
const std::map<std::string, std::function<std::unique_ptr<MessageLite>()>>& Builders() {
  // Keyed by case name, not by type, and the names must match the first column of the case file. A
  // case that is neither a parse case nor named "empty" fails without an entry here.
  static const auto* const builders =
      new std::map<std::string, std::function<std::unique_ptr<MessageLite>()>>{
          {"beam_size_default",
           [] {
             // 100 is the default beam size; the field must be written all the same, because it
             // was set.
             auto* m = new DecoderParams;
             m->set_beam_size(100);
             return Own(m);
           }},
          {"code_point_minus_one",
           [] {
             auto* m = new TouchPoint;
             m->set_code_point(-1);
             return Own(m);
           }},
          {"sub_decoder_defaults_set",
           [] {
             auto* m = new Config_SubDecoderConfig;
             m->set_num_top_results(18);
             m->set_num_distinct_first_terms(0);
             m->set_language_id(26);
             return Own(m);
           }},
          {"gesture_two_byte_tags",
           [] {
             // Field numbers from 16 up need a tag of two bytes, since a one-byte varint leaves
             // four bits for the number after the three bits of wire type.
             auto* m = new GestureSpatialParams;
             m->set_allow_word_boundaries(true);
             m->set_word_boundary_at_space_key(true);
             m->set_space_key_min_score(-1.0f);
             m->set_word_boundary_score(0.5f);
             return Own(m);
           }},
          {"gesture_sigma_only",
           [] {
             auto* m = new DecoderParams;
             m->mutable_gesture_spatial_params()->set_spatial_sigma(1.2f);
             return Own(m);
           }},
          {"tap_present_empty",
           [] {
             // Asking for the mutable message is enough to mark it present, so it is written as a
             // tag and a zero length.
             auto* m = new DecoderParams;
             m->mutable_tap_spatial_params();
             return Own(m);
           }},
          {"layout_full", BuildLayoutFull},
          {"touch_full", BuildTouchFull},
          {"params_full", BuildParamsFull},
          {"debug_full", BuildDebugFull},
          {"config_full", BuildConfigFull},
          {"layout_merged", BuildLayoutMerged},
      };
  return *builders;
}

// Parses the expected bytes, not `input`, into a new message of the case's type. Null means an
// unknown type or bytes that do not parse, and the caller has to check for it.
std::unique_ptr<MessageLite> Parse(const Case& c) {
  auto it = Prototypes().find(c.type);
  if (it == Prototypes().end()) return nullptr;
  std::unique_ptr<MessageLite> message(it->second->New());
  if (!message->ParseFromString(c.bytes)) return nullptr;
  return message;
}

// Returns the first match; an empty type matches any. The type matters when several types share a
// name such as "empty". The result refers into `cases`, which must outlive it.
const Case& FindCase(const std::vector<Case>& cases, const std::string& name,
                     const std::string& type = "") {
  for (const Case& c : cases) {
    if (c.name == name && (type.empty() || c.type == type)) return c;
  }
  ADD_FAILURE() << "no case " << name;
  // The function returns a reference, so a miss needs an object that lives on. Its bytes are
  // empty, so after the recorded failure a caller parses a message of defaults instead of
  // crashing.
  static const Case kNone;
  return kNone;
}

// Shares one read of the case file among the tests of the suite. The tests treat the cases as
// read-only, so their order does not matter.
class KeyboardMessagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { cases_ = new std::vector<Case>(ReadCases()); }
  static void TearDownTestSuite() { delete cases_; }

  // Finds the case by name and by T's own type name, then parses its `bytes`. For a parse case
  // that is the form written after merging, not the raw input. A failure is recorded but not
  // fatal, so the caller goes on with whatever was parsed.
  template <typename T>
  static T Read(const std::string& name) {
    T message;
    EXPECT_TRUE(message.ParseFromString(FindCase(*cases_, name, T().GetTypeName()).bytes));
    return message;
  }

  static std::vector<Case>* cases_;
};

std::vector<Case>* KeyboardMessagesTest::cases_ = nullptr;

// Gets a message for each case in one of three ways: by parsing the input, by taking a new empty
// one, or from the builder of that name. It then compares the written bytes, the computed size and
// a second round trip. The ASSERTs leave the whole test, so cases after a fatal failure are not
// run.
TEST_F(KeyboardMessagesTest, EveryCaseWritesThePythonBytes) {
  // Without a lower bound, a missing or cut-off case file would leave the loop little or nothing
  // to check and the test would pass.
  ASSERT_GT(cases_->size(), 30u);
  for (const Case& c : *cases_) {
    // Names the case in failure messages, which otherwise would show just the shared line in the
    // loop.
    SCOPED_TRACE(c.name + " " + c.type);
    auto prototype = Prototypes().find(c.type);
    ASSERT_NE(prototype, Prototypes().end());
    EXPECT_EQ(prototype->second->GetTypeName(), c.type);
    std::unique_ptr<MessageLite> message;
    if (c.parsed) {
      message.reset(prototype->second->New());
      ASSERT_TRUE(message->ParseFromString(c.input));
    } else if (c.name == "empty") {
      message.reset(prototype->second->New());
    } else {
      auto builder = Builders().find(c.name);
      ASSERT_NE(builder, Builders().end());
      message = builder->second();
      // The builder was chosen by name alone, so this catches a case whose type column disagrees
      // with what the builder makes.
      EXPECT_EQ(message->GetTypeName(), c.type);
    }
    // Compared as hex so that a mismatch prints readable bytes.
    EXPECT_EQ(Hex(message->SerializeAsString()), Hex(c.bytes));
    // The computed size must agree with the bytes, since length prefixes of nested messages depend
    // on it.
    EXPECT_EQ(message->ByteSizeLong(), c.bytes.size());
    // What parses from the bytes writes them back unchanged.
    std::unique_ptr<MessageLite> again = Parse(c);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Hex(again->SerializeAsString()), Hex(c.bytes));
    EXPECT_TRUE(again->IsInitialized());
  }
}

// Lookups go from the file's type column to these keys, and Read goes from GetTypeName to the type
// column, so the two spellings have to agree.
TEST_F(KeyboardMessagesTest, TypeNames) {
  // The nested types report their dotted names.
  for (const auto& entry : Prototypes()) EXPECT_EQ(entry.second->GetTypeName(), entry.first);
}

// Empty input is a valid encoding of a message with no field set, so the parse succeeds and the
// getters must return the schema's defaults.
TEST_F(KeyboardMessagesTest, EmptyBytesReadEveryDefault) {
  DecoderParams params;
  ASSERT_TRUE(params.ParseFromString(""));
  EXPECT_FLOAT_EQ(params.min_point_distance(), 0.25f);
  EXPECT_EQ(params.beam_size(), 100);
  EXPECT_EQ(params.completion_prefix_count(), 3);
  EXPECT_EQ(params.token_pool_size(), 1000);
  EXPECT_EQ(params.max_results(), 20);
  EXPECT_EQ(params.beam_threshold(), -12.0f);
  EXPECT_EQ(params.word_end_threshold(), -6.0f);
  EXPECT_EQ(params.prefix_score_weight(), 0.5f);
  EXPECT_EQ(params.unknown_word_penalty(), -5.0f);
  EXPECT_EQ(params.max_word_starts(), 10);
  // The sign is checked too, as isinf alone would accept positive infinity.
  EXPECT_TRUE(std::isinf(params.min_token_score()) && params.min_token_score() < 0);
  EXPECT_FALSE(params.has_gesture_spatial_params());

  const GestureSpatialParams& g = params.gesture_spatial_params();
  // Comparing addresses shows that the getter of an absent nested message returns the shared
  // default instance and allocates nothing.
  EXPECT_EQ(&g, &GestureSpatialParams::default_instance());
  EXPECT_EQ(g.spatial_sigma(), 0.9f);
  EXPECT_EQ(g.direction_sigma(), 0.7f);
  EXPECT_EQ(g.pause_transition_score(), -2.0f);
  EXPECT_EQ(g.corner_transition_weight(), -4.0f);
  EXPECT_EQ(g.result_spatial_knee(), -2.0f);
  EXPECT_EQ(g.result_spatial_penalty(), -4.0f);
  EXPECT_EQ(g.corner_angle_threshold(), 0.392699f);
  EXPECT_EQ(g.pause_time_threshold(), 200.0f);
  EXPECT_EQ(g.extra_float_12(), 2.0f);
  EXPECT_EQ(g.min_key_score(), -8.0f);
  EXPECT_EQ(g.completion_penalty(), -4.0f);
  EXPECT_EQ(g.first_point_weight(), 2.0f);
  EXPECT_FALSE(g.allow_word_boundaries());
  EXPECT_FALSE(g.word_boundary_at_space_key());
  EXPECT_EQ(g.space_key_min_score(), -1.0f);
  EXPECT_EQ(g.word_boundary_score(), 0.0f);

  const TapSpatialParams& t = params.tap_spatial_params();
  EXPECT_EQ(t.spatial_sigma(), 0.7f);
  EXPECT_EQ(t.non_literal_penalty(), -4.0f);
  EXPECT_EQ(t.untyped_letter_score(), -5.0f);
  EXPECT_EQ(t.untyped_punctuation_score(), -0.5f);
  EXPECT_EQ(t.repeated_tap_score(), -8.0f);
  EXPECT_EQ(t.spatial_score_floor(), -8.0f);
  EXPECT_EQ(t.min_key_score(), -8.0f);
  EXPECT_EQ(t.completion_penalty(), -2.0f);
  EXPECT_TRUE(t.allow_word_boundaries());
  EXPECT_EQ(t.unspaced_word_boundary_score(), 0.0f);
  EXPECT_EQ(t.space_tap_score(), -8.0f);

  TouchData touch;
  ASSERT_TRUE(touch.ParseFromString(""));
  // A default of true: a message without this field counts as a gesture, unlike a plain
  // zero-initialised bool.
  EXPECT_TRUE(touch.is_gesture());
  EXPECT_EQ(touch.points_size(), 0);
  TouchPoint point;
  ASSERT_TRUE(point.ParseFromString(""));
  // An absent code point reads as -1 on a touch point but as 0 on a Key, checked below.
  EXPECT_EQ(point.code_point(), -1);
  EXPECT_EQ(point.action(), TouchPoint::ACTION_DOWN);
  Key key;
  ASSERT_TRUE(key.ParseFromString(""));
  EXPECT_EQ(key.code_point(), 0);

  Config_SubDecoderConfig sub;
  ASSERT_TRUE(sub.ParseFromString(""));
  EXPECT_EQ(sub.num_top_results(), 18);
  EXPECT_EQ(sub.num_distinct_first_terms(), 0);
  EXPECT_EQ(sub.language_id(), 26);
  // Defaults reach through two absent levels: neither the decoder params nor the gesture params
  // exist here.
  EXPECT_EQ(sub.decoder_params().gesture_spatial_params().spatial_sigma(), 0.9f);
  EXPECT_EQ(sub.decoder_params().tap_spatial_params().spatial_sigma(), 0.7f);
  Config_DataInfo info;
  ASSERT_TRUE(info.ParseFromString(""));
  EXPECT_EQ(info.role(), Config_DataInfo::ROLE_LEXICON);
  EXPECT_EQ(info.data_type(), Config_DataInfo::TOKEN_DICTIONARY);
  EXPECT_EQ(&info.term_expander_config(), &Config_TermExpanderConfig::default_instance());
  Config config;
  ASSERT_TRUE(config.ParseFromString(""));
  EXPECT_EQ(config.decoder_config_size(), 0);
}

// A value equal to its default reads the same whether it is set or absent, so these checks rely on
// the has_ methods.
TEST_F(KeyboardMessagesTest, FieldsSetToTheirDefaultsArePresent) {
  DecoderParams params = Read<DecoderParams>("beam_size_default");
  EXPECT_TRUE(params.has_beam_size());
  EXPECT_FALSE(params.has_max_results());
  TouchPoint point = Read<TouchPoint>("code_point_minus_one");
  EXPECT_TRUE(point.has_code_point());
  EXPECT_EQ(point.code_point(), -1);
  Config_SubDecoderConfig sub = Read<Config_SubDecoderConfig>("sub_decoder_defaults_set");
  EXPECT_TRUE(sub.has_num_top_results() && sub.has_num_distinct_first_terms() &&
              sub.has_language_id());
  EXPECT_FALSE(sub.has_name());

  GestureSpatialParams g = Read<GestureSpatialParams>("gesture_two_byte_tags");
  EXPECT_TRUE(g.allow_word_boundaries());
  EXPECT_TRUE(g.word_boundary_at_space_key());
  // -1 is the default of this field, so presence is what shows that it was in the bytes.
  EXPECT_TRUE(g.has_space_key_min_score());
  EXPECT_EQ(g.word_boundary_score(), 0.5f);
  // 80 01 is a varint, low seven bits first: 0 + (1 << 7) = 128 = 16 << 3, which is field 16 with
  // wire type 0. Two hex pairs and a space make the five characters.
  EXPECT_EQ(Hex(g.SerializeAsString()).substr(0, 5), "80 01");
}

// Covers the states of a nested message: absent, present but empty, partly set, and merged from
// repeated occurrences.
TEST_F(KeyboardMessagesTest, NestedMessages) {
  DecoderParams sigma = Read<DecoderParams>("gesture_sigma_only");
  EXPECT_TRUE(sigma.has_gesture_spatial_params());
  EXPECT_EQ(sigma.gesture_spatial_params().spatial_sigma(), 1.2f);
  // Setting one nested field leaves its siblings at their own defaults.
  EXPECT_EQ(sigma.gesture_spatial_params().direction_sigma(), 0.7f);
  EXPECT_EQ(sigma.gesture_spatial_params().pause_time_threshold(), 200.0f);
  EXPECT_FALSE(sigma.has_tap_spatial_params());

  DecoderParams empty_tap = Read<DecoderParams>("tap_present_empty");
  EXPECT_TRUE(empty_tap.has_tap_spatial_params());
  EXPECT_EQ(empty_tap.tap_spatial_params().spatial_sigma(), 0.7f);

  // Two occurrences of gesture_spatial_params merge: both sigmas are kept.
  DecoderParams twice = Read<DecoderParams>("nested_twice");
  EXPECT_EQ(twice.gesture_spatial_params().spatial_sigma(), 1.2f);
  EXPECT_EQ(twice.gesture_spatial_params().direction_sigma(), 0.4f);
  EXPECT_EQ(twice.tap_spatial_params().spatial_sigma(), 0.5f);

  // A merge of a present but empty nested message marks the target's present.
  DecoderParams target;
  target.MergeFrom(empty_tap);
  EXPECT_TRUE(target.has_tap_spatial_params());

  DecoderDebug debug = Read<DecoderDebug>("touch_data_twice");
  // False cannot come from the default, so it shows that the value was carried over along with the
  // point.
  EXPECT_FALSE(debug.touch_data().is_gesture());
  ASSERT_EQ(debug.touch_data().points_size(), 1);
  EXPECT_EQ(debug.touch_data().points(0).action(), TouchPoint::ACTION_UP);
}

// An enum number the schema does not know is not stored in its field: the field stays absent and
// reads as its default, while tag and value go to the unknown fields. They are then written back,
// so data from a newer schema is not lost.
TEST_F(KeyboardMessagesTest, UnknownValuesAreKeptAndWrittenLast) {
  TouchPoint point = Read<TouchPoint>("unknown_action");
  EXPECT_FALSE(point.has_action());
  EXPECT_EQ(point.action(), TouchPoint::ACTION_DOWN);
  EXPECT_EQ(point.pointer_id(), 1);
  // 08 is field 1 with wire type 0 and 09 is the unlisted action number.
  EXPECT_EQ(Hex(point.unknown_fields()), "08 09");

  Config_DataInfo role = Read<Config_DataInfo>("unknown_role");
  EXPECT_FALSE(role.has_role());
  EXPECT_EQ(role.role(), Config_DataInfo::ROLE_LEXICON);
  EXPECT_EQ(role.data_type(), Config_DataInfo::DICTIONARY);
  EXPECT_EQ(role.data_id(), "id");
  Config_DataInfo type = Read<Config_DataInfo>("unknown_data_type");
  EXPECT_FALSE(type.has_data_type());
  EXPECT_EQ(type.role(), Config_DataInfo::ROLE_LANGUAGE_MODEL);

  GestureSpatialParams field5 = Read<GestureSpatialParams>("gesture_field_5");
  EXPECT_EQ(field5.spatial_sigma(), 1.2f);
  // 2d is 45 = 5 << 3 | 5, field 5 as a 32-bit value; the little-endian bytes after it are
  // 0x3f800000, the float 1.0.
  EXPECT_EQ(Hex(field5.unknown_fields()), "2d 00 00 80 3f");

  DecoderDebug debug = Read<DecoderDebug>("debug_field_10000");
  EXPECT_TRUE(debug.prediction_only());
  // The tag 80 f1 04 decodes to 0 + (113 << 7) + (4 << 14) = 80000 = 10000 << 3, field 10000 as a
  // varint, and 07 is its value.
  EXPECT_EQ(Hex(debug.unknown_fields()), "80 f1 04 07");
}

// Spot-checks the values put in by the builders against the Python bytes. Sizes are asserted
// before most indexed reads, because indexing past the end of a repeated field is undefined.
TEST_F(KeyboardMessagesTest, FullMessagesReadBack) {
  KeyboardLayout layout = Read<KeyboardLayout>("layout_full");
  EXPECT_EQ(layout.key_width(), 100.0f);
  EXPECT_EQ(layout.extra_float_3(), -3.0f);
  ASSERT_EQ(layout.keys_size(), 2);
  EXPECT_EQ(layout.keys(0).code_point(), 113);
  EXPECT_EQ(layout.keys(0).width(), 100.0f);
  EXPECT_EQ(layout.keys(0).extra_float_5(), 5.0f);
  EXPECT_EQ(layout.keys(1).code_point(), -1);
  EXPECT_EQ(layout.keys(1).x(), 1e30f);
  EXPECT_FALSE(layout.keys(1).has_y());

  TouchData touch = Read<TouchData>("touch_full");
  EXPECT_FALSE(touch.is_gesture());
  ASSERT_EQ(touch.points_size(), 3);
  EXPECT_EQ(touch.points(0).y(), -7.25f);
  EXPECT_EQ(touch.points(0).code_point(), 228);
  EXPECT_EQ(touch.points(0).extra_text(), "\xc3\xa4");
  EXPECT_EQ(touch.points(1).action(), TouchPoint::ACTION_OTHER_5);
  EXPECT_EQ(touch.points(1).pointer_id(), 3);
  EXPECT_EQ(touch.points(1).time(), 2147483647);
  // The builder set no code point on this point, so the default is read although its neighbour has
  // 228.
  EXPECT_EQ(touch.points(1).code_point(), -1);
  EXPECT_EQ(touch.points(2).time(), -5);

  DecoderParams params = Read<DecoderParams>("params_full");
  EXPECT_EQ(params.token_pool_size(), 5000);
  EXPECT_EQ(params.max_word_starts(), -1);
  EXPECT_TRUE(params.has_min_token_score());
  EXPECT_EQ(params.gesture_spatial_params().spatial_sigma(), 0.5f);
  EXPECT_EQ(params.gesture_spatial_params().word_boundary_score(), 13.5f);
  EXPECT_TRUE(params.gesture_spatial_params().has_word_boundary_at_space_key());
  EXPECT_EQ(params.tap_spatial_params().space_tap_score(), -9.25f);
  EXPECT_FALSE(params.tap_spatial_params().allow_word_boundaries());

  DecoderDebug debug = Read<DecoderDebug>("debug_full");
  ASSERT_EQ(debug.results_size(), 1);
  EXPECT_EQ(debug.results(0).word(), "new york");
  EXPECT_EQ(debug.results(0).spatial_score(), -1.5f);
  EXPECT_TRUE(debug.results(0).returned());
  ASSERT_EQ(debug.iterations_size(), 1);
  // Refers into `debug`, so it is valid as long as that message lives and is not modified.
  const DecoderDebug_Token& token = debug.iterations(0).tokens(0);
  EXPECT_EQ(token.previous_key(), " ");
  EXPECT_EQ(token.extra_texts_size(), 2);
  EXPECT_EQ(token.transit_score(), -8.0f);
  EXPECT_EQ(debug.iterations(0).word_end_threshold_2(), -9.0f);
  EXPECT_EQ(debug.candidates(0).last_iteration(), 4);
  EXPECT_TRUE(debug.has_prediction_only());
  EXPECT_TRUE(debug.touch_data().is_gesture());
  EXPECT_TRUE(debug.touch_data().points(0).has_time());

  Config config = Read<Config>("config_full");
  ASSERT_EQ(config.decoder_config_size(), 2);
  const Config_SubDecoderConfig& sub = config.decoder_config(0);
  EXPECT_EQ(sub.name(), "en");
  EXPECT_EQ(sub.decoder_params().beam_size(), 50);
  EXPECT_EQ(sub.language_id(), 0);
  ASSERT_EQ(sub.data_info_size(), 2);
  EXPECT_EQ(sub.data_info(0).role(), Config_DataInfo::ROLE_LANGUAGE_MODEL);
  EXPECT_EQ(sub.data_info(0).word_id_table_data_id(), "ids");
  EXPECT_EQ(sub.data_info(0).term_expander_config().setting_id(), "expansion");
  EXPECT_EQ(sub.data_info(1).data_type(), Config_DataInfo::DICTIONARY);
  EXPECT_FALSE(sub.data_info(1).has_term_expander_config());
  EXPECT_EQ(config.decoder_config(1).num_top_results(), 18);

  KeyboardLayout merged = Read<KeyboardLayout>("layout_merged");
  ASSERT_EQ(merged.keys_size(), 3);
  // Merged keys keep their order, the target's first: 97, 98, 99.
  EXPECT_EQ(merged.keys(2).code_point(), 99);
  EXPECT_EQ(merged.key_width(), 10.0f);
}

// Clear must bring back the schema's defaults rather than zeros, and must drop unknown fields too;
// an empty serialization shows that neither set fields nor unknown bytes are left.
TEST_F(KeyboardMessagesTest, ClearRestoresDefaultsAndDropsUnknownBytes) {
  TouchPoint point = Read<TouchPoint>("unknown_action");
  point.set_code_point(7);
  point.Clear();
  EXPECT_EQ(point.code_point(), -1);
  EXPECT_EQ(point.pointer_id(), 0);
  EXPECT_EQ(point.SerializeAsString(), "");

  TouchData touch = Read<TouchData>("touch_full");
  touch.Clear();
  // The message held false before, so true shows the default being restored.
  EXPECT_TRUE(touch.is_gesture());
  EXPECT_EQ(touch.points_size(), 0);

  Config config = Read<Config>("config_full");
  Config_SubDecoderConfig* sub = config.mutable_decoder_config(0);
  // The address is kept to compare after Clear, so `sub` and its nested message must not be
  // replaced in between.
  const DecoderParams* params = &sub->decoder_params();
  // Unknown fields are held as raw wire bytes, so what is appended has to be a whole field: 38 is
  // field 7 with wire type 0, and 01 its value.
  sub->mutable_unknown_fields()->append(Unhex("38 01"));
  sub->Clear();
  EXPECT_EQ(sub->num_top_results(), 18);
  EXPECT_EQ(sub->num_distinct_first_terms(), 0);
  EXPECT_EQ(sub->language_id(), 26);
  EXPECT_EQ(sub->data_info_size(), 0);
  EXPECT_FALSE(sub->has_decoder_params());
  // The nested message is cleared in place, not freed.
  EXPECT_EQ(sub->mutable_decoder_params(), params);
  // The reused object held 50 before, so 100 shows that its contents were reset as well.
  EXPECT_EQ(sub->decoder_params().beam_size(), 100);
  // The mutable call above marked the nested message present again. Without this step the
  // serialization would hold its tag and a zero length instead of being empty.
  sub->clear_decoder_params();
  EXPECT_EQ(sub->SerializeAsString(), "");

  DecoderParams full = Read<DecoderParams>("params_full");
  full.Clear();
  // Clearing the outer message also hides the nested value: the sigma was 0.5 and reads as 0.9
  // again.
  EXPECT_EQ(full.gesture_spatial_params().spatial_sigma(), 0.9f);
  EXPECT_EQ(full.SerializeAsString(), "");
  DecoderDebug debug = Read<DecoderDebug>("debug_field_10000");
  debug.Clear();
  EXPECT_EQ(debug.SerializeAsString(), "");
}

}  // namespace
}  // namespace decoder
}  // namespace keyboard
