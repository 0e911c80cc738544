package com.kestro.android.libraries.handwriting.classifiers;

/**
 * The recognizer's JNI layer from a real JVM. Run with one case name; prints PASSED or FAILED
 * and exits non-zero on a failure. The JVM runs with -Xcheck:jni: the test command fails on any
 * warning of the checker.
 */
public final class WordRecognizerJNITest {
  private WordRecognizerJNITest() {}

  public static void main(String[] args) throws Exception {
    System.load(System.getProperty("hmm.library"));
    String name = args[0];
    try {
      switch (name) {
        case "Strings": strings(); break;
        case "Strokes": strokes(); break;
        default: throw new IllegalArgumentException("no case " + name);
      }
    } catch (Throwable t) {
      System.out.println("FAILED " + name + ": " + t);
      t.printStackTrace(System.out);
      System.exit(1);
    }
    System.out.println("PASSED " + name);
  }

  static void checkEquals(Object expected, Object actual, String what) {
    if (expected == null ? actual != null : !expected.equals(actual)) {
      throw new AssertionError(what + ": expected <" + expected + "> but was <" + actual + ">");
    }
  }

  static void strings() {
    String[][] cases = {
      // text, its UTF-8 bytes
      {"", ""},
      {"abc", "616263"},
      {"\uD83D\uDE00", "f09f9880"},  // U+1F600: four bytes, not modified UTF-8's six
      {"a\u0000b", "610062"},  // NUL: one zero byte, not modified UTF-8's c0 80
      {"\u4e2d\u00e9", "e4b8adc3a9"},
    };
    for (String[] c : cases) {
      checkEquals("true:" + c[1], JniTestNatives.utf8Hex(c[0]), "bytes of " + c[1]);
      checkEquals(c[0], JniTestNatives.roundTrip(c[0]), "round trip of " + c[1]);
    }
    checkEquals("false:", JniTestNatives.utf8Hex(null), "a null string reads as empty text");
    checkEquals("", JniTestNatives.roundTrip(null), "a null string comes back empty");
    StringBuilder longText = new StringBuilder();
    for (int i = 0; i < 20000; ++i) longText.append("\uD83D\uDE00x");
    checkEquals(longText.toString(), JniTestNatives.roundTrip(longText.toString()), "long text");
  }

  static void strokes() {
    float[][][] two = {
      {{1, 2, 10, 0.5f}, {3, 4, 20, 0.25f, 99, 98}},  // a fifth and sixth value are ignored
      {},
      {{-1.5f, 0, 30, 1}},
    };
    checkEquals("guide 0 0 480 320; 1,2,10,0.5 3,4,20,0.25;; -1.5,0,30,1",
        JniTestNatives.strokesToInk(two, 480, 320), "strokes, a stroke without points");
    checkEquals("guide 0 0 7 -3", JniTestNatives.strokesToInk(new float[0][][], 7, -3),
        "no strokes: the writing guide only");
    checkEquals("guide 0 0 1 1", JniTestNatives.strokesToInk(null, 1, 1), "null strokes");
    checkEquals("guide 0 0 1 1;", JniTestNatives.strokesToInk(new float[][][] {null}, 1, 1),
        "a null stroke has no points");
    float[][][] shortPoint = {{{1, 2, 3, 4}}, {{1, 2, 3}}};
    checkEquals("refused", JniTestNatives.strokesToInk(shortPoint, 1, 1), "a point of 3 floats");
    float[][][] nullPoint = {{{1, 2, 3, 4}, null}};
    checkEquals("refused", JniTestNatives.strokesToInk(nullPoint, 1, 1), "a null point");
    checkEquals("; 5,6,7,8", JniTestNatives.pointsToStroke(new float[][] {{5, 6, 7, 8}}),
        "one stroke");
    checkEquals(";", JniTestNatives.pointsToStroke(new float[0][]), "a stroke of no points");
    checkEquals("refused", JniTestNatives.pointsToStroke(new float[][] {{5}}), "a short point");
    // Many points stay within the local-reference limit.
    float[][] many = new float[100000][];
    for (int i = 0; i < many.length; ++i) many[i] = new float[] {i, i, i, 1};
    String stroke = JniTestNatives.pointsToStroke(many);
    checkEquals(true, stroke.endsWith(" 99999,99999,99999,1"), "many points");
  }
}
