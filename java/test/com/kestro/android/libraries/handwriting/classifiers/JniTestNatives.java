package com.kestro.android.libraries.handwriting.classifiers;

/**
 * Natives of the test library libhmm_engine_test_natives.so, loaded after the engine library: the
 * recognizer layer's conversions.
 */
final class JniTestNatives {
  private JniTestNatives() {}

  /** The text converted to native UTF-8 and back. */
  static native String roundTrip(String text);

  /** "true:" or "false:" (whether the conversion succeeded), then its bytes in hexadecimal. */
  static native String utf8Hex(String text);

  /** The ink the strokes and writing area give: "guide l t w h", then "; x,y,t,p ..." per
   * stroke; "refused" when the strokes are refused. */
  static native String strokesToInk(float[][][] strokes, int width, int height);

  /** The single stroke of the points, as "; x,y,t,p ..."; "refused" when refused. */
  static native String pointsToStroke(float[][] points);

  /** Copies the results of made-up response `which` (0 to 2) into the result object. */
  static native void copyResults(int which, Object result);

  /** Writes a bundle of the built-in parts at `offset` of the file; its length, or -1. */
  static native long writeBuiltInBundle(String path, int offset);
}
