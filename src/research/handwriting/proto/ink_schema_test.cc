// Wire-form tests of the image, ink, ink-feature and labeled-ink schemas. protoc encodes the
// text fixtures from our .proto files and decodes bytes without any schema; the expected field
// numbers and wire types are written out by hand from the field tables.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/proto/wire_test_util.h"
#include "research/handwriting/proto/hw_schema_test_util.h"
#include "research/handwriting/proto/imagedata.pb.h"
#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/inkfeatures.pb.h"
#include "research/handwriting/proto/labeled_ink.pb.h"

namespace research_handwriting {
namespace {

using google::protobuf::MessageLite;
using hmm_schema_testing::FloatBits;
using hmm_schema_testing::Hex;
using hmm_schema_testing::ProtocEncode;
using hmm_schema_testing::Unhex;
using hw_schema_testing::DefaultsCase;
using hw_schema_testing::DoubleBits;
using hw_schema_testing::ExpectDefaultsCase;
using hw_schema_testing::ExpectShapeFixture;
using hw_schema_testing::ExpectUnknownCase;
using hw_schema_testing::Tag;
using hw_schema_testing::UnknownCase;
using hw_schema_testing::Varint;

// These paths are handed to protoc through ProtocEncode together with a full type name, so a row
// or fixture has to name the schema file that its message type belongs to.
#define IMAGEDATA "research/handwriting/proto/imagedata.proto"
#define INK "research/handwriting/proto/ink.proto"
#define INKFEATURES "research/handwriting/proto/inkfeatures.proto"
#define LABELED_INK "research/handwriting/proto/labeled_ink.proto"

// ---------------------------------------------------------------------------------------------
// Defaults.

#define AS(T) const T& m = static_cast<const T&>(base)

// Reads defaults through the getters, so one function serves fresh, parsed, cleared and
// default-instance messages, and also the absent sub-message that ExpectInkFeatureSettingsDefaults
// passes in. A default changed in the schema has to change here too. A new field with a non-zero
// default also belongs in this type's set_text below, or Clear() would not be seen restoring it.
void ExpectWordLevelDefaults(const WordLevelPreprocessingSettings& m) {
  EXPECT_TRUE(m.normalize_size());
  EXPECT_FALSE(m.subtract_median_y());
  EXPECT_TRUE(m.resample());
  // Bit patterns are compared instead of values, so 0.0 and -0.0 count as different and the
  // default has to round to exactly the float of this literal. The f suffix matters: 0.1 and 0.1f
  // are different numbers.
  EXPECT_EQ(FloatBits(m.resample_distance()), FloatBits(0.1f));
  EXPECT_EQ(m.resample_max_factor(), 20);
  EXPECT_FALSE(m.box_smoothing());
  EXPECT_FALSE(m.gaussian_smoothing());
  EXPECT_EQ(m.smoothing_half_width(), 0);
  EXPECT_TRUE(m.multi_line_heuristic());
  // A 64-bit field, hence DoubleBits and a literal without suffix. The width also shows on the
  // wire: the fixture further down lists field 10 as f64, but resample_distance, field 4, as f32.
  EXPECT_EQ(DoubleBits(m.multi_line_threshold()), DoubleBits(13.0));
  EXPECT_FALSE(m.add_pen_up_strokes());
  EXPECT_FALSE(m.smooth_ink_bezier());
  EXPECT_EQ(m.bezier_int_param(), 3);
  EXPECT_EQ(FloatBits(m.bezier_float_param()), FloatBits(0.1f));
  EXPECT_FALSE(m.normalize_size_by_writing_guide());
  EXPECT_FALSE(m.baseline_slope_correction());
  EXPECT_EQ(FloatBits(m.baseline_slope_correction_step()), FloatBits(0.05235988f));
  EXPECT_EQ(FloatBits(m.baseline_slope_correction_num_steps()), FloatBits(10.0f));
  EXPECT_EQ(FloatBits(m.baseline_slope_correction_penalty()), FloatBits(8.0f));
  EXPECT_FALSE(m.slant_correction());
  EXPECT_EQ(FloatBits(m.slant_correction_step()), FloatBits(0.1f));
  EXPECT_EQ(FloatBits(m.slant_correction_num_steps()), FloatBits(10.0f));
  EXPECT_EQ(FloatBits(m.slant_correction_penalty()), FloatBits(1.0f));
  EXPECT_FALSE(m.dehook());
  EXPECT_EQ(FloatBits(m.dehook_max_angle()), FloatBits(1.5707964f));
  EXPECT_EQ(FloatBits(m.dehook_max_length()), FloatBits(0.03f));
  EXPECT_EQ(FloatBits(m.normalize_size_margin()), FloatBits(0.0f));
  EXPECT_FALSE(m.dehook_param());
  EXPECT_FALSE(m.normalize_size_bounded_by_writing_guide());
  EXPECT_EQ(FloatBits(m.bounded_size_factor()), FloatBits(2.0f));
  EXPECT_EQ(FloatBits(m.hallucinated_time_step()), FloatBits(20.0f));
  EXPECT_FALSE(m.smooth_ink_bezier_direct());
  EXPECT_FALSE(m.image_based_slope_correction());
  // The numbered parameters mix types: 1 and 2 are doubles, 4 is a float, 7 is a bool and the rest
  // are integers. The shape fixture agrees with 34:f64, 35:f64 and 37:f32.
  EXPECT_EQ(DoubleBits(m.image_slope_param_1()), DoubleBits(1.0));
  EXPECT_EQ(DoubleBits(m.image_slope_param_2()), DoubleBits(0.0));
  EXPECT_EQ(m.image_slope_param_3(), 15);
  EXPECT_EQ(FloatBits(m.image_slope_param_4()), FloatBits(1.25f));
  EXPECT_EQ(m.image_slope_param_5(), 0);
  EXPECT_EQ(m.image_slope_param_6(), 3);
  EXPECT_TRUE(m.image_slope_param_7());
  EXPECT_FALSE(m.image_based_slant_correction());
  EXPECT_EQ(DoubleBits(m.image_slant_param_1()), DoubleBits(1.0));
  EXPECT_EQ(m.image_slant_param_2(), 45);
  EXPECT_EQ(FloatBits(m.image_slant_param_3()), FloatBits(2.0f));
  EXPECT_EQ(m.image_slant_param_4(), 0);
  EXPECT_EQ(m.image_slant_param_5(), 7);
  EXPECT_FALSE(m.image_slant_param_6());
  EXPECT_FALSE(m.image_slant_param_7());
  EXPECT_FALSE(m.resample_ramner());
  EXPECT_EQ(DoubleBits(m.resample_ramner_param()), DoubleBits(0.01));
  EXPECT_TRUE(m.start_time_at_zero());
  EXPECT_FALSE(m.flip_horizontally());
  EXPECT_FALSE(m.x_origin_at_first_point());
  EXPECT_FALSE(m.remove_matra_strokes());
  EXPECT_EQ(FloatBits(m.matra_score_threshold()), FloatBits(3.5f));
  EXPECT_FALSE(m.projection_slope_correction());
  EXPECT_EQ(m.projection_slope_correction_range(), 15);
  EXPECT_EQ(FloatBits(m.projection_slope_correction_penalty()), FloatBits(0.02f));
  EXPECT_FALSE(m.normalize_size_by_first_stroke());
  EXPECT_EQ(FloatBits(m.first_stroke_height_weight()), FloatBits(0.5f));
  EXPECT_FALSE(m.sanitize_t());
  EXPECT_EQ(DoubleBits(m.sanitize_t_min_increasing_fraction()), DoubleBits(0.5));
  EXPECT_FALSE(m.erase_duplicates());
  EXPECT_FALSE(m.tip_dynamics());
  // Presence and value are separate questions. The sub-message is absent, yet its getter still
  // returns an object whose int_param_1 reads 7: the shared default instance if nothing was ever
  // set, or the message's own reset copy after Clear().
  EXPECT_FALSE(m.has_tip_dynamics_settings());
  EXPECT_EQ(m.tip_dynamics_settings().int_param_1(), 7);
  EXPECT_EQ(m.normalize_size_by_first_n_strokes(), 0);
  EXPECT_EQ(FloatBits(m.first_n_strokes_height_weight()), FloatBits(0.5f));
}

// The table row for this type sets the five fields to 1, 2, 3, 4 and 5. None of these equals its
// default, so a field that Clear() left alone would show up here.
void ExpectTipDynamicsDefaults(const TipDynamicsSettings& m) {
  EXPECT_EQ(m.int_param_1(), 7);
  EXPECT_EQ(DoubleBits(m.double_param_2()), DoubleBits(80.0));
  EXPECT_EQ(DoubleBits(m.double_param_3()), DoubleBits(0.25));
  EXPECT_EQ(FloatBits(m.float_param_4()), FloatBits(0.5f));
  EXPECT_EQ(m.int_param_5(), 10);
}

// Several names are shared with the word-level message, but not the defaults: normalize_size and
// resample are false here and true there, while resample_distance, resample_max_factor and
// start_time_at_zero agree.
void ExpectCharLevelDefaults(const CharLevelPreprocessingSettings& m) {
  EXPECT_FALSE(m.eight_direction_normalize());
  EXPECT_FALSE(m.normalize_size());
  EXPECT_FALSE(m.resample());
  EXPECT_EQ(FloatBits(m.resample_distance()), FloatBits(0.1f));
  EXPECT_EQ(m.resample_max_factor(), 20);
  EXPECT_EQ(FloatBits(m.normalize_size_margin()), FloatBits(0.0f));
  EXPECT_TRUE(m.start_time_at_zero());
  EXPECT_FALSE(m.option_8());
  EXPECT_FALSE(m.normalize_size_bounded_by_writing_guide());
  EXPECT_EQ(FloatBits(m.bounded_size_factor()), FloatBits(2.0f));
  EXPECT_FALSE(m.normalize_size_by_writing_guide());
}

void ExpectCharGlobalSettingsDefaults(const CharGlobalFeaturesSettings& m) {
  EXPECT_EQ(m.horizontal_slice_levels(), 4);
  EXPECT_EQ(m.horizontal_scan_lines(), 20);
  EXPECT_EQ(m.vertical_slice_levels(), 4);
  EXPECT_EQ(m.vertical_scan_lines(), 20);
  EXPECT_EQ(m.direction_bins(), 8);
  // Of the four bools in this message this one defaults to true, so its set_text gives it false to
  // make Clear() restore something other than zero.
  EXPECT_TRUE(m.option_6());
  EXPECT_FALSE(m.preprocess_char_level());
  EXPECT_FALSE(m.record_feature_names());
  EXPECT_FALSE(m.dot_and_intersection_features());
}

void ExpectEightDirectionDefaults(const EightDirectionFeatureSettings& m) {
  EXPECT_EQ(m.feature_type(), EIGHT_DIRECTION);
  // The second comparison pins the number behind the enumerator. Renumbering the enum would still
  // pass the line above while changing the meaning of bytes already written.
  EXPECT_EQ(m.feature_type(), 9);
  EXPECT_EQ(FloatBits(m.pen_up_weight()), FloatBits(1.0f));
  EXPECT_TRUE(m.normalize_on_connected_ink());
  EXPECT_TRUE(m.nonlinear_normalization());
  EXPECT_TRUE(m.keep_aspect_ratio());
  EXPECT_EQ(m.image_size(), 64);
  EXPECT_EQ(m.grid_size(), 8);
  EXPECT_EQ(m.direction_sectors(), 8);
  EXPECT_EQ(m.direction_planes(), 8);
  EXPECT_FALSE(m.endpoint_planes());
  EXPECT_FALSE(m.whole_cells());
  EXPECT_TRUE(m.thicken());
  EXPECT_EQ(m.sampling_reach(), 2);
}

void ExpectCharGeometrySettingsDefaults(const CharGeometrySettings& m) {
  EXPECT_FALSE(m.option_1());
  // Compared by value, so a present but empty string would pass as well. ExpectDefaultsCase rules
  // that out by serialising: a present empty string still costs a tag and a zero length, and the
  // result would not be empty.
  EXPECT_EQ(m.option_2(), "");
  EXPECT_EQ(m.option_3(), "");
  EXPECT_FALSE(m.option_4());
  EXPECT_FALSE(m.option_5());
}

void ExpectAugmentedDeltaDefaults(const AugmentedDeltaFeatureSettings& m) {
  // Repeated fields have no default value to read, so the check is on their size.
  EXPECT_EQ(m.deltas_size(), 0);
  EXPECT_EQ(m.directions_size(), 0);
  EXPECT_TRUE(m.zero_partial_deltas());
}

// Descends into five absent sub-messages with the helpers above. A changed default in one of those
// types therefore fails twice, in its own table row and in the InkFeatureSettings row.
void ExpectInkFeatureSettingsDefaults(const InkFeatureSettings& m) {
  EXPECT_FALSE(m.has_word_level_preprocessing_settings());
  ExpectWordLevelDefaults(m.word_level_preprocessing_settings());
  EXPECT_FALSE(m.has_char_level_preprocessing_settings());
  ExpectCharLevelDefaults(m.char_level_preprocessing_settings());
  EXPECT_TRUE(m.pointwise_features());
  EXPECT_EQ(m.pointwise_vicinity(), 2);
  EXPECT_FALSE(m.pointwise_quadratic_features());
  EXPECT_EQ(m.dropped_pointwise_features_size(), 0);
  EXPECT_TRUE(m.stroke_count_feature());
  EXPECT_EQ(m.stroke_count_indicators(), 0);
  EXPECT_TRUE(m.bitmap_features());
  EXPECT_EQ(m.bitmap_height(), 32);
  EXPECT_EQ(m.bitmap_pen_height(), 3);
  EXPECT_EQ(m.bitmap_feature_size(), 32);
  EXPECT_TRUE(m.option_15());
  EXPECT_FALSE(m.stroke_direction_features());
  EXPECT_EQ(m.stroke_direction_rows(), 20);
  EXPECT_EQ(m.stroke_direction_bins(), 9);
  EXPECT_TRUE(m.stroke_direction_scale_pixels());
  EXPECT_TRUE(m.context_features());
  EXPECT_EQ(m.context_radii_size(), 0);
  EXPECT_EQ(m.context_patch_size(), 3);
  EXPECT_FALSE(m.context_quadratic_features());
  EXPECT_EQ(m.pointwise_histogram_bins(), 10);
  EXPECT_EQ(m.context_histogram_bins(), 10);
  EXPECT_TRUE(m.normalize_histograms());
  EXPECT_FALSE(m.pointwise_histogram_quadratic_features());
  EXPECT_FALSE(m.context_histogram_quadratic_features());
  EXPECT_FALSE(m.bitmap_quadratic_features());
  EXPECT_FALSE(m.stroke_direction_quadratic_features());
  EXPECT_FALSE(m.quadratic_feature_vector());
  EXPECT_FALSE(m.eight_direction_features());
  EXPECT_EQ(FloatBits(m.eight_direction_pen_up_weight()), FloatBits(1.0f));
  EXPECT_EQ(m.eight_direction_variant(), InkFeatureSettings::WITH_PEN_UP);
  EXPECT_FALSE(m.option_35());
  EXPECT_EQ(m.option_36(), 3);
  EXPECT_EQ(m.option_37(), 1);
  EXPECT_EQ(m.option_38(), 1);
  EXPECT_EQ(m.option_39(), 1);
  EXPECT_FALSE(m.word_level_features());
  EXPECT_FALSE(m.char_global_features());
  EXPECT_FALSE(m.has_char_global_features_settings());
  ExpectCharGlobalSettingsDefaults(m.char_global_features_settings());
  EXPECT_TRUE(m.normalize_feature_vector());
  EXPECT_EQ(m.pointwise_features_version(), InkFeatureSettings::POINTWISE_FEATURES_V0);
  EXPECT_FALSE(m.baseline_features());
  EXPECT_TRUE(m.eight_direction_keep_aspect_ratio());
  // The grid, sector, plane and image sizes repeat the 8, 8, 8 and 64 of
  // EightDirectionFeatureSettings, but they are separate fields of this message. Changing one set
  // leaves the other's expectations as they are.
  EXPECT_EQ(m.eight_direction_grid_size(), 8);
  EXPECT_EQ(m.eight_direction_sectors(), 8);
  EXPECT_EQ(m.eight_direction_planes(), 8);
  EXPECT_EQ(m.eight_direction_image_size(), 64);
  EXPECT_TRUE(m.eight_direction_normalize_on_connected_ink());
  EXPECT_TRUE(m.eight_direction_nonlinear_normalization());
  EXPECT_FALSE(m.sqrt_histograms());
  EXPECT_FALSE(m.relative_height_features());
  EXPECT_EQ(m.relative_height_scales(), 3);
  EXPECT_EQ(m.option_58(), 10);
  EXPECT_FALSE(m.sobel_features());
  EXPECT_FALSE(m.oriented_bitmap_features());
  EXPECT_EQ(m.eight_direction_feature_settings_size(), 0);
  EXPECT_EQ(m.option_62(), 20);
  EXPECT_FALSE(m.augmented_delta_features());
  EXPECT_FALSE(m.has_augmented_delta_feature_settings());
  ExpectAugmentedDeltaDefaults(m.augmented_delta_feature_settings());
  EXPECT_FALSE(m.pointwise_eight_direction_features());
  EXPECT_FALSE(m.bridge_pen_up_directions());
  // Presence is what matters here. The row's text sets this string to "", so after Clear() the
  // value alone could not tell a cleared field from one that is still set.
  EXPECT_FALSE(m.has_external_features());
  EXPECT_TRUE(m.bitmap_normalize_size());
  EXPECT_FALSE(m.bitmap_draw_dots());
  EXPECT_FALSE(m.has_char_geometry_settings());
  ExpectCharGeometrySettingsDefaults(m.char_geometry_settings());
}

// One row per message type, run by ExpectDefaultsCase. The default instances live as long as the
// program, so the table owns nothing. The name must be the type name without its package, since it
// is checked against GetTypeName(). Fields may stand in any order in set_text, because protoc and
// the generated class both write by field number. Where a default is not zero, the text has to
// give a different value, or the check after Clear() proves nothing for that field.
const DefaultsCase kDefaultsCases[] = {
    {&Image::default_instance(), IMAGEDATA, "Image", R"pb(width: 2 height: 1 pixels: "ab")pb",
     [](const MessageLite& base) {
       // AS declares `m` as `base` cast to the named type. The cast is not checked at run time, so
       // the type here has to be the one this row's prototype has.
       AS(Image);
       EXPECT_EQ(m.width(), 0u);
       EXPECT_EQ(m.height(), 0u);
       EXPECT_EQ(m.pixels(), "");
     }},
    {&LabeledImage::default_instance(), IMAGEDATA, "LabeledImage",
     R"pb(label: "a"
          image { width: 1 height: 1 pixels: "x" })pb",
     [](const MessageLite& base) {
       AS(LabeledImage);
       EXPECT_EQ(m.label(), "");
       // A sub-message has no value to compare, so absence is the default that gets checked.
       EXPECT_FALSE(m.has_image());
     }},
    {&InkFeatures::default_instance(), INKFEATURES, "InkFeatures",
     R"pb(strokes { points { values: 1 } }
          bitmap_scale: 29
          stroke_count: 2
          stroke_count_indicators: 1
          char_global_features { values: 1 })pb",
     [](const MessageLite& base) {
       AS(InkFeatures);
       EXPECT_EQ(m.strokes_size(), 0);
       EXPECT_EQ(m.bitmap_scale(), 0);
       EXPECT_EQ(m.stroke_count(), 0);
       EXPECT_EQ(m.stroke_count_indicators_size(), 0);
       EXPECT_FALSE(m.has_bitmap());
       EXPECT_FALSE(m.has_baselines_features());
     }},
    {&FeatureVectorDescription::default_instance(), INKFEATURES, "FeatureVectorDescription",
     R"pb(feature_type: BITMAP index_interval: "[0,64)")pb",
     [](const MessageLite& base) {
       AS(FeatureVectorDescription);
       EXPECT_EQ(m.feature_type_size(), 0);
       EXPECT_EQ(m.index_interval_size(), 0);
     }},
    {&BaselinesFeatures::default_instance(), INKFEATURES, "BaselinesFeatures",
     R"pb(baseline: 1 midline: 0.5 descender_line: 1.5 ascender_line: 0.25 is_computed: true)pb",
     [](const MessageLite& base) {
       AS(BaselinesFeatures);
       // Comparing the bits with 0u demands positive zero, the implicit default of a float field
       // that declares none.
       EXPECT_EQ(FloatBits(m.baseline()), 0u);
       EXPECT_EQ(FloatBits(m.ascender_line()), 0u);
       EXPECT_FALSE(m.is_computed());
     }},
    {&CharGlobalFeatures::default_instance(), INKFEATURES, "CharGlobalFeatures",
     R"pb(values: 1 names: "box_width")pb",
     [](const MessageLite& base) {
       AS(CharGlobalFeatures);
       EXPECT_EQ(m.values_size(), 0);
       EXPECT_EQ(m.names_size(), 0);
     }},
    {&StrokeFeatures::default_instance(), INKFEATURES, "StrokeFeatures", R"pb(points { values: 1 }
                                                                              option_4: false)pb",
     [](const MessageLite& base) {
       AS(StrokeFeatures);
       EXPECT_EQ(m.points_size(), 0);
       // This bool defaults to true and the text sets it to false, so the check after Clear()
       // fails if clearing merely zeroed the field.
       EXPECT_TRUE(m.option_4());
     }},
    {&PointFeatures::default_instance(), INKFEATURES, "PointFeatures", R"pb(values: 1
                                                                            context_values: 2)pb",
     [](const MessageLite& base) {
       AS(PointFeatures);
       EXPECT_EQ(m.values_size(), 0);
       EXPECT_EQ(m.context_values_size(), 0);
     }},
    {&HistogramBoundaries::default_instance(), INKFEATURES, "HistogramBoundaries", R"pb(boundaries:
                                                                                            1)pb",
     [](const MessageLite& base) {
       EXPECT_EQ(static_cast<const HistogramBoundaries&>(base).boundaries_size(), 0);
     }},
    {&TipDynamicsSettings::default_instance(), INKFEATURES, "TipDynamicsSettings",
     R"pb(int_param_1: 1 double_param_2: 2 double_param_3: 3 float_param_4: 4 int_param_5: 5)pb",
     [](const MessageLite& base) {
       ExpectTipDynamicsDefaults(static_cast<const TipDynamicsSettings&>(base));
     }},
    {&FeatureHistogrammerProto::default_instance(), INKFEATURES, "FeatureHistogrammerProto",
     R"pb(histogram_boundaries { boundaries: 1 }
          option_2: 2
          option_3: 3)pb",
     [](const MessageLite& base) {
       AS(FeatureHistogrammerProto);
       EXPECT_FALSE(m.has_histogram_boundaries());
       EXPECT_EQ(FloatBits(m.option_2()), 0u);
     }},
    {&WordLevelPreprocessingSettings::default_instance(), INKFEATURES,
     "WordLevelPreprocessingSettings",
     R"pb(normalize_size: false
          resample: false
          resample_distance: 1
          resample_max_factor: 2
          multi_line_heuristic: false
          multi_line_threshold: 1
          bezier_int_param: 1
          bezier_float_param: 1
          baseline_slope_correction_step: 1
          baseline_slope_correction_num_steps: 1
          baseline_slope_correction_penalty: 1
          slant_correction_step: 2
          slant_correction_num_steps: 2
          slant_correction_penalty: 2
          dehook_max_angle: 1
          dehook_max_length: 1
          normalize_size_margin: 1
          bounded_size_factor: 1
          hallucinated_time_step: 1
          image_slope_param_1: 2
          image_slope_param_2: 2
          image_slope_param_3: 2
          image_slope_param_4: 2
          image_slope_param_5: 2
          image_slope_param_6: 2
          image_slope_param_7: false
          image_slant_param_1: 2
          image_slant_param_2: 2
          image_slant_param_3: 3
          image_slant_param_4: 2
          image_slant_param_5: 2
          resample_ramner_param: 1
          start_time_at_zero: false
          matra_score_threshold: 1
          projection_slope_correction_range: 1
          projection_slope_correction_penalty: 1
          first_stroke_height_weight: 1
          sanitize_t_min_increasing_fraction: 1
          tip_dynamics_settings { int_param_1: 1 }
          normalize_size_by_first_n_strokes: 2
          first_n_strokes_height_weight: 1
          dehook: true)pb",
     [](const MessageLite& base) {
       // The text also sets int_param_1 to 1 inside tip_dynamics_settings. Clear() keeps that
       // sub-message object, and the shared check expects 7 from it again, so this row also shows
       // that clearing reaches nested messages.
       ExpectWordLevelDefaults(static_cast<const WordLevelPreprocessingSettings&>(base));
     }},
    {&CharLevelPreprocessingSettings::default_instance(), INKFEATURES,
     "CharLevelPreprocessingSettings",
     R"pb(resample_distance: 1
          resample_max_factor: 1
          start_time_at_zero: false
          bounded_size_factor: 1
          normalize_size: true
          normalize_size_margin: 1)pb",
     [](const MessageLite& base) {
       ExpectCharLevelDefaults(static_cast<const CharLevelPreprocessingSettings&>(base));
     }},
    {&CharGlobalFeaturesSettings::default_instance(), INKFEATURES, "CharGlobalFeaturesSettings",
     R"pb(horizontal_slice_levels: 1
          horizontal_scan_lines: 1
          vertical_slice_levels: 1
          vertical_scan_lines: 1
          direction_bins: 1
          option_6: false
          record_feature_names: true)pb",
     [](const MessageLite& base) {
       ExpectCharGlobalSettingsDefaults(static_cast<const CharGlobalFeaturesSettings&>(base));
     }},
    {&EightDirectionFeatureSettings::default_instance(), INKFEATURES,
     "EightDirectionFeatureSettings",
     R"pb(feature_type: BITMAP
          pen_up_weight: 0
          normalize_on_connected_ink: false
          nonlinear_normalization: false
          keep_aspect_ratio: false
          image_size: 32
          grid_size: 4
          direction_sectors: 4
          direction_planes: 4
          thicken: false
          sampling_reach: 1)pb",
     [](const MessageLite& base) {
       // The text gives pen_up_weight an explicit 0. Being present, the zero is written and parsed
       // like another value, and Clear() then has to bring back 1.0 instead of leaving the zero.
       ExpectEightDirectionDefaults(static_cast<const EightDirectionFeatureSettings&>(base));
     }},
    {&CharGeometrySettings::default_instance(), INKFEATURES, "CharGeometrySettings",
     R"pb(option_1: true option_2: "b")pb",
     [](const MessageLite& base) {
       ExpectCharGeometrySettingsDefaults(static_cast<const CharGeometrySettings&>(base));
     }},
    {&InkFeatureSettings::default_instance(), INKFEATURES, "InkFeatureSettings",
     R"pb(word_level_preprocessing_settings { resample: false }
          char_level_preprocessing_settings { resample: true }
          pointwise_features: false
          pointwise_vicinity: 1
          stroke_count_feature: false
          bitmap_features: false
          bitmap_height: 1
          bitmap_pen_height: 1
          bitmap_feature_size: 1
          option_15: false
          stroke_direction_rows: 1
          stroke_direction_bins: 1
          stroke_direction_scale_pixels: false
          context_features: false
          context_patch_size: 1
          pointwise_histogram_bins: 1
          context_histogram_bins: 1
          normalize_histograms: false
          eight_direction_pen_up_weight: 0
          eight_direction_variant: WITHOUT_PEN_UP
          option_36: 0
          option_37: 0
          option_38: 0
          option_39: 0
          char_global_features_settings { direction_bins: 1 }
          normalize_feature_vector: false
          pointwise_features_version: POINTWISE_FEATURES_V3
          eight_direction_keep_aspect_ratio: false
          eight_direction_grid_size: 1
          eight_direction_sectors: 1
          eight_direction_planes: 1
          eight_direction_image_size: 1
          eight_direction_normalize_on_connected_ink: false
          eight_direction_nonlinear_normalization: false
          relative_height_scales: 1
          option_58: 1
          eight_direction_feature_settings {}
          option_62: 1
          augmented_delta_feature_settings { zero_partial_deltas: false }
          external_features: ""
          bitmap_normalize_size: false
          char_geometry_settings { option_1: true }
          dropped_pointwise_features: 1
          context_radii: 1)pb",
     [](const MessageLite& base) {
       // The text contains an empty eight_direction_feature_settings entry and an empty
       // external_features. Both count as content, one as a list element and one as a present
       // string, so they have to survive the round trip and be gone after Clear().
       ExpectInkFeatureSettingsDefaults(static_cast<const InkFeatureSettings&>(base));
     }},
    {&FeatureExtractorProto::default_instance(), INKFEATURES, "FeatureExtractorProto",
     R"pb(num_pointwise_histograms: 1
          bitmap_dimensionality: 64
          settings { bitmap_height: 8 }
          pointwise_histogram_boundaries { boundaries: 1 }
          features_range: 1
          features_avg: 0)pb",
     [](const MessageLite& base) {
       AS(FeatureExtractorProto);
       EXPECT_EQ(m.num_pointwise_histograms(), 0);
       EXPECT_EQ(m.bitmap_dimensionality(), 0);
       EXPECT_EQ(m.pointwise_histogram_boundaries_size(), 0);
       EXPECT_EQ(m.features_range_size(), 0);
       EXPECT_FALSE(m.has_settings());
     }},
    {&AlphabetProto::default_instance(), INKFEATURES, "AlphabetProto", R"pb(labels: "a")pb",
     [](const MessageLite& base) {
       EXPECT_EQ(static_cast<const AlphabetProto&>(base).labels_size(), 0);
     }},
    {&BoundingBox::default_instance(), INKFEATURES, "BoundingBox",
     R"pb(min_x: 1 min_y: 2 max_x: 3 max_y: 4)pb",
     [](const MessageLite& base) {
       AS(BoundingBox);
       // One corner coordinate of each pair is read back. The other two are covered by the
       // serialised size, which has to be zero for a fresh and a cleared message.
       EXPECT_EQ(FloatBits(m.min_x()), 0u);
       EXPECT_EQ(FloatBits(m.max_y()), 0u);
     }},
    {&CharacterGeometry::default_instance(), INKFEATURES, "CharacterGeometry",
     R"pb(bounding_box { min_x: 1 })pb",
     [](const MessageLite& base) {
       AS(CharacterGeometry);
       EXPECT_FALSE(m.has_bounding_box());
     }},
    {&InkReaderProto::default_instance(), INKFEATURES, "InkReaderProto",
     R"pb(alphabet { labels: "a" }
          feature_extractor {}
          produce_garbage: true
          produce_characters: false
          feature_subset: "[0,1)"
          alphabet_count: 5)pb",
     [](const MessageLite& base) {
       AS(InkReaderProto);
       EXPECT_FALSE(m.has_alphabet());
       EXPECT_FALSE(m.has_feature_extractor());
       EXPECT_FALSE(m.produce_garbage());
       // The two bools have opposite defaults, false for produce_garbage and true for this one.
       // The text inverts both, so clearing has to move them in different directions.
       EXPECT_TRUE(m.produce_characters());
       EXPECT_FALSE(m.has_feature_subset());
       EXPECT_EQ(m.alphabet_count_size(), 0);
       EXPECT_EQ(m.char_geometries_size(), 0);
     }},
    {&Reservoir::default_instance(), INKFEATURES, "Reservoir", R"pb(values: 1)pb",
     [](const MessageLite& base) {
       EXPECT_EQ(static_cast<const Reservoir&>(base).values_size(), 0);
     }},
    {&FeatureExtractorBuilderProto::default_instance(), INKFEATURES, "FeatureExtractorBuilderProto",
     R"pb(ink_feature_settings {}
          option_2: 1
          floats_8: 1
          int64s_16: 1
          feature_extractor { option_1: 1 })pb",
     [](const MessageLite& base) {
       AS(FeatureExtractorBuilderProto);
       EXPECT_FALSE(m.has_ink_feature_settings());
       EXPECT_EQ(m.option_2(), 0);
       EXPECT_EQ(m.floats_8_size(), 0);
       EXPECT_EQ(m.int64s_16_size(), 0);
     }},
    {&AugmentedDeltaFeatureSettings::default_instance(),
     INKFEATURES, "AugmentedDeltaFeatureSettings", R"pb(deltas: 2
                                                        directions: BACKWARD
                                                        zero_partial_deltas: false)pb",
     [](const MessageLite& base) {
       ExpectAugmentedDeltaDefaults(static_cast<const AugmentedDeltaFeatureSettings&>(base));
     }},
    {&Stroke::default_instance(), INK, "Stroke",
     R"pb(x: 1 y: 2 pen_down: false t: 3 pressure: 4)pb",
     [](const MessageLite& base) {
       AS(Stroke);
       EXPECT_EQ(m.x_size(), 0);
       EXPECT_EQ(m.y_size(), 0);
       EXPECT_TRUE(m.pen_down());
       // An absent pen_down reads true, so a reader that needs to know whether the writer stated
       // it has to ask has_pen_down(). After Clear() both lines must hold: value back to true,
       // presence gone.
       EXPECT_FALSE(m.has_pen_down());
       EXPECT_EQ(m.t_size(), 0);
       EXPECT_EQ(m.pressure_size(), 0);
     }},
    {&WritingGuide::default_instance(), INK, "WritingGuide",
     R"pb(writing_area_width: 100
          writing_area_height: 50
          option_3: OPTION_3_2
          reference_line_y: 3
          option_12: "x"
          writing_area_left: 1
          writing_area_top: 2)pb",
     [](const MessageLite& base) {
       AS(WritingGuide);
       EXPECT_EQ(FloatBits(m.writing_area_width()), 0u);
       EXPECT_EQ(FloatBits(m.writing_area_height()), 0u);
       // An enum field without a declared default reads its first enumerator. The text picks
       // OPTION_3_2 so that the reset is visible.
       EXPECT_EQ(m.option_3(), WritingGuide::OPTION_3_0);
       EXPECT_EQ(FloatBits(m.reference_line_y()), 0u);
       EXPECT_EQ(FloatBits(m.writing_area_top()), 0u);
     }},
    {&Ink::default_instance(), INK, "Ink",
     R"pb(strokes { x: 1 y: 1 }
          writing_guide { writing_area_width: 1 }
          device: "pen"
          ink_features { stroke_count: 1 }
          pre_context: "ab"
          language: "zh"
          input_type: "numsym"
          enable_pre_space: true
          skip_segmentation: true
          option_19: true)pb",
     [](const MessageLite& base) {
       AS(Ink);
       EXPECT_EQ(m.strokes_size(), 0);
       EXPECT_FALSE(m.has_writing_guide());
       EXPECT_EQ(m.pre_context(), "");
       EXPECT_EQ(m.input_type(), "");
       EXPECT_FALSE(m.enable_pre_space());
       EXPECT_FALSE(m.skip_segmentation());
     }},
    {&Cut::default_instance(), INK, "Cut",
     R"pb(stroke: 1
          point: 2
          score: 0.5
          type: CLASSIFIER
          segmenter_ids: 1
          segmenter_types: MINIMUM
          segmenter_scores: 1)pb",
     [](const MessageLite& base) {
       AS(Cut);
       EXPECT_EQ(m.stroke(), 0);
       EXPECT_EQ(m.point(), 0);
       EXPECT_EQ(FloatBits(m.score()), 0u);
       EXPECT_EQ(m.type(), Cut::STROKE_BOUNDARY);
       // The type reads STROKE_BOUNDARY even though nothing was stored, so the getter alone cannot
       // tell an explicit boundary from a missing type. An out-of-range type in the input also
       // ends up in this state, as CutTypeOutOfRangeReadsAbsent shows.
       EXPECT_FALSE(m.has_type());
       EXPECT_EQ(m.segmenter_ids_size(), 0);
       EXPECT_EQ(m.segmenter_types_size(), 0);
       EXPECT_EQ(m.segmenter_scores_size(), 0);
     }},
    {&Cuts::default_instance(), INK, "Cuts", R"pb(cuts { stroke: 1 point: 0 })pb",
     [](const MessageLite& base) { EXPECT_EQ(static_cast<const Cuts&>(base).cuts_size(), 0); }},
    {&SubInk::default_instance(), INK, "SubInk", R"pb(ink { language: "x" }
                                                      cuts { cuts { stroke: 1 point: 0 } }
                                                      substroke_ids: 1)pb",
     [](const MessageLite& base) {
       AS(SubInk);
       EXPECT_FALSE(m.has_ink());
       EXPECT_EQ(m.substroke_ids_size(), 0);
     }},
    {&LabeledInk::default_instance(), LABELED_INK, "LabeledInk", R"pb(ink { language: "x" }
                                                                      label: "a"
                                                                      segmentations { cuts {} }
                                                                      option_6: "b")pb",
     [](const MessageLite& base) {
       AS(LabeledInk);
       EXPECT_FALSE(m.has_ink());
       EXPECT_EQ(m.label(), "");
       EXPECT_EQ(m.segmentations_size(), 0);
       EXPECT_EQ(m.option_6_size(), 0);
     }},
    {&AlternativeLabels::default_instance(), LABELED_INK, "AlternativeLabels", R"pb(labels: "a")pb",
     [](const MessageLite& base) {
       EXPECT_EQ(static_cast<const AlternativeLabels&>(base).labels_size(), 0);
     }},
    {&Segment::default_instance(), LABELED_INK, "Segment",
     R"pb(start: 1 end: 2 substrokes: 3 option_4: 4)pb",
     [](const MessageLite& base) {
       AS(Segment);
       EXPECT_EQ(m.start(), 0);
       EXPECT_EQ(m.end(), 0);
       EXPECT_EQ(m.substrokes_size(), 0);
     }},
    {&Segmentation::default_instance(), LABELED_INK, "Segmentation",
     R"pb(cuts { cuts { stroke: 1 point: 0 } }
          segments { start: 0 end: 1 }
          label_type: "graphemes")pb",
     [](const MessageLite& base) {
       AS(Segmentation);
       EXPECT_FALSE(m.has_cuts());
       EXPECT_EQ(m.segments_size(), 0);
       // Presence is checked before the value because this string has a default that is not empty.
       // A cleared message has to read "codepoints" again, neither the "graphemes" from the text
       // nor "".
       EXPECT_FALSE(m.has_label_type());
       EXPECT_EQ(m.label_type(), "codepoints");
     }},
    {&ClusteredLabeledInk::default_instance(), LABELED_INK, "ClusteredLabeledInk",
     R"pb(labeled_ink { label: "a" }
          cluster_id: 7)pb",
     [](const MessageLite& base) {
       AS(ClusteredLabeledInk);
       EXPECT_FALSE(m.has_labeled_ink());
       EXPECT_EQ(m.cluster_id(), 0u);
     }},
};

