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
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Random;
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
 * <pre>java -cp CLASSES KeyboardDemo LIBRARY KIT_DIR [FORM WORD...]</pre>
 *
 * KIT_DIR holds data_scheme.pb, the setting schemes setting_scheme_{en,zh_pinyin,zh_hw}.pb and
 * the handwriting kit's word list zh_hw_words.txt; its kit.txt (the command's report) and
 * sources.txt (where the sources came from) make the header. Without a form, that walk-through
 * runs its checks and ends with a line per engine: its keys typed, their mean and 99th
 * percentile microseconds. A form types the user's own words, each into a reset engine, and
 * prints the first five candidates and the microseconds of every step: {@code type WORD...}
 * (English keys, each with its nearest neighbours), {@code pinyin PINYIN...} (pinyin keys),
 * {@code swipe WORD...} (a trace through the key centres with a little noise); {@code write
 * WORD...} reads the inks of the words (KIT_DIR/hw_kit/write.inks, which scripts/demo writes
 * from the characters' stroke medians with a little noise) through the trained handwriting kit
 * in KIT_DIR/hw_kit, and is refused while that kit is missing. With the trained kit the
 * walk-through also writes the word of KIT_DIR/hw_kit/walk.inks and checks that it comes back
 * first. Exits with 1 unless every check passes, 2 on a usage error.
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
  /** The trained handwriting kit's folder in KIT_DIR (tools/hw_kit/train_kit.py). */
  private static final String TRAINED_KIT = "hw_kit";

  private static final List<String> FORMS = Arrays.asList("type", "pinyin", "swipe", "write");

  private int checks;
  private int passed;
  /** The timed steps of each engine (or gesture decoder), in the order they were made. */
  private final Map<Long, Steps> steps = new LinkedHashMap<>();
  /** The last typing's list after its first key, and whether any of its keys listed nothing. */
  private List<String> firstKey = new ArrayList<>();
  private boolean emptyKey;
  private long factory;
  private long data;
  private long settings;

  private KeyboardDemo() {}

  public static void main(String[] args) throws IOException {
    if (args.length < 2 || (args.length > 2 && (!FORMS.contains(args[2]) || args.length == 3))) {
      System.err.println("usage: KeyboardDemo LIBRARY KIT_DIR "
          + "[type WORD... | pinyin PINYIN... | swipe WORD... | write CHAR...]");
      System.exit(2);
    }
    if (args.length > 2 && args[2].equals("write")
        && !Files.exists(Paths.get(args[1], TRAINED_KIT, "recognizer.bundle"))) {
      // The built-in recognizer gives the same labels whatever the ink: no results to show.
      System.err.println("demo: write needs a trained handwriting kit, and none exists: the "
          + "built-in recognizer's classes are synthetic, so it cannot read what a character's "
          + "ink says; nothing was written");
      System.exit(1);
    }
    System.load(Paths.get(args[0]).toAbsolutePath().toString());
    KeyboardDemo demo = new KeyboardDemo();
    Path kit = Paths.get(args[1]);
    boolean ok = args.length == 2
        ? demo.run(kit)
        : demo.form(kit, args[2], Arrays.asList(args).subList(3, args.length));
    System.exit(ok ? 0 : 1);
  }

  /** The times of one engine's steps (keys, swipes), for its summary line. */
  private static final class Steps {
    private final String name;
    private final String unit;
    private final String done;
    private final List<Long> nanos = new ArrayList<>();

    Steps(String name, String unit, String done) {
      this.name = name;
      this.unit = unit;
      this.done = done;
    }

    /** Records a step begun at {@code started} (System.nanoTime); its microseconds. */
    long end(long started) {
      long elapsed = System.nanoTime() - started;
      nanos.add(elapsed);
      return elapsed / 1000;
    }

    /** A line like "en: 26 keys typed, mean 412 µs a key, p99 2318 µs" (p99 by nearest rank). */
    String summary() {
      long[] sorted = nanos.stream().mapToLong(Long::longValue).sorted().toArray();
      if (sorted.length == 0) return name + ": no " + unit + " " + done;
      long sum = 0;
      for (long n : sorted) sum += n;
      long p99 = sorted[(int) Math.ceil(0.99 * sorted.length) - 1];
      return String.format("%s: %d %s%s %s, mean %d µs a %s, p99 %d µs", name, sorted.length,
          unit, sorted.length == 1 ? "" : "s", done, sum / sorted.length / 1000, unit, p99 / 1000);
    }
  }

  /** The engine (or decoder) handle, its steps timed under the name. */
  private long timed(long handle, String name, String unit, String done) {
    if (handle != 0) steps.put(handle, new Steps(name, unit, done));
    return handle;
  }

  private void printSummaries() {
    for (Steps engine : steps.values()) System.out.println(engine.summary());
  }

  private void check(boolean ok, String what) {
    ++checks;
    if (ok) {
      ++passed;
    } else {
      System.out.println("check failed: " + what);
    }
  }

  /** The factory and its managers, with the kit's data scheme enrolled. */
  private void open(Path kit) throws IOException {
    check(EngineFactory.initJNI() == 0x10004, "initJNI registers the natives");
    factory = EngineFactory.nativeCreateEngineFactory();
    data = EngineFactory.nativeGetDataManager(factory);
    settings = EngineFactory.nativeGetSettingManager(factory);
    check(DataManagerImpl.nativeEnrollDataScheme(data, Files.readAllBytes(kit.resolve(
        "data_scheme.pb"))), "the data scheme is enrolled");
  }

  /** Enrols the kit's setting scheme of the id. */
  private void enrol(Path kit, String id) throws IOException {
    byte[] scheme = Files.readAllBytes(kit.resolve("setting_scheme_" + id + ".pb"));
    check(SettingManagerImpl.nativeEnrollSettingScheme(settings, id, USER, scheme),
        "the setting scheme " + id + " is enrolled");
  }

  /** An engine of the setting, its keys timed. */
  private long keyEngine(String id) {
    return timed(EngineFactory.nativeCreateEngine(factory, id, USER), id, "key", "typed");
  }

  private boolean run(Path kit) throws IOException {
    header(kit);
    open(kit);
    for (String id : new String[] {"en", "zh_pinyin"}) enrol(kit, id);
    long english = keyEngine("en");
    long pinyin = keyEngine("zh_pinyin");
    check(english != 0 && pinyin != 0, "both engines are created");

    check(type(english, "hello", true, TAP_INPUT).contains("hello"), "hello is among its five");
    check(type(english, "keyboard", true, TAP_INPUT).contains("keyboard"), "keyboard is among its five");
    // Slips typed as key input with each key's neighbours: the correction model corrects key
    // input only, and a correction leads over a literal that is no word.
    check(type(english, "wrld", true, KEY_INPUT).indexOf("world") == 0, "wrld gives world first");
    check(type(english, "becuase", true, KEY_INPUT).indexOf("because") == 0,
        "becuase gives because first");
    // Keys, not taps: the correction model corrects key input only (here two swapped letters).
    check(type(english, "keybaord", false, KEY_INPUT).contains("keyboard"),
        "keyboard is among the five of keybaord");
    check(typeEveryKey(pinyin, "nihao").contains("你好"), "你好 is among the five of nihao");
    check(typeEveryKey(pinyin, "zhongguo").contains("中国"), "中国 is among the five of zhongguo");
    check(!predictAfter(english, "good").isEmpty(), "there are predictions after good");
    swipe(english, "keyboard", "hello", "world");
    write(kit);
    Path walk = kit.resolve(TRAINED_KIT).resolve("walk.inks");
    if (Files.exists(walk)) {
      for (Map.Entry<String, List<String>> read : writeTrained(kit, walk).entrySet()) {
        check(!read.getValue().isEmpty() && read.getValue().get(0).equals(read.getKey()),
            "the written " + read.getKey() + " comes back first");
      }
    }

    HmmEngineInterfaceImpl.nativeClose(pinyin);
    HmmEngineInterfaceImpl.nativeClose(english);
    close();
    System.out.println("demo: " + passed + " of " + checks + " checks passed");
    printSummaries();
    return passed == checks;
  }

  private void close() {
    EngineFactory.nativeDeleteEngineFactory(factory);
    EngineFactory.deinitJNI();
  }

  /**
   * A form over the user's words: each typed (or swiped) into a reset engine, the first five
   * candidates and the time of each step printed, then the engine's summary line.
   */
  private boolean form(Path kit, String form, List<String> words) throws IOException {
    open(kit);
    String id = form.equals("pinyin") ? "zh_pinyin" : "en";
    enrol(kit, id);
    long engine = EngineFactory.nativeCreateEngine(factory, id, USER);
    check(engine != 0, "the engine " + id + " is created");
    switch (form) {
      case "type":
      case "pinyin":
        timed(engine, id, "key", "typed");
        boolean english = form.equals("type");
        for (String word : words) {
          System.out.println(form + " " + word);
          // Key input, English keys with their neighbours: the road the corrector reads.
          typed(engine, word, english, KEY_INPUT, true);
        }
        break;
      case "swipe":
        swipeForm(engine, words);
        break;
      case "write":
        writeTrained(kit, kit.resolve(TRAINED_KIT).resolve("write.inks"));
        break;
      default:
        throw new IllegalArgumentException(form);
    }
    HmmEngineInterfaceImpl.nativeClose(engine);
    close();
    printSummaries();
    return passed == checks;
  }

  /** One line of a form: the step, its microseconds, what it gave. */
  private static void printStep(String step, long micros, List<String> five) {
    System.out.println(String.format("  %-14s %7d µs  %s", step, micros,
        five.isEmpty() ? "(none)" : String.join(" | ", five)));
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
  private List<String> type(long engine, String text, boolean neighbours, int inputType) {
    List<String> five = typed(engine, text, neighbours, inputType);
    System.out.println("type " + text + " -> " + String.join(" | ", five));
    return five;
  }

  /**
   * Pinyin typed key by key (see {@link #type}), with the first key's list printed too: every key
   * must list candidates.
   */
  private List<String> typeEveryKey(long engine, String text) {
    List<String> five = type(engine, text, false, KEY_INPUT);
    System.out.println("type " + text + ", its first key " + text.charAt(0) + " -> "
        + String.join(" | ", firstKey));
    check(!emptyKey, "every key of " + text + " lists candidates");
    return five;
  }

  /** The first five candidates of the text typed key by key into a reset engine. */
  private List<String> typed(long engine, String text, boolean neighbours, int inputType) {
    return typed(engine, text, neighbours, inputType, false);
  }

  /**
   * The text typed key by key into a reset engine, as a keyboard does: each key appended and the
   * candidates filled, timed as one step (and printed with its first five when {@code each}).
   * The first five candidates after the last key.
   */
  private List<String> typed(long engine, String text, boolean neighbours, int inputType,
      boolean each) {
    Steps timing = steps.get(engine);
    HmmEngineInterfaceImpl.nativeReset(engine);
    List<String> five = new ArrayList<>();
    firstKey = five;
    emptyKey = false;
    for (int k = 0; k < text.length(); ++k) {
      char key = text.charAt(k);
      ScoredInput[] inputs = neighbours ? tap(key) : new ScoredInput[] {new ScoredInput(
          String.valueOf(key), 0f)};
      long started = System.nanoTime();
      HmmEngineInterfaceImpl.nativeAppend(engine, inputs, inputType);
      five = candidates(engine);
      long micros = timing != null ? timing.end(started) : (System.nanoTime() - started) / 1000;
      if (each) printStep(text.substring(0, k + 1), micros, five);
      if (k == 0) firstKey = five;
      emptyKey |= five.isEmpty();
    }
    return five;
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
   * bulk-inputs the list into the reset engine and prints the engine's first five candidates:
   * what a keyboard shows and commits. The word must head both.
   */
  private void swipe(long engine, String... words) {
    HmmGestureDecoder gestures = new HmmGestureDecoder();
    long decoder = gestureDecoder(gestures);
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
      List<String> five = gestureWords(engine, list);
      String how = w < words.length ? "" : " with loops";
      System.out.println("swipe " + word + how + " -> " + String.join(" | ", five));
      check(!five.isEmpty() && five.get(0).equals(word), word + how + " heads its gesture list");
      List<String> candidates = bulkInput(engine, list);
      System.out.println("  candidates of " + word + how + " -> " + String.join(" | ", candidates));
      check(!candidates.isEmpty() && candidates.get(0).equals(word),
          word + how + " heads the engine's candidates");
    }
    gestures.nativeRelease(decoder);
  }

  /** A gesture decoder of the "en" setting over the factory's managers, on the QWERTY layout. */
  private long gestureDecoder(HmmGestureDecoder gestures) {
    check(JniUtil.initJNI() == 0x10004, "JniUtil.initJNI registers the gesture natives");
    long decoder = HmmGestureDecoder.nativeCreate(settings, data, "en", USER);
    check(decoder != 0, "a gesture decoder over the factory's managers");
    check(gestures.nativeSetKeyboardLayout(decoder, 26, GestureMessages.qwertyLayout()),
        "the QWERTY layout is taken");
    return decoder;
  }

  /** The first five words of a gesture result list (none for no list). */
  private static List<String> gestureWords(long engine, long list) {
    List<String> five = new ArrayList<>();
    if (list != 0) {
      Matcher found = GESTURE_WORDS.matcher(
          HmmEngineInterfaceImpl.nativeDumpSourceTokenSequenceVectorPointer(engine, list));
      while (five.size() < 5 && found.find()) five.add(found.group(1).replace(", ", " "));
    }
    return five;
  }

  /** The result list bulk-input into the reset engine (which takes it); its first five. */
  private static List<String> bulkInput(long engine, long list) {
    HmmEngineInterfaceImpl.nativeReset(engine);
    HmmEngineInterfaceImpl.nativeBulkInputWithNativePointer(engine, list, new Range(0, 0));
    return candidates(engine);
  }

  /**
   * The swipe form: each word as a trace through its key centres with a little noise, the
   * gesture list's first five words with the decode's time, then the list bulk-input into the
   * engine and the engine's first five with that step's time.
   */
  private void swipeForm(long engine, List<String> words) {
    HmmGestureDecoder gestures = new HmmGestureDecoder();
    long decoder = timed(gestureDecoder(gestures), "gesture en", "swipe", "decoded");
    Steps decodes = steps.get(decoder);
    for (String word : words) {
      byte[] trace = noisyTrace(word);
      check(trace != null, word + " has a key of the QWERTY layout");
      if (trace == null) continue;
      System.out.println("swipe " + word);
      long started = System.nanoTime();
      long list = gestures.nativeDecode(decoder, trace);
      List<String> five = gestureWords(engine, list);
      printStep("gesture list", decodes != null ? decodes.end(started) : 0, five);
      started = System.nanoTime();
      five = bulkInput(engine, list);
      printStep("candidates", (System.nanoTime() - started) / 1000, five);
    }
    gestures.nativeRelease(decoder);
  }

  /**
   * A swipe through the word's key centres (ten points to a stretch between two centres, then
   * the last centre; DOWN, MOVEs, UP, 10 ms apart), each point moved by a normal spread of a tenth
   * of a key width. The noise is seeded by the word: a word gives the same trace on every run.
   * Null when no letter of the word has a key.
   */
  private static byte[] noisyTrace(String word) {
    List<int[]> centres = new ArrayList<>();
    for (char c : word.toCharArray()) {
      int[] centre = GestureMessages.keyCentre(c);
      if (centre != null) centres.add(centre);
    }
    if (centres.isEmpty()) return null;
    List<float[]> points = new ArrayList<>();
    for (int s = 0; s + 1 < centres.size(); ++s) {
      int[] from = centres.get(s);
      int[] to = centres.get(s + 1);
      for (int k = 0; k < 10; ++k) {
        points.add(new float[] {from[0] + (to[0] - from[0]) * k / 10f,
                                from[1] + (to[1] - from[1]) * k / 10f});
      }
    }
    int[] last = centres.get(centres.size() - 1);
    points.add(new float[] {last[0], last[1]});
    if (points.size() == 1) points.add(points.get(0).clone());
    Random noise = new Random(word.hashCode());
    GestureMessages.Writer trace = new GestureMessages.Writer();
    for (int p = 0; p < points.size(); ++p) {
      int action = p == 0 ? 0 : p == points.size() - 1 ? 1 : 2;  // DOWN, UP, MOVE
      float x = points.get(p)[0] + (float) (10 * noise.nextGaussian());
      float y = points.get(p)[1] + (float) (10 * noise.nextGaussian());
      trace.messageField(1, new GestureMessages.Writer().intField(1, action).floatField(3, x)
          .floatField(4, y).intField(5, 10 * p).bytes());
    }
    return trace.bytes();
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
  private void write(Path kit) throws IOException {
    enrol(kit, HANDWRITING);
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
    System.out.println(Files.exists(kit.resolve(TRAINED_KIT).resolve("recognizer.bundle"))
        ? "  (the built-in recognizer's classes are synthetic: the labels show the road, not "
            + "what the ink says; the trained kit reads ink below)"
        : "  (synthetic classes, no trained handwriting kit exists: the labels show the road, "
            + "not what the ink says)");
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

  /** The strokes of one line of the kit's ink text ("LABEL<TAB>x,y,t x,y,t;..."). */
  private static float[][][] inkOf(String line) {
    String[] strokes = line.substring(line.indexOf('\t') + 1).split(";");
    float[][][] ink = new float[strokes.length][][];
    for (int s = 0; s < strokes.length; ++s) {
      String[] points = strokes[s].trim().split(" ");
      ink[s] = new float[points.length][];
      for (int p = 0; p < points.length; ++p) {
        String[] v = points[p].split(",");
        ink[s][p] = new float[] {Float.parseFloat(v[0]), Float.parseFloat(v[1]),
            Float.parseFloat(v[2]), 1};
      }
    }
    return ink;
  }

  /**
   * Reads each ink of the file through the trained kit's recognizer, built from its bundle and
   * character language model by descriptor as a keyboard loads its data files, and prints the
   * first five results and the microseconds of each; gives each ink's label with its results.
   */
  private Map<String, List<String>> writeTrained(Path kit, Path inks) throws IOException {
    Path dir = kit.resolve(TRAINED_KIT);
    Map<String, List<String>> read = new LinkedHashMap<>();
    try (java.io.FileInputStream bundle =
             new java.io.FileInputStream(dir.resolve("recognizer.bundle").toFile());
         java.io.FileInputStream lm = new java.io.FileInputStream(dir.resolve("char.lm").toFile())) {
      long recognizer = WordRecognizerJNI.initJNIFromFileInputStream(bundle, 0,
          bundle.getChannel().size(), lm, 0, lm.getChannel().size(), null, 0, 0, "");
      check(recognizer != 0, "the trained handwriting kit loads");
      if (recognizer == 0) return read;
      timed(recognizer, "handwriting", "word", "read");
      for (String line : Files.readAllLines(inks, StandardCharsets.UTF_8)) {
        if (line.isEmpty()) continue;
        String label = line.substring(0, line.indexOf('\t'));
        float[][][] ink = inkOf(line);
        float right = 0;
        for (float[][] stroke : ink) {
          for (float[] point : stroke) right = Math.max(right, point[0]);
        }
        Recognition recognition = new Recognition();
        long started = System.nanoTime();
        WordRecognizerJNI.recognizeJNI(recognizer, ink, (int) right + 40, 300, "", false,
            recognition);
        long micros = steps.get(recognizer).end(started);
        List<String> five = new ArrayList<>();
        for (int i = 0; i < recognition.results.length && five.size() < 5; ++i) {
          five.add(recognition.results[i]);
        }
        System.out.println("write " + label + " (" + ink.length + " strokes)");
        printStep("results", micros, five);
        read.put(label, five);
      }
      WordRecognizerJNI.deinitJNI(recognizer);
    }
    return read;
  }

  /**
   * Types the word (each key alone: predictions follow a single chain of typed text), selects
   * it, marks a word boundary after it and prints the first five predictions.
   */
  private List<String> predictAfter(long engine, String word) {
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
