package com.kestro.android.apps.inputmethod.libs.hmm;

/** Natives of the SettingManagerImpl class; registered by EngineFactory.initJNI. */
public final class SettingManagerImpl {
  private SettingManagerImpl() {}

  public static native boolean nativeEnrollSetting(long handle, String a1, String a2, int a3, String a4);
  public static native byte[] nativeLoadBuiltInSettingScheme(long handle, String a1, String a2);
  public static native boolean nativeEnrollSettingScheme(long handle, String a1, String a2, byte[] a3);
}
