package com.kestro.android.apps.inputmethod.libs.hmm;

/** One input text with its score (natural log, larger is better). */
public final class ScoredInput {
  public String inputString;
  public float score;

  public ScoredInput(String inputString, float score) {
    this.inputString = inputString;
    this.score = score;
  }
}
