// Wire-form tests of the RecognizerSpec, bundle, service and trie header schemas.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "i18n/input/engine/hmm/proto/wire_test_util.h"
#include "research/handwriting/proto/hw_schema_test_util.h"
#include "research/handwriting/proto/recognizer_bundle.pb.h"
#include "research/handwriting/proto/recognizer_spec.pb.h"
#include "research/handwriting/proto/service.pb.h"
#include "research/handwriting/proto/trie.pb.h"

namespace research_handwriting {
namespace {

using google::protobuf::MessageLite;
using hmm_schema_testing::FloatBits;
using hmm_schema_testing::Hex;
using hmm_schema_testing::ProtocDecode;
using hmm_schema_testing::ProtocEncode;
using hmm_schema_testing::Unhex;
using hw_schema_testing::DefaultsCase;
using hw_schema_testing::DoubleBits;
using hw_schema_testing::ExpectDefaultsCase;
using hw_schema_testing::ExpectShapeFixture;
using hw_schema_testing::ExpectUnknownCase;
using hw_schema_testing::Tag;
using hw_schema_testing::UnknownCase;

// These paths are macros, not constants, so they stay plain string literals that the table rows
// and the calls to protoc helpers below can take directly. Each names the .proto that declares the
// message of the row or call it is used in, so a row whose message moves to another schema needs
// its macro changed too.
#define RECOGNIZER_SPEC_PROTO "research/handwriting/proto/recognizer_spec.proto"
#define BUNDLE "research/handwriting/proto/recognizer_bundle.proto"
#define SERVICE "research/handwriting/proto/service.proto"
#define TRIE "research/handwriting/proto/trie.proto"

// Declares the typed reference m that the checks of a table row read. It only works where the
// parameter is called base, and once per scope because it introduces the name m. The static_cast
// is not checked at run time, so T has to be the very type whose default_instance() stands in the
// same row; a row copied with the old type would still compile.
#define AS(T) const T& m = static_cast<const T&>(base)

// ---------------------------------------------------------------------------------------------
// Defaults.

void ExpectRecognizerSpecDefaults(const RecognizerSpec& m) {
  // The expected values are literals written out here, not read from the schema, so changing a
  // default in the .proto makes this function fail until it is changed here as well. It takes a
  // typed message because the check callbacks only receive a MessageLite.
  EXPECT_EQ(m.recognizer_type(), "");
  EXPECT_EQ(m.languages_size(), 0);
  EXPECT_FALSE(m.forced_alignment());
  EXPECT_TRUE(m.option_4());
  EXPECT_EQ(m.option_5(), "");
  // Both sides of a double comparison go through DoubleBits, and float fields go through
  // FloatBits, so the literal has to have the field's own type: 0.0 here, 0.0f for option_9.
  // Mixing them up would compare representations of different widths.
  EXPECT_EQ(DoubleBits(m.option_6()), DoubleBits(0.0));
  EXPECT_EQ(m.wordlm_path(), "");
  EXPECT_EQ(FloatBits(m.option_9()), FloatBits(0.0f));
  EXPECT_EQ(DoubleBits(m.option_10()), DoubleBits(-2.0));
  EXPECT_EQ(DoubleBits(m.option_11()), DoubleBits(1.0));
  EXPECT_EQ(m.max_results(), 20);
  EXPECT_FALSE(m.has_decoder_weights());
  // Reading an absent submessage yields its default instance and does not create it, which is why
  // the size can be read right after has_decoder_weights() was false.
  EXPECT_EQ(m.decoder_weights().weight_size(), 0);
  // The owner of the weights message (the lattice schemas) gives 1.0.
  EXPECT_EQ(DoubleBits(m.decoder_weights().default_weight()), DoubleBits(1.0));
  EXPECT_EQ(DoubleBits(m.option_15()), DoubleBits(1e20));
  EXPECT_EQ(m.option_16(), 100000);
  EXPECT_EQ(m.beam_width(), 150);
  // The value 150 is readable while the field is unset. Callers that need to tell a configured
  // width of 150 from the default must ask has_beam_width(), since the getter returns the same
  // number in both cases.
  EXPECT_FALSE(m.has_beam_width());
  EXPECT_EQ(FloatBits(m.option_18()), FloatBits(1.0f));
  EXPECT_FALSE(m.option_19());
  EXPECT_TRUE(m.option_20());
  EXPECT_EQ(m.option_21(), "ink");
  EXPECT_EQ(m.feature_reader(), "");
  EXPECT_FALSE(m.option_23());
  EXPECT_EQ(DoubleBits(m.option_25()), DoubleBits(1e20));
  EXPECT_FALSE(m.has_ink_feature_settings());
  EXPECT_EQ(m.label_type(), "codepoints");
  EXPECT_FALSE(m.option_30());
  EXPECT_EQ(m.lm_path(), "");
  EXPECT_TRUE(m.option_32());
  EXPECT_FALSE(m.has_hmm_engine());
  EXPECT_FALSE(m.option_34());
  EXPECT_FALSE(m.has_i18n_lm_spec());
  EXPECT_EQ(m.option_38_size(), 0);
  EXPECT_FALSE(m.option_39());
  EXPECT_EQ(m.wordlist_path(), "");
  EXPECT_EQ(m.num_threads(), 0);
  EXPECT_EQ(m.wordlist_promotion_position(), 2);
  // Extensions follow the same presence rule as ordinary fields: both are absent on a fresh spec,
  // and GetExtension still returns a readable default message. The zeqo_spec read gives true
  // because produce_garbage defaults to true in ZeqoSpec, which the ZeqoSpec row checks on the
  // message itself.
  EXPECT_FALSE(m.HasExtension(overlapping_spec));
  EXPECT_FALSE(m.HasExtension(zeqo_spec));
  EXPECT_TRUE(m.GetExtension(zeqo_spec).produce_garbage()) << "absent reads the default";
}

void ExpectOverlappingSpecDefaults(const OverlappingSpec& m) {
  EXPECT_EQ(m.base_recognizer_size(), 0);
  EXPECT_EQ(m.option_3(), 10);
  EXPECT_FALSE(m.enable_relative_size());
  EXPECT_FALSE(m.option_5());
  EXPECT_FALSE(m.enable_whitespace());
  EXPECT_EQ(DoubleBits(m.unigram_space_gap_factor()), DoubleBits(1.4));
  EXPECT_TRUE(m.enable_spatial_substroke_order());
  // The Segmenter enum is used by two fields with different defaults. This direct field reads
  // STROKE_BOUNDARY when unset, while the segmenter inside an absent segmenter_spec reads
  // MINIMA_AND_BETWEEN, checked further down. Code that picks between the two has to look at
  // has_segmenter_spec() first, because an absent nested spec still gives a plausible segmenter.
  EXPECT_EQ(m.segmenter(), SegmenterSpec::STROKE_BOUNDARY);
  EXPECT_TRUE(m.option_10());
  EXPECT_EQ(DoubleBits(m.option_11()), DoubleBits(1000000.0));
  EXPECT_EQ(m.max_substrokes_per_edge(), 9);
  EXPECT_FALSE(m.return_preprocessed_ink());
  EXPECT_EQ(DoubleBits(m.option_16()), DoubleBits(0.0));
  EXPECT_EQ(m.max_labels_per_edge(), 20);
  EXPECT_FALSE(m.enable_cut_features());
  EXPECT_EQ(m.option_22(), "");
  EXPECT_EQ(m.option_24(), 1);
  EXPECT_EQ(DoubleBits(m.prune_ratio()), DoubleBits(0.0));
  EXPECT_EQ(m.option_29(), 1);
  EXPECT_FALSE(m.decode_on_device());
  // The default is CHOICE_1, so the table text sets CHOICE_0 to get a value that differs from it.
  EXPECT_EQ(m.option_32(), OverlappingSpec::CHOICE_1);
  EXPECT_FALSE(m.has_segmenter_spec());
  EXPECT_EQ(m.segmenter_spec().segmenter(), SegmenterSpec::MINIMA_AND_BETWEEN);
  EXPECT_TRUE(m.enable_written_order());
  EXPECT_EQ(m.edge_cache_size(), 0);
  EXPECT_FALSE(m.pairwise_reordering_swapping());
  // The left weight has a non-zero default and the top weight a zero one, so an unset pair reads
  // 0.75 and 0, not two equal weights.
  EXPECT_EQ(FloatBits(m.spatial_order_left_weight()), FloatBits(0.75f));
  EXPECT_EQ(FloatBits(m.spatial_order_top_weight()), FloatBits(0.0f));
  EXPECT_FALSE(m.enable_substroke_time_order());
  EXPECT_FALSE(m.strip_ink_features());
  EXPECT_TRUE(m.segmentation_in_codepoints());
  EXPECT_EQ(m.additional_segmenter_spec_size(), 0);
  EXPECT_EQ(m.option_53(), 0);
}

void ExpectSegmenterSpecDefaults(const SegmenterSpec& m) {
  EXPECT_EQ(m.classifier_segmenter_classifier(), "");
  // For this field, and for the two enable_ fields at the end, only presence is checked. An unset
  // flag and one set to false both read false through a getter whose default is false, so has_ is
  // the call that separates them.
  EXPECT_FALSE(m.has_classifier_segmenter_num_strokes_before());
  EXPECT_EQ(DoubleBits(m.classifier_segmenter_cut_threshold()), DoubleBits(0.0));
  EXPECT_EQ(m.segmenter(), SegmenterSpec::MINIMA_AND_BETWEEN);
  // The same field is compared once by name and once by number. The name would still match after
  // the enumerators were renumbered, but messages already serialized store the 4, so the number is
  // pinned separately.
  EXPECT_EQ(m.segmenter(), 4);
  EXPECT_FALSE(m.has_post_filtering_base_segmenter_spec());
  EXPECT_EQ(m.post_filtering_cut_types_used_size(), 0);
  EXPECT_EQ(m.max_cuts_between(), 1);
  EXPECT_EQ(m.min_points_between_cuts(), 3);
  EXPECT_EQ(FloatBits(m.matra_threshold()), FloatBits(3.5f));
  EXPECT_FALSE(m.matra_alternative_strategy());
  EXPECT_FALSE(m.has_classifier_spec());
  EXPECT_EQ(m.segmenter_ids_size(), 0);
  EXPECT_FALSE(m.has_enable_spatial_substroke_order());
  EXPECT_FALSE(m.has_enable_written_order());
}

void ExpectImageKnnDefaults(const ImageKNNSpec& m) {
  // The true defaults below are the ones to watch when editing the table: the matching row sets
  // option_9, option_10, option_12 and option_15 to false, since setting them to true would leave
  // nothing for a reset to restore.
  EXPECT_EQ(m.option_1_size(), 0);
  EXPECT_EQ(m.option_2(), 3);
  EXPECT_EQ(DoubleBits(m.option_3()), DoubleBits(400.0));
  EXPECT_EQ(m.option_4(), "squaredeuclidean");
  EXPECT_EQ(m.option_6(), 32);
  EXPECT_EQ(m.option_7(), 3);
  EXPECT_EQ(m.option_8(), 32);
  EXPECT_TRUE(m.option_9());
  EXPECT_TRUE(m.option_10());
  EXPECT_EQ(m.option_11(), 0);
  EXPECT_TRUE(m.option_12());
  EXPECT_TRUE(m.option_15());
  EXPECT_EQ(m.option_16(), "");
}

// Each row holds a prototype, the .proto that declares it, the message name without its package, a
// text that sets fields, and a callback that checks the defaults. The text should mostly use
// values unlike the defaults, for example max_results: 5 against 20, because a field left at its
// default value cannot show that a reset took place. The prototypes are the static default
// instances, so the table owns nothing.
const DefaultsCase kDefaultsCases[] = {
    {&RecognizerSpecs::default_instance(), RECOGNIZER_SPEC_PROTO, "RecognizerSpecs",
     R"pb(specs { recognizer_type: "x" }
          option_2: true)pb",
     [](const MessageLite& base) {
       // The local m comes from this macro, and the callback's parameter has to keep the name base
       // for it to compile.
       AS(RecognizerSpecs);
       EXPECT_EQ(m.specs_size(), 0);
       EXPECT_FALSE(m.option_2());
     }},
    {&RecognizerSpec::default_instance(), RECOGNIZER_SPEC_PROTO, "RecognizerSpec",
     R"pb(recognizer_type: "overlapping"
          languages: "zh"
          forced_alignment: true
          option_4: false
          option_5: ""
          option_6: 1
          wordlm_path: ""
          option_9: 2
          option_10: 3
          option_11: 4
          max_results: 5
          decoder_weights { default_weight: 0 }
          option_15: 6
          option_16: 7
          beam_width: 120
          option_18: 8
          option_19: true
          option_20: false
          option_21: ""
          feature_reader: "BUNDLED"
          option_23: true
          option_25: 9
          ink_feature_settings { bitmap_height: 8 }
          label_type: "graphemes"
          option_30: true
          lm_path: "BUNDLED"
          option_32: false
          hmm_engine { insert_word_markers: true }
          option_34: true
          i18n_lm_spec { option_1: "a" }
          option_38: "b"
          option_39: true
          wordlist_path: "BUNDLED"
          num_threads: 2
          wordlist_promotion_position: 3
          [research_handwriting.overlapping_spec] { max_substrokes_per_edge: 11 }
          [research_handwriting.zeqo_spec] { produce_garbage: false })pb",
     [](const MessageLite& base) {
       // The callback only narrows the type and hands over to the long list of checks above. Its
       // failures are therefore reported with the line numbers of that function and not of this
       // row.
       ExpectRecognizerSpecDefaults(static_cast<const RecognizerSpec&>(base));
     }},
    {&VantrelHmmEngine::default_instance(), RECOGNIZER_SPEC_PROTO, "VantrelHmmEngine",
     R"pb(engine_setting { engine_id: "e" }
          native_engine_pointer: 5
          insert_word_markers: true
          pre_context_last_word_only: true
          use_plain_input_type: true)pb",
     [](const MessageLite& base) {
       AS(VantrelHmmEngine);
       EXPECT_FALSE(m.has_engine_setting());
       EXPECT_EQ(m.native_engine_pointer(), 0);
       EXPECT_FALSE(m.insert_word_markers());
       EXPECT_FALSE(m.pre_context_last_word_only());
       EXPECT_FALSE(m.use_plain_input_type());
     }},
    {&VantrelHmmEngineSetting::default_instance(), RECOGNIZER_SPEC_PROTO, "VantrelHmmEngineSetting",
     R"pb(engine_id: "e"
          data_scheme { bundle_library: "x" }
          setting_scheme {})pb",
     [](const MessageLite& base) {
       AS(VantrelHmmEngineSetting);
       EXPECT_EQ(m.engine_id(), "");
       EXPECT_FALSE(m.has_data_scheme());
       EXPECT_FALSE(m.has_setting_scheme());
       // An absent data_scheme is read through its default instance, and serializing that gives no
       // bytes. This covers the whole submessage at once without listing its fields.
       EXPECT_EQ(m.data_scheme().SerializeAsString(), "");
     }},
    {&OverlappingSpec::default_instance(), RECOGNIZER_SPEC_PROTO, "OverlappingSpec",
     R"pb(base_recognizer { recognizer_type: "zeqo" }
          option_3: 1
          unigram_space_gap_factor: 2
          enable_spatial_substroke_order: false
          option_10: false
          option_11: 3
          max_substrokes_per_edge: 11
          option_16: 0.8
          max_labels_per_edge: 4
          option_24: 5
          prune_ratio: 0.5
          option_29: 6
          option_32: CHOICE_0
          segmenter_spec { segmenter: NO }
          enable_written_order: false
          spatial_order_left_weight: 0.5
          segmentation_in_codepoints: false
          decode_on_device: true
          additional_segmenter_spec {})pb",
     [](const MessageLite& base) {
       // The text of this row sets option_32 to CHOICE_0 and the three flags with true defaults,
       // among others, to false, so the checks called here see the opposite value if anything is
       // carried over.
       ExpectOverlappingSpecDefaults(static_cast<const OverlappingSpec&>(base));
     }},
    {&OverlappingSpec::SubstrokesForChar::default_instance(), RECOGNIZER_SPEC_PROTO,
     "OverlappingSpec.SubstrokesForChar", R"pb(character: "a" substrokes: 2)pb",
     [](const MessageLite& base) {
       AS(OverlappingSpec::SubstrokesForChar);
       EXPECT_EQ(m.character(), "");
       EXPECT_EQ(DoubleBits(m.substrokes()), DoubleBits(0.0));
     }},
    {&OverlappingSpec::SubstrokesForChars::default_instance(), RECOGNIZER_SPEC_PROTO,
     "OverlappingSpec.SubstrokesForChars",
     R"pb(substrokes_for_char { character: "a" substrokes: 2 })pb",
     [](const MessageLite& base) {
       // With a single check there is no need for the name m, so the cast is written in place. The
       // condition is the same as with the macro: the row's prototype must be of this type.
       EXPECT_EQ(
           static_cast<const OverlappingSpec::SubstrokesForChars&>(base).substrokes_for_char_size(),
           0);
     }},
    {&SegmenterSpec::default_instance(), RECOGNIZER_SPEC_PROTO, "SegmenterSpec",
     R"pb(classifier_segmenter_classifier: "BUNDLED"
          classifier_segmenter_num_strokes_before: 3
          classifier_segmenter_cut_threshold: -1
          segmenter: CLASSIFIER
          max_cuts_between: 2
          min_points_between_cuts: 4
          matra_threshold: 1
          segmenter_ids: 1
          post_filtering_cut_types_used: MINIMUM
          enable_written_order: false)pb",
     [](const MessageLite& base) {
       // The row sets enable_written_order to false explicitly. The value alone would not reveal a
       // leftover, so the has_enable_written_order() check is what detects it.
       ExpectSegmenterSpecDefaults(static_cast<const SegmenterSpec&>(base));
     }},
    {&LanguageRestrict::default_instance(), RECOGNIZER_SPEC_PROTO, "LanguageRestrict",
     R"pb(language: "en" filename: "f" charset_as_in_charclasses: "abc")pb",
     [](const MessageLite& base) {
       AS(LanguageRestrict);
       EXPECT_EQ(m.language(), "");
       EXPECT_EQ(m.filename(), "");
       EXPECT_EQ(m.charset_as_in_charclasses(), "");
     }},
    {&LstmSpec::default_instance(), RECOGNIZER_SPEC_PROTO, "LstmSpec", R"pb(option_1: "a"
                                                                            option_5: 1)pb",
     [](const MessageLite& base) {
       AS(LstmSpec);
       EXPECT_EQ(m.option_1(), "");
       // The default is 20 and the row's text sets 1, so an untouched or cleared message is told
       // apart from the parsed one.
       EXPECT_EQ(m.option_5(), 20);
       EXPECT_FALSE(m.option_6());
     }},
    {&ZeqoSpec::default_instance(), RECOGNIZER_SPEC_PROTO, "ZeqoSpec",
     R"pb(classifier_name: "BUNDLED"
          produce_garbage: false
          produce_characters: false
          option_8: 1
          language_restrict { language: "en" }
          feature_type: BITMAP)pb",
     [](const MessageLite& base) {
       AS(ZeqoSpec);
       EXPECT_FALSE(m.has_classifier_spec());
       EXPECT_EQ(m.classifier_name(), "");
       // Both produce_ flags default to true, and the row turns them off. An absent zeqo_spec
       // extension on a RecognizerSpec therefore reads as producing both.
       EXPECT_TRUE(m.produce_garbage());
       EXPECT_TRUE(m.produce_characters());
       EXPECT_EQ(FloatBits(m.option_6()), FloatBits(0.0f));
       EXPECT_EQ(m.option_7(), 0);
       EXPECT_EQ(FloatBits(m.option_8()), FloatBits(0.5f));
       EXPECT_EQ(m.language_restrict_size(), 0);
       EXPECT_EQ(m.feature_type_size(), 0);
     }},
    {&ImageKNNSpec::default_instance(), RECOGNIZER_SPEC_PROTO, "ImageKNNSpec",
     R"pb(option_1: "a"
          option_2: 1
          option_3: 2
          option_4: ""
          option_6: 3
          option_7: 4
          option_8: 5
          option_9: false
          option_10: false
          option_12: false
          option_15: false
          option_16: "b")pb",
     [](const MessageLite& base) {
       ExpectImageKnnDefaults(static_cast<const ImageKNNSpec&>(base));
     }},
    {&SmallLoglinRecognizerSpec::default_instance(), RECOGNIZER_SPEC_PROTO,
     "SmallLoglinRecognizerSpec", R"pb(option_1: "a"
                                       language_restrict { language: "en" })pb",
     [](const MessageLite& base) {
       AS(SmallLoglinRecognizerSpec);
       EXPECT_EQ(m.option_1(), "");
       EXPECT_EQ(m.language_restrict_size(), 0);
     }},
    {&DelegatorSpec::default_instance(), RECOGNIZER_SPEC_PROTO, "DelegatorSpec",
     R"pb(option_1: "a" option_2: 1 option_4: "b")pb",
     [](const MessageLite& base) {
       AS(DelegatorSpec);
       EXPECT_EQ(m.option_1(), "");
       // An integral-looking default on a double field: the text's 1 is read as 1.0, and the
       // default has to come back as 100000.0 with exact equality.
       EXPECT_EQ(DoubleBits(m.option_2()), DoubleBits(100000.0));
     }},
    {&SingletonSpec::default_instance(), RECOGNIZER_SPEC_PROTO, "SingletonSpec",
     R"pb(spec { recognizer_type: "x" })pb",
     [](const MessageLite& base) {
       EXPECT_FALSE(static_cast<const SingletonSpec&>(base).has_spec());
     }},
    {&FileSpec::default_instance(), RECOGNIZER_SPEC_PROTO, "FileSpec", R"pb(option_1: "a")pb",
     [](const MessageLite& base) { EXPECT_EQ(static_cast<const FileSpec&>(base).option_1(), ""); }},
    {&CombinerSpec::default_instance(), RECOGNIZER_SPEC_PROTO, "CombinerSpec",
     R"pb(specs { recognizer_type: "x" }
          option_3: CHOICE_3
          option_8: 1
          option_11: 1
          spec_10 { recognizer_type: "y" }
          option_101: 1
          option_104: 2)pb",
     [](const MessageLite& base) {
       AS(CombinerSpec);
       EXPECT_EQ(m.specs_size(), 0);
       EXPECT_EQ(m.option_3(), CombinerSpec::CHOICE_0);
       EXPECT_EQ(m.option_8(), 2);
       EXPECT_EQ(m.option_11(), 3);
       EXPECT_FALSE(m.has_spec_10());
       // option_101 is repeated, so it has no default value or has_ call; an empty list is its
       // unset state.
       EXPECT_EQ(m.option_101_size(), 0);
       EXPECT_EQ(DoubleBits(m.option_104()), DoubleBits(0.0));
     }},
    {&BundleSpec::default_instance(), RECOGNIZER_SPEC_PROTO, "BundleSpec", R"pb(option_1: "a"
                                                                                option_3: CHOICE_1
                                                                                option_5: "b")pb",
     [](const MessageLite& base) {
       AS(BundleSpec);
       EXPECT_EQ(m.option_1(), "");
       EXPECT_EQ(m.option_3(), BundleSpec::CHOICE_0);
       EXPECT_EQ(m.option_5(), "");
     }},
    {&MapreduceRecognizerSpec::default_instance(), RECOGNIZER_SPEC_PROTO, "MapreduceRecognizerSpec",
     R"pb(spec { recognizer_type: "x" }
          option_2: false
          option_3: true
          option_4: 1
          option_5: false
          option_6: 2
          option_7: 3
          option_8: false
          option_9: true)pb",
     [](const MessageLite& base) {
       AS(MapreduceRecognizerSpec);
       EXPECT_FALSE(m.has_spec());
       // The row flips each boolean against its default, with option_2, option_5 and option_8
       // going from true to false and option_3 and option_9 from false to true. Both directions
       // are needed, because clearing everything to zero would be right for the second group and
       // wrong for the first.
       EXPECT_TRUE(m.option_2());
       EXPECT_FALSE(m.option_3());
       EXPECT_EQ(m.option_4(), 0);
       EXPECT_TRUE(m.option_5());
       EXPECT_EQ(m.option_6(), 20);
       EXPECT_EQ(m.option_7(), 40);
       EXPECT_TRUE(m.option_8());
       EXPECT_FALSE(m.option_9());
     }},
    {&VarkelSpec::default_instance(), RECOGNIZER_SPEC_PROTO, "VarkelSpec",
     R"pb(ink_feature_settings {}
          option_2: "a"
          option_3: "b")pb",
     [](const MessageLite& base) {
       AS(VarkelSpec);
       EXPECT_FALSE(m.has_ink_feature_settings());
       EXPECT_EQ(m.option_2(), "");
     }},
    {&I18NLMSpec::default_instance(), RECOGNIZER_SPEC_PROTO, "I18NLMSpec", R"pb(option_1: "a"
                                                                                model_reader: ""
                                                                                option_5: 1)pb",
     [](const MessageLite& base) {
       AS(I18NLMSpec);
       EXPECT_EQ(m.option_1(), "");
       // The default is a non-empty string and the text sets the field to an empty one. An
       // explicit empty string is a value of its own: after parsing it must win over the default,
       // and after clearing the reader name must return.
       EXPECT_EQ(m.model_reader(), "ComposedNGramModelReader");
       EXPECT_EQ(FloatBits(m.option_5()), FloatBits(0.1f));
     }},
    {&NoteSpec::default_instance(), RECOGNIZER_SPEC_PROTO, "NoteSpec",
     R"pb(spec { recognizer_type: "x" }
          option_2: "manual")pb",
     [](const MessageLite& base) {
       AS(NoteSpec);
       EXPECT_FALSE(m.has_spec());
       EXPECT_EQ(m.option_2(), "auto");
     }},
    {&RecognizerBundle::default_instance(), BUNDLE, "RecognizerBundle",
     R"pb(spec { recognizer_type: "x" }
          ink_reader {
            alphabet {}
            feature_extractor {}
          }
          char_classifier: "c"
          char_classes: "lower_zh a"
          option_5: "o"
          segmenter_classifier: "s")pb",
     [](const MessageLite& base) {
       AS(RecognizerBundle);
       EXPECT_FALSE(m.has_spec());
       EXPECT_FALSE(m.has_ink_reader());
       // Checks a true default behind an absent ink_reader. Reading through the getter does not
       // make the reader present, so a has_ink_reader() call afterwards would still be false.
       EXPECT_TRUE(m.ink_reader().produce_characters());
       EXPECT_EQ(m.char_classifier(), "");
       EXPECT_EQ(m.char_classes(), "");
       EXPECT_EQ(m.segmenter_classifier(), "");
     }},
    {&SingleCharacterRecognizerBundle::default_instance(), BUNDLE,
     "SingleCharacterRecognizerBundle", R"pb(ink_reader {
                                               alphabet {}
                                               feature_extractor {}
                                             }
                                             option_2: "b"
                                             option_4: 4)pb",
     [](const MessageLite& base) {
       AS(SingleCharacterRecognizerBundle);
       EXPECT_FALSE(m.has_ink_reader());
       EXPECT_EQ(m.option_2(), "");
       EXPECT_EQ(m.option_4(), 0);
     }},
    {&DebugInfo::default_instance(), SERVICE, "DebugInfo",
     R"pb(ink { language: "x" }
          image { width: 0 height: 0 pixels: "" }
          text: "t")pb",
     [](const MessageLite& base) {
       AS(DebugInfo);
       EXPECT_FALSE(m.has_ink());
       EXPECT_FALSE(m.has_image());
       EXPECT_EQ(m.text(), "");
     }},
    {&RecognitionRequest::default_instance(), SERVICE, "RecognitionRequest",
     R"pb(ink {}
          feedback: "f"
          cuts {}
          substroke_ids: 1
          option_17: 3
          forced_alignment_labels: "a"
          enable_external_segmentation: true)pb",
     [](const MessageLite& base) {
       AS(RecognitionRequest);
       EXPECT_FALSE(m.has_ink());
       EXPECT_FALSE(m.has_cuts());
       EXPECT_EQ(m.substroke_ids_size(), 0);
       // The default -1 differs from the zero that an integer field has without a declared
       // default, so an unset field can be told from an explicit 0 by value.
       EXPECT_EQ(m.option_17(), -1);
       EXPECT_EQ(m.forced_alignment_labels_size(), 0);
       EXPECT_FALSE(m.enable_external_segmentation());
     }},
    {&ExternalInkRange::default_instance(), SERVICE, "ExternalInkRange",
     R"pb(start_stroke: 1 start_point: 2 end_stroke: 3 end_point: 4)pb",
     [](const MessageLite& base) {
       AS(ExternalInkRange);
       EXPECT_EQ(m.start_stroke(), 0);
       EXPECT_EQ(m.end_point(), 0);
     }},
    {&ExternalSegment::default_instance(), SERVICE, "ExternalSegment",
     R"pb(label: "a"
          ink_range { start_stroke: 0 start_point: 0 end_stroke: 0 end_point: 1 })pb",
     [](const MessageLite& base) {
       AS(ExternalSegment);
       EXPECT_EQ(m.label(), "");
       EXPECT_EQ(m.ink_range_size(), 0);
     }},
    {&ExternalSegmentation::default_instance(), SERVICE, "ExternalSegmentation",
     R"pb(segment { label: "a" })pb",
     [](const MessageLite& base) {
       EXPECT_EQ(static_cast<const ExternalSegmentation&>(base).segment_size(), 0);
     }},
    {&RecognitionResult::default_instance(), SERVICE, "RecognitionResult",
     R"pb(label: "a"
          score: 1.5
          segmentation { cuts {} }
          costs { cost: 1 }
          external_segmentation {}
          option_6: "o")pb",
     [](const MessageLite& base) {
       AS(RecognitionResult);
       EXPECT_EQ(m.label(), "");
       EXPECT_EQ(FloatBits(m.score()), FloatBits(0.0f));
       EXPECT_FALSE(m.has_segmentation());
       // The segmentation is absent, yet its label_type reads "codepoints", the same default text
       // that RecognizerSpec has for its own label_type. The two are declared separately, so
       // changing one does not change the other.
       EXPECT_EQ(m.segmentation().label_type(), "codepoints");
       EXPECT_EQ(m.costs_size(), 0);
     }},
    {&RecognitionResult::Costs::default_instance(), SERVICE, "RecognitionResult.Costs",
     R"pb(cost: 1 cost: 2)pb",
     [](const MessageLite& base) {
       EXPECT_EQ(static_cast<const RecognitionResult::Costs&>(base).cost_size(), 0);
     }},
    {&Completion::default_instance(), SERVICE, "Completion", R"pb(option_1: "a" option_3: 1)pb",
     [](const MessageLite& base) {
       AS(Completion);
       EXPECT_EQ(m.option_1(), "");
       EXPECT_EQ(FloatBits(m.option_3()), FloatBits(0.0f));
     }},
    {&RecognitionResponse::default_instance(), SERVICE, "RecognitionResponse",
     R"pb(result { label: "a" score: 1 }
          debug_info { text: "t" }
          status: FAILURE
          ink {}
          lattice {}
          completion {}
          ink_hash: "0123456789abcdef"
          lattices {}
          option_11: "x")pb",
     [](const MessageLite& base) {
       AS(RecognitionResponse);
       EXPECT_EQ(m.result_size(), 0);
       EXPECT_FALSE(m.has_debug_info());
       // An unset status reads SUCCESS. A caller that must not mistake a response without a status
       // for a successful one has to check has_status() before using the value.
       EXPECT_FALSE(m.has_status());
       EXPECT_EQ(m.status(), RecognitionResponse::SUCCESS);
       EXPECT_FALSE(m.has_ink());
       EXPECT_FALSE(m.has_lattice());
       EXPECT_EQ(m.ink_hash(), "");
       EXPECT_EQ(m.lattices_size(), 0);
     }},
    {&RecognitionResponses::default_instance(), SERVICE, "RecognitionResponses",
     R"pb(response {})pb",
     [](const MessageLite& base) {
       EXPECT_EQ(static_cast<const RecognitionResponses&>(base).response_size(), 0);
     }},
    {&RecognizerInfoRequest::default_instance(), SERVICE, "RecognizerInfoRequest", "",
     [](const MessageLite&) {}},
    {&RecognizerInfoResponse::default_instance(), SERVICE, "RecognizerInfoResponse",
     R"pb(option_1: "a")pb",
     [](const MessageLite& base) {
       EXPECT_EQ(static_cast<const RecognizerInfoResponse&>(base).option_1_size(), 0);
     }},
    {&TrieParameters::default_instance(), TRIE, "TrieParameters",
     R"pb(quant_factors: 1
          vocab: "a"
          option_3: 1
          option_4: true
          option_5: true
          option_6: true
          num_nodes: 3
          depth: 2)pb",
     [](const MessageLite& base) {
       AS(TrieParameters);
       EXPECT_EQ(m.quant_factors_size(), 0);
       EXPECT_EQ(m.vocab_size(), 0);
       EXPECT_EQ(m.num_nodes(), 0);
       EXPECT_EQ(m.depth(), 0);
     }},
};