// Guards against a row being dropped unnoticed. Whoever adds a message type to the table has to
// raise the number here and in the test's name.
TEST(HwInkSchemaDefaultsTest, ThirtySixMessages) {
  EXPECT_EQ(sizeof(kDefaultsCases) / sizeof(kDefaultsCases[0]), 36u);
}

TEST(HwInkSchemaDefaultsTest, FreshParsedAndClearedMessagesReadTheDefaults) {
  // The helper puts the row's name on the failure trace, so one loop is enough to tell which
  // message type broke.
  for (const DefaultsCase& c : kDefaultsCases) ExpectDefaultsCase(c);
}

// Compares addresses, not contents: the getter of an absent sub-message hands out the type's
// shared default instance without allocating. Code may therefore read through a chain of absent
// messages.
TEST(HwInkSchemaDefaultsTest, AbsentSubMessagesReadDefaultInstances) {
  Ink ink;
  EXPECT_EQ(&ink.writing_guide(), &WritingGuide::default_instance());
  EXPECT_EQ(&ink.ink_features(), &InkFeatures::default_instance());
  // Two absent levels in a row. The default Ink leads to the default InkFeatures, whose bitmap
  // getter leads on to the default Image.
  EXPECT_EQ(&Ink::default_instance().ink_features().bitmap(), &Image::default_instance());
  EXPECT_EQ(&InkFeatureSettings::default_instance().word_level_preprocessing_settings(),
            &WordLevelPreprocessingSettings::default_instance());
  EXPECT_EQ(&SubInk::default_instance().cuts(), &Cuts::default_instance());
  EXPECT_EQ(&ClusteredLabeledInk::default_instance().labeled_ink(),
            &LabeledInk::default_instance());
}

