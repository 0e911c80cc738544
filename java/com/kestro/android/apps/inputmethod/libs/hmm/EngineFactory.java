package com.kestro.android.apps.inputmethod.libs.hmm;

/** Natives of the EngineFactory class; registered by EngineFactory.initJNI. */
public final class EngineFactory {
  private EngineFactory() {}

  /** Registers the natives of the engine classes; 0x10004, or -1 with an exception pending. */
  public static native int initJNI();

  /** Releases what initJNI cached. */
  public static native void deinitJNI();

  public static native long nativeCreateEngineFactory();
  public static native void nativeDeleteEngineFactory(long handle);
  public static native long nativeGetDataManager(long handle);
  public static native long nativeGetSettingManager(long handle);
  public static native long nativeCreateEngine(long handle, String settingId, String userId);
  public static native long nativeCreateMutableDictionaryAccessor(long handle, String settingId, String userId, String dataId);
}