// Runs every row of the table. Almost all of the work is in ExpectDefaultsCase; only rows with an
// empty text are handled here.
TEST(HwRecognizerSchemaDefaultsTest, FreshParsedAndClearedMessagesReadTheDefaults) {
  for (const DefaultsCase& c : kDefaultsCases) {
    // An empty set_text marks a message without fields, currently the RecognizerInfoRequest row.
    // The test looks at the first character, so the text of a row must be a string and never null.
    // Giving that message a field later means giving the row a text and a real callback, or its
    // defaults stay unchecked.
    if (*c.set_text == '\0') {
      // A message without fields: nothing to set.
      EXPECT_EQ(c.prototype->GetTypeName(), std::string("research_handwriting.") + c.name);
      // New() on the prototype returns a heap object that the caller owns, hence the unique_ptr.
      // The prototype itself is a shared static instance and must not be deleted or changed.
      EXPECT_EQ(std::unique_ptr<MessageLite>(c.prototype->New())->SerializeAsString(), "");
      continue;
    }
    ExpectDefaultsCase(c);
  }
}

// ---------------------------------------------------------------------------------------------
// Extensions of RecognizerSpec.

struct ExtensionCase {
  // The text is also searched for in the output of protoc, after the package name, so an extension
  // declared inside a message carries that message's name, as in "BundleSpec.bundle_spec".
  const char* name;  // as protoc shows it
  // Repeats the number from the schema on purpose. The wire bytes are compared with a tag built
  // from this value, so renumbering an extension, which would make stored specs unreadable, fails
  // the test.
  int number;
  // Receives a spec that may already hold field 1 and other extensions, and must add its own
  // extension without clearing the rest. What it adds has to be complete, required fields
  // included, because the result goes through a checking parse.
  std::function<void(RecognizerSpec*)> set;
  // Runs on parsed and copied specs and may find other extensions next to its own. A failed ASSERT
  // in such a callback returns from the callback only, so the calling loop goes on with its next
  // statement.
  std::function<void(const RecognizerSpec&)> expect;
};

