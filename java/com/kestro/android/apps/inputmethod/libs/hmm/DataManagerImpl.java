package com.kestro.android.apps.inputmethod.libs.hmm;

import java.io.FileDescriptor;

/** Natives of the DataManagerImpl class; registered by EngineFactory.initJNI. */
public final class DataManagerImpl {
  private DataManagerImpl() {}

  public static native boolean nativeEnrollDataFile(long handle, String a1, int a2, String a3);
  public static native boolean nativeEnrollDataFd(long handle, String a1, int a2, FileDescriptor a3, int a4, int a5);
  public static native boolean nativeEnrollBuiltInData(long handle, String a1, int a2, String a3, String a4);
  public static native boolean nativeEnrollEmptyData(long handle, String a1, int a2);
  public static native boolean nativeWithdrawData(long handle, String a1);
  public static native boolean nativeWithdrawDataScheme(long handle, byte[] a1);
  public static native boolean nativeEnrollDataScheme(long handle, byte[] a1);
  public static native boolean nativeEnrollBuiltInDataScheme(long handle, String a1, String a2);
  public static native boolean nativeEnrollMutableDictFd(long handle, String a1, int a2, FileDescriptor a3, int a4, int a5, int a6);
  public static native boolean nativeEnrollEmptyMutableDict(long handle, String a1, int a2, int a3);
  public static native int nativeGetTokenCategoryFromDataId(long handle, String a1);
}
