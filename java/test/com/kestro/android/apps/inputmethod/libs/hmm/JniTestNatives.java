package com.kestro.android.apps.inputmethod.libs.hmm;

/**
 * Natives of the test library libhmm_engine_test_natives.so, loaded after the engine library: the
 * bridge's conversions and fake objects.
 */
final class JniTestNatives {
  private JniTestNatives() {}

  /** The text converted to native UTF-8 and back. */
  static native String echo(String text);

  /** The native bytes of the text; for null, the bytes of "unchanged" (what the string held). */
  static native byte[] utf8Bytes(String text);

  /** A live accessor handle of a fake that answers the count and the export's success. */
  static native long newFakeAccessor(long factory, long count, boolean exportAnswer);

  /** The calls that reached a fake accessor, or -1 for a handle that is not one. */
  static native int fakeAccessorCalls(long handle);

  /** Whether a library of this bare name is loaded in the process. */
  static native boolean isLibraryLoaded(String name);

  /** A live engine handle of an engine that logs its calls and echoes its arguments. */
  static native long newEchoEngine(long factory);

  /** The calls an echo engine logged since the last call, one per line. */
  static native String echoEngineLog(long engine);

  /** A gesture result list: element i has the words texts[i] and the two scores. */
  static native long newResultList(String[][] texts, float[] spatial, float[] total);

  /** Whether a result list handle is live (not consumed yet). */
  static native boolean isResultListLive(long list);

  /** A live lattice handle: one edge per position p >= 1, label labels[p - 1], stroke p - 1. */
  static native long newFakeLattice(String[] labels);

  /** The handwriting native's copy of a stroke segmentation into an array. */
  static native void copySegmentation(int[] values, int[] array);

  /**
   * Writes the decoding road's data kit over the words into dir: letters.bin and corrector.bin
   * (type 4), lexicon.bin (type 1), scheme.pb (setting id "road"); null, or the error.
   */
  static native String writeRoadKit(String dir, String[] words);

  /** A direct token dictionary of the letters a-z, category 1, as a data-type-4 blob. */
  static native byte[] letterTokenBlob();
}