// The rows are not sorted by number. The consecutive-number test below goes through them by index
// up to a fixed 12, which is the number of rows here, so adding or removing a row means adjusting
// that bound as well.
const ExtensionCase kExtensionCases[] = {
    {"overlapping_spec", 19711918,
     [](RecognizerSpec* s) { s->MutableExtension(overlapping_spec)->set_option_3(4); },
     [](const RecognizerSpec& s) {
       ASSERT_TRUE(s.HasExtension(overlapping_spec));
       EXPECT_EQ(s.GetExtension(overlapping_spec).option_3(), 4);
     }},
    {"lstm_spec", 94273051,
     [](RecognizerSpec* s) { s->MutableExtension(lstm_spec)->set_option_5(7); },
     [](const RecognizerSpec& s) {
       ASSERT_TRUE(s.HasExtension(lstm_spec));
       EXPECT_EQ(s.GetExtension(lstm_spec).option_5(), 7);
     }},
    {"zeqo_spec", 19711919,
     [](RecognizerSpec* s) { s->MutableExtension(zeqo_spec)->set_classifier_name("BUNDLED"); },
     [](const RecognizerSpec& s) {
       ASSERT_TRUE(s.HasExtension(zeqo_spec));
       EXPECT_EQ(s.GetExtension(zeqo_spec).classifier_name(), "BUNDLED");
     }},
    {"image_knn_spec", 47790283,
     [](RecognizerSpec* s) { s->MutableExtension(image_knn_spec)->set_option_2(9); },
     [](const RecognizerSpec& s) {
       ASSERT_TRUE(s.HasExtension(image_knn_spec));
       EXPECT_EQ(s.GetExtension(image_knn_spec).option_2(), 9);
     }},
    {"small_loglin_recognizer_spec", 48781908,
     [](RecognizerSpec* s) {
       s->MutableExtension(small_loglin_recognizer_spec)->set_option_1("s");
     },
     [](const RecognizerSpec& s) {
       ASSERT_TRUE(s.HasExtension(small_loglin_recognizer_spec));
       EXPECT_EQ(s.GetExtension(small_loglin_recognizer_spec).option_1(), "s");
     }},
    {"delegator_spec", 19711920,
     [](RecognizerSpec* s) { s->MutableExtension(delegator_spec)->set_option_1("d"); },
     [](const RecognizerSpec& s) {
       ASSERT_TRUE(s.HasExtension(delegator_spec));
       EXPECT_EQ(s.GetExtension(delegator_spec).option_1(), "d");
     }},
    {"singleton_spec", 26857521,
     [](RecognizerSpec* s) {
       // The inner message is a RecognizerSpec too, so it needs its own recognizer_type. Without
       // it the outer spec would not count as initialized and the checking parse in the test would
       // fail.
       s->MutableExtension(singleton_spec)->mutable_spec()->set_recognizer_type("inner");
     },
     [](const RecognizerSpec& s) {
       ASSERT_TRUE(s.HasExtension(singleton_spec));
       EXPECT_EQ(s.GetExtension(singleton_spec).spec().recognizer_type(), "inner");
     }},
    {"file_spec", 19711921,
     [](RecognizerSpec* s) { s->MutableExtension(file_spec)->set_option_1("f"); },
     [](const RecognizerSpec& s) {
       ASSERT_TRUE(s.HasExtension(file_spec));
       EXPECT_EQ(s.GetExtension(file_spec).option_1(), "f");
     }},
    {"combiner_spec", 21571719,
     [](RecognizerSpec* s) { s->MutableExtension(combiner_spec)->set_option_8(5); },
     [](const RecognizerSpec& s) {
       ASSERT_TRUE(s.HasExtension(combiner_spec));
       EXPECT_EQ(s.GetExtension(combiner_spec).option_8(), 5);
     }},
    {"varkel_spec", 51205998,
     [](RecognizerSpec* s) {
       VarkelSpec* varkel = s->MutableExtension(varkel_spec);
       // VarkelSpec requires both the settings and option_2, as the two VarkelSpec rows of the
       // required-field table show. Calling the mutable_ accessor is enough to make the settings
       // present, even though they stay empty.
       varkel->mutable_ink_feature_settings();
       varkel->set_option_2("v");
     },
     [](const RecognizerSpec& s) {
       ASSERT_TRUE(s.HasExtension(varkel_spec));
       EXPECT_EQ(s.GetExtension(varkel_spec).option_2(), "v");
     }},
    {"note_spec", 81559715,
     [](RecognizerSpec* s) { s->MutableExtension(note_spec)->set_option_2("n"); },
     [](const RecognizerSpec& s) {
       ASSERT_TRUE(s.HasExtension(note_spec));
       EXPECT_EQ(s.GetExtension(note_spec).option_2(), "n");
     }},
    {"BundleSpec.bundle_spec", 83880410,
     [](RecognizerSpec* s) { s->MutableExtension(BundleSpec::bundle_spec)->set_option_4("b"); },
     [](const RecognizerSpec& s) {
       // This extension is declared inside the BundleSpec message, so its identifier is a static
       // member of that class and not a name in the namespace like the others.
       ASSERT_TRUE(s.HasExtension(BundleSpec::bundle_spec));
       EXPECT_EQ(s.GetExtension(BundleSpec::bundle_spec).option_4(), "b");
     }},
};

