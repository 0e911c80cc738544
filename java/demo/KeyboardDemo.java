import com.kestro.android.apps.inputmethod.libs.hmm.DataManagerImpl;
import com.kestro.android.apps.inputmethod.libs.hmm.EngineFactory;
import com.kestro.android.apps.inputmethod.libs.hmm.HmmEngineInterfaceImpl;
import com.kestro.android.apps.inputmethod.libs.hmm.Range;
import com.kestro.android.apps.inputmethod.libs.hmm.ScoredInput;
import com.kestro.android.apps.inputmethod.libs.hmm.SettingManagerImpl;
import com.kestro.android.apps.inputmethod.libs.hmmgesture.GestureMessages;
import com.kestro.android.apps.inputmethod.libs.hmmgesture.HmmGestureDecoder;
import com.kestro.android.apps.inputmethod.libs.hmmgesture.JniUtil;
import com.kestro.android.libraries.handwriting.classifiers.WordRecognizerJNI;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Types English and pinyin into the engine through its natives, as a keyboard would, over an
 * engine data kit written by engine_data_kit; then swipes English words through the gesture
 * decoder's natives and hands its result lists to the English engine; then writes a synthetic
 * ink into the built-in handwriting recognizer, which decodes through an engine of the kit's
 * handwriting setting.
 *
 * <pre>java -cp CLASSES KeyboardDemo LIBRARY KIT_DIR</pre>
 *
 * KIT_DIR holds data_scheme.pb, the setting schemes setting_scheme_{en,zh_pinyin,zh_hw}.pb and
 * the handwriting kit's word list zh_hw_words.txt; its kit.txt (the command's report) and
 * sources.txt (where the sources came from) make the header. Exits with 1 unless every check
 * passes.
 */
public final class KeyboardDemo {
  private static final String USER = "default_user";
  private static final int LAST_VERTEX = 0x7fff;
  private static final int TAP_INPUT = 2;
  private static final int KEY_INPUT = 0;
  /** The words of one element of a result list's dump. */
  private static final Pattern GESTURE_WORDS = Pattern.compile("\\{\\[([^\\]]*)\\]");
  private static final String[] ROWS = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  /** The handwriting recognizer compiled into the library. */
  private static final String BUILT_IN_RECOGNIZER = "zh20150406_wemoji_i18n_bundle";
  private static final String HANDWRITING = "zh_hw";

  private int checks;
  private int passed;

  private KeyboardDemo() {}

  public static void main(String[] args) throws IOException {
    if (args.length != 2) {
      System.err.println("usage: KeyboardDemo LIBRARY KIT_DIR");
      System.exit(2);
    }
    System.load(Paths.get(args[0]).toAbsolutePath().toString());
    System.exit(new KeyboardDemo().run(Paths.get(args[1])) ? 0 : 1);
  }

  private void check(boolean ok, String what) {
    ++checks;
    if (ok) {
      ++passed;
    } else {
      System.out.println("check failed: " + what);
    }
  }

  private boolean run(Path kit) throws IOException {
    header(kit);
    check(EngineFactory.initJNI() == 0x10004, "initJNI registers the natives");
    long factory = EngineFactory.nativeCreateEngineFactory();
    long data = EngineFactory.nativeGetDataManager(factory);
    long settings = EngineFactory.nativeGetSettingManager(factory);
    check(DataManagerImpl.nativeEnrollDataScheme(data, Files.readAllBytes(kit.resolve(
        "data_scheme.pb"))), "the data scheme is enrolled");
    for (String id : new String[] {"en", "zh_pinyin"}) {
      byte[] scheme = Files.readAllBytes(kit.resolve("setting_scheme_" + id + ".pb"));
      check(SettingManagerImpl.nativeEnrollSettingScheme(settings, id, USER, scheme),
          "the setting scheme " + id + " is enrolled");
    }
    long english = EngineFactory.nativeCreateEngine(factory, "en", USER);
    long pinyin = EngineFactory.nativeCreateEngine(factory, "zh_pinyin", USER);
    check(english != 0 && pinyin != 0, "both engines are created");

    check(type(english, "hello", true, TAP_INPUT).contains("hello"), "hello is among its five");
    check(type(english, "keyboard", true, TAP_INPUT).contains("keyboard"), "keyboard is among its five");
    type(english, "wrld", true, TAP_INPUT);
    // Keys, not taps: the correction model corrects key input only (here two swapped letters).
    check(type(english, "keybaord", false, KEY_INPUT).contains("keyboard"),
        "keyboard is among the five of keybaord");
    check(type(pinyin, "nihao", false, KEY_INPUT).contains("你好"), "你好 is among the five of nihao");
    check(type(pinyin, "zhongguo", false, KEY_INPUT).contains("中国"), "中国 is among the five of zhongguo");
    check(!predictAfter(english, "good").isEmpty(), "there are predictions after good");
    swipe(data, settings, english, "keyboard", "hello", "world");
    write(factory, settings, kit);

    HmmEngineInterfaceImpl.nativeClose(pinyin);
    HmmEngineInterfaceImpl.nativeClose(english);
    EngineFactory.nativeDeleteEngineFactory(factory);
    EngineFactory.deinitJNI();
    System.out.println("demo: " + passed + " of " + checks + " checks passed");
    return passed == checks;
  }

