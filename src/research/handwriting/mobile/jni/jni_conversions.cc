/*
 * Copies text and stroke arrays across the JNI boundary in plain element-by-element steps. Text
 * goes through a Java byte array in both directions, with the exception check run after each JNI
 * call that can fail, before the next one is made. Strokes are read level by level: the stroke
 * reader hands each inner array to the point reader, and a refusal there empties the whole result.
 * The resulting vectors are then turned into Stroke messages inside an Ink, a step that needs no
 * JNIEnv.
 */
#include "research/handwriting/mobile/jni/jni_conversions.h"

#include "base/port/logging.h"

bool ClearedException(JNIEnv* env, const char* what) {
  // Most JNI functions must not be called while an exception is pending, so this has to run before
  // the next lookup, allocation or call.
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  LOG(ERROR) << "Java exception in " << what;
  return true;
}

namespace {

// Accepts null so that the converters can release everything in one place, however far they got.
void DeleteLocal(JNIEnv* env, jobject object) {
  if (object != nullptr) env->DeleteLocalRef(object);
}

}  // namespace

bool ConvertJavaStringToUTF8(JNIEnv* env, jstring text, std::string* out) {
  // Clearing first means each early return below leaves empty text rather than the caller's old
  // contents.
  out->clear();
  if (text == nullptr) return false;
  jclass string_class = env->FindClass("java/lang/String");
  if (ClearedException(env, "FindClass java/lang/String") || string_class == nullptr) return false;
  bool ok = false;
  jmethodID get_bytes = env->GetMethodID(string_class, "getBytes", "(Ljava/lang/String;)[B");
  jstring charset = nullptr;
  jbyteArray bytes = nullptr;
  if (!ClearedException(env, "GetMethodID getBytes") && get_bytes != nullptr) {
    charset = env->NewStringUTF("UTF-8");
    if (!ClearedException(env, "NewStringUTF") && charset != nullptr) {
      bytes = static_cast<jbyteArray>(env->CallObjectMethod(text, get_bytes, charset));
      if (!ClearedException(env, "String.getBytes") && bytes != nullptr) {
        const jsize length = env->GetArrayLength(bytes);
        // The length counts encoded bytes, not Java chars: "é" is one char but gives length 2.
        out->resize(static_cast<size_t>(length));
        // An empty string skips the copy and still succeeds, since only the exception check
        // decides the result.
        if (length > 0) {
          env->GetByteArrayRegion(bytes, 0, length, reinterpret_cast<jbyte*>(&(*out)[0]));
        }
        ok = !ClearedException(env, "GetByteArrayRegion");
        // The resize has already filled the text with zero bytes, which must not pass for
        // converted text.
        if (!ok) out->clear();
      }
    }
  }
  DeleteLocal(env, bytes);
  DeleteLocal(env, charset);
  DeleteLocal(env, string_class);
  return ok;
}

void ConvertUTF8ToJavaString(JNIEnv* env, const std::string& text, jstring* out) {
  *out = nullptr;
  jclass string_class = env->FindClass("java/lang/String");
  if (ClearedException(env, "FindClass java/lang/String") || string_class == nullptr) return;
  jmethodID constructor = env->GetMethodID(string_class, "<init>", "([BLjava/lang/String;)V");
  jstring charset = nullptr;
  jbyteArray bytes = nullptr;
  if (!ClearedException(env, "GetMethodID String(byte[], String)") && constructor != nullptr) {
    charset = env->NewStringUTF("UTF-8");
    // Java array lengths are 32-bit signed. Casting back and comparing catches a size that does
    // not fit: with a 64-bit size_t, 4294967297 bytes would narrow to 1, which differs from the
    // real size, so no truncated string is made.
    const jsize length = static_cast<jsize>(text.size());
    if (!ClearedException(env, "NewStringUTF") && charset != nullptr &&
        static_cast<size_t>(length) == text.size()) {
      bytes = env->NewByteArray(length);
      if (!ClearedException(env, "NewByteArray") && bytes != nullptr) {
        env->SetByteArrayRegion(bytes, 0, length, reinterpret_cast<const jbyte*>(text.data()));
        if (!ClearedException(env, "SetByteArrayRegion")) {
          // This reference is left out of the cleanup below because it is handed to the caller.
          jobject made = env->NewObject(string_class, constructor, bytes, charset);
          if (!ClearedException(env, "new String")) *out = static_cast<jstring>(made);
        }
      }
    }
  }
  DeleteLocal(env, bytes);
  DeleteLocal(env, charset);
  DeleteLocal(env, string_class);
}

bool JavaPointsToVector(JNIEnv* env, jobjectArray points, std::vector<JavaPoint>* out) {
  out->clear();
  if (points == nullptr) return true;
  const jsize count = env->GetArrayLength(points);
  out->resize(static_cast<size_t>(count));
  for (jsize i = 0; i < count; ++i) {
    jfloatArray point = static_cast<jfloatArray>(env->GetObjectArrayElement(points, i));
    // The null test comes first, as GetArrayLength needs a real array.
    const bool usable = point != nullptr && env->GetArrayLength(point) >= 4;
    if (usable) {
      float values[4];
      env->GetFloatArrayRegion(point, 0, 4, values);
      (*out)[static_cast<size_t>(i)].assign(values, values + 4);
    }
    // Released on every pass, before the refusal is handled, so local references do not pile up
    // with the number of points.
    DeleteLocal(env, point);
    if (!usable) {
      LOG(ERROR) << "A point of a stroke has fewer than 4 values: the strokes are refused";
      out->clear();
      return false;
    }
  }
  return true;
}

bool JavaStrokesToPoints(JNIEnv* env, jobjectArray strokes, JavaStrokePoints* out) {
  out->clear();
  if (strokes == nullptr) return true;
  const jsize count = env->GetArrayLength(strokes);
  out->resize(static_cast<size_t>(count));
  for (jsize s = 0; s < count; ++s) {
    jobjectArray stroke = static_cast<jobjectArray>(env->GetObjectArrayElement(strokes, s));
    // A null stroke succeeds with an empty entry, so later strokes keep their index.
    const bool ok = JavaPointsToVector(env, stroke, &(*out)[static_cast<size_t>(s)]);
    DeleteLocal(env, stroke);
    if (!ok) {
      out->clear();
      return false;
    }
  }
  return true;
}

void AddPointsToStroke(const std::vector<JavaPoint>& points, research_handwriting::Stroke* stroke) {
  for (const JavaPoint& point : points) {
    if (point.size() < 4) continue;
    stroke->add_x(point[0]);
    stroke->add_y(point[1]);
    stroke->add_t(point[2]);
    stroke->add_pressure(point[3]);
  }
}

// The ink is not cleared here, so strokes are appended after those it already holds. A stroke
// without points still adds an empty Stroke message.
void BuildInkFromStrokes(const JavaStrokePoints& strokes, int width, int height,
                         research_handwriting::Ink* ink) {
  research_handwriting::WritingGuide* guide = ink->mutable_writing_guide();
  guide->set_writing_area_left(0);
  guide->set_writing_area_top(0);
  guide->set_writing_area_width(static_cast<float>(width));
  guide->set_writing_area_height(static_cast<float>(height));
  for (const std::vector<JavaPoint>& points : strokes)
    AddPointsToStroke(points, ink->add_strokes());
}
