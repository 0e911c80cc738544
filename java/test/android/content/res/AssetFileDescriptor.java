package android.content.res;

import java.io.FileDescriptor;

/** The part of the platform class the recognizer's natives call: a descriptor of an asset. */
public class AssetFileDescriptor {
  private final FileDescriptor fd;

  public AssetFileDescriptor(FileDescriptor fd) {
    this.fd = fd;
  }

  public FileDescriptor getFileDescriptor() {
    return fd;
  }
}