TEST(HwInkSchemaDefaultsTest, ClearKeepsSubMessagesButResetsThem) {
  Ink ink;
  ink.mutable_ink_features()->mutable_bitmap()->set_width(3);
  // Taken through the const getter while the sub-message is present, so this is the address of the
  // object that `ink` owns. It is compared again after Clear().
  const InkFeatures* features = &ink.ink_features();
  ink.Clear();
  EXPECT_FALSE(ink.has_ink_features());
  // Follows two sub-messages that were set before the Clear(). The 3 stored above must not be
  // visible, whether or not the objects were kept for reuse.
  EXPECT_EQ(ink.ink_features().bitmap().width(), 0u);
  EXPECT_EQ(ink.SerializeAsString(), "");
  // Has to come after the checks for absence, because mutable_ink_features() marks the field as
  // present again. Getting the old address back shows that Clear() reset the object instead of
  // freeing it, so pointers and capacity are reused.
  EXPECT_EQ(ink.mutable_ink_features(), features) << "kept in place";
  // The mutable call above revives the outer message alone; its bitmap stays absent until someone
  // asks for that too.
  EXPECT_FALSE(ink.ink_features().has_bitmap());
}

// ---------------------------------------------------------------------------------------------
// Text fixtures: every field of each settings message, a realistic ink and feature reader.