// Takes each extension through serialize, parse, copy and clear on its own, then asks protoc for
// the name it gives to the same bytes. Using one extension per spec keeps the position of its tag
// predictable.
TEST(HwRecognizerSchemaExtensionTest, EachExtensionRoundTripsUnderItsNumber) {
  for (const ExtensionCase& c : kExtensionCases) {
    SCOPED_TRACE(c.name);
    RecognizerSpec spec;
    // A one-character value gives field 1 exactly three bytes, 0a 01 72: tag, length and 'r'. The
    // offset 3 used on the serialized bytes below depends on this, so a longer string here would
    // break it.
    spec.set_recognizer_type("r");
    c.set(&spec);
    // With tag = number << 3 | 2 as a varint, overlapping_spec gives 19711918 * 8 + 2 = 157695346,
    // written as f2 fa 98 4b. From number 33554432 on the tag takes five bytes, as for lstm_spec,
    // so the compared length is taken from the expected tag and is not a constant.
    const std::string bytes = spec.SerializeAsString();
    // The field tag of the extension follows field 1.
    EXPECT_EQ(bytes.substr(3, Tag(c.number, 2).size()), Tag(c.number, 2));

    RecognizerSpec parsed;
    ASSERT_TRUE(parsed.ParseFromString(bytes));
    c.expect(parsed);
    // Writing the parsed spec again must give identical bytes. An extension that had been kept as
    // an unknown field could pass this too, which is why c.expect looks at the typed value first.
    EXPECT_EQ(Hex(parsed.SerializeAsString()), Hex(bytes));

    // The copy constructor has to carry the extensions along with the ordinary fields, and
    // c.expect runs on the copy to show it.
    RecognizerSpec copy(parsed);
    c.expect(copy);
    copy.Clear();
    // After Clear() the required field 1 is unset, so the partial form is used; the checking form
    // expects an initialized message. Empty output shows that the extension went away together
    // with the declared fields.
    EXPECT_EQ(copy.SerializePartialAsString(), "");

    // protoc decodes from the .proto, independently of the compiled classes. An extension it knows
    // is printed by its bracketed full name, an unknown one only as a bare number, so finding the
    // name proves that the number is registered to it.
    const std::string text =
        ProtocDecode(RECOGNIZER_SPEC_PROTO, "research_handwriting.RecognizerSpec", bytes);
    EXPECT_NE(text.find(std::string("[research_handwriting.") + c.name + "] {"), std::string::npos)
        << text;
  }
}

