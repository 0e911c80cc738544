package com.kestro.android.apps.inputmethod.libs.hmmgesture;

import java.io.ByteArrayOutputStream;
import java.util.ArrayList;
import java.util.List;

/**
 * The host's own writer of the keyboard decoder's messages (proto2 wire format): the QWERTY
 * layout (key width 100, key centres 100 apart, rows 100 apart, a space bar five keys wide) and
 * gesture traces through the key centres of a word. Used by the Java test host and the demo; its
 * bytes are checked against python3-protobuf's.
 */
public final class GestureMessages {
  private GestureMessages() {}

  private static final String[] ROWS = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};

  /** Fields in the order they are written. */
  public static final class Writer {
    private final ByteArrayOutputStream out = new ByteArrayOutputStream();

    private void varint(long value) {
      while ((value & ~0x7fL) != 0) {
        out.write((int) ((value & 0x7f) | 0x80));
        value >>>= 7;
      }
      out.write((int) value);
    }

    public Writer intField(int field, int value) {
      varint(field << 3);
      varint(value);  // a negative int32 takes ten bytes, sign-extended
      return this;
    }

    public Writer floatField(int field, float value) {
      varint((field << 3) | 5);
      int bits = Float.floatToIntBits(value);
      for (int i = 0; i < 4; ++i) out.write((bits >>> (8 * i)) & 0xff);
      return this;
    }

    public Writer messageField(int field, byte[] message) {
      varint((field << 3) | 2);
      varint(message.length);
      out.write(message, 0, message.length);
      return this;
    }

    public byte[] bytes() {
      return out.toByteArray();
    }
  }

  /** The centre of the key of a letter (or the space bar); null when there is none. */
  public static int[] keyCentre(char c) {
    if (c == ' ') return new int[] {550, 350};
    for (int r = 0; r < ROWS.length; ++r) {
      int i = ROWS[r].indexOf(c);
      if (i >= 0) return new int[] {50 + 50 * r + 100 * i, 50 + 100 * r};
    }
    return null;
  }

  public static byte[] qwertyLayout() {
    Writer layout = new Writer().floatField(1, 100f);
    for (int r = 0; r < ROWS.length; ++r) {
      for (int i = 0; i < ROWS[r].length(); ++i) {
        int[] centre = keyCentre(ROWS[r].charAt(i));
        layout.messageField(5, new Writer().intField(1, ROWS[r].charAt(i))
            .floatField(2, centre[0]).floatField(3, centre[1]).floatField(4, 100f).bytes());
      }
    }
    layout.messageField(5, new Writer().intField(1, ' ').floatField(2, 550f).floatField(3, 350f)
        .floatField(4, 500f).bytes());
    return layout.bytes();
  }

  /**
   * A gesture through the key centres of the word's letters: ten points per stretch between two
   * centres (a tenth of it apart), then the last centre; DOWN, MOVEs, UP, 10 ms apart.
   */
  public static byte[] keyCentreTrace(String word) {
    return trace(word, false);
  }

  /**
   * The same gesture with each double letter drawn as a loop: from the key centre around a circle
   * of radius 40 above it and back, in sixteen points.
   */
  public static byte[] loopedTrace(String word) {
    return trace(word, true);
  }

  private static byte[] trace(String word, boolean loops) {
    List<int[]> centres = new ArrayList<>();
    for (char c : word.toCharArray()) {
      int[] centre = keyCentre(c);
      if (centre != null) centres.add(centre);
    }
    List<int[]> points = new ArrayList<>();
    for (int s = 0; s + 1 < centres.size(); ++s) {
      int[] from = centres.get(s);
      int[] to = centres.get(s + 1);
      if (loops && from[0] == to[0] && from[1] == to[1]) {
        for (int k = 0; k < 16; ++k) {
          double a = 2 * Math.PI * k / 16;
          points.add(new int[] {from[0] + (int) Math.round(40 * Math.sin(a)),
                                from[1] - 40 + (int) Math.round(40 * Math.cos(a))});
        }
        continue;
      }
      for (int k = 0; k < 10; ++k) {
        points.add(new int[] {from[0] + (to[0] - from[0]) * k / 10,
                              from[1] + (to[1] - from[1]) * k / 10});
      }
    }
    if (!centres.isEmpty()) points.add(centres.get(centres.size() - 1));
    if (points.size() == 1) points.add(points.get(0));
    Writer trace = new Writer();
    for (int p = 0; p < points.size(); ++p) {
      int action = p == 0 ? 0 : p == points.size() - 1 ? 1 : 2;  // DOWN, UP, MOVE
      trace.messageField(1, new Writer().intField(1, action).floatField(3, points.get(p)[0])
          .floatField(4, points.get(p)[1]).intField(5, 10 * p).bytes());
    }
    return trace.bytes();
  }

  public static String hex(byte[] bytes) {
    StringBuilder out = new StringBuilder();
    for (byte b : bytes) out.append(String.format("%02x", b & 0xff));
    return out.toString();
  }
}
