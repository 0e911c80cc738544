package com.kestro.android.apps.inputmethod.libs.hmm;

/** Natives of the MutableDictionaryAccessorInterfaceImpl class; registered by EngineFactory.initJNI. */
public final class MutableDictionaryAccessorInterfaceImpl {
  private MutableDictionaryAccessorInterfaceImpl() {}

  public static native void nativeRefreshData(long handle);
  public static native MutableDictionaryAccessorInterface.Entry[] nativeExportAllEntries(long handle);
  public static native MutableDictionaryAccessorInterface.Entry[] nativeExportAllModifiedEntries(long handle);
  public static native boolean nativePersist(long handle, String path);
  public static native boolean nativeCompact(long handle, int capacity);
  public static native int nativeGetDictionarySize(long handle);
  public static native int nativeGetDictionaryCount(long handle);
  public static native long nativeGetLastSyncTime(long handle);
  public static native void nativeSetLastSyncTime(long handle, long time);
  public static native boolean nativeInsertOrUpdate(long handle, String[] tokens, int[] languageIds, String value, int count, boolean modified, boolean keyFlag);
  public static native boolean nativeInsertOrUpdate(long handle, String[] tokens, String value, int count, boolean modified);
  public static native boolean nativeInsertOrUpdate(long handle, String value, int count, boolean modified);
  public static native boolean nativeAddCount(long handle, String[] tokens, int[] languageIds, String value, int count, boolean keyFlag);
  public static native boolean nativeAddCount(long handle, String[] tokens, String value, int count);
  public static native boolean nativeDecreaseCount(long handle, String[] tokens, int[] languageIds, String value, int count);
  public static native boolean nativeDecreaseCount(long handle, String[] tokens, String value, int count);
  public static native boolean nativeMarkAsUnmodified(long handle, String[] tokens, int[] languageIds, String value);
  public static native boolean nativeMarkAsUnmodified(long handle, String[] tokens, String value);
  public static native boolean nativeRemoveByTokenAndValue(long handle, String[] tokens, int[] languageIds, String value);
  public static native boolean nativeRemoveByTokenAndValue(long handle, String[] tokens, String value);
  public static native boolean nativeRemoveByValue(long handle, String value);
  public static native boolean nativeClear(long handle);
  public static native boolean nativeDuplicateDictionary(long handle);
  public static native boolean nativeNewEmptyDictionary(long handle);
  public static native void nativeClose(long handle);
}
