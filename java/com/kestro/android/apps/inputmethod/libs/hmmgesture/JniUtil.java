package com.kestro.android.apps.inputmethod.libs.hmmgesture;

/** Entry points of the gesture decoder's natives. */
public final class JniUtil {
  private JniUtil() {}

  /** Registers the natives of HmmGestureDecoder; 0x10004, or -1 when registering failed. */
  public static native int initJNI();

  /** Removes the String support, also the engine bridge's. */
  public static native void deinitJNI();
}