TEST(HwInkSchemaWireTest, WordLevelPreprocessingSettingsEveryField) {
  // Fields 1 to 67 stand in number order in both the text and the shape, so entry n of one belongs
  // to entry n of the other. The text does not reveal a number's type:
  // baseline_slope_correction_num_steps is written as 4, but its shape entry 18:f32 shows a float.
  // Values differ from the defaults or are simply present; either way presence puts them on the
  // wire.
  ExpectShapeFixture(WordLevelPreprocessingSettings::default_instance(), INKFEATURES, R"pb(
                       normalize_size: false
                       subtract_median_y: true
                       resample: false
                       resample_distance: 0.5
                       resample_max_factor: 3
                       box_smoothing: true
                       gaussian_smoothing: true
                       smoothing_half_width: 2
                       multi_line_heuristic: false
                       multi_line_threshold: 2.5
                       add_pen_up_strokes: true
                       smooth_ink_bezier: true
                       bezier_int_param: 4
                       bezier_float_param: 0.25
                       normalize_size_by_writing_guide: true
                       baseline_slope_correction: true
                       baseline_slope_correction_step: 0.5
                       baseline_slope_correction_num_steps: 4
                       baseline_slope_correction_penalty: 2
                       slant_correction: true
                       slant_correction_step: 0.25
                       slant_correction_num_steps: 3
                       slant_correction_penalty: 2
                       dehook: true
                       dehook_max_angle: 1
                       dehook_max_length: 0.5
                       normalize_size_margin: 0.25
                       dehook_param: true
                       normalize_size_bounded_by_writing_guide: true
                       bounded_size_factor: 3
                       hallucinated_time_step: -1
                       smooth_ink_bezier_direct: true
                       image_based_slope_correction: true
                       image_slope_param_1: 2
                       image_slope_param_2: 3
                       image_slope_param_3: 4
                       image_slope_param_4: 5
                       image_slope_param_5: 6
                       image_slope_param_6: 7
                       image_slope_param_7: false
                       image_based_slant_correction: true
                       image_slant_param_1: 2
                       image_slant_param_2: 3
                       image_slant_param_3: 4
                       image_slant_param_4: 5
                       image_slant_param_5: 6
                       image_slant_param_6: true
                       image_slant_param_7: true
                       resample_ramner: true
                       resample_ramner_param: 0.5
                       start_time_at_zero: false
                       flip_horizontally: true
                       x_origin_at_first_point: true
                       remove_matra_strokes: true
                       matra_score_threshold: 4
                       projection_slope_correction: true
                       projection_slope_correction_range: 10
                       projection_slope_correction_penalty: 0.5
                       normalize_size_by_first_stroke: true
                       first_stroke_height_weight: 0.25
                       sanitize_t: true
                       sanitize_t_min_increasing_fraction: 0.25
                       erase_duplicates: true
                       tip_dynamics: true
                       tip_dynamics_settings {
                         int_param_1: 1
                         double_param_2: 2
                         double_param_3: 3
                         float_param_4: 4
                         int_param_5: 5
                       }
                       normalize_size_by_first_n_strokes: 2
                       first_n_strokes_height_weight: 0.75
                     )pb",
                     "1:v 2:v 3:v 4:f32 5:v 6:v 7:v 8:v 9:v 10:f64 11:v 12:v 13:v 14:f32 15:v "
                     "16:v 17:f32 18:f32 19:f32 20:v 21:f32 22:f32 23:f32 24:v 25:f32 26:f32 "
                     "27:f32 28:v 29:v 30:f32 31:f32 32:v 33:v 34:f64 35:f64 36:v 37:f32 38:v "
                     "39:v 40:v 41:v 42:f64 43:v 44:f32 45:v 46:v 47:v 48:v 49:v 50:f64 51:v "
                     "52:v 53:v 54:v 55:f32 56:v 57:v 58:f32 59:v 60:f32 61:v 62:f64 63:v 64:v "
                     "65:{1:v 2:f64 3:f64 4:f32 5:v} 66:v 67:f32");
}