// The four numbers 19711918 to 19711921 belong to overlapping_spec, zeqo_spec, delegator_spec and
// file_spec. All four are set on one spec, so a mix-up between neighbours would show, which the
// one-at-a-time test cannot do.
TEST(HwRecognizerSchemaExtensionTest, ConsecutiveNumbersLandInFourTypes) {
  RecognizerSpec spec;
  spec.set_recognizer_type("r");
  // The bound is the row count of kExtensionCases. The filter picks the rows at index 0, 2, 5 and
  // 7 by number and leaves the others unset.
  for (int i = 0; i < 12; ++i) {
    if (kExtensionCases[i].number >= 19711918 && kExtensionCases[i].number <= 19711921) {
      kExtensionCases[i].set(&spec);
    }
  }
  RecognizerSpec parsed;
  ASSERT_TRUE(parsed.ParseFromString(spec.SerializeAsString()));
  // Counts the checks that really ran. Without it, a renumbered row would drop out of both loops
  // and the test would pass with fewer extensions.
  int seen = 0;
  for (const ExtensionCase& c : kExtensionCases) {
    if (c.number < 19711918 || c.number > 19711921) continue;
    c.expect(parsed);
    ++seen;
  }
  EXPECT_EQ(seen, 4);
  // lstm_spec sits between the chosen rows in the table but its number is outside the range, so it
  // must have stayed unset.
  EXPECT_FALSE(parsed.HasExtension(lstm_spec));
  // Written in number order after field 1.
  const std::string bytes = parsed.SerializeAsString();
  // Starting at 0 works because field 1 takes the start of the bytes, which puts the first
  // extension tag at offset 3.
  size_t last = 0;
  for (int number = 19711918; number <= 19711921; ++number) {
    const size_t at = bytes.find(Tag(number, 2));
    // npos is the largest size_t, so the order check that follows would accept a tag that was not
    // found. The assertion has to come first and end the test.
    ASSERT_NE(at, std::string::npos) << number;
    EXPECT_GT(at, last);
    last = at;
  }
}

TEST(HwRecognizerSchemaExtensionTest, UnknownNumberInTheRangeIsKeptAndWrittenLast) {
  // 5000 (in the extension range, not registered) before field 1 and file_spec.
  const std::string unknown = Tag(5000, 0) + Unhex("07");
  // Field 1 holds "r", then comes file_spec with a two-byte payload 0a 00, which is its field 1 as
  // an empty string. The payload is complete but short, so the length byte is 02.
  const std::string known = Unhex("0a 01 72") + Tag(19711921, 2) + Unhex("02 0a 00");
  RecognizerSpec spec;
  // The unknown field comes first in the input, encoded as c0 b8 02 07: 5000 * 8 + 0 = 40000 as a
  // varint, then the value 7. A checking parse accepts it, since unknown fields do not affect
  // initialization.
  ASSERT_TRUE(spec.ParseFromString(unknown + known));
  EXPECT_TRUE(spec.HasExtension(file_spec));
  // Although 5000 is smaller than 19711921, the field is written after file_spec. Unknown fields
  // are kept as a block apart from the known ones and appended at the end, so bytes containing
  // them need not come back in their original order.
  EXPECT_EQ(Hex(spec.SerializeAsString()), Hex(known + unknown));
  RecognizerSpec merged;
  // Merging into an empty spec has to bring the unknown field along, and it lands at the end
  // again.
  merged.MergeFrom(spec);
  EXPECT_EQ(Hex(merged.SerializeAsString()), Hex(known + unknown));
}

// ---------------------------------------------------------------------------------------------
// Required fields.

struct RequiredCase {
  // Appears in the trace of a failure. Some names refer to the row before, such as "that
  // segmenter" or "holding it", so the rows must keep their order for the names to make sense.
  const char* name;
  // Decides which class parses the bytes; a new object is made from it for each run. It may be an
  // outer message of the one that lacks a field, which is how the table checks that the
  // initialization test descends into nested messages.
  const MessageLite* prototype;
  std::function<std::string()> bytes;  // a partial message of the prototype's type
};

// A spec with its required field 1 set. Rows start from it when the gap is meant to lie deeper:
// with field 1 left out, the parse would fail for that reason and say nothing about the nested
// message.
RecognizerSpec NamedSpec() {
  RecognizerSpec spec;
  spec.set_recognizer_type("overlapping");
  return spec;
}

