package com.kestro.android.apps.inputmethod.libs.hmm;

import java.io.FileDescriptor;

/** Natives of the DataManagerImpl class; registered by EngineFactory.initJNI. */
public final class DataManagerImpl {
  private DataManagerImpl() {}

  public static native boolean nativeEnrollDataFile(long handle, String dataId, int dataType, String path);
  public static native boolean nativeEnrollDataFd(long handle, String dataId, int dataType, FileDescriptor descriptor, int offset, int length);
  public static native boolean nativeEnrollBuiltInData(long handle, String dataId, int dataType, String name, String library);
  public static native boolean nativeEnrollEmptyData(long handle, String dataId, int dataType);
  public static native boolean nativeWithdrawData(long handle, String dataId);
  public static native boolean nativeWithdrawDataScheme(long handle, byte[] scheme);
  public static native boolean nativeEnrollDataScheme(long handle, byte[] scheme);
  public static native boolean nativeEnrollBuiltInDataScheme(long handle, String name, String library);
  public static native boolean nativeEnrollMutableDictFd(long handle, String dataId, int dataType, FileDescriptor descriptor, int offset, int length, int capacity);
  public static native boolean nativeEnrollEmptyMutableDict(long handle, String dataId, int dataType, int capacity);
  public static native int nativeGetTokenCategoryFromDataId(long handle, String dataId);
}