TEST(HwInkSchemaWireTest, CharLevelPreprocessingSettingsEveryField) {
  // The numbers 1 to 11 are this message's own. Fields that share a name with the word-level
  // settings have different numbers here, for example normalize_size_margin is 6 here and 27
  // there.
  ExpectShapeFixture(CharLevelPreprocessingSettings::default_instance(), INKFEATURES, R"pb(
                       eight_direction_normalize: true
                       normalize_size: true
                       resample: true
                       resample_distance: 0.5
                       resample_max_factor: 4
                       normalize_size_margin: 0.25
                       start_time_at_zero: false
                       option_8: true
                       normalize_size_bounded_by_writing_guide: true
                       bounded_size_factor: 3
                       normalize_size_by_writing_guide: true
                     )pb",
                     "1:v 2:v 3:v 4:f32 5:v 6:f32 7:v 8:v 9:v 10:f32 11:v");
}

TEST(HwInkSchemaWireTest, FeatureFamilySettingsEveryField) {
  // These counts and flags all travel as varints, so the shape pins their numbers and not their
  // exact types; an int32 and a bool look the same here. The defaults table covers the values.
  ExpectShapeFixture(CharGlobalFeaturesSettings::default_instance(), INKFEATURES, R"pb(
                       horizontal_slice_levels: 1
                       horizontal_scan_lines: 2
                       vertical_slice_levels: 3
                       vertical_scan_lines: 4
                       direction_bins: 5
                       option_6: false
                       preprocess_char_level: true
                       record_feature_names: true
                       dot_and_intersection_features: true
                     )pb",
                     "1:v 2:v 3:v 4:v 5:v 6:v 7:v 8:v 9:v");
  // FEATURE_TYPE_15 is written as the varint 15, the last value this enum accepts in these tests:
  // 16 is treated as unknown in the byte tests below.
  ExpectShapeFixture(EightDirectionFeatureSettings::default_instance(), INKFEATURES, R"pb(
                       feature_type: FEATURE_TYPE_15
                       pen_up_weight: 0.5
                       normalize_on_connected_ink: false
                       nonlinear_normalization: false
                       keep_aspect_ratio: false
                       image_size: 32
                       grid_size: 4
                       direction_sectors: 16
                       direction_planes: 4
                       endpoint_planes: true
                       whole_cells: true
                       thicken: false
                       sampling_reach: 1
                     )pb",
                     "1:v 2:f32 3:v 4:v 5:v 6:v 7:v 8:v 9:v 10:v 11:v 12:v 13:v");
  // Raw decoding has no schema and prints a length-delimited field as a message if its bytes
  // happen to parse as one. The letter b is 0x62, that is 12 * 8 + 2, a tag for field 12 that
  // needs a length after it. None follows, so it stays a string and the shape says s. Check this
  // before changing such values.
  ExpectShapeFixture(CharGeometrySettings::default_instance(), INKFEATURES,
                     R"pb(
                       option_1: true option_2: "b" option_3: "c" option_4: true option_5: true
                     )pb",
                     "1:v 2:s 3:s 4:v 5:v");
  // Each list element gets its own entry, 1:v 1:v and 2:v 2:v, because these lists are not packed.
  // A packed list would give one length-delimited entry instead.
  ExpectShapeFixture(
      AugmentedDeltaFeatureSettings::default_instance(), INKFEATURES,
      R"pb(
        deltas: 2 deltas: 4 directions: BACKWARD directions: FORWARD zero_partial_deltas: false
      )pb",
      "1:v 1:v 2:v 2:v 3:v");
  ExpectShapeFixture(
      TipDynamicsSettings::default_instance(), INKFEATURES,
      R"pb(
        int_param_1: 1 double_param_2: 2 double_param_3: 3 float_param_4: 4 int_param_5: 5
      )pb",
      "1:v 2:f64 3:f64 4:f32 5:v");
}

TEST(HwInkSchemaWireTest, InkFeatureSettingsEveryField) {
  // The shape jumps from 12 to 15, from 44 to 47 and from 67 to 69, since those numbers are not
  // declared; the unknown-field table below feeds in exactly the skipped ones. The second
  // eight_direction_feature_settings entry holds just an explicit zero weight, which is still
  // written, as 61:{2:f32}.
  ExpectShapeFixture(InkFeatureSettings::default_instance(), INKFEATURES, R"pb(
                       word_level_preprocessing_settings { resample: false }
                       char_level_preprocessing_settings { resample: true }
                       pointwise_features: false
                       pointwise_vicinity: 3
                       pointwise_quadratic_features: true
                       dropped_pointwise_features: 1
                       dropped_pointwise_features: 4
                       stroke_count_feature: false
                       stroke_count_indicators: 3
                       bitmap_features: false
                       bitmap_height: 16
                       bitmap_pen_height: 2
                       bitmap_feature_size: 8
                       option_15: false
                       stroke_direction_features: true
                       stroke_direction_rows: 10
                       stroke_direction_bins: 8
                       stroke_direction_scale_pixels: false
                       context_features: false
                       context_radii: 2
                       context_radii: 5
                       context_patch_size: 4
                       context_quadratic_features: true
                       pointwise_histogram_bins: 5
                       context_histogram_bins: 6
                       normalize_histograms: false
                       pointwise_histogram_quadratic_features: true
                       context_histogram_quadratic_features: true
                       bitmap_quadratic_features: true
                       stroke_direction_quadratic_features: true
                       quadratic_feature_vector: true
                       eight_direction_features: true
                       eight_direction_pen_up_weight: 0.5
                       eight_direction_variant: WITH_AND_WITHOUT_PEN_UP
                       option_35: true
                       option_36: 4
                       option_37: 5
                       option_38: 6
                       option_39: 7
                       word_level_features: true
                       char_global_features: true
                       char_global_features_settings { direction_bins: 4 }
                       normalize_feature_vector: false
                       pointwise_features_version: POINTWISE_FEATURES_V5
                       baseline_features: true
                       eight_direction_keep_aspect_ratio: false
                       eight_direction_grid_size: 4
                       eight_direction_sectors: 16
                       eight_direction_planes: 4
                       eight_direction_image_size: 32
                       eight_direction_normalize_on_connected_ink: false
                       eight_direction_nonlinear_normalization: false
                       sqrt_histograms: true
                       relative_height_features: true
                       relative_height_scales: 2
                       option_58: 11
                       sobel_features: true
                       oriented_bitmap_features: true
                       eight_direction_feature_settings { image_size: 32 }
                       eight_direction_feature_settings { pen_up_weight: 0 }
                       option_62: 21
                       augmented_delta_features: true
                       augmented_delta_feature_settings { deltas: 2 directions: CENTERED }
                       pointwise_eight_direction_features: true
                       bridge_pen_up_directions: true
                       external_features: "ext"
                       bitmap_normalize_size: false
                       bitmap_draw_dots: true
                       char_geometry_settings { option_2: "g" }
                     )pb",
                     "1:{3:v} 2:{3:v} 3:v 4:v 5:v 6:v 6:v 7:v 8:v 9:v 10:v 11:v 12:v 15:v 16:v "
                     "17:v 18:v 19:v 20:v 21:v 21:v 22:v 23:v 24:v 25:v 26:v 27:v 28:v 29:v "
                     "30:v 31:v 32:v 33:f32 34:v 35:v 36:v 37:v 38:v 39:v 40:v 41:v 42:{5:v} "
                     "43:v 44:v 47:v 48:v 49:v 50:v 51:v 52:v 53:v 54:v 55:v 56:v 57:v 58:v "
                     "59:v 60:v 61:{6:v} 61:{2:f32} 62:v 63:v 64:{1:v 2:v} 65:v 66:v 67:s 69:v "
                     "70:v 71:{2:s}");
}