// Each row builds a message with at least one required field unset, at the top level or further
// down. The bytes have to come from a serializer, because the test also expects them back
// unchanged. A field that becomes optional in the schema makes its row fail, since the checking
// parse then succeeds.
const RequiredCase kRequiredCases[] = {
    {"RecognizerSpec without field 1, extensions complete", &RecognizerSpec::default_instance(),
     [] {
       RecognizerSpec spec;
       spec.MutableExtension(overlapping_spec)->set_max_substrokes_per_edge(3);
       // MutableExtension alone makes the extension present with an empty payload, so the spec
       // contains two extensions while field 1 is the only gap.
       spec.MutableExtension(zeqo_spec);
       return spec.SerializePartialAsString();
     }},
    {"CombinerSpec entry without field 1", &RecognizerSpec::default_instance(),
     [] {
       RecognizerSpec spec = NamedSpec();
       // The outer spec is complete. The gap is in an entry of a repeated field inside an
       // extension, which has languages but no recognizer_type, so the check has to walk through
       // both levels.
       spec.MutableExtension(combiner_spec)->add_specs()->add_languages("en");
       return spec.SerializePartialAsString();
     }},
    {"CombinerSpec spec_12 without field 1", &CombinerSpec::default_instance(),
     [] {
       CombinerSpec combiner;
       // The accessor call creates an empty but present submessage. Leaving spec_12 out entirely
       // would be valid, because a required field only counts inside a message that exists.
       combiner.mutable_spec_12();
       return combiner.SerializePartialAsString();
     }},
    {"base recognizer without field 1", &OverlappingSpec::default_instance(),
     [] {
       OverlappingSpec overlapping;
       overlapping.add_base_recognizer();
       return overlapping.SerializePartialAsString();
     }},
    {"SegmenterSpec classifier_spec missing field 2", &SegmenterSpec::default_instance(),
     [] {
       SegmenterSpec segmenter;
       // Sets string_1 and leaves string_2 out. The next row repeats this one level higher, to
       // show that the outer message does not count as initialized either.
       segmenter.mutable_classifier_spec()->set_string_1("c");
       return segmenter.SerializePartialAsString();
     }},
    {"OverlappingSpec with that segmenter", &OverlappingSpec::default_instance(),
     [] {
       OverlappingSpec overlapping;
       overlapping.mutable_segmenter_spec()->mutable_classifier_spec()->set_string_1("c");
       return overlapping.SerializePartialAsString();
     }},
    {"RecognizerSpec with that segmenter", &RecognizerSpec::default_instance(),
     [] {
       // Unlike the two rows before, this one sets string_2 and omits string_1, so both halves of
       // the classifier spec are shown to be required, here through an extension.
       RecognizerSpec spec = NamedSpec();
       spec.MutableExtension(overlapping_spec)
           ->mutable_segmenter_spec()
           ->mutable_classifier_spec()
           ->set_string_2("c");
       return spec.SerializePartialAsString();
     }},
    {"an additional segmenter with an incomplete base segmenter",
     &OverlappingSpec::default_instance(),
     [] {
       // The gap is three levels down: an additional segmenter, its base segmenter, and an empty
       // classifier_spec in it. SegmenterSpec contains itself through the base segmenter, so the
       // check has to recurse into the same type.
       OverlappingSpec overlapping;
       overlapping.add_additional_segmenter_spec()
           ->mutable_post_filtering_base_segmenter_spec()
           ->mutable_classifier_spec();
       return overlapping.SerializePartialAsString();
     }},
    {"SubstrokesForChar without substrokes", &OverlappingSpec::default_instance(),
     [] {
       OverlappingSpec overlapping;
       overlapping.mutable_substrokes_for_chars()->add_substrokes_for_char()->set_character("a");
       return overlapping.SerializePartialAsString();
     }},
    {"LanguageRestrict without language", &LanguageRestrict::default_instance(),
     [] {
       LanguageRestrict restrict;
       restrict.set_charset_as_in_charclasses("abc");
       return restrict.SerializePartialAsString();
     }},
    {"ZeqoSpec holding it", &RecognizerSpec::default_instance(),
     [] {
       RecognizerSpec spec = NamedSpec();
       spec.MutableExtension(zeqo_spec)->add_language_restrict()->set_filename("f");
       return spec.SerializePartialAsString();
     }},
    {"SmallLoglinRecognizerSpec holding it", &SmallLoglinRecognizerSpec::default_instance(),
     [] {
       SmallLoglinRecognizerSpec small;
       // An entry added and left empty still counts. It is written with length zero, comes back as
       // one entry, and lacks its language.
       small.add_language_restrict();
       return small.SerializePartialAsString();
     }},
    {"VarkelSpec without option_2", &VarkelSpec::default_instance(),
     [] {
       VarkelSpec varkel;
       // This row and the next each leave out one of the two required fields of VarkelSpec, so
       // neither can hide behind the other.
       varkel.mutable_ink_feature_settings();
       return varkel.SerializePartialAsString();
     }},
    {"VarkelSpec without settings", &VarkelSpec::default_instance(),
     [] {
       VarkelSpec varkel;
       varkel.set_option_2("v");
       return varkel.SerializePartialAsString();
     }},
    {"RecognitionRequest without ink", &RecognitionRequest::default_instance(),
     [] {
       RecognitionRequest request;
       // An element of a repeated field is written even when it is 0, so the bytes are not empty,
       // and the request fails because of its absent ink.
       request.add_substroke_ids(0);
       return request.SerializePartialAsString();
     }},
    {"RecognitionRequest with an incomplete cut", &RecognitionRequest::default_instance(),
     [] {
       RecognitionRequest request;
       // An empty ink satisfies the requirement for the ink field, which leaves the cut as the
       // only gap: it has a stroke but no point.
       request.mutable_ink();
       request.mutable_cuts()->add_cuts()->set_stroke(1);
       return request.SerializePartialAsString();
     }},
    {"ExternalInkRange without end_point", &ExternalInkRange::default_instance(),
     [] {
       ExternalInkRange range;
       // Explicit zeros count as set in proto2 and satisfy a required field. Only the absent
       // end_point makes this range incomplete, not the zero values.
       range.set_start_stroke(0);
       range.set_start_point(0);
       range.set_end_stroke(1);
       return range.SerializePartialAsString();
     }},
    {"ExternalSegment with an incomplete range", &ExternalSegment::default_instance(),
     [] {
       ExternalSegment segment;
       segment.set_label("a");
       segment.add_ink_range()->set_end_point(2);
       return segment.SerializePartialAsString();
     }},
    {"RecognitionResult without score", &RecognitionResult::default_instance(),
     [] {
       RecognitionResult result;
       result.set_label("a");
       return result.SerializePartialAsString();
     }},
    {"RecognitionResult with a segmentation without cuts", &RecognitionResult::default_instance(),
     [] {
       RecognitionResult result;
       result.set_label("a");
       // Label and score are both given so that the empty segmentation is the single cause of
       // failure; a segmentation that was left out altogether would be accepted.
       result.set_score(1);
       result.mutable_segmentation();
       return result.SerializePartialAsString();
     }},
    {"RecognitionResponse with an incomplete result", &RecognitionResponse::default_instance(),
     [] {
       RecognitionResponse response;
       response.add_result()->set_score(1);
       return response.SerializePartialAsString();
     }},
    {"RecognitionResponses with an incomplete ink", &RecognitionResponses::default_instance(),
     [] {
       RecognitionResponses responses;
       // The empty bitmap lies four levels below the responses message, in a type from another
       // schema. The chain of mutable_ calls creates every message on the way.
       responses.add_response()->mutable_ink()->mutable_ink_features()->mutable_bitmap();
       return responses.SerializePartialAsString();
     }},
    {"bundle with an incomplete reader", &RecognizerBundle::default_instance(),
     [] {
       RecognizerBundle bundle;
       *bundle.mutable_spec() = NamedSpec();
       // The alphabet is there but the feature_extractor is not. The complete-message test below
       // fills in both, and there an empty message for each is enough.
       bundle.mutable_ink_reader()->mutable_alphabet()->add_labels("a");
       return bundle.SerializePartialAsString();
     }},
    {"bundle with an incomplete spec", &RecognizerBundle::default_instance(),
     [] {
       RecognizerBundle bundle;
       bundle.mutable_spec()->add_languages("zh");
       return bundle.SerializePartialAsString();
     }},
};

// For each row the same bytes have to be refused by ParseFromString and taken by
// ParsePartialFromString. Together the two results place the failure in the required-field check,
// since malformed bytes would be refused by both.
TEST(HwRecognizerSchemaRequiredTest, CheckingParseFailsPartialParseSucceeds) {
  for (const RequiredCase& c : kRequiredCases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = c.bytes();
    std::unique_ptr<MessageLite> message(c.prototype->New());
    EXPECT_FALSE(message->ParseFromString(bytes));
    // Parsing clears the message first, so the object can be reused after the failed attempt and
    // nothing from that attempt is left over.
    ASSERT_TRUE(message->ParsePartialFromString(bytes));
    EXPECT_FALSE(message->IsInitialized());
    // The partial content must survive unchanged, so a partial parse does not drop or fill in
    // anything. This also needs the partial serializer, as the message is still incomplete.
    EXPECT_EQ(Hex(message->SerializePartialAsString()), Hex(bytes));
  }
}

// The counterpart to the table of incomplete messages: it shows that the check can also succeed,
// including across nested specs and extensions.
TEST(HwRecognizerSchemaRequiredTest, CompleteMessagesAreInitialized) {
  RecognizerSpec spec = NamedSpec();
  // The nested base recognizer gets its own type; the one on the outer spec does not count for it.
  spec.MutableExtension(overlapping_spec)->add_base_recognizer()->set_recognizer_type("zeqo");
  VarkelSpec* varkel = spec.MutableExtension(varkel_spec);
  varkel->mutable_ink_feature_settings();
  varkel->set_option_2("v");
  EXPECT_TRUE(spec.IsInitialized());

  RecognizerBundle bundle;
  // A new bundle is already complete, because neither spec nor ink_reader is required. Their
  // contents only matter once they are present, which the two incomplete bundle rows rely on.
  EXPECT_TRUE(bundle.IsInitialized());
  *bundle.mutable_spec() = spec;
  bundle.mutable_ink_reader()->mutable_alphabet();
  bundle.mutable_ink_reader()->mutable_feature_extractor();
  EXPECT_TRUE(bundle.IsInitialized());
}

// ---------------------------------------------------------------------------------------------
// Out-of-range enum values stay unknown.

const UnknownCase kUnknownCases[] = {
    {"Status 2", &RecognitionResponse::default_instance(),
     [](MessageLite* m) {
       // Sets a declared value first. The bytes 18 02 then carry field 3 with the value 2 (0x18 =
       // 3 << 3 | 0), which Status does not declare.
       static_cast<RecognitionResponse*>(m)->set_status(RecognitionResponse::FAILURE);
     },
     [](const MessageLite& m) {
       // The undeclared value must not overwrite the earlier one or fall back to the default, so
       // the getter still returns FAILURE. SUCCESS would mean that the field had been reset.
       EXPECT_EQ(static_cast<const RecognitionResponse&>(m).status(), RecognitionResponse::FAILURE);
     },
     "18 02", "18 02"},
    {"CombinerSpec.Choice 7", &CombinerSpec::default_instance(),
     [](MessageLite* m) { static_cast<CombinerSpec*>(m)->set_option_3(CombinerSpec::CHOICE_2); },
     [](const MessageLite& m) {
       EXPECT_EQ(static_cast<const CombinerSpec&>(m).option_3(), CombinerSpec::CHOICE_2);
     },
     "18 07", "18 07"},
    {"BundleSpec.Choice 2", &BundleSpec::default_instance(),
     [](MessageLite* m) { static_cast<BundleSpec*>(m)->set_option_3(BundleSpec::CHOICE_1); },
     [](const MessageLite& m) {
       EXPECT_EQ(static_cast<const BundleSpec&>(m).option_3(), BundleSpec::CHOICE_1);
     },
     "18 02", "18 02"},
    {"Segmenter 16", &SegmenterSpec::default_instance(),
     [](MessageLite* m) { static_cast<SegmenterSpec*>(m)->set_segmenter(SegmenterSpec::MATRA); },
     [](const MessageLite& m) {
       // In 28 10 the tag 0x28 is field 5 as a varint, and 0x10 is 16. The value is not a declared
       // Segmenter, so the field keeps MATRA.
       EXPECT_EQ(static_cast<const SegmenterSpec&>(m).segmenter(), SegmenterSpec::MATRA);
     },
     "28 10", "28 10"},
    {"OverlappingSpec segmenter 16 and Choice 2", &OverlappingSpec::default_instance(),
     [](MessageLite* m) {
       // Two undeclared values in one input: 48 10 is field 9 with 16, and 80 02 02 is field 32
       // with 2, where the tag takes two bytes because 32 << 3 = 256. Both fields hold declared
       // values, and both have to be unchanged afterwards.
       auto* overlapping = static_cast<OverlappingSpec*>(m);
       overlapping->set_segmenter(SegmenterSpec::NO);
       overlapping->set_option_32(OverlappingSpec::CHOICE_0);
     },
     [](const MessageLite& m) {
       const auto& overlapping = static_cast<const OverlappingSpec&>(m);
       EXPECT_EQ(overlapping.segmenter(), SegmenterSpec::NO);
       EXPECT_EQ(overlapping.option_32(), OverlappingSpec::CHOICE_0);
     },
     "48 10 80 02 02", "48 10 80 02 02"},
    {"CutType 10 in SegmenterSpec field 11, packed", &SegmenterSpec::default_instance(),
     [](MessageLite* m) {
       // The bytes 5a 02 0a 08 are field 11 as a packed block of two values, 10 and 8. Only 8 is
       // declared, so it joins the list, while 10 is kept as unknown. On output each gets its own
       // tag, 58 08 and then 58 0a, so the order of the two is swapped.
       static_cast<SegmenterSpec*>(m)->add_post_filtering_cut_types_used(Cut::MINIMUM);
     },
     [](const MessageLite& m) {
       const auto& segmenter = static_cast<const SegmenterSpec&>(m);
       // One element was set beforehand and one comes from the packed block; the undeclared 10 is
       // not counted. The size is asserted first because reading index 1 of a shorter list would
       // be out of range.
       ASSERT_EQ(segmenter.post_filtering_cut_types_used_size(), 2);
       EXPECT_EQ(segmenter.post_filtering_cut_types_used(1), Cut::CLASSIFIER);
     },
     "5a 02 0a 08", "58 08 58 0a"},
    {"FeatureType 16 in ZeqoSpec field 10", &ZeqoSpec::default_instance(),
     [](MessageLite* m) { static_cast<ZeqoSpec*>(m)->add_feature_type(BITMAP); },
     [](const MessageLite& m) {
       const auto& zeqo = static_cast<const ZeqoSpec&>(m);
       // 50 10 offers field 10 the value 16, which is not a declared FeatureType. For a repeated
       // field this means no element is added, so the list keeps its single BITMAP.
       ASSERT_EQ(zeqo.feature_type_size(), 1);
       EXPECT_EQ(zeqo.feature_type(0), BITMAP);
     },
     "50 10", "50 10"},
};

