package com.kestro.android.apps.inputmethod.libs.hmm;

/** Natives of the test build of the library: the bridge's conversions and fake objects. */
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

  /** A direct token dictionary of the letters a-z, category 1, as a data-type-4 blob. */
  static native byte[] letterTokenBlob();
}