TEST(HwInkSchemaWireTest, RealisticInk) {
  // Packed float lists appear as s, one entry however many points a stroke has. They stay strings
  // in the raw decoding because a value like 10 is stored as 00 00 20 41, and a leading 00 would
  // be a tag for field 0, which no message can contain. The guide lists its left and top first,
  // but they are fields 15 and 16 and come out last. Only the second stroke states pen_down, hence
  // its extra 3:v.
  ExpectShapeFixture(Ink::default_instance(), INK, R"pb(
                       strokes {
                         x: 10
                         x: 20
                         x: 30.5
                         y: 40
                         y: 40
                         y: 44
                         t: 0
                         t: 16
                         t: 32
                         pressure: 0.5
                         pressure: 1
                         pressure: 0.75
                       }
                       strokes { x: 30.5 x: 60 y: 44 y: 48 pen_down: false t: 32 t: 48 }
                       writing_guide {
                         writing_area_left: 0
                         writing_area_top: 0
                         writing_area_width: 400
                         writing_area_height: 200
                       }
                       ink_features {
                         strokes {
                           points { values: 0 values: 1 }
                           points { values: 2 values: 3 }
                         }
                         bitmap { width: 2 height: 2 pixels: "\377\000\000\377" }
                         bitmap_scale: 29
                         baselines_features {
                           baseline: 1
                           midline: 0.5
                           descender_line: 1.5
                           ascender_line: 0
                           is_computed: true
                         }
                       }
                       pre_context: "hello "
                       language: "en"
                       input_type: "numsym"
                       enable_pre_space: true
                     )pb",
                     "1:{1:s 2:s 4:s 5:s} 1:{1:s 2:s 3:v 4:s} 2:{1:f32 2:f32 15:f32 16:f32} "
                     "6:{1:{1:{1:s} 1:{1:s}} 2:{1:v 2:v 3:s} 3:v "
                     "9:{1:f32 2:f32 3:f32 4:f32 5:v}} 8:s 9:s 11:s 13:v");
}

TEST(HwInkSchemaWireTest, RealisticInkReader) {
  // Output follows field numbers, not the text: image_size is listed before keep_aspect_ratio but
  // gives 61:{5:v 6:v}, and the alternating feature_type and index_interval lines come out as 1:v
  // 1:v 2:s 2:s. Order within one list is kept, so the pairing by index survives. The empty
  // feature_subset is present and still gives 5:s. Fields 12 and 13 show one f32 per element
  // because those lists are not packed, whereas the histogram boundaries are a single 7:{1:s}.
  ExpectShapeFixture(
      InkReaderProto::default_instance(), INKFEATURES, R"pb(
        alphabet { labels: "a" labels: "b" labels: "\342\212\245" }
        feature_extractor {
          num_pointwise_histograms: 1
          bitmap_dimensionality: 64
          pointwise_histogram_boundaries { boundaries: 0.5 boundaries: 1 }
          settings {
            bitmap_feature_size: 8
            eight_direction_features: true
            eight_direction_feature_settings { image_size: 32 keep_aspect_ratio: false }
          }
          features_range: 0.5
          features_range: 1.5
          features_avg: 0
          features_avg: 0.25
        }
        produce_garbage: true
        produce_characters: true
        feature_subset: ""
        feature_vector_description {
          feature_type: BITMAP
          index_interval: "[0,64)"
          feature_type: EIGHT_DIRECTION
          index_interval: "[64,576)"
        }
        alphabet_count: 88
        alphabet_count: 5736269
        alphabet_count: 120
        char_geometries { bounding_box { min_x: 0 min_y: 0 max_x: 1 max_y: 1 } }
        backwards_char_geometries { bounding_box { max_x: 0.5 } }
      )pb",
      "1:{1:s 1:s 1:s} 2:{2:v 4:v 7:{1:s} 9:{12:v 32:v 61:{5:v 6:v}} 12:f32 "
      "12:f32 13:f32 13:f32} 3:v 4:v 5:s 6:{1:v 1:v 2:s 2:s} 7:v 7:v 7:v "
      "8:{1:{1:f32 2:f32 3:f32 4:f32}} 9:{1:{3:f32}}");
}

// ---------------------------------------------------------------------------------------------
// Repeated scalars: the declared form is written; the other form parses to the same list.

struct RepeatedCase {
  // Each row describes one repeated scalar field. The pointer is to a default instance and is used
  // just to create empty messages of that type.
  const MessageLite* prototype;
  int number;
  int wire_type;  // of one element: 0 varint, 5 fixed32
  // The form the schema declares, and so the form that is written. Parsing has to accept both
  // forms regardless.
  bool packed;
  std::vector<std::string> elements;  // hex of each element's encoding
};

// A negative int32 or enum value is sign-extended to 64 bits before encoding, so -1 takes ten
// bytes: nine carry seven set bits each, 63 in total, and the last carries the one bit left.
const char kMinusOne[] = "ff ff ff ff ff ff ff ff ff 01";
// Four bytes per element, lowest byte first, as wire type 5 requires.
const std::vector<std::string> kFloats = {"00 00 c0 3f", "00 00 00 c0", "00 00 80 7f"};
// Elements of one, two and ten bytes, so a packed run cannot be split correctly by assuming a
// fixed element size. Together they make a payload of 13 bytes.
const std::vector<std::string> kInts = {"00", "ac 02", kMinusOne};
// The first two are 88 and 5736269, the values that ValuesReadFromEitherForm reads back below. An
// int64 of -1 has the same ten bytes as an int32 of -1.
const std::vector<std::string> kInt64s = {"58", "cd 8e de 02", kMinusOne};

// Field numbers, wire types and packing are given by hand, so a changed packed option in the
// schema fails here. Rows for enum lists have to use values the enum declares. An undeclared one
// would be moved behind the declared elements as an unknown field, and the bytes written back
// would no longer match the input.
const RepeatedCase kRepeatedCases[] = {
    {&FeatureVectorDescription::default_instance(), 1, 0, false, {"02", "09", "0f"}},
    {&CharGlobalFeatures::default_instance(), 1, 5, false, kFloats},
    {&PointFeatures::default_instance(), 1, 5, true, kFloats},
    {&PointFeatures::default_instance(), 2, 5, true, kFloats},
    {&InkFeatures::default_instance(), 6, 0, false, kInts},
    {&HistogramBoundaries::default_instance(), 1, 5, true, kFloats},
    {&InkFeatureSettings::default_instance(), 6, 0, false, kInts},
    {&InkFeatureSettings::default_instance(), 21, 0, false, kInts},
    {&FeatureExtractorProto::default_instance(), 10, 5, false, kFloats},
    {&FeatureExtractorProto::default_instance(), 11, 5, false, kFloats},
    {&FeatureExtractorProto::default_instance(), 12, 5, false, kFloats},
    {&FeatureExtractorProto::default_instance(), 13, 5, false, kFloats},
    {&InkReaderProto::default_instance(), 7, 0, false, kInt64s},
    {&Reservoir::default_instance(), 1, 5, true, kFloats},
    {&FeatureExtractorBuilderProto::default_instance(), 8, 5, true, kFloats},
    {&FeatureExtractorBuilderProto::default_instance(), 9, 5, true, kFloats},
    {&FeatureExtractorBuilderProto::default_instance(), 10, 5, true, kFloats},
    {&FeatureExtractorBuilderProto::default_instance(), 16, 0, false, kInt64s},
    {&FeatureExtractorBuilderProto::default_instance(), 18, 0, false, kInt64s},
    {&FeatureExtractorBuilderProto::default_instance(), 20, 0, false, kInt64s},
    {&AugmentedDeltaFeatureSettings::default_instance(), 1, 0, false, kInts},
    {&AugmentedDeltaFeatureSettings::default_instance(), 2, 0, false, {kMinusOne, "00", "01"}},
    {&Stroke::default_instance(), 1, 5, true, kFloats},
    {&Stroke::default_instance(), 2, 5, true, kFloats},
    {&Stroke::default_instance(), 4, 5, true, kFloats},
    {&Stroke::default_instance(), 5, 5, true, kFloats},
    {&Cut::default_instance(), 5, 0, false, kInts},
    {&Cut::default_instance(), 6, 0, false, {"01", "09", "00"}},
    {&Cut::default_instance(), 7, 5, false, kFloats},
    {&SubInk::default_instance(), 3, 0, false, kInts},
    {&Segment::default_instance(), 3, 0, false, kInts},
    {&Segment::default_instance(), 4, 0, false, kInts},
};

