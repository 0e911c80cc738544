// The recognizer layer's functions that the handwriting test natives call, as calls of the engine
// library's own (see i18n/input/engine/hmm/android/jni/jni_test_forwarders.h). The messages a
// test native makes are read and filled by the engine library's code: both copies of the
// generated classes come from one schema in one build.

#include <string>
#include <vector>

#include "i18n/input/engine/hmm/android/jni/jni_test_forwarders.h"
#include "research/handwriting/mobile/jni/jni_conversions.h"
#include "research/handwriting/mobile/jni/wordrecognizer-jni.h"

using i18n_input::engine::hmm::EngineLibraryFunction;

bool ConvertJavaStringToUTF8(JNIEnv* env, jstring text, std::string* out) {
  // The static is filled on the first call and reused afterwards, so the lookup by name runs once;
  // C++ makes that first initialisation happen once even when several threads arrive together.
  static const auto convert =
      EngineLibraryFunction<decltype(&ConvertJavaStringToUTF8)>("ConvertJavaStringToUTF8");
  return convert(env, text, out);
}

void ConvertUTF8ToJavaString(JNIEnv* env, const std::string& text, jstring* out) {
  // The pointer type comes from this function's own declaration, so a changed signature in the
  // header changes the type asked for here. The name is a plain string that the compiler cannot
  // check: after a rename it must be edited by hand.
  static const auto convert =
      EngineLibraryFunction<decltype(&ConvertUTF8ToJavaString)>("ConvertUTF8ToJavaString");
  convert(env, text, out);
}

bool JavaStrokesToPoints(JNIEnv* env, jobjectArray strokes, JavaStrokePoints* out) {
  static const auto convert =
      EngineLibraryFunction<decltype(&JavaStrokesToPoints)>("JavaStrokesToPoints");
  // The answer goes back unchanged, so a caller tests it as if the conversion ran in this library.
  return convert(env, strokes, out);
}

bool JavaPointsToVector(JNIEnv* env, jobjectArray points, std::vector<JavaPoint>* out) {
  static const auto convert =
      EngineLibraryFunction<decltype(&JavaPointsToVector)>("JavaPointsToVector");
  return convert(env, points, out);
}

void AddPointsToStroke(const std::vector<JavaPoint>& points, research_handwriting::Stroke* stroke) {
  // Taking the address in decltype works only while the name has a single overload; a second one
  // would make the expression ambiguous and stop the build.
  static const auto add = EngineLibraryFunction<decltype(&AddPointsToStroke)>("AddPointsToStroke");
  add(points, stroke);
}

void BuildInkFromStrokes(const JavaStrokePoints& strokes, int width, int height,
                         research_handwriting::Ink* ink) {
  static const auto build =
      EngineLibraryFunction<decltype(&BuildInkFromStrokes)>("BuildInkFromStrokes");
  build(strokes, width, height, ink);
}

namespace hwr {

void CollectRecognitionResults(const research_handwriting::RecognitionResponse& response,
                               std::vector<std::string>* results, std::vector<float>* scores,
                               std::vector<ResultSegmentation>* segmentations) {
  // Inside the namespace decltype finds the function unqualified, but the lookup string has to
  // spell out the hwr:: prefix.
  static const auto collect =
      EngineLibraryFunction<decltype(&CollectRecognitionResults)>("hwr::CollectRecognitionResults");
  collect(response, results, scores, segmentations);
}

void CopyResultsToJNIResult(JNIEnv* env, const std::vector<std::string>& results,
                            const std::vector<float>& scores,
                            const std::vector<ResultSegmentation>& segmentations, jobject result) {
  static const auto copy =
      EngineLibraryFunction<decltype(&CopyResultsToJNIResult)>("hwr::CopyResultsToJNIResult");
  // The caller's vectors are passed by reference, so the forwarder itself copies no results.
  copy(env, results, scores, segmentations, result);
}

}  // namespace hwr