TEST(HwRecognizerSchemaUnknownTest, OutOfRangeEnumsKeptAndWrittenAfterDeclaredFields) {
  // The helper gets a whole row at a time, so a new case only needs a table entry.
  for (const UnknownCase& c : kUnknownCases) ExpectUnknownCase(c);
}

// ---------------------------------------------------------------------------------------------
// Hand-encoded bytes.

TEST(HwRecognizerSchemaBytesTest, CostsArePacked) {
  RecognitionResult::Costs costs;
  // An empty packed field writes nothing at all, not even a tag with length zero.
  EXPECT_EQ(costs.SerializeAsString(), "");
  costs.add_cost(1.0);
  costs.add_cost(-2.5);
  // 0a is field 1 as a length-delimited block, 10 is its length of 16 bytes, then two
  // little-endian doubles follow: 3ff0000000000000 is 1.0 and c004000000000000 is -2.5.
  const std::string packed = "0a 10 00 00 00 00 00 00 f0 3f 00 00 00 00 00 00 04 c0";
  EXPECT_EQ(Hex(costs.SerializeAsString()), packed);
  RecognitionResult::Costs parsed;
  // The input gives each double its own tag, 09 being field 1 with a 64-bit value. A parser has to
  // accept both forms of a repeated number whatever the schema says, while the writer uses the
  // declared one, so the output is packed.
  ASSERT_TRUE(
      parsed.ParseFromString(Unhex("09 00 00 00 00 00 00 f0 3f 09 00 00 00 00 00 00 04 c0")));
  EXPECT_EQ(Hex(parsed.SerializeAsString()), packed);
}

TEST(HwRecognizerSchemaBytesTest, RepeatedScalarsWrittenUnpacked) {
  // The tag a9 06 is the varint 809 = 101 << 3 | 1, field 101 with a 64-bit value, and it is
  // repeated before each double. Declaring the field packed would still read old data but change
  // these bytes.
  const std::string one_tag_each = "a9 06 00 00 00 00 00 00 f0 3f a9 06 00 00 00 00 00 00 00 40";
  CombinerSpec combiner;
  combiner.add_option_101(1.0);
  combiner.add_option_101(2.0);
  EXPECT_EQ(Hex(combiner.SerializeAsString()), one_tag_each);
  CombinerSpec parsed;
  // The packed form of the same field, with tag aa 06 for wire type 2 and length 10 for 16 bytes,
  // is read correctly and comes out unpacked again.
  ASSERT_TRUE(
      parsed.ParseFromString(Unhex("aa 06 10 00 00 00 00 00 00 f0 3f 00 00 00 00 00 00 00 40")));
  EXPECT_EQ(Hex(parsed.SerializeAsString()), one_tag_each);

  TrieParameters trie;
  trie.add_quant_factors(1.0f);
  trie.add_quant_factors(0.5f);
  trie.add_quant_factors(-2.0f);
  // 0d is field 1 with a 32-bit value, and the floats 1.0, 0.5 and -2.0 follow in little-endian
  // order, each with its own tag.
  const std::string factors = "0d 00 00 80 3f 0d 00 00 00 3f 0d 00 00 00 c0";
  EXPECT_EQ(Hex(trie.SerializeAsString()), factors);
  TrieParameters trie_parsed;
  // Here the three floats are packed into 0c = 12 bytes under the tag 0a, and the result must
  // again be the unpacked form.
  ASSERT_TRUE(trie_parsed.ParseFromString(Unhex("0a 0c 00 00 80 3f 00 00 00 3f 00 00 00 c0")));
  EXPECT_EQ(Hex(trie_parsed.SerializeAsString()), factors);

  RecognitionRequest request;
  // 32 02 01 02 is field 6 packed with the values 1 and 2. The partial calls are needed because
  // the request has no ink, which is required.
  ASSERT_TRUE(request.ParsePartialFromString(Unhex("32 02 01 02")));
  ASSERT_EQ(request.substroke_ids_size(), 2);
  EXPECT_EQ(Hex(request.SerializePartialAsString()), "30 01 30 02");
}

TEST(HwRecognizerSchemaBytesTest, LatticeTags) {
  RecognitionRequest request;
  request.mutable_lattice();
  // 4a is 9 << 3 | 2, so the lattice of a request is field 9, and 00 is the length of the empty
  // message. The response uses the same number for something else, the repeated lattices, while
  // its single lattice is field 5 with tag 2a.
  EXPECT_EQ(Hex(request.SerializePartialAsString()), "4a 00");
  RecognitionResponse response;
  response.add_lattices();
  EXPECT_EQ(Hex(response.SerializeAsString()), "4a 00");
  // Clearing first removes the lattices entry, so the next bytes contain the single lattice and
  // nothing else.
  response.Clear();
  response.mutable_lattice();
  EXPECT_EQ(Hex(response.SerializeAsString()), "2a 00");
}

TEST(HwRecognizerSchemaBytesTest, DefaultWeightWithoutDecoderWeights) {
  RecognizerSpec spec;
  // These bytes hold recognizer_type "r" only, so the weights are absent after a real parse and
  // not just in a new object.
  ASSERT_TRUE(spec.ParsePartialFromString(Unhex("0a 01 72")));
  EXPECT_FALSE(spec.has_decoder_weights());
  // The default weight reads 1.0 even though no weights were sent. Code that uses it for names
  // without an entry gets 1.0, not zero, when the whole message is absent.
  EXPECT_EQ(spec.decoder_weights().default_weight(), 1.0);
  EXPECT_EQ(spec.decoder_weights().weight_size(), 0);
}

TEST(HwRecognizerSchemaBytesTest, NestedTypeNames) {
  // The full name joins nested messages with dots and includes the package. This is the form
  // protoc expects, and the names in the defaults table follow it after the package prefix.
  EXPECT_EQ(OverlappingSpec::SubstrokesForChar::default_instance().GetTypeName(),
            "research_handwriting.OverlappingSpec.SubstrokesForChar");
  EXPECT_EQ(RecognitionResult::Costs::default_instance().GetTypeName(),
            "research_handwriting.RecognitionResult.Costs");
}

// ---------------------------------------------------------------------------------------------
// Text fixtures.