// Builds both encodings of the same list by hand, parses each and expects the declared one back in
// both cases. Writers that switch between packed and unpacked can then still be read.
TEST(HwInkSchemaRepeatedTest, DeclaredFormWrittenOtherFormRead) {
  for (const RepeatedCase& c : kRepeatedCases) {
    SCOPED_TRACE(c.prototype->GetTypeName() + " field " + std::to_string(c.number));
    std::string unpacked, payload;
    for (const std::string& element : c.elements) {
      // The unpacked form repeats the tag for each element. For feature_type with elements 02, 09
      // and 0f this gives 08 02 08 09 08 0f.
      unpacked += Tag(c.number, c.wire_type) + Unhex(element);
      payload += Unhex(element);
    }
    // Wire type 2 replaces the element's own type, and the length counts bytes, not elements. The
    // same three values become 0a 03 02 09 0f, while three floats would have length 12.
    const std::string packed = Tag(c.number, 2) + Varint(payload.size()) + payload;
    // References, not copies, so `input` below can point at the two strings for as long as this
    // row is running.
    const std::string& declared = c.packed ? packed : unpacked;
    const std::string& other = c.packed ? unpacked : packed;
    for (const std::string* input : {&declared, &other}) {
      std::unique_ptr<MessageLite> message(c.prototype->New());
      // Several of these types have required fields that the input lacks, for example Cut and
      // InkReaderProto. The partial parse and the partial serialisation skip that check.
      ASSERT_TRUE(message->ParsePartialFromString(*input));
      EXPECT_EQ(Hex(message->SerializePartialAsString()), Hex(declared));
      // The size is computed separately from the writing, and a parent message relies on it for
      // its length prefix, so it is checked on its own.
      EXPECT_EQ(message->ByteSizeLong(), declared.size());
    }
    // An empty list writes nothing, packed or not.
    std::unique_ptr<MessageLite> empty(c.prototype->New());
    // The input is a packed run of length 0, for example 0a 00 for field 1. It is valid and adds
    // no elements, also where the schema declares the unpacked form.
    ASSERT_TRUE(empty->ParsePartialFromString(Tag(c.number, 2) + Varint(0)));
    EXPECT_EQ(empty->SerializePartialAsString(), "");
  }
}

TEST(HwInkSchemaRepeatedTest, ValuesReadFromEitherForm) {
  Stroke stroke;
  // Field 1, x, is declared packed but arrives here as two separate elements: 0d is 1 * 8 + 5, a
  // fixed32, followed by the four bytes of 1.0 and then of 2.0. Field 2, y, arrives packed: 12 is
  // 2 * 8 + 2, its length is 4, and so it holds one float, 3.0.
  ASSERT_TRUE(stroke.ParseFromString(Unhex("0d 00 00 80 3f 0d 00 00 00 40 12 04 00 00 40 40")));
  ASSERT_EQ(stroke.x_size(), 2);
  EXPECT_EQ(stroke.x(0), 1.0f);
  EXPECT_EQ(stroke.x(1), 2.0f);
  ASSERT_EQ(stroke.y_size(), 1);
  EXPECT_EQ(stroke.y(0), 3.0f);

  InkReaderProto reader;
  // The two forms are mixed within one field. 3a is field 7 as a run of five bytes holding 88 and
  // 5736269, then 38 78 adds 120 as a single varint. The elements join one list in order of
  // arrival. The second value adds up as 77 + 14 * 128 + 94 * 16384 + 2 * 2097152. The parse is
  // partial because the alphabet and the extractor are missing.
  ASSERT_TRUE(reader.ParsePartialFromString(Unhex("3a 05 58 cd 8e de 02 38 78")));
  ASSERT_EQ(reader.alphabet_count_size(), 3);
  EXPECT_EQ(reader.alphabet_count(0), 88);
  EXPECT_EQ(reader.alphabet_count(1), 5736269);
  EXPECT_EQ(reader.alphabet_count(2), 120);
}

// ---------------------------------------------------------------------------------------------
// Hand-encoded bytes.

TEST(HwInkSchemaBytesTest, FeatureTypeOutOfRangeKeptAfterDeclaredValues) {
  // The same three values, 2, 16 and 9, once unpacked and once as a packed run of three bytes. The
  // enum does not declare 16, so it must not reach feature_type() in either case.
  for (const char* input : {"08 02 08 10 08 09", "0a 03 02 10 09"}) {
    SCOPED_TRACE(input);
    FeatureVectorDescription description;
    ASSERT_TRUE(description.ParseFromString(Unhex(input)));
    // Two elements are left of three, so 9 moves from position 2 to position 1. Positions in this
    // list can shift whenever an unknown type is in the input.
    ASSERT_EQ(description.feature_type_size(), 2);
    EXPECT_EQ(description.feature_type(0), BITMAP);
    EXPECT_EQ(description.feature_type(1), EIGHT_DIRECTION);
    // Both inputs give the same output: the declared values in order, then the unknown one as an
    // element with its own tag, 08 10. Nothing is lost, but the original place of the 16 in the
    // list is.
    EXPECT_EQ(Hex(description.SerializeAsString()), "08 02 08 09 08 10");
  }
}

TEST(HwInkSchemaBytesTest, CutTypeOutOfRangeReadsAbsent) {
  Cut cut;
  // The type comes first, 20 being field 4 as a varint and 0a the undeclared value 10. Stroke and
  // point follow, so the required fields are there and the checking parse succeeds despite the odd
  // type.
  ASSERT_TRUE(cut.ParseFromString(Unhex("20 0a 08 01 10 02")));
  EXPECT_FALSE(cut.has_type());
  EXPECT_EQ(cut.type(), Cut::STROKE_BOUNDARY);
  // The unknown type is written after stroke and point although it arrived before them. Code that
  // compares serialised bytes cannot expect this input back unchanged.
  EXPECT_EQ(Hex(cut.SerializeAsString()), "08 01 10 02 20 0a");
  // Pins the upper end of the enum at 9, just below the value used above, and shows that negative
  // numbers are rejected as well.
  EXPECT_TRUE(Cut_CutType_IsValid(9));
  EXPECT_FALSE(Cut_CutType_IsValid(10));
  EXPECT_FALSE(Cut_CutType_IsValid(-1));
}

TEST(HwInkSchemaBytesTest, HandEncodedFields) {
  ClusteredLabeledInk clustered;
  // Calling the mutable accessor is enough to make the sub-message present. It is empty, so it is
  // written as a tag and length 0, the 0a 00 below.
  clustered.mutable_labeled_ink();
  // The largest uint32. Its 32 one bits take five varint bytes: four with seven bits each make 28,
  // and the last byte, 0f, holds the other four.
  clustered.set_cluster_id(4294967295u);
  EXPECT_EQ(Hex(clustered.SerializeAsString()), "0a 00 10 ff ff ff ff 0f");

  AugmentedDeltaFeatureSettings deltas;
  deltas.add_directions(AugmentedDeltaFeatureSettings::BACKWARD);
  // The tag 10 is field 2 as a varint, followed by the ten bytes of a sign-extended -1.
  EXPECT_EQ(Hex(deltas.SerializeAsString()), "10 ff ff ff ff ff ff ff ff ff 01");
  // The argument is a finished string before the parse begins, so it does no harm that parsing
  // clears the very message that produced the bytes.
  ASSERT_TRUE(deltas.ParseFromString(deltas.SerializeAsString()));
  EXPECT_EQ(deltas.directions(0), AugmentedDeltaFeatureSettings::BACKWARD);
  // The three numbers are pinned because they are what goes on the wire; the names are not.
  EXPECT_EQ(AugmentedDeltaFeatureSettings::BACKWARD, -1);
  EXPECT_EQ(AugmentedDeltaFeatureSettings::CENTERED, 0);
  EXPECT_EQ(AugmentedDeltaFeatureSettings::FORWARD, 1);

  Image image;
  // Zeros and an empty string count as set once their setters have run. The three required fields
  // are therefore satisfied, and each is written, the pixels as 1a 00.
  image.set_width(0);
  image.set_height(0);
  image.set_pixels("");
  EXPECT_TRUE(image.IsInitialized());
  EXPECT_EQ(Hex(image.SerializeAsString()), "08 00 10 00 1a 00");
  image.Clear();
  // Clear() drops presence as well as values. The getters would still return the same zeros and
  // empty string, but the required fields are now missing.
  EXPECT_FALSE(image.IsInitialized());

  Stroke stroke;
  stroke.set_pen_down(false);
  // False is not the default here, and presence alone decides about writing, so two bytes are
  // needed to say that the pen is up. Leaving them out would read as pen down.
  EXPECT_EQ(Hex(stroke.SerializeAsString()), "18 00");
  stroke.Clear();
  EXPECT_TRUE(stroke.pen_down());

  WordLevelPreprocessingSettings word_level;
  word_level.mutable_tip_dynamics_settings();
  // Field 65 needs a two-byte tag: 65 * 8 + 2 is 522, which splits into 8a (10 with the top bit
  // set) and 04 (522 / 128). The last 00 is the length of the empty sub-message.
  EXPECT_EQ(Hex(word_level.SerializeAsString()), "8a 04 00");
}

TEST(HwInkSchemaBytesTest, ImageMergeTakesPresentFieldsOnly) {
  Image target, source;
  target.set_width(4);
  target.set_height(5);
  target.set_pixels("abcd");
  source.set_height(1);
  source.set_pixels("xyzw");
  // The source never set its width, so the target keeps 4. Height and pixels are present in the
  // source and replace the target's values; strings are overwritten, not appended. The source may
  // be incomplete, since merging does not check required fields.
  target.MergeFrom(source);
  EXPECT_EQ(target.width(), 4u);
  EXPECT_EQ(target.height(), 1u);
  EXPECT_EQ(target.pixels(), "xyzw");
}

// ---------------------------------------------------------------------------------------------
// Out-of-range enum values and undeclared field numbers are kept as unknown bytes.

