package com.kestro.android.apps.inputmethod.libs.hmm;

/** The host's access to one user dictionary. */
public interface MutableDictionaryAccessorInterface {
  /** One exported entry: its source tokens with their languages, value, count and flags. */
  final class Entry {
    public final String[] tokens;
    public final int[] languageIds;
    public final String value;
    public final int count;
    public final boolean modified;
    public final boolean keyFlag;
    public final int keyKind;

    public Entry(String[] tokens, int[] languageIds, String value, int count, boolean modified,
        boolean keyFlag, int keyKind) {
      this.tokens = tokens;
      this.languageIds = languageIds;
      this.value = value;
      this.count = count;
      this.modified = modified;
      this.keyFlag = keyFlag;
      this.keyKind = keyKind;
    }
  }
}
