// Natives of the test build's Java class JniTestNatives of the handwriting package: the
// recognizer layer's conversions driven from a real JVM.

#include <jni.h>

#include <fstream>
#include <string>

#include "research/handwriting/mobile/jni/jni_conversions.h"
#include "research/handwriting/mobile/jni/jni_helper.h"
#include "research/handwriting/mobile/jni/wordrecognizer-jni.h"
#include "research/handwriting/proto/recognizer_bundle.pb.h"
#include "strings/stringprintf.h"

namespace {

// x, y, t and pressure of each stroke, or "refused" when the strokes are refused.
std::string DescribeInk(const research_handwriting::Ink& ink) {
  const research_handwriting::WritingGuide& guide = ink.writing_guide();
  std::string text =
      FormatString("guide %g %g %g %g", guide.writing_area_left(), guide.writing_area_top(),
                   guide.writing_area_width(), guide.writing_area_height());
  for (const research_handwriting::Stroke& stroke : ink.strokes()) {
    text += ";";
    for (int i = 0; i < stroke.x_size(); ++i) {
      AppendFormat(&text, " %g,%g,%g,%g", stroke.x(i), stroke.y(i),
                   i < stroke.t_size() ? stroke.t(i) : -1.0f,
                   i < stroke.pressure_size() ? stroke.pressure(i) : -1.0f);
    }
  }
  return text;
}

jstring JavaText(JNIEnv* env, const std::string& text) {
  jstring out = nullptr;
  ConvertUTF8ToJavaString(env, text, &out);
  return out;
}

}  // namespace

extern "C" {

// The text converted to UTF-8 and back.
JNIEXPORT jstring JNICALL
Java_com_kestro_android_libraries_handwriting_classifiers_JniTestNatives_roundTrip(JNIEnv* env,
                                                                                   jclass,
                                                                                   jstring text) {
  std::string utf8;
  ConvertJavaStringToUTF8(env, text, &utf8);
  return JavaText(env, utf8);
}

// "true:" or "false:" (the conversion's answer), then the UTF-8 bytes in hexadecimal.
JNIEXPORT jstring JNICALL
Java_com_kestro_android_libraries_handwriting_classifiers_JniTestNatives_utf8Hex(JNIEnv* env,
                                                                                 jclass,
                                                                                 jstring text) {
  std::string utf8 = "stale";
  const bool ok = ConvertJavaStringToUTF8(env, text, &utf8);
  std::string answer = ok ? "true:" : "false:";
  for (const char c : utf8) AppendFormat(&answer, "%02x", static_cast<unsigned char>(c));
  return JavaText(env, answer);
}

// The ink built from the strokes (see DescribeInk), or "refused".
JNIEXPORT jstring JNICALL
Java_com_kestro_android_libraries_handwriting_classifiers_JniTestNatives_strokesToInk(
    JNIEnv* env, jclass, jobjectArray strokes, jint width, jint height) {
  JavaStrokePoints points;
  std::string answer = "refused";
  if (JavaStrokesToPoints(env, strokes, &points)) {
    research_handwriting::Ink ink;
    BuildInkFromStrokes(points, width, height, &ink);
    answer = DescribeInk(ink);
  }
  return JavaText(env, answer);
}

// One stroke of the points, as addStroke builds it (see DescribeInk, without the guide).
JNIEXPORT jstring JNICALL
Java_com_kestro_android_libraries_handwriting_classifiers_JniTestNatives_pointsToStroke(
    JNIEnv* env, jclass, jobjectArray points) {
  std::vector<JavaPoint> vector;
  std::string answer = "refused";
  if (JavaPointsToVector(env, points, &vector)) {
    research_handwriting::Ink ink;
    AddPointsToStroke(vector, ink.add_strokes());
    answer = DescribeInk(ink);
    answer = answer.substr(answer.find(';'));
  }
  return JavaText(env, answer);
}

// Copies the results of a made-up response into `result`: case 0 has no results, case 1 two
// results of which only the second has segments (one of three ranges, one of none), case 2
// two results without segments.
JNIEXPORT void JNICALL
Java_com_kestro_android_libraries_handwriting_classifiers_JniTestNatives_copyResults(
    JNIEnv* env, jclass, jint which, jobject result) {
  research_handwriting::RecognitionResponse response;
  if (which >= 1) {
    for (const char* label : {"\xe4\xb8\xad\xe6\x96\x87", "ab"}) {
      research_handwriting::RecognitionResult* r = response.add_result();
      r->set_label(label);
      r->set_score(response.result_size() * 1.5f);
    }
  }
  if (which == 1) {
    auto* segmentation = response.mutable_result(1)->mutable_external_segmentation();
    auto* a = segmentation->add_segment();
    a->set_label("a");
    for (int k = 0; k < 3; ++k) {
      auto* range = a->add_ink_range();
      range->set_start_stroke(k);
      range->set_start_point(k + 1);
      range->set_end_stroke(k + 2);
      range->set_end_point(k + 3);
    }
    segmentation->add_segment()->set_label("b");
  }
  std::vector<std::string> results;
  std::vector<float> scores;
  std::vector<ResultSegmentation> segmentations;
  hwr::CollectRecognitionResults(response, &results, &scores, &segmentations);
  hwr::CopyResultsToJNIResult(env, results, scores, segmentations, result);
}

// Writes a recognizer bundle of the built-in RecognizerSpec, feature reader and character
// classes to `path`, after `offset` bytes of padding and before 100 more. Its length, or -1.
JNIEXPORT jlong JNICALL
Java_com_kestro_android_libraries_handwriting_classifiers_JniTestNatives_writeBuiltInBundle(
    JNIEnv* env, jclass, jstring path, jint offset) {
  const std::string name = "zh20150406_wemoji_i18n_bundle";
  research_handwriting::RecognizerBundle bundle;
  size_t size = 0;
  const void* classes = LoadBuiltInDataFile("", name + "_char_classes", &size);
  if (!hwr::ReadProtoFromBuiltInDataFile("", name + "_spec", bundle.mutable_spec()) ||
      !hwr::ReadProtoFromBuiltInDataFile("", name + "_feature_reader",
                                         bundle.mutable_ink_reader()) ||
      classes == nullptr) {
    return -1;
  }
  bundle.set_char_classes(std::string(static_cast<const char*>(classes), size));
  const std::string bytes = bundle.SerializeAsString();
  std::string file_path;
  ConvertJavaStringToUTF8(env, path, &file_path);
  std::ofstream out(file_path, std::ios::binary);
  out << std::string(static_cast<size_t>(offset), 'x') << bytes << std::string(100, 'y');
  return out ? static_cast<jlong>(bytes.size()) : -1;
}

}  // extern "C"
