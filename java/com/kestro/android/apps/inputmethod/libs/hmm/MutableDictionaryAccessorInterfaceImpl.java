package com.kestro.android.apps.inputmethod.libs.hmm;

/** Natives of the MutableDictionaryAccessorInterfaceImpl class; registered by EngineFactory.initJNI. */
public final class MutableDictionaryAccessorInterfaceImpl {
  private MutableDictionaryAccessorInterfaceImpl() {}

  public static native void nativeRefreshData(long handle);
  public static native MutableDictionaryAccessorInterface.Entry[] nativeExportAllEntries(long handle);
  public static native MutableDictionaryAccessorInterface.Entry[] nativeExportAllModifiedEntries(long handle);
  public static native boolean nativePersist(long handle, String a1);
  public static native boolean nativeCompact(long handle, int a1);
  public static native int nativeGetDictionarySize(long handle);
  public static native int nativeGetDictionaryCount(long handle);
  public static native long nativeGetLastSyncTime(long handle);
  public static native void nativeSetLastSyncTime(long handle, long a1);
  public static native boolean nativeInsertOrUpdate(long handle, String[] a1, int[] a2, String a3, int a4, boolean a5, boolean a6);
  public static native boolean nativeInsertOrUpdate(long handle, String[] a1, String a2, int a3, boolean a4);
  public static native boolean nativeInsertOrUpdate(long handle, String a1, int a2, boolean a3);
  public static native boolean nativeAddCount(long handle, String[] a1, int[] a2, String a3, int a4, boolean a5);
  public static native boolean nativeAddCount(long handle, String[] a1, String a2, int a3);
  public static native boolean nativeDecreaseCount(long handle, String[] a1, int[] a2, String a3, int a4);
  public static native boolean nativeDecreaseCount(long handle, String[] a1, String a2, int a3);
  public static native boolean nativeMarkAsUnmodified(long handle, String[] a1, int[] a2, String a3);
  public static native boolean nativeMarkAsUnmodified(long handle, String[] a1, String a2);
  public static native boolean nativeRemoveByTokenAndValue(long handle, String[] a1, int[] a2, String a3);
  public static native boolean nativeRemoveByTokenAndValue(long handle, String[] a1, String a2);
  public static native boolean nativeRemoveByValue(long handle, String a1);
  public static native boolean nativeClear(long handle);
  public static native boolean nativeDuplicateDictionary(long handle);
  public static native boolean nativeNewEmptyDictionary(long handle);
  public static native void nativeClose(long handle);
}
