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
import java.text.Normalizer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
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
 * (English keys, each with its nearest neighbours), {@code pinyin PINYIN...} (pinyin keys, an
 * apostrophe between syllables), {@code swipe WORD...} (a trace through the key centres with a
 * little noise); {@code write WORD...} reads the inks of the words (KIT_DIR/hw_kit/write.inks,
 * which scripts/demo writes from the characters' stroke medians with a little noise) through
 * the trained handwriting kit in KIT_DIR/hw_kit, and is refused while that kit is missing. With
 * the trained kit the walk-through also writes the word of KIT_DIR/hw_kit/walk.inks and checks
 * that it comes back first. Exits with 1 unless every check passes, 2 on a usage error.
 */
public final class KeyboardDemo {
  private static final String USER = "default_user";
  private static final int LAST_VERTEX = 0x7fff;
  private static final int TAP_INPUT = 2;
  private static final int KEY_INPUT = 0;
  /** The words of one element of a result list's dump. */
  private static final Pattern GESTURE_WORDS = Pattern.compile("\\{\\[([^\\]]*)\\]");
  /** The same with the element's spatial and total scores. */
  private static final Pattern GESTURE_SCORES =
      Pattern.compile("\\{\\[([^\\]]*)\\], *([-0-9.]+), *([-0-9.]+)\\}");
  private static final String[] ROWS = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  /** The handwriting recognizer compiled into the library. */
  private static final String BUILT_IN_RECOGNIZER = "zh20150406_wemoji_i18n_bundle";
  private static final String HANDWRITING = "zh_hw";
  /** The trained handwriting kit's folder in KIT_DIR (tools/hw_kit/train_kit.py). */
  private static final String TRAINED_KIT = "hw_kit";

  /** The fewest steps a 99th percentile is given over (below, the slowest step instead). */
  private static final int MIN_P99_SAMPLES = 100;
  /** The most keys an engine of the kit takes (its decoder setting's input length). */
  private static final int MAX_KEYS = 64;
  /** What a key press commits as typed, ending the word before it. */
  private static final String COMMITTED_AS_TYPED = "!\"#$%&()*+,-./:;<=>?@[\\]^_`{|}~0123456789";
  /** The dictionaries an engine's candidates may come from, by data id. */
  private static final String[] DICTIONARIES = {"en_lexicon", "en_user", "zh_lexicon"};

  private static final List<String> FORMS = Arrays.asList("type", "pinyin", "swipe", "write");
  /** The pinyin keyboard's syllable separator, and the engine's separator mark it sets. */
  private static final char SYLLABLE_SEPARATOR = '\'';
  private static final int SYLLABLE_MARK = 1;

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
  /** Each final candidate list printed with its candidates' kind and source too. */
  private boolean verbose;
  /** The width of a form's step column: its longest step. */
  private int stepWidth = 14;

  private KeyboardDemo() {}

  public static void main(String[] args) throws IOException {
    if (args.length < 2) {
      System.err.println("usage: KeyboardDemo LIBRARY KIT_DIR [--verbose] "
          + "[type TEXT... | pinyin PINYIN... | swipe WORD... | write WORD...]");
      System.exit(2);
    }
    // --verbose may stand anywhere after the kit.
    List<String> rest = new ArrayList<>(Arrays.asList(args).subList(2, args.length));
    boolean verbose = rest.removeIf(arg -> arg.equals("--verbose"));
    String usage = usageError(rest);
    if (usage != null) {
      System.err.println(usage);
      System.exit(2);
    }
    if (!rest.isEmpty() && rest.get(0).equals("write")
        && !Files.exists(Paths.get(args[1], TRAINED_KIT, "recognizer.bundle"))) {
      // The built-in recognizer gives the same labels whatever the ink: no results to show.
      System.err.println("demo: write needs a trained handwriting kit, and none exists: the "
          + "built-in recognizer's classes are synthetic, so it cannot read what a character's "
          + "ink says; nothing was written");
      System.exit(1);
    }
    System.load(Paths.get(args[0]).toAbsolutePath().toString());
    KeyboardDemo demo = new KeyboardDemo();
    demo.verbose = verbose;
    Path kit = Paths.get(args[1]);
    boolean ok = rest.isEmpty() ? demo.run(kit) : demo.form(kit, rest.get(0), rest.subList(1,
        rest.size()));
    System.exit(ok ? 0 : 1);
  }

  /** What is wrong with a form and its words, in a line for the user; null when nothing is. */
  static String usageError(List<String> rest) {
    if (rest.isEmpty()) return null;
    String form = rest.get(0);
    if (!FORMS.contains(form)) {
      return "demo: \"" + form + "\" is not a form: the forms are type, pinyin, swipe and write, "
          + "each followed by words (scripts/demo alone runs the walk-through)";
    }
    if (rest.size() == 1) {
      return "demo: " + form + " needs words after it, as in scripts/demo " + form + " "
          + (form.equals("pinyin") ? "zhongguo" : form.equals("write") ? "中国" : "hello");
    }
    return null;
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

    /**
     * A line like "en: 26 keys typed; the first 5400 µs, the other 25 mean 412 µs, max 2318 µs".
     * The first step pays the engine's one-time set-up (its first reads of the data), so it is
     * given apart; a 99th percentile (nearest rank) is given only over enough steps to mean one.
     */
    String summary() {
      if (nanos.isEmpty()) return name + ": no " + unit + "s " + done;
      StringBuilder line = new StringBuilder(String.format("%s: %s %s, the first %d µs", name,
          count(nanos.size(), unit), done, nanos.get(0) / 1000));
      long[] sorted = nanos.subList(1, nanos.size()).stream().mapToLong(Long::longValue).sorted()
          .toArray();
      if (sorted.length == 0) return line.toString();
      long sum = 0;
      for (long n : sorted) sum += n;
      line.append(String.format(", the other %d mean %d µs", sorted.length,
          sum / sorted.length / 1000));
      if (sorted.length >= MIN_P99_SAMPLES) {
        long p99 = sorted[(int) Math.ceil(0.99 * sorted.length) - 1];
        line.append(String.format(", p99 %d µs", p99 / 1000));
      } else {
        line.append(String.format(", max %d µs", sorted[sorted.length - 1] / 1000));
      }
      return line.toString();
    }
  }

  /** "1 key", "2 keys". */
  private static String count(int n, String unit) {
    return n + " " + unit + (n == 1 ? "" : "s");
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
    System.out.println("each line: what was typed, swiped or written -> the first five results "
        + "(\"…\": the letters as typed); scripts/demo type TEXT shows every key with its time");
    open(kit);
    for (String id : new String[] {"en", "zh_pinyin"}) enrol(kit, id);
    long english = keyEngine("en");
    long pinyin = keyEngine("zh_pinyin");
    check(english != 0 && pinyin != 0, "both engines are created");

    // English words go the type form's road: key input, each key with its nearest neighbours
    // (the correction model corrects key input only); a correction leads over a literal that is
    // no word.
    check(type(english, "hello").contains("hello"), "hello is among its five");
    check(type(english, "keyboard").contains("keyboard"), "keyboard is among its five");
    check(type(english, "wrld").indexOf("world") == 0, "wrld gives world first");
    check(type(english, "becuase").indexOf("because") == 0, "becuase gives because first");
    check(type(english, "keybaord").contains("keyboard"), "keyboard is among the five of keybaord");
    check(typeEveryKey(pinyin, "nihao").contains("你好"), "你好 is among the five of nihao");
    check(typeEveryKey(pinyin, "zhongguo").contains("中国"), "中国 is among the five of zhongguo");
    // The first candidate is the conversion, never the letters: a whole reading, one with the
    // apostrophe between its syllables, and initials alone.
    String[][] firsts = {
      {"beijing", "北京"}, {"xi'an", "西安"}, {"ni'hao", "你好"}, {"nh", "你好"},
    };
    for (String[] first : firsts) {
      List<String> five = typedPinyin(pinyin, first[0], false);
      System.out.println("pinyin " + first[0] + " -> " + String.join(" | ", five));
      check(!five.isEmpty() && five.get(0).equals(first[1]),
          first[1] + " is first for " + first[0]);
    }
    List<String> after = predictions(english, "good");
    System.out.println("after good -> " + String.join(" | ", after));
    check(!after.isEmpty(), "there are predictions after good");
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
   * candidates and the time of each step printed under the form's header line, then the
   * engine's summary line. False when a check failed or a word could not be typed.
   */
  private boolean form(Path kit, String form, List<String> words) throws IOException {
    open(kit);
    String id = form.equals("pinyin") ? "zh_pinyin" : "en";
    enrol(kit, id);
    long engine = EngineFactory.nativeCreateEngine(factory, id, USER);
    check(engine != 0, "the engine " + id + " is created");
    // The step column holds the longest word typed (a text's words are typed one by one).
    stepWidth = 5;
    for (String text : words) {
      for (String word : text.split("[^\\p{L}\\p{M}']+")) {
        stepWidth = Math.max(stepWidth, word.codePointCount(0, word.length()));
      }
    }
    boolean done = true;
    switch (form) {
      case "type":
        timed(engine, id, "key", "typed");
        printHeader("typed", "first five candidates (\"…\": the letters as typed); µs: the key "
            + "appended and the list filled; a space or punctuation commits the first");
        for (String text : words) done &= typeText(engine, text);
        break;
      case "pinyin":
        timed(engine, id, "key", "typed");
        printHeader("typed", "first five candidates; µs: the key appended and the list filled");
        for (String word : words) {
          System.out.println(form + " " + word);
          typedPinyin(engine, word, true);
        }
        break;
      case "swipe":
        stepWidth = 12;
        printHeader("step", "first five words of the gesture list, then the engine's "
            + "candidates after its bulk input");
        done = swipeForm(engine, words);
        break;
      case "write":
        stepWidth = 7;
        printHeader("step", "first five results of the trained handwriting kit");
        writeTrained(kit, kit.resolve(TRAINED_KIT).resolve("write.inks"));
        break;
      default:
        throw new IllegalArgumentException(form);
    }
    HmmEngineInterfaceImpl.nativeClose(engine);
    close();
    printSummaries();
    return passed == checks && done;
  }

  /** A form's header: its columns, the last one said in words. */
  private void printHeader(String step, String legend) {
    System.out.println(String.format("  %10s  %-" + stepWidth + "s  %s", "µs", step, legend));
    if (verbose) {
      System.out.println(String.format("  %10s  %-" + stepWidth + "s  %s", "", "", "--verbose: "
          + "each final list again, a candidate a line: a typed list with each candidate's kind "
          + "and source (the engine's natives give no candidate score: the list is in score "
          + "order), a gesture list with its scores (higher is better), a written word's "
          + "results with theirs (lower is better)"));
    }
  }

  /** One line of a form: the step, its microseconds, what it gave ("…" round the typed). */
  private void printStep(String step, long micros, List<String> five, String... typed) {
    List<String> marked = new ArrayList<>();
    for (String candidate : five) {
      marked.add(Arrays.asList(typed).contains(candidate) ? "\"" + candidate + "\"" : candidate);
    }
    System.out.println(String.format("  %7d µs  %-" + stepWidth + "s  %s", micros, step,
        five.isEmpty() ? "(none)" : String.join(" | ", marked)));
  }

  /** A line of a form under its step column, without a time. */
  private void printNote(String step, String what) {
    System.out.println(String.format("  %10s  %-" + stepWidth + "s  %s", "", step, what));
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

  /** One typed character as a keyboard passes it: the key it is on and how it was typed. */
  static final class Key {
    /** The key's letter (a to z) or the apostrophe. */
    final char letter;
    /** Typed with shift. */
    final boolean shifted;
    /** The accented letter picked from the key's alternates, or null. */
    final String alternate;

    Key(char letter, boolean shifted, String alternate) {
      this.letter = letter;
      this.shifted = shifted;
      this.alternate = alternate;
    }
  }

  /**
   * The key of a typed character: a to z, capitals with shift, an accented letter as an
   * alternate of its letter's key (é on e), the apostrophe; null for a character that no key
   * of the layout types.
   */
  static Key keyOf(int c) {
    if (c == '\'') return new Key('\'', false, null);
    if (c >= 'a' && c <= 'z') return new Key((char) c, false, null);
    if (c >= 'A' && c <= 'Z') return new Key((char) (c - 'A' + 'a'), true, null);
    if (c < 0x80) return null;
    String typed = new String(Character.toChars(c));
    String parts = Normalizer.normalize(typed, Normalizer.Form.NFD);
    for (int i = 1; i < parts.length(); ++i) {
      if (Character.getType(parts.charAt(i)) != Character.NON_SPACING_MARK) return null;
    }
    Key base = parts.length() > 1 ? keyOf(parts.charAt(0)) : null;
    if (base == null || base.letter == '\'') return null;
    return new Key(base.letter, base.shifted, typed);
  }

  /**
   * The characters of the text that no letter key types (nor, when {@code marks}, the space bar
   * or a key committed as typed), each with its code point, joined into "X (U+...) has" or
   * "X (U+...) and Y (U+...) have"; null when there are none.
   */
  private static String keyless(String text, boolean marks) {
    List<String> names = new ArrayList<>();
    text.codePoints().distinct().forEach(c -> {
      if (keyOf(c) == null && !(marks && (c == ' ' || COMMITTED_AS_TYPED.indexOf(c) >= 0))) {
        names.add(new String(Character.toChars(c)) + String.format(" (U+%04X)", c));
      }
    });
    if (names.size() <= 1) return names.isEmpty() ? null : names.get(0) + " has";
    return String.join(", ", names.subList(0, names.size() - 1)) + " and "
        + names.get(names.size() - 1) + " have";
  }

  /** How a word's letters were shifted: none, the first only, or every one of two or more. */
  enum Shift { NONE, FIRST, ALL }

  static Shift shiftOf(List<Key> keys) {
    int letters = 0;
    int shifted = 0;
    for (Key key : keys) {
      if (key.letter == '\'') continue;
      ++letters;
      if (key.shifted) ++shifted;
    }
    if (letters >= 2 && shifted == letters) return Shift.ALL;
    return !keys.isEmpty() && keys.get(0).shifted ? Shift.FIRST : Shift.NONE;
  }

  /** The candidates in the case shift gave the word (as a keyboard shows them), once each. */
  static List<String> recased(List<String> candidates, Shift shift) {
    List<String> out = new ArrayList<>();
    for (String candidate : candidates) {
      String text = candidate;
      if (shift == Shift.ALL) {
        text = candidate.toUpperCase(Locale.ROOT);
      } else if (shift == Shift.FIRST && !candidate.isEmpty()) {
        int first = candidate.offsetByCodePoints(0, 1);
        text = candidate.substring(0, first).toUpperCase(Locale.ROOT) + candidate.substring(first);
      }
      if (!out.contains(text)) out.add(text);
    }
    return out;
  }

  /**
   * A key's inputs as a keyboard sends them: the key's letter, the accented letter picked on it
   * (below the key, above the neighbours), then its nearest QWERTY neighbours (at most three)
   * at lower scores.
   */
  private static ScoredInput[] tap(Key key) {
    List<ScoredInput> inputs = new ArrayList<>();
    inputs.add(new ScoredInput(String.valueOf(key.letter), 0f));
    if (key.alternate != null) inputs.add(new ScoredInput(key.alternate, -1f));
    int neighbours = 0;
    for (int r = 0; r < ROWS.length; ++r) {
      int i = ROWS[r].indexOf(key.letter);
      if (i < 0) continue;
      List<Character> near = new ArrayList<>();
      if (i > 0) near.add(ROWS[r].charAt(i - 1));
      if (i + 1 < ROWS[r].length()) near.add(ROWS[r].charAt(i + 1));
      if (r > 0) near.add(ROWS[r - 1].charAt(Math.min(i, ROWS[r - 1].length() - 1)));
      if (r + 1 < ROWS.length) near.add(ROWS[r + 1].charAt(Math.min(i, ROWS[r + 1].length() - 1)));
      for (int n = 0; n < near.size() && neighbours < 3; ++n, ++neighbours) {
        inputs.add(new ScoredInput(String.valueOf(near.get(n)), -3f));
      }
    }
    return inputs.toArray(new ScoredInput[0]);
  }

  /** The keys of a word's characters (every one has a key). */
  private static List<Key> keysOf(String word) {
    List<Key> keys = new ArrayList<>();
    word.codePoints().forEach(c -> keys.add(keyOf(c)));
    return keys;
  }

  /** The letters of the keys, in the case shift gave the word. */
  private static String keyLetters(List<Key> keys) {
    StringBuilder letters = new StringBuilder();
    for (Key key : keys) letters.append(key.letter);
    return recased(Arrays.asList(letters.toString()), shiftOf(keys)).get(0);
  }

  /** An English word typed as the type form types it; prints its first five. */
  private List<String> type(long engine, String word) {
    List<String> five = typeWord(engine, word, false);
    System.out.println("type " + word + " -> " + String.join(" | ", five));
    return five;
  }

  /**
   * Types a text as a keyboard does: each word key by key into a reset engine (see typeWord);
   * a space or a punctuation key commits the word's first candidate and shows the engine's
   * predictions of the next word; punctuation and digits are committed as typed. An empty text,
   * or one with a character that no key types, is refused with a line saying so. Whether it was
   * typed.
   */
  private boolean typeText(long engine, String text) {
    if (text.isEmpty()) {
      System.out.println("type '': an empty word, nothing to type");
      return false;
    }
    String keyless = keyless(text, true);
    if (keyless != null) {
      System.out.println("type " + text + ": not typed: " + keyless
          + " no key on the English keyboard");
      return false;
    }
    System.out.println("type " + text);
    StringBuilder committed = new StringBuilder();
    StringBuilder word = new StringBuilder();
    String pending = null;  // the word's first candidate, committed at the next space or mark
    String pendingEngine = null;  // the same in the engine's own case
    boolean sentence = false;
    for (int at = 0; at < text.length(); at = text.offsetByCodePoints(at, 1)) {
      int c = text.codePointAt(at);
      // An apostrophe between letters is a key of the word (don't); elsewhere a mark.
      if (keyOf(c) != null && (c != '\'' || (word.length() > 0 && letterAt(text, at + 1)))) {
        word.appendCodePoint(c);
        continue;
      }
      sentence = true;
      if (word.length() > 0) {
        List<String> engineFive = new ArrayList<>();
        List<String> five = typeWord(engine, word.toString(), true, engineFive);
        pending = five.isEmpty() ? word.toString() : five.get(0);
        pendingEngine = engineFive.isEmpty() ? word.toString() : engineFive.get(0);
        word.setLength(0);
      }
      String mark = c == ' ' ? "␣" : new String(Character.toChars(c));
      if (pending != null) {
        committed.append(pending);
        List<String> next = predictions(engine, pendingEngine);
        printNote(mark, "commits " + pending + (c == ' ' ? "" : " and the " + mark + " as typed")
            + "; the next word's predictions: "
            + (next.isEmpty() ? "(none)" : String.join(" | ", next)));
        pending = null;
      } else if (c != ' ') {
        printNote(mark, "commits the " + mark + " as typed");
      }
      committed.appendCodePoint(c);
    }
    if (word.length() > 0) {
      List<String> five = typeWord(engine, word.toString(), true);
      pending = five.isEmpty() ? word.toString() : five.get(0);
    }
    if (sentence) {
      printNote("", "the text: " + committed + (pending != null ? pending : ""));
    }
    return true;
  }

  /** Whether the text has a letter key's character at the index. */
  private static boolean letterAt(String text, int at) {
    if (at >= text.length()) return false;
    Key key = keyOf(text.codePointAt(at));
    return key != null && key.letter != '\'';
  }

  /**
   * Pinyin typed key by key into a reset engine, each key alone, with the first key's list
   * printed too: every key must list candidates.
   */
  private List<String> typeEveryKey(long engine, String text) {
    List<String> five = typed(engine, text, KEY_INPUT, false);
    System.out.println("type " + text + " -> " + String.join(" | ", five));
    System.out.println("type " + text + ", its first key " + text.charAt(0) + " -> "
        + String.join(" | ", firstKey));
    check(!emptyKey, "every key of " + text + " lists candidates");
    return five;
  }

  private List<String> typeWord(long engine, String word, boolean each) {
    return typeWord(engine, word, each, new ArrayList<>());
  }

  /**
   * The English word typed key by key into a reset engine, as a keyboard does: each key with
   * its alternate and neighbours (see tap) appended as key input and the candidates filled,
   * timed as one step, and shown in the case shift gave the word (printed with the step when
   * {@code each}). The first five candidates after the last key, and in {@code engineFive} the
   * same in the engine's own case. Keys past the engine's longest input are not typed, and the
   * form says so.
   */
  private List<String> typeWord(long engine, String word, boolean each,
      List<String> engineFive) {
    Steps timing = steps.get(engine);
    HmmEngineInterfaceImpl.nativeReset(engine);
    List<Key> keys = keysOf(word);
    Shift shift = shiftOf(keys);
    List<String> five = new ArrayList<>();
    StringBuilder typed = new StringBuilder();
    for (int k = 0; k < keys.size(); ++k) {
      long started = System.nanoTime();
      int vertex = HmmEngineInterfaceImpl.nativeAppend(engine, tap(keys.get(k)), KEY_INPUT);
      if (vertex < 0) {
        if (each) {
          printNote("", "the engine takes at most " + MAX_KEYS + " keys a word: the last "
              + (keys.size() - k) + " of the word's " + keys.size() + " letters were not typed");
        }
        break;
      }
      engineFive.clear();
      engineFive.addAll(candidates(engine));
      five = recased(engineFive, shift);
      long micros = timing != null ? timing.end(started) : (System.nanoTime() - started) / 1000;
      typed.appendCodePoint(word.codePointAt(word.offsetByCodePoints(0, k)));
      if (each) printStep(typed.toString(), micros, five, typed.toString(), keyLetters(
          keys.subList(0, k + 1)));
    }
    if (each && verbose) printDetails(engine, shift);
    return five;
  }

  /**
   * The text typed key by key into a reset engine, each key alone: each key appended and the
   * candidates filled, timed as one step (and printed with its first five when {@code each}).
   * The first five candidates after the last key.
   */
  private List<String> typed(long engine, String text, int inputType, boolean each) {
    Steps timing = steps.get(engine);
    HmmEngineInterfaceImpl.nativeReset(engine);
    List<String> five = new ArrayList<>();
    firstKey = five;
    emptyKey = false;
    for (int k = 0; k < text.length(); ++k) {
      ScoredInput[] inputs = {new ScoredInput(String.valueOf(text.charAt(k)), 0f)};
      long started = System.nanoTime();
      HmmEngineInterfaceImpl.nativeAppend(engine, inputs, inputType);
      five = candidates(engine);
      long micros = timing != null ? timing.end(started) : (System.nanoTime() - started) / 1000;
      if (each) printStep(text.substring(0, k + 1), micros, five);
      if (k == 0) firstKey = five;
      emptyKey |= five.isEmpty();
    }
    if (each && verbose) printDetails(engine, Shift.NONE);
    return five;
  }

  /**
   * Pinyin typed into a reset engine as the pinyin keyboard does, each step filling the
   * candidates (timed, and printed with its first five when {@code each}): a letter is its key
   * (a capital typed as its letter; v is the key of ü), the apostrophe marks a syllable boundary
   * after the keys before it through the engine's separator, and a character without a key is
   * refused with a line that names it. The first five candidates after the last step.
   */
  private List<String> typedPinyin(long engine, String text, boolean each) {
    Steps timing = steps.get(engine);
    HmmEngineInterfaceImpl.nativeReset(engine);
    List<String> five = new ArrayList<>();
    StringBuilder keys = new StringBuilder();
    for (int k = 0; k < text.length(); ++k) {
      char c = text.charAt(k);
      char key = c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c;
      String step = text.substring(0, k + 1);
      String refused = null;
      long started = System.nanoTime();
      if (key == SYLLABLE_SEPARATOR && keys.length() == 0) {
        // The input's start is a word boundary already: a separator there would lower its mark.
        refused = "refused the apostrophe: no syllable before it to separate";
      } else if (key == SYLLABLE_SEPARATOR) {
        if (!HmmEngineInterfaceImpl.nativeSetSeparator(engine, LAST_VERTEX, SYLLABLE_MARK)) {
          refused = "the engine refused the syllable separator";
        }
      } else if (key >= 'a' && key <= 'z') {
        if (HmmEngineInterfaceImpl.nativeAppend(engine,
                new ScoredInput[] {new ScoredInput(String.valueOf(key), 0f)}, KEY_INPUT) < 0) {
          refused = "the engine refused the key " + key + " (the input is full)";
        } else {
          keys.append(key);
        }
      } else {
        refused = "refused " + describe(c) + ": it has no key on the pinyin keyboard";
      }
      if (refused != null) {
        printNote(step, refused);
        continue;
      }
      five = candidates(engine);
      long micros = timing != null ? timing.end(started) : (System.nanoTime() - started) / 1000;
      if (!each) continue;
      printStep(step, micros, five, keys.toString());
      // A first candidate that ends before the last key leaves the keys after it unread.
      Range read = five.isEmpty() ? null
                                  : HmmEngineInterfaceImpl.nativeGetCandidateRange(engine, 0);
      int end = read == null ? keys.length() : read.endVertexIndex;
      if (end >= 0 && end < keys.length()) {
        printNote("", "the first candidate reads " + keys.substring(0, end) + ", not "
            + keys.substring(end));
      }
    }
    if (each && verbose) printDetails(engine, Shift.NONE);
    return five;
  }

  /** A character as a line names it: itself in quotes, or its code point when unprintable. */
  private static String describe(char c) {
    return Character.isISOControl(c) || Character.isWhitespace(c)
        ? String.format("U+%04X", (int) c)
        : "'" + c + "'";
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

  /** The kind of a candidate, by its type in the engine's list. */
  private static String kindOf(int type) {
    switch (type) {
      case 1:
        return "several words";
      case 2:
        return "a dictionary word";
      case 4:
        return "a completion of the keys";
      case 6:
        return "several words, the last a completion";
      case 7:
        return "the keys' own letters";
      default:
        return "type " + type;
    }
  }

  /**
   * The engine's last filled list, a candidate a line: its text as shown, its kind and the
   * dictionary it came from.
   */
  private void printDetails(long engine, Shift shift) {
    Map<Integer, String> dictionaries = new LinkedHashMap<>();
    for (String id : DICTIONARIES) {
      int index = HmmEngineInterfaceImpl.nativeGetDataSourceIndex(engine, id);
      if (index >= 0) dictionaries.putIfAbsent(index, id);
    }
    int count = Math.min(HmmEngineInterfaceImpl.nativeGetCandidateCount(engine), 5);
    for (int i = 0; i < count; ++i) {
      int source = HmmEngineInterfaceImpl.nativeGetCandidatePrimaryDataSource(engine, i);
      String text = HmmEngineInterfaceImpl.nativeGetCandidateString(engine, i);
      printNote("", String.format("%d. %s: %s, from %s", i + 1,
          recased(Arrays.asList(text), shift).get(0),
          kindOf(HmmEngineInterfaceImpl.nativeGetCandidateType(engine, i)),
          dictionaries.getOrDefault(source, source < 0 ? "no dictionary" : "data source " + source)));
    }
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
   * engine and the engine's first five with that step's time, both in the case shift gave the
   * word (capitals and accented letters are swiped through their keys). A word with a character
   * that no key types is refused with a line saying so. Whether every word was swiped.
   */
  private boolean swipeForm(long engine, List<String> words) {
    HmmGestureDecoder gestures = new HmmGestureDecoder();
    long decoder = timed(gestureDecoder(gestures), "gesture en", "swipe", "decoded");
    Steps decodes = steps.get(decoder);
    boolean done = true;
    for (String word : words) {
      if (word.isEmpty()) {
        System.out.println("swipe '': an empty word, nothing to swipe");
        done = false;
        continue;
      }
      String keyless = keyless(word, false);
      if (keyless != null) {
        System.out.println("swipe " + word + ": not swiped: " + keyless + " no key to swipe "
            + "through on the English keyboard");
        done = false;
        continue;
      }
      List<Key> keys = keysOf(word);
      StringBuilder letters = new StringBuilder();
      for (Key key : keys) letters.append(key.letter);
      Shift shift = shiftOf(keys);
      System.out.println("swipe " + word);
      byte[] trace = noisyTrace(letters.toString());
      long started = System.nanoTime();
      long list = gestures.nativeDecode(decoder, trace);
      List<String> five = recased(gestureWords(engine, list), shift);
      printStep("gesture list", decodes != null ? decodes.end(started) : 0, five);
      if (verbose) printGestureScores(engine, list, shift);
      started = System.nanoTime();
      five = recased(bulkInput(engine, list), shift);
      printStep("candidates", (System.nanoTime() - started) / 1000, five);
      if (verbose) printDetails(engine, shift);
    }
    gestures.nativeRelease(decoder);
    return done;
  }

  /** The first five words of a gesture result list, a line each with the decoder's scores. */
  private void printGestureScores(long engine, long list, Shift shift) {
    if (list == 0) return;
    Matcher found = GESTURE_SCORES.matcher(
        HmmEngineInterfaceImpl.nativeDumpSourceTokenSequenceVectorPointer(engine, list));
    for (int i = 1; i <= 5 && found.find(); ++i) {
      printNote("", String.format("%d. %s: spatial score %s, total score %s", i,
          recased(Arrays.asList(found.group(1).replace(", ", " ")), shift).get(0),
          found.group(2), found.group(3)));
    }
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
        if (verbose) {
          for (int i = 0; i < five.size() && i < recognition.scores.length; ++i) {
            printNote("", String.format("%d. %s: score %.4f", i + 1, five.get(i),
                recognition.scores[i]));
          }
        }
        read.put(label, five);
      }
      WordRecognizerJNI.deinitJNI(recognizer);
    }
    return read;
  }

  /**
   * The engine's first five predictions of the word after a committed one, as a keyboard asks
   * for them: the committed word's letters typed into a reset engine as taps, each key alone
   * (predictions follow a single chain of typed text), the word selected, a word boundary
   * marked after it.
   */
  private List<String> predictions(long engine, String word) {
    String letters = word.toLowerCase(Locale.ROOT);
    List<String> listed = typed(engine, letters, TAP_INPUT, false);
    int selected = listed.contains(word) ? listed.indexOf(word) : listed.indexOf(letters);
    if (selected >= 0) HmmEngineInterfaceImpl.nativeSelectCandidate(engine, selected);
    HmmEngineInterfaceImpl.nativeSetSeparator(engine, letters.length(), 2);
    List<String> five = new ArrayList<>();
    if (HmmEngineInterfaceImpl.nativeFillPredictionCandidateList(engine)) {
      int count = HmmEngineInterfaceImpl.nativeGetPredictionCandidateCount(engine);
      for (int i = 0; i < count && five.size() < 5; ++i) {
        five.add(HmmEngineInterfaceImpl.nativeGetPredictionCandidateString(engine, i));
      }
    }
    return five;
  }
}
