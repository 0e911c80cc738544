package com.kestro.android.libraries.handwriting.classifiers;

/** The handwriting recognizer's natives (implemented in libhmm_engine.so). */
public final class WordRecognizerJNI {
  private WordRecognizerJNI() {}

  public static native long initJNIFromFileInputStream(java.io.FileInputStream bundle, long bundleOffset,
      long bundleLength, java.io.FileInputStream languageModel, long languageModelOffset,
      long languageModelLength, java.io.FileInputStream wordList, long wordListOffset,
      long wordListLength, String languageOverride);

  public static native long initJNIFromAssetFileDescriptor(android.content.res.AssetFileDescriptor bundle,
      long bundleOffset, long bundleLength, android.content.res.AssetFileDescriptor languageModel,
      long languageModelOffset, long languageModelLength,
      android.content.res.AssetFileDescriptor wordList, long wordListOffset, long wordListLength,
      String languageOverride);

  public static native long initJNICompiledVantrelNativePointer(String recognizerName, String libraryName,
      long inputEngine);

  public static native void deinitJNI(long storage);

  public static native void recognizeJNI(long storage, float[][][] strokes, int writingAreaWidth,
      int writingAreaHeight, String preContext, boolean enablePreSpace, Object result);

  public static native long startRecognition(long storage, int writingAreaWidth, int writingAreaHeight,
      String preContext, boolean enablePreSpace);

  public static native void addStroke(long storage, long context, float[][] stroke);

  public static native long getLattice(long storage, long context);

  public static native long getLatticeInterface(long storage, long context);

  public static native void decode(long storage, long context, Object result);

  public static native void finalizeRecognition(long storage, long context);

  public static native void enableJniLogging(long storage, String directory);

  public static native void disableJniLogging(long storage);
}
