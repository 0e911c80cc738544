package com.kestro.android.apps.inputmethod.libs.hmmgesture;

/** Natives of the gesture decoder; registered by JniUtil.initJNI. */
public final class HmmGestureDecoder {
  public HmmGestureDecoder() {}

  public static native void nativeStartProfiling();
  public static native void nativeStopProfiling();
  /** A decoder over an engine factory's setting manager and data manager, or 0. */
  public static native long nativeCreate(long settingManager, long dataManager, String settingId,
      String userId);
  public native void nativeRelease(long handle);
  public native void nativeReset(long handle);
  public native void nativeReloadOnDataOrSettingChanged(long handle);
  /** A result list for the engine's bulk input, or 0. */
  public native long nativeDecode(long handle, byte[] touchData);
  /** The results of the last decode continuing the words, or 0 when there are none. */
  public native long nativeGetFilteredResults(long handle, String[] words);
  public native boolean nativeSetKeyboardLayout(long handle, int languageId, byte[] layout);
}