const UnknownCase kUnknownCases[] = {
    {"FeatureType 16", &FeatureVectorDescription::default_instance(),
     [](MessageLite* m) { static_cast<FeatureVectorDescription*>(m)->add_feature_type(BITMAP); },
     [](const MessageLite& m) {
       // The row appends 08 10, feature_type 16, to a list that already holds BITMAP. The list
       // must keep its single element. The ASSERT on the size comes first because the index below
       // would otherwise be out of bounds if the list were empty.
       const auto& d = static_cast<const FeatureVectorDescription&>(m);
       ASSERT_EQ(d.feature_type_size(), 1);
       EXPECT_EQ(d.feature_type(0), BITMAP);
     },
     "08 10", "08 10"},
    {"EightDirection feature_type 16", &EightDirectionFeatureSettings::default_instance(),
     [](MessageLite* m) {
       // For a single field a later value normally replaces an earlier one. The undeclared 16 that
       // follows must not do that, so the check below expects FEATURE_TYPE_10 to stay in place.
       static_cast<EightDirectionFeatureSettings*>(m)->set_feature_type(FEATURE_TYPE_10);
     },
     [](const MessageLite& m) {
       EXPECT_EQ(static_cast<const EightDirectionFeatureSettings&>(m).feature_type(),
                 FEATURE_TYPE_10);
     },
     "08 10", "08 10"},
    {"CutType 10", &Cut::default_instance(),
     [](MessageLite* m) { static_cast<Cut*>(m)->set_type(Cut::MINIMUM); },
     [](const MessageLite& m) { EXPECT_EQ(static_cast<const Cut&>(m).type(), Cut::MINIMUM); },
     "20 0a", "20 0a"},
    {"CutType 10 in packed field 6", &Cut::default_instance(),
     [](MessageLite* m) { static_cast<Cut*>(m)->add_segmenter_types(Cut::EVERY_POINT); },
     [](const MessageLite& m) {
       // The appended bytes are a packed run for field 6 with 1, 10 and 8. The known values 1 and
       // 8 join the element set before, which makes three, and 10 is set aside. Written back, the
       // field is unpacked: 30 01 and 30 08 with the list, then 30 0a at the end. This is why the
       // two hex strings of the row differ.
       const Cut& cut = static_cast<const Cut&>(m);
       ASSERT_EQ(cut.segmenter_types_size(), 3);
       EXPECT_EQ(cut.segmenter_types(0), Cut::EVERY_POINT);
       EXPECT_EQ(cut.segmenter_types(1), Cut::MINIMUM);
       EXPECT_EQ(cut.segmenter_types(2), Cut::CLASSIFIER);
     },
     "32 03 01 0a 08", "30 01 30 08 30 0a"},
    {"Option3 3", &WritingGuide::default_instance(),
     [](MessageLite* m) { static_cast<WritingGuide*>(m)->set_option_3(WritingGuide::OPTION_3_1); },
     [](const MessageLite& m) {
       EXPECT_EQ(static_cast<const WritingGuide&>(m).option_3(), WritingGuide::OPTION_3_1);
     },
     "18 03", "18 03"},
    {"PointwiseFeatureVersion 6", &InkFeatureSettings::default_instance(),
     [](MessageLite* m) {
       // The tag e0 02 stands for 44 * 8 = 352: the low seven bits are 0x60, plus the top bit, and
       // 352 / 128 leaves 2. The value after it, 6, is one the enum does not declare.
       static_cast<InkFeatureSettings*>(m)->set_pointwise_features_version(
           InkFeatureSettings::POINTWISE_FEATURES_V2);
     },
     [](const MessageLite& m) {
       EXPECT_EQ(static_cast<const InkFeatureSettings&>(m).pointwise_features_version(),
                 InkFeatureSettings::POINTWISE_FEATURES_V2);
     },
     "e0 02 06", "e0 02 06"},
    {"EightDirectionVariant 3", &InkFeatureSettings::default_instance(),
     [](MessageLite* m) {
       // Field 34 gives the tag 34 * 8 = 272, which is 90 02 on the wire. The undeclared variant 3
       // must leave the value set here alone.
       static_cast<InkFeatureSettings*>(m)->set_eight_direction_variant(
           InkFeatureSettings::WITHOUT_PEN_UP);
     },
     [](const MessageLite& m) {
       EXPECT_EQ(static_cast<const InkFeatureSettings&>(m).eight_direction_variant(),
                 InkFeatureSettings::WITHOUT_PEN_UP);
     },
     "90 02 03", "90 02 03"},
    {"Direction 2", &AugmentedDeltaFeatureSettings::default_instance(),
     [](MessageLite* m) {
       static_cast<AugmentedDeltaFeatureSettings*>(m)->add_directions(
           AugmentedDeltaFeatureSettings::FORWARD);
     },
     [](const MessageLite& m) {
       // The packed run is 12 bytes long: ten for -1, one for 2 and one for 0. With the FORWARD
       // set before, the list becomes 1, -1, 0, and the undeclared 2 is written last. Negative
       // enum values thus have to be recognised as declared, not treated as out of range.
       const auto& s = static_cast<const AugmentedDeltaFeatureSettings&>(m);
       ASSERT_EQ(s.directions_size(), 3);
       EXPECT_EQ(s.directions(0), AugmentedDeltaFeatureSettings::FORWARD);
       EXPECT_EQ(s.directions(1), AugmentedDeltaFeatureSettings::BACKWARD);
       EXPECT_EQ(s.directions(2), AugmentedDeltaFeatureSettings::CENTERED);
     },
     "12 0c ff ff ff ff ff ff ff ff ff 01 02 00", "10 ff ff ff ff ff ff ff ff ff 01 10 00 10 02"},
    {"InkFeatureSettings 13, 14, 45, 46, 68", &InkFeatureSettings::default_instance(),
     [](MessageLite* m) { static_cast<InkFeatureSettings*>(m)->set_bitmap_height(5); },
     [](const MessageLite& m) {
       // The row sends the five field numbers that the schema skips: 13 and 45 and 68 as varints,
       // 14 as a fixed32 and 46 as a string of one byte. No field has to be declared for its bytes
       // to be kept; the wire type alone says how many to copy. They come back in the order of
       // arrival, after the declared field.
       EXPECT_EQ(static_cast<const InkFeatureSettings&>(m).bitmap_height(), 5);
     },
     "68 01 75 00 00 80 3f e8 02 07 f2 02 01 61 a0 04 09",
     "68 01 75 00 00 80 3f e8 02 07 f2 02 01 61 a0 04 09"},
};

TEST(HwInkSchemaUnknownTest, KeptAndWrittenAfterDeclaredFields) {
  // Each row is also merged into an empty message, so the unknown bytes have to travel with
  // MergeFrom and not just stay in the message that was parsed.
  for (const UnknownCase& c : kUnknownCases) ExpectUnknownCase(c);
}

// ---------------------------------------------------------------------------------------------
// Required fields.

struct RequiredCase {
  // Labels the failure trace and says what the input lacks. The gap is either in the message
  // itself or in one nested inside it.
  const char* name;
  const MessageLite* prototype;
  // Hex of input that is well formed apart from the missing field. Fields have to stand in the
  // order the class writes them, because the test expects the same bytes back.
  const char* bytes;
};

// Several rows show that the check looks into present sub-messages: Ink parses from nothing at
// all, but 32 02 12 00 gives it an InkFeatures with an empty Image, and that makes the whole Ink
// incomplete. For Segmentation even empty input is a failure, since cuts itself is required. The
// four floats of the BaselinesFeatures row are complete, yet is_computed is still missing.
const RequiredCase kRequiredCases[] = {
    {"Image without pixels", &Image::default_instance(), "08 01 10 01"},
    {"LabeledImage without image", &LabeledImage::default_instance(), "0a 01 61"},
    {"LabeledImage with an incomplete image", &LabeledImage::default_instance(),
     "0a 01 61 12 02 08 01"},
    {"BaselinesFeatures without is_computed", &BaselinesFeatures::default_instance(),
     "0d 00 00 80 3f 15 00 00 00 3f 1d 00 00 c0 3f 25 00 00 00 00"},
    {"Cut without point", &Cut::default_instance(), "08 01"},
    {"SubInk without cuts", &SubInk::default_instance(), "0a 00"},
    {"SubInk without ink", &SubInk::default_instance(), "12 00"},
    {"FeatureHistogrammerProto without boundaries", &FeatureHistogrammerProto::default_instance(),
     "15 00 00 80 3f"},
    {"InkReaderProto without extractor", &InkReaderProto::default_instance(), "0a 00"},
    {"InkReaderProto without alphabet", &InkReaderProto::default_instance(), "12 00"},
    {"Segment without end", &Segment::default_instance(), "08 01"},
    {"Segmentation without cuts", &Segmentation::default_instance(), ""},
    {"Segmentation with an incomplete cut", &Segmentation::default_instance(), "0a 04 0a 02 08 01"},
    {"ClusteredLabeledInk without cluster_id", &ClusteredLabeledInk::default_instance(), "0a 00"},
    {"ClusteredLabeledInk without labeled_ink", &ClusteredLabeledInk::default_instance(), "10 01"},
    {"Ink with a cleared bitmap", &Ink::default_instance(), "32 02 12 00"},
    {"Ink with incomplete baselines", &Ink::default_instance(), "32 04 4a 02 28 01"},
    {"Ink with an incomplete cut in a SubInk", &SubInk::default_instance(),
     "0a 00 12 04 0a 02 08 01"},
    {"LabeledInk with an incomplete Segment", &LabeledInk::default_instance(),
     "1a 06 0a 00 12 02 08 01"},
};

TEST(HwInkSchemaRequiredTest, CheckingParseFailsPartialParseSucceeds) {
  for (const RequiredCase& c : kRequiredCases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = Unhex(c.bytes);
    std::unique_ptr<MessageLite> message(c.prototype->New());
    // These bytes can be decoded, so the failure comes from the check for required fields at the
    // end of the parse.
    EXPECT_FALSE(message->ParseFromString(bytes));
    // The same object can be used again after the failed call, because a parse clears the message
    // before it reads.
    ASSERT_TRUE(message->ParsePartialFromString(bytes));
    EXPECT_FALSE(message->IsInitialized());
    // The partial form is needed, since the plain SerializeAsString() expects a complete message.
    // Equal bytes show that the partial parse kept everything it was given and did not fill in the
    // missing field.
    EXPECT_EQ(Hex(message->SerializePartialAsString()), Hex(bytes));
  }
}

TEST(HwInkSchemaRequiredTest, CompleteMessagesAreInitialized) {
  Ink ink;
  // An Ink without content is complete; it becomes incomplete through what is put inside it.
  EXPECT_TRUE(ink.IsInitialized());
  // Creates the features and the bitmap on the way to the width. The bitmap now exists with one of
  // its three required fields, so the Ink is no longer complete until height and pixels are set
  // too.
  ink.mutable_ink_features()->mutable_bitmap()->set_width(0);
  EXPECT_FALSE(ink.IsInitialized());
  ink.mutable_ink_features()->mutable_bitmap()->set_height(0);
  ink.mutable_ink_features()->mutable_bitmap()->set_pixels("");
  EXPECT_TRUE(ink.IsInitialized());

  ClusteredLabeledInk clustered;
  clustered.mutable_labeled_ink();
  EXPECT_FALSE(clustered.IsInitialized());
  // Zero is as good as another number: the setter makes the field present, and presence is what
  // the check asks for.
  clustered.set_cluster_id(0);
  EXPECT_TRUE(clustered.IsInitialized());

  InkReaderProto reader;
  reader.mutable_alphabet();
  // Both required sub-messages are now present, though empty, and that is enough, because neither
  // of them has required fields of its own. The two bools below still read their defaults.
  reader.mutable_feature_extractor();
  EXPECT_TRUE(reader.IsInitialized());
  EXPECT_FALSE(reader.produce_garbage());
  EXPECT_TRUE(reader.produce_characters());
}

}  // namespace
}  // namespace research_handwriting