  /** The kit's report and its sources. */
  private static void header(Path kit) throws IOException {
    System.out.println("keyboard demo over " + kit);
    for (String file : new String[] {"kit.txt", "sources.txt"}) {
      Path path = kit.resolve(file);
      if (!Files.exists(path)) continue;
      for (String line : Files.readAllLines(path, StandardCharsets.UTF_8)) {
        if (!line.startsWith("engine_data_kit:")) System.out.println(line);
      }
    }
  }

  /** A tap: the key, then its nearest QWERTY neighbours (at most three) at lower scores. */
  private static ScoredInput[] tap(char key) {
    List<ScoredInput> inputs = new ArrayList<>();
    inputs.add(new ScoredInput(String.valueOf(key), 0f));
    for (int r = 0; r < ROWS.length; ++r) {
      int i = ROWS[r].indexOf(key);
      if (i < 0) continue;
      List<Character> near = new ArrayList<>();
      if (i > 0) near.add(ROWS[r].charAt(i - 1));
      if (i + 1 < ROWS[r].length()) near.add(ROWS[r].charAt(i + 1));
      if (r > 0) near.add(ROWS[r - 1].charAt(Math.min(i, ROWS[r - 1].length() - 1)));
      if (r + 1 < ROWS.length) near.add(ROWS[r + 1].charAt(Math.min(i, ROWS[r + 1].length() - 1)));
      for (int n = 0; n < near.size() && inputs.size() < 4; ++n) {
        inputs.add(new ScoredInput(String.valueOf(near.get(n)), -3f));
      }
    }
    return inputs.toArray(new ScoredInput[0]);
  }

  /**
   * Types the text key by key into a reset engine (each key alone, or with its neighbours) and
   * prints its first five candidates.
   */
  private static List<String> type(long engine, String text, boolean neighbours, int inputType) {
    List<String> five = typed(engine, text, neighbours, inputType);
    System.out.println("type " + text + " -> " + String.join(" | ", five));
    return five;
  }

  /** The first five candidates of the text typed key by key into a reset engine. */
  private static List<String> typed(long engine, String text, boolean neighbours,
      int inputType) {
    HmmEngineInterfaceImpl.nativeReset(engine);
    for (char key : text.toCharArray()) {
      ScoredInput[] inputs = neighbours ? tap(key) : new ScoredInput[] {new ScoredInput(
          String.valueOf(key), 0f)};
      HmmEngineInterfaceImpl.nativeAppend(engine, inputs, inputType);
    }
    return candidates(engine);
  }

  /** The engine's first five candidates over its whole input. */
  private static List<String> candidates(long engine) {
    List<String> five = new ArrayList<>();
    if (HmmEngineInterfaceImpl.nativeFillCandidateList(engine, new Range(0, LAST_VERTEX))) {
      int count = HmmEngineInterfaceImpl.nativeGetCandidateCount(engine);
      for (int i = 0; i < count && five.size() < 5; ++i) {
        five.add(HmmEngineInterfaceImpl.nativeGetCandidateString(engine, i));
      }
    }
    return five;
  }

  /**
   * Swipes each word through its key centres on the QWERTY layout (then each word with a double
   * letter again, with a loop there), prints the first five words of the gesture decoder's list,
   * bulk-inputs the list into the reset engine and prints the engine's first five candidates.
   */
  private void swipe(long data, long settings, long engine, String... words) {
    check(JniUtil.initJNI() == 0x10004, "JniUtil.initJNI registers the gesture natives");
    HmmGestureDecoder gestures = new HmmGestureDecoder();
    long decoder = HmmGestureDecoder.nativeCreate(settings, data, "en", USER);
    check(decoder != 0, "a gesture decoder over the factory's managers");
    check(gestures.nativeSetKeyboardLayout(decoder, 26, GestureMessages.qwertyLayout()),
        "the QWERTY layout is taken");
    // Then the words with a double letter again, drawn with a loop there (hello's l's).
    List<String> swiped = new ArrayList<>(Arrays.asList(words));
    for (String word : words) {
      if (word.matches(".*(.)\\1.*")) swiped.add(word);
    }
    for (int w = 0; w < swiped.size(); ++w) {
      String word = swiped.get(w);
      byte[] trace = w < words.length ? GestureMessages.keyCentreTrace(word)
                                      : GestureMessages.loopedTrace(word);
      long list = gestures.nativeDecode(decoder, trace);
      List<String> five = new ArrayList<>();
      if (list != 0) {
        Matcher found = GESTURE_WORDS.matcher(
            HmmEngineInterfaceImpl.nativeDumpSourceTokenSequenceVectorPointer(engine, list));
        while (five.size() < 5 && found.find()) five.add(found.group(1).replace(", ", " "));
      }
      String how = w < words.length ? "" : " with loops";
      System.out.println("swipe " + word + how + " -> " + String.join(" | ", five));
      check(!five.isEmpty() && five.get(0).equals(word), word + how + " heads its gesture list");
      HmmEngineInterfaceImpl.nativeReset(engine);
      HmmEngineInterfaceImpl.nativeBulkInputWithNativePointer(engine, list, new Range(0, 0));
      System.out.println("  candidates -> " + String.join(" | ", candidates(engine)));
    }
    gestures.nativeRelease(decoder);
  }