// The built-in RecognizerSpec text, as the build encodes it.
std::string BuiltInRecognizerSpecText() {
  // HMM_SOURCE_DIR has to be defined by the build as a string, and the path is taken relative to
  // it, so the result does not depend on the directory the test is started from.
  std::ifstream in(std::string(HMM_SOURCE_DIR) +
                   "/src/research/handwriting/mobile/jni/builtin/"
                   "zh20150406_wemoji_i18n_bundle_recognizer.textproto");
  // An ASSERT cannot be used in a function that returns a value. If the file cannot be opened,
  // this records the failure and the function goes on to return an empty string, so later failures
  // in the caller may only be a consequence.
  EXPECT_TRUE(in.good());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(HwRecognizerSchemaWireTest, BuiltInRecognizerSpec) {
  std::string weights;
  // The weights appear as 13 equal entries, each a message with a string in field 1 and a double
  // in field 2. The trailing space separates entries, and the last one separates the list from the
  // default weight that follows.
  for (int i = 0; i < 13; ++i) weights += "1:{1:s 2:f64} ";
  const std::string text = BuiltInRecognizerSpecText();
  // In the shape string each item is a field number and its kind: v for a varint, f32 and f64 for
  // fixed-size numbers, s for length-delimited data, and braces for a nested message. It pins
  // which fields are set and how they are encoded, but no values; those are checked separately
  // below.
  ExpectShapeFixture(RecognizerSpec::default_instance(), RECOGNIZER_SPEC_PROTO, text.c_str(),
                     "1:s 2:s 5:s 7:s 13:{" + weights +
                         "2:f64} 17:v 22:s 39:v 19711918:{1:{1:s 22:s 19711919:{2:s}} 4:v 6:v "
                         "8:v 14:v 16:f64 19:f32 20:v 22:s 23:v 25:v "
                         "33:{1:s 2:v 3:v 4:f64 5:v 6:s 9:f64}}");

  RecognizerSpec spec;
  // The text is encoded by protoc and then parsed by the compiled class, so the two have to agree
  // on field numbers and types, extensions included.
  ASSERT_TRUE(spec.ParseFromString(
      ProtocEncode(RECOGNIZER_SPEC_PROTO, "research_handwriting.RecognizerSpec", text)));
  EXPECT_EQ(spec.decoder_weights().weight_size(), 13);
  EXPECT_EQ(DoubleBits(spec.decoder_weights().weight(0).weight()), DoubleBits(3.23520009536));
  EXPECT_EQ(spec.decoder_weights().weight(12).name(), "upper_");
  EXPECT_TRUE(spec.decoder_weights().has_default_weight());
  // option_5 and wordlm_path are present, as 5:s and 7:s in the shape, whereas lm_path is not set.
  // Presence is checked here because the getters alone cannot tell an empty path from an unset
  // one.
  EXPECT_TRUE(spec.has_option_5());
  EXPECT_TRUE(spec.has_wordlm_path());
  EXPECT_FALSE(spec.has_lm_path());
  // The reference points into spec, which has to outlive it. Reading index 0 of base_recognizer
  // relies on the entry that the shape shows as field 1 of the extension.
  const OverlappingSpec& overlapping = spec.GetExtension(overlapping_spec);
  EXPECT_EQ(overlapping.base_recognizer(0).GetExtension(zeqo_spec).classifier_name(),
            "COMPILED:zh20150406_wemoji_i18n_bundle_char");
  // The two flags get their values in different ways. The shape contains field 8, so spatial order
  // is switched off explicitly against its true default; it has no field 34, so written order is
  // true only because of the default. Changing that default would change how this built-in spec
  // behaves.
  EXPECT_FALSE(overlapping.enable_spatial_substroke_order());
  EXPECT_TRUE(overlapping.enable_written_order());
  EXPECT_EQ(overlapping.segmenter_spec().segmenter(), SegmenterSpec::CLASSIFIER);
  EXPECT_EQ(DoubleBits(overlapping.segmenter_spec().classifier_segmenter_cut_threshold()),
            DoubleBits(-4.41597270966));
  EXPECT_TRUE(overlapping.segmenter_spec().has_post_filtering_cut_threshold());
}

TEST(HwRecognizerSchemaWireTest, OverlappingSpecEveryField) {
  // Sets the fields in number order, with repeated ones given twice in some cases. Explicit
  // defaults and zeros are written too: max_labels_per_edge: 0 still appears as 18:v. A new field
  // needs a line in the text and an item at the matching place in the shape.
  ExpectShapeFixture(OverlappingSpec::default_instance(), RECOGNIZER_SPEC_PROTO, R"pb(
                       base_recognizer { recognizer_type: "zeqo" }
                       base_recognizer { recognizer_type: "other" }
                       option_3: 2
                       enable_relative_size: true
                       option_5: true
                       enable_whitespace: true
                       unigram_space_gap_factor: 2.5
                       enable_spatial_substroke_order: false
                       segmenter: MATRA
                       option_10: false
                       option_11: 5
                       max_substrokes_per_edge: 11
                       return_preprocessed_ink: true
                       option_16: 0.8
                       option_17: true
                       max_labels_per_edge: 0
                       option_19: 100
                       enable_cut_features: true
                       enable_precontext_space: true
                       option_22: "BUNDLED"
                       enable_whole_stroke_heuristics: true
                       option_24: 3
                       enable_class_priors: true
                       prune_ratio: 0.5
                       enable_unigram_whitespace: true
                       option_29: 4
                       option_30: true
                       decode_on_device: true
                       option_32: CHOICE_0
                       segmenter_spec { segmenter: NO }
                       enable_written_order: false
                       edge_cache_size: 300
                       pairwise_reordering_swapping: true
                       spatial_order_left_weight: 0.5
                       spatial_order_top_weight: 0.25
                       spatial_order_bottom_weight: 0.125
                       enable_zwsp: true
                       enable_unigram_zwsp: true
                       substrokes_for_chars { substrokes_for_char { character: "a" substrokes: 2 } }
                       enable_substroke_time_order: true
                       option_44 { max_cuts_between: 2 }
                       strip_ink_features: true
                       enable_unigram_whitespace_ratio: true
                       segmentation_in_codepoints: false
                       enable_unigram_relative_size: true
                       enable_unigram_relative_position: true
                       enable_unigram_backwards_relative_size: true
                       enable_unigram_backwards_relative_position: true
                       additional_segmenter_spec { segmenter: EVERY_POINT }
                       additional_segmenter_spec { segmenter: MINIMA }
                       option_53: 5
                     )pb",
                     "1:{1:s} 1:{1:s} 3:v 4:v 5:v 6:v 7:f64 8:v 9:v 10:v 11:f64 14:v 15:v "
                     "16:f64 17:v 18:v 19:f32 20:v 21:v 22:s 23:v 24:v 25:v 27:f64 28:v 29:v "
                     "30:v 31:v 32:v 33:{5:v} 34:v 35:v 36:v 37:f32 38:f32 39:f32 40:v 41:v "
                     "42:{1:{1:s 2:f64}} 43:v 44:{12:v} 45:v 46:v 47:v 48:v 49:v 50:v 51:v "
                     "52:{5:v} 52:{5:v} 53:v");
}

TEST(HwRecognizerSchemaWireTest, SegmenterSpecEveryField) {
  // Both repeated fields here show one item per element, 11:v 11:v and 20:v 20:v, which means that
  // they are unpacked. A packed field would appear once, as s. The value 0 in segmenter_ids and
  // the false flag in field 21 are written as well.
  ExpectShapeFixture(SegmenterSpec::default_instance(), RECOGNIZER_SPEC_PROTO, R"pb(
                       classifier_segmenter_classifier: "BUNDLED"
                       classifier_segmenter_num_strokes_before: 3
                       classifier_segmenter_num_strokes_after: 2
                       classifier_segmenter_cut_threshold: -4.5
                       segmenter: POST_FILTERING_CLASSIFIER
                       post_filtering_classifier: "COMPILED:seg"
                       post_filtering_num_substrokes_before: 1
                       post_filtering_num_substrokes_after: 2
                       post_filtering_cut_threshold: 0.5
                       post_filtering_base_segmenter_spec { segmenter: MINIMA }
                       post_filtering_cut_types_used: MINIMUM
                       post_filtering_cut_types_used: STROKE_BOUNDARY
                       max_cuts_between: 2
                       min_points_between_cuts: 4
                       option_14: true
                       matra_threshold: 2.5
                       matra_alternative_strategy: true
                       classifier_spec { string_1: "a" string_2: "b" }
                       option_18: 1.5
                       option_19: 2.5
                       segmenter_ids: 0
                       segmenter_ids: 3
                       enable_spatial_substroke_order: false
                       enable_written_order: true
                     )pb",
                     "1:s 2:v 3:v 4:f64 5:v 6:s 7:v 8:v 9:f64 10:{5:v} 11:v 11:v 12:v 13:v "
                     "14:v 15:f32 16:v 17:{1:s 2:s} 18:f64 19:f64 20:v 20:v 21:v 22:v");
}

TEST(HwRecognizerSchemaWireTest, ServiceAndBundleMessages) {
  // The coordinates x and y are numbers in the text but show as s, because they are packed. The
  // empty lattice also shows as 9:s: with length zero, its bytes cannot be told from an empty
  // string.
  ExpectShapeFixture(RecognitionRequest::default_instance(), SERVICE, R"pb(
                       ink { strokes { x: 1 y: 2 } }
                       option_2: "b"
                       feedback: "c"
                       option_4: "d"
                       cuts { cuts { stroke: 0 point: 1 } }
                       substroke_ids: 0
                       substroke_ids: 1
                       option_7: "e"
                       option_8: "f"
                       lattice {}
                       option_10: "g"
                       option_11: "h"
                       option_12: "i"
                       option_13: "j"
                       option_14: true
                       option_15: "k"
                       option_16: true
                       option_17: 3
                       option_18: true
                       option_19: 4
                       option_20: true
                       forced_alignment_labels: "l"
                       option_22: true
                       enable_external_segmentation: true
                     )pb",
                     "1:{1:{1:s 2:s}} 2:s 3:s 4:s 5:{1:{1:v 2:v}} 6:v 6:v 7:s 8:s 9:s 10:s "
                     "11:s 12:s 13:s 14:v 15:s 16:v 17:v 18:v 19:v 20:v 21:s 22:v 23:v");
  // Nested results down to the external ink ranges are covered here, where costs shows as 1:s
  // because it is packed. Fields 5 and 9, the lattice and the repeated lattices, are not set in
  // this text; their tags are checked in LatticeTags.
  ExpectShapeFixture(RecognitionResponse::default_instance(), SERVICE, R"pb(
                       result {
                         label: "ab"
                         score: 1.5
                         segmentation {
                           cuts { cuts { stroke: 1 point: 0 } }
                           segments { start: 0 end: 1 substrokes: 0 }
                         }
                         costs { cost: 1 }
                         external_segmentation {
                           segment {
                             label: "a"
                             ink_range { start_stroke: 0 start_point: 0 end_stroke: 0 end_point: 3 }
                           }
                         }
                         option_6: "z"
                       }
                       debug_info { text: "timings: BaseReco:1.0ms Decode:2.0ms" }
                       status: FAILURE
                       ink { language: "zh" }
                       option_6: "o"
                       completion { option_3: 1 }
                       ink_hash: "0123456789abcdef"
                       option_10: "p"
                       option_11: "q"
                     )pb",
                     "1:{1:s 2:f32 3:{1:{1:{1:v 2:v}} 2:{1:v 2:v 3:v}} 4:{1:s} "
                     "5:{1:{1:s 2:{1:v 2:v 3:v 4:v}}} 6:s} 2:{3:s} 3:v 4:{9:s} 6:s 7:{3:f32} "
                     "8:s 10:s 11:s");
  // The raw string passes \000 and \001 on as written, and the text format parser turns them into
  // bytes. The classifier fields thus contain a zero byte, so their contents must be handled by
  // length and not as C strings.
  ExpectShapeFixture(RecognizerBundle::default_instance(), BUNDLE, R"pb(
                       spec { recognizer_type: "overlapping" languages: "zh" }
                       ink_reader {
                         alphabet { labels: "a" }
                         feature_extractor { bitmap_dimensionality: 64 }
                       }
                       char_classifier: "\000\001"
                       char_classes: "lower_zh a\n"
                       option_5: "x"
                       segmenter_classifier: "\000\002"
                     )pb",
                     "1:{1:s 2:s} 2:{1:{1:s} 2:{4:v}} 3:s 4:s 5:s 6:s");
  // The two quant_factors show as separate f32 items, which agrees with the unpacked bytes checked
  // in RepeatedScalarsWrittenUnpacked.
  ExpectShapeFixture(TrieParameters::default_instance(), TRIE, R"pb(
                       quant_factors: 0.5
                       quant_factors: 1
                       vocab: "a"
                       vocab: "b"
                       option_3: 1
                       option_4: true
                       option_5: true
                       option_6: true
                       num_nodes: 3
                       depth: 2
                     )pb",
                     "1:f32 1:f32 2:s 2:s 3:v 4:v 5:v 6:v 7:v 8:v");
}

}  // namespace
}  // namespace research_handwriting
