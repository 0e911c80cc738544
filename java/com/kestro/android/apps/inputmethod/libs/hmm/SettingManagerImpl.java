package com.kestro.android.apps.inputmethod.libs.hmm;

/** Natives of the SettingManagerImpl class; registered by EngineFactory.initJNI. */
public final class SettingManagerImpl {
  private SettingManagerImpl() {}

  public static native boolean nativeEnrollSetting(long handle, String settingId, String userId, int settingType, String value);
  public static native byte[] nativeLoadBuiltInSettingScheme(long handle, String name, String library);
  public static native boolean nativeEnrollSettingScheme(long handle, String settingId, String userId, byte[] scheme);
}
