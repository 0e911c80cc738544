// Conversions between Java values and the recognizer's native ones: Java strings and UTF-8
// bytes, and Java stroke arrays (float[][][]: stroke, point, then x, y, t and pressure) and
// point vectors, Stroke messages and an Ink with its writing guide.
//
// Text crosses through the charset "UTF-8" (String.getBytes and the String(byte[], String)
// constructor), never through JNI's modified UTF-8, so a supplementary character travels as
// four bytes and a zero character as a zero byte. Nothing is cached: every call looks up what it
// needs and releases its local references before returning. A Java exception raised inside a
// conversion is cleared and logged at ERROR, and the conversion fails; none is left pending.

#ifndef RESEARCH_HANDWRITING_MOBILE_JNI_JNI_CONVERSIONS_H_
#define RESEARCH_HANDWRITING_MOBILE_JNI_JNI_CONVERSIONS_H_

#include <jni.h>

#include <string>
#include <vector>

#include "research/handwriting/proto/ink.pb.h"

// One point: x, y, t and pressure.
using JavaPoint = std::vector<float>;
// Per stroke its points.
using JavaStrokePoints = std::vector<std::vector<JavaPoint>>;

// True, after clearing it with one ERROR line naming `what`, when a Java exception is pending.
bool ClearedException(JNIEnv* env, const char* what);

// The UTF-8 bytes of `text` into `out`. A null string gives empty text and false; so does a
// failed conversion.
bool ConvertJavaStringToUTF8(JNIEnv* env, jstring text, std::string* out);
// A new local reference to a Java String of the UTF-8 bytes `text` (the caller deletes it);
// null when it cannot be made.
void ConvertUTF8ToJavaString(JNIEnv* env, const std::string& text, jstring* out);

// One entry per stroke of `strokes`, each filled by JavaPointsToVector. A null array, or a null
// stroke, has no points. False, with `out` empty, when a point is null or holds fewer than four
// floats.
bool JavaStrokesToPoints(JNIEnv* env, jobjectArray strokes, JavaStrokePoints* out);
// One entry of exactly four floats per point of `points` (float[][]; further floats are
// ignored). A null array has no points. False, with `out` empty, for a null or short point.
bool JavaPointsToVector(JNIEnv* env, jobjectArray points, std::vector<JavaPoint>* out);

// Appends each point's x, y, t and pressure to the stroke's four arrays (a point of fewer
// than four values is left out).
void AddPointsToStroke(const std::vector<JavaPoint>& points, research_handwriting::Stroke* stroke);
// Sets the writing guide (origin 0, 0; the width and height as floats), then adds one Stroke
// per stroke.
void BuildInkFromStrokes(const JavaStrokePoints& strokes, int width, int height,
                         research_handwriting::Ink* ink);

#endif  // RESEARCH_HANDWRITING_MOBILE_JNI_JNI_CONVERSIONS_H_
