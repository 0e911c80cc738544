package com.kestro.android.apps.inputmethod.libs.hmm;

/** A range of input vertices, [startVertexIndex, endVertexIndex]. */
public final class Range {
  public int startVertexIndex;
  public int endVertexIndex;

  public Range(int startVertexIndex, int endVertexIndex) {
    this.startVertexIndex = startVertexIndex;
    this.endVertexIndex = endVertexIndex;
  }

  @Override
  public String toString() {
    return "(" + startVertexIndex + ", " + endVertexIndex + ")";
  }
}