  /** The recognizer's result object: the four fields its natives fill. */
  private static final class Recognition {
    String[] results = {};
    float[] scores = {};
    String[][] segmentationStrings;
    int[][][][] segmentationPoints;
  }

  /** A straight stroke from (x0, y0) to (x1, y1): nine points 10 ms apart from time t (ms). */
  private static float[][] line(float x0, float y0, float x1, float y1, float t) {
    float[][] points = new float[9][];
    for (int i = 0; i < points.length; ++i) {
      float f = i / 8f;
      points[i] = new float[] {x0 + (x1 - x0) * f, y0 + (y1 - y0) * f, t + 10 * i, 1};
    }
    return points;
  }

  /**
   * Hands an engine of the handwriting setting to the built-in recognizer, writes two synthetic
   * characters side by side (a cross, then two bars) and prints the first five results. The
   * recognizer owns the engine from then on and destroys it with itself.
   */
  private void write(long factory, long settings, Path kit) throws IOException {
    byte[] scheme = Files.readAllBytes(kit.resolve("setting_scheme_" + HANDWRITING + ".pb"));
    check(SettingManagerImpl.nativeEnrollSettingScheme(settings, HANDWRITING, USER, scheme),
        "the setting scheme " + HANDWRITING + " is enrolled");
    long engine = EngineFactory.nativeCreateEngine(factory, HANDWRITING, USER);
    check(engine != 0, "the handwriting engine is created");
    long recognizer =
        WordRecognizerJNI.initJNICompiledVantrelNativePointer(BUILT_IN_RECOGNIZER, "", engine);
    check(recognizer != 0, "the built-in recognizer takes the engine");
    float[][][] ink = {
      line(20, 60, 100, 60, 0), line(60, 20, 60, 100, 200),
      line(180, 40, 260, 40, 600), line(170, 85, 270, 85, 800),
    };
    Recognition recognition = new Recognition();
    WordRecognizerJNI.recognizeJNI(recognizer, ink, 290, 120, "", false, recognition);
    List<String> five = new ArrayList<>();
    for (int i = 0; i < recognition.results.length && five.size() < 5; ++i) {
      five.add(recognition.results[i]);
    }
    System.out.println("write ink (" + ink.length + " strokes) -> " + String.join(" | ", five));
    check(recognition.results.length > 0, "the ink has results");
    Set<String> words = new HashSet<>();
    for (String line : Files.readAllLines(kit.resolve("zh_hw_words.txt"), StandardCharsets.UTF_8)) {
      words.add(line.substring(0, line.indexOf('\t')));
    }
    boolean allWords = true;
    for (String result : recognition.results) allWords &= words.contains(result);
    check(allWords, "every result is a word of the handwriting kit");
    WordRecognizerJNI.deinitJNI(recognizer);
  }

  /**
   * Types the word (each key alone: predictions follow a single chain of typed text), selects
   * it, marks a word boundary after it and prints the first five predictions.
   */
  private static List<String> predictAfter(long engine, String word) {
    int selected = typed(engine, word, false, TAP_INPUT).indexOf(word);
    if (selected >= 0) HmmEngineInterfaceImpl.nativeSelectCandidate(engine, selected);
    HmmEngineInterfaceImpl.nativeSetSeparator(engine, word.length(), 2);
    List<String> five = new ArrayList<>();
    if (HmmEngineInterfaceImpl.nativeFillPredictionCandidateList(engine)) {
      int count = HmmEngineInterfaceImpl.nativeGetPredictionCandidateCount(engine);
      for (int i = 0; i < count && five.size() < 5; ++i) {
        five.add(HmmEngineInterfaceImpl.nativeGetPredictionCandidateString(engine, i));
      }
    }
    System.out.println("after " + word + " -> " + String.join(" | ", five));
    return five;
  }
}
