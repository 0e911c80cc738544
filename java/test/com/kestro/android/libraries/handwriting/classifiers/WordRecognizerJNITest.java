package com.kestro.android.libraries.handwriting.classifiers;

import static com.kestro.android.testing.JniTestRunner.check;
import static com.kestro.android.testing.JniTestRunner.checkEquals;

import com.kestro.android.apps.inputmethod.libs.hmm.DataManagerImpl;
import com.kestro.android.apps.inputmethod.libs.hmm.EngineFactory;
import com.kestro.android.apps.inputmethod.libs.hmm.HmmEngineInterfaceImpl;
import com.kestro.android.apps.inputmethod.libs.hmm.Range;
import com.kestro.android.apps.inputmethod.libs.hmm.SettingManagerImpl;
import com.kestro.android.testing.JniTestRunner;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.HashSet;
import java.util.Set;

/**
 * The recognizer's JNI layer from a real JVM. Run with one case name; prints PASSED or FAILED
 * and exits non-zero on a failure. The JVM runs with -Xcheck:jni: the test command fails on any
 * warning of the checker.
 */
public final class WordRecognizerJNITest {
  private WordRecognizerJNITest() {}

  /** An engine data kit with the handwriting kit, for cases that take one (the second argument). */
  private static Path kit;
  /** A bundle library (the third argument) whose bundle's build fails after the recognizer's Init. */
  private static Path lateFailingBundle;

  public static void main(String[] args) {
    kit = args.length > 1 ? Paths.get(args[1]) : null;
    lateFailingBundle = args.length > 2 ? Paths.get(args[2]) : null;
    JniTestRunner.run(WordRecognizerJNITest.class, args);
  }

  static void strings() {
    String[][] cases = {
      // text, its UTF-8 bytes
      {"", ""},
      {"abc", "616263"},
      {"\uD83D\uDE00", "f09f9880"},  // U+1F600: four bytes, not modified UTF-8's six
      {"a\u0000b", "610062"},  // NUL: one zero byte, not modified UTF-8's c0 80
      {"\u4e2d\u00e9", "e4b8adc3a9"},
    };
    for (String[] c : cases) {
      checkEquals("true:" + c[1], JniTestNatives.utf8Hex(c[0]), "bytes of " + c[1]);
      checkEquals(c[0], JniTestNatives.roundTrip(c[0]), "round trip of " + c[1]);
    }
    checkEquals("false:", JniTestNatives.utf8Hex(null), "a null string reads as empty text");
    checkEquals("", JniTestNatives.roundTrip(null), "a null string comes back empty");
    StringBuilder longText = new StringBuilder();
    for (int i = 0; i < 20000; ++i) longText.append("\uD83D\uDE00x");
    checkEquals(longText.toString(), JniTestNatives.roundTrip(longText.toString()), "long text");
  }

  static void strokes() {
    float[][][] two = {
      {{1, 2, 10, 0.5f}, {3, 4, 20, 0.25f, 99, 98}},  // a fifth and sixth value are ignored
      {},
      {{-1.5f, 0, 30, 1}},
    };
    checkEquals("guide 0 0 480 320; 1,2,10,0.5 3,4,20,0.25;; -1.5,0,30,1",
        JniTestNatives.strokesToInk(two, 480, 320), "strokes, a stroke without points");
    checkEquals("guide 0 0 7 -3", JniTestNatives.strokesToInk(new float[0][][], 7, -3),
        "no strokes: the writing guide only");
    checkEquals("guide 0 0 1 1", JniTestNatives.strokesToInk(null, 1, 1), "null strokes");
    checkEquals("guide 0 0 1 1;", JniTestNatives.strokesToInk(new float[][][] {null}, 1, 1),
        "a null stroke has no points");
    float[][][] shortPoint = {{{1, 2, 3, 4}}, {{1, 2, 3}}};
    checkEquals("refused", JniTestNatives.strokesToInk(shortPoint, 1, 1), "a point of 3 floats");
    float[][][] nullPoint = {{{1, 2, 3, 4}, null}};
    checkEquals("refused", JniTestNatives.strokesToInk(nullPoint, 1, 1), "a null point");
    checkEquals("; 5,6,7,8", JniTestNatives.pointsToStroke(new float[][] {{5, 6, 7, 8}}),
        "one stroke");
    checkEquals(";", JniTestNatives.pointsToStroke(new float[0][]), "a stroke of no points");
    checkEquals("refused", JniTestNatives.pointsToStroke(new float[][] {{5}}), "a short point");
    // Many points stay within the local-reference limit.
    float[][] many = new float[100000][];
    for (int i = 0; i < many.length; ++i) many[i] = new float[] {i, i, i, 1};
    String stroke = JniTestNatives.pointsToStroke(many);
    checkEquals(true, stroke.endsWith(" 99999,99999,99999,1"), "many points");
  }

  /** The four fields the natives fill. */
  static final class Result {
    String[] results = {"unchanged"};
    float[] scores = {7f};
    String[][] segmentationStrings = {{"unchanged"}};
    int[][][][] segmentationPoints = {};
  }

  static void checkUnchanged(Result r, String what) {
    checkEquals("[unchanged]", java.util.Arrays.toString(r.results), what + ": results");
    checkEquals("[7.0]", java.util.Arrays.toString(r.scores), what + ": scores");
    checkEquals(1, r.segmentationStrings.length, what + ": segmentation strings");
  }

  static final float[][][] INK = {
    {{10, 10, 0, 1}, {20, 30, 10, 1}, {30, 50, 20, 1}, {40, 70, 30, 1}},
    {{60, 10, 100, 1}, {70, 30, 110, 1}, {80, 50, 120, 1}, {90, 70, 130, 1}},
  };

  static void nullHandles() throws Exception {
    // A directory of its own for the refused log requests: nothing may appear in it.
    java.nio.file.Path logDir = Files.createTempDirectory("hw_null_handles");
    Result r = new Result();
    WordRecognizerJNI.recognizeJNI(0, INK, 100, 100, "", false, r);
    checkEquals("[Recognizer is still initializing. Please stand by.]",
        java.util.Arrays.toString(r.results), "storage 0: the waiting answer");
    checkEquals("[-1.0]", java.util.Arrays.toString(r.scores), "storage 0: score -1");
    checkEquals(null, r.segmentationStrings, "storage 0: no segmentation strings");
    checkEquals(null, r.segmentationPoints, "storage 0: no segmentation points");
    // Values that were never handed out, including the address of a live Java object's hash.
    long[] handles = {1, -1, 0x7fffffffffffffffL, 0x1000, System.identityHashCode(r)};
    for (long h : handles) {
      Result u = new Result();
      WordRecognizerJNI.recognizeJNI(h, INK, 100, 100, null, true, u);
      checkUnchanged(u, "recognizeJNI(" + h + ")");
      checkEquals(0L, WordRecognizerJNI.startRecognition(h, 1, 1, null, false), "start " + h);
      WordRecognizerJNI.addStroke(h, h, INK[0]);
      checkEquals(0L, WordRecognizerJNI.getLattice(h, h), "getLattice " + h);
      checkEquals(0L, WordRecognizerJNI.getLatticeInterface(h, h), "getLatticeInterface " + h);
      WordRecognizerJNI.decode(h, h, u);
      checkUnchanged(u, "decode(" + h + ")");
      WordRecognizerJNI.finalizeRecognition(h, h);
      WordRecognizerJNI.enableJniLogging(h, logDir.toString());
      WordRecognizerJNI.disableJniLogging(h);
      WordRecognizerJNI.deinitJNI(h);
    }
    try (java.util.stream.Stream<java.nio.file.Path> logs = Files.list(logDir)) {
      checkEquals(0L, logs.count(), "no request log for a refused handle");
    }
    Files.delete(logDir);
    checkEquals(0L, WordRecognizerJNI.startRecognition(0, 1, 1, null, false), "start 0");
    WordRecognizerJNI.addStroke(0, 0, INK[0]);
    WordRecognizerJNI.finalizeRecognition(0, 0);
    WordRecognizerJNI.deinitJNI(0);
  }

  static void streams() throws Exception {
    java.io.File junk = java.io.File.createTempFile("hw_bundle", ".bin");
    junk.deleteOnExit();
    java.nio.file.Files.write(junk.toPath(), "not a recognizer bundle".getBytes("UTF-8"));
    try (java.io.FileInputStream in = new java.io.FileInputStream(junk)) {
      checkEquals(0L, WordRecognizerJNI.initJNIFromFileInputStream(in, 0, junk.length(), null, 0,
          0, null, 0, 0, null), "a bundle that does not parse");
      checkEquals(0L, WordRecognizerJNI.initJNIFromFileInputStream(in, 5, 1000, in, 0, 3, in, 0,
          3, "en"), "a range beyond the file");
      checkEquals(0L, WordRecognizerJNI.initJNIFromFileInputStream(null, 0, 10, in, 0, 3, null, 0,
          0, null), "no bundle stream");
      android.content.res.AssetFileDescriptor asset =
          new android.content.res.AssetFileDescriptor(in.getFD());
      checkEquals(0L, WordRecognizerJNI.initJNIFromAssetFileDescriptor(asset, 0, junk.length(),
          asset, 0, 1, null, 0, 0, null), "an asset that does not parse");
      checkEquals(0L, WordRecognizerJNI.initJNIFromAssetFileDescriptor(
          new android.content.res.AssetFileDescriptor(null), 0, 10, null, 0, 0, null, 0, 0, null),
          "an asset without descriptor");
    }
    // A bundle of the built-in parts in a file, at an offset.
    java.io.File file = java.io.File.createTempFile("hw_bundle", ".bin");
    file.deleteOnExit();
    long length = JniTestNatives.writeBuiltInBundle(file.getPath(), 4099);
    check(length > 0, "bundle written");
    try (java.io.FileInputStream in = new java.io.FileInputStream(file)) {
      long storage = WordRecognizerJNI.initJNIFromFileInputStream(in, 4099, length, null, 0, 0,
          null, 0, 0, null);
      check(storage != 0, "a bundle from a stream");
      Result r = new Result();
      WordRecognizerJNI.recognizeJNI(storage, INK, 100, 100, "", false, r);
      // The bundle road decodes on the device: ranked results with their segmentations.
      check(r.results.length > 0, "results from the bundle road");
      checkEquals(r.results.length, r.scores.length, "one score per result");
      for (int i = 1; i < r.scores.length; ++i) {
        check(r.scores[i - 1] <= r.scores[i],
            "costs ascending: " + java.util.Arrays.toString(r.scores));
      }
      check(r.segmentationStrings == null
          || r.segmentationStrings.length == r.results.length, "one segmentation per result");
      WordRecognizerJNI.deinitJNI(storage);
      android.content.res.AssetFileDescriptor asset =
          new android.content.res.AssetFileDescriptor(in.getFD());
      long fromAsset = WordRecognizerJNI.initJNIFromAssetFileDescriptor(asset, 4099, length, asset,
          0, 0, null, 0, 0, "zh");
      check(fromAsset != 0, "a bundle from an asset descriptor");
      WordRecognizerJNI.deinitJNI(fromAsset);
      checkEquals(0L, WordRecognizerJNI.initJNIFromFileInputStream(in, 4100, length, null, 0, 0,
          null, 0, 0, null), "the same bundle one byte off");
    }
    java.io.FileInputStream closed = new java.io.FileInputStream(junk);
    closed.close();
    checkEquals(0L, WordRecognizerJNI.initJNIFromFileInputStream(closed, 0, junk.length(), null, 0,
        0, null, 0, 0, null), "a closed stream");
  }

  static final String BUNDLE = "zh20150406_wemoji_i18n_bundle";

  static void builtIn() throws Exception {
    checkEquals(0L, WordRecognizerJNI.initJNICompiledVantrelNativePointer("no_such_bundle", "", 0),
        "a bundle the library lacks");
    checkEquals(0L, WordRecognizerJNI.initJNICompiledVantrelNativePointer(BUNDLE, "", 12345),
        "an engine handle never handed out");
    // The bundle is in this library, but a named library that cannot be had is a failure.
    for (String refused : new String[] {"libhmm_no_such_library.so", "/abs/lib.so", "../x.so",
                                        "./x.so"}) {
      checkEquals(0L, WordRecognizerJNI.initJNICompiledVantrelNativePointer(BUNDLE, refused, 0),
          "the built-in bundle through library " + refused);
    }
    long storage = WordRecognizerJNI.initJNICompiledVantrelNativePointer(BUNDLE, null, 0);
    check(storage != 0, "the built-in bundle initialises");
    Result r = new Result();
    WordRecognizerJNI.recognizeJNI(storage, INK, 100, 100, "ab", true, r);
    // Without an input engine the built-in bundle's RecognizerSpec cannot decode here.
    checkEquals(0, r.results.length, "no results without an engine");
    checkEquals(0, r.scores.length, "no scores without an engine");
    checkEquals(null, r.segmentationStrings, "no segmentation strings");
    Result refused = new Result();
    WordRecognizerJNI.recognizeJNI(storage, new float[][][] {{{1, 2, 3}}}, 100, 100, "", false,
        refused);
    checkUnchanged(refused, "a point of three floats");

    java.nio.file.Path dir = java.nio.file.Files.createTempDirectory("hw_log");
    WordRecognizerJNI.enableJniLogging(storage, dir.toString());
    WordRecognizerJNI.recognizeJNI(storage, INK, 100, 80, "a\"b", false, new Result());
    WordRecognizerJNI.disableJniLogging(storage);
    WordRecognizerJNI.recognizeJNI(storage, INK, 100, 80, "", false, new Result());
    java.io.File[] logs = dir.toFile().listFiles();
    checkEquals(1, logs.length, "one log file");
    String text = new String(java.nio.file.Files.readAllBytes(logs[0].toPath()), "UTF-8");
    check(text.matches("[0-9]+\\.[0-9]{6}\t\"ink\": \\[\\[\\[10, 20, 30, 40\\],.*"
        + "\"writing_area_height\":80,\"writing_area_width\":100\\},\"enable_pre_space\":\"false\","
        + "\"pre_context\":\"a\\\\\"b\",\"results\":\n"), "the log line: " + text);
    java.nio.file.attribute.PosixFileAttributes attributes = java.nio.file.Files.readAttributes(
        logs[0].toPath(), java.nio.file.attribute.PosixFileAttributes.class);
    checkEquals("rw-------",
        java.nio.file.attribute.PosixFilePermissions.toString(attributes.permissions()), "mode");
    WordRecognizerJNI.enableJniLogging(storage, null);  // no directory: refused, nothing written
    WordRecognizerJNI.recognizeJNI(storage, INK, 100, 80, "", false, new Result());
    logs[0].delete();
    dir.toFile().delete();

    WordRecognizerJNI.deinitJNI(storage);
    Result freed = new Result();
    WordRecognizerJNI.recognizeJNI(storage, INK, 100, 100, "", false, freed);
    checkUnchanged(freed, "a freed storage");
    WordRecognizerJNI.deinitJNI(storage);
  }

  static long compiled(long engine) {
    return WordRecognizerJNI.initJNICompiledVantrelNativePointer(BUNDLE, "", engine);
  }

  /**
   * A host engine of the kit's handwriting setting goes to the built-in recognizer, which decodes
   * through it and owns it from then on.
   */
  static void engineHandle() throws Exception {
    final String user = "default_user";
    check(EngineFactory.initJNI() == 0x10004, "the engine natives register");
    long factory = EngineFactory.nativeCreateEngineFactory();
    check(DataManagerImpl.nativeEnrollDataScheme(EngineFactory.nativeGetDataManager(factory),
        Files.readAllBytes(kit.resolve("data_scheme.pb"))), "the data scheme is enrolled");
    check(SettingManagerImpl.nativeEnrollSettingScheme(EngineFactory.nativeGetSettingManager(
        factory), "zh_hw", user, Files.readAllBytes(kit.resolve("setting_scheme_zh_hw.pb"))),
        "the setting scheme is enrolled");
    long engine = EngineFactory.nativeCreateEngine(factory, "zh_hw", user);
    long closed = EngineFactory.nativeCreateEngine(factory, "zh_hw", user);
    check(engine != 0 && closed != 0, "two engines");
    HmmEngineInterfaceImpl.nativeClose(closed);
    // Values that are no live engine: never handed out, another kind, a closed engine.
    long[] refused = {12345, -1, factory, EngineFactory.nativeGetDataManager(factory), closed};
    for (long h : refused) checkEquals(0L, compiled(h), "engine handle " + h);
    // A build that fails leaves the engine with the host, also when it fails after the
    // recognizer's decoder took the engine (character classes that do not parse): the engine is
    // used below (ASan would report a freed one).
    checkEquals(0L, WordRecognizerJNI.initJNICompiledVantrelNativePointer("no_such_bundle", "",
        engine), "a bundle the library lacks");
    System.load(lateFailingBundle.toString());
    checkEquals(0L, WordRecognizerJNI.initJNICompiledVantrelNativePointer(
        "hw_unparsed_classes_bundle", lateFailingBundle.getFileName().toString(), engine),
        "character classes that do not parse");

    long storage = compiled(engine);
    check(storage != 0, "the built-in bundle with a live engine");
    checkEquals(0L, compiled(engine), "the engine has moved: it is no host engine any more");
    HmmEngineInterfaceImpl.nativeClose(engine);  // does nothing: the recognizer owns the engine
    Set<String> words = new HashSet<>();
    for (String line : Files.readAllLines(kit.resolve("zh_hw_words.txt"), StandardCharsets.UTF_8)) {
      words.add(line.substring(0, line.indexOf('\t')));
    }
    Result r = new Result();
    WordRecognizerJNI.recognizeJNI(storage, INK, 100, 100, "", false, r);
    check(r.results.length > 0, "results through the engine");
    checkEquals(r.results.length, r.scores.length, "one score per result");
    for (String result : r.results) check(words.contains(result), result + " is a kit word");

    // The factory stays while the recognizer holds its engine, and goes after.
    EngineFactory.nativeDeleteEngineFactory(factory);
    check(EngineFactory.nativeGetDataManager(factory) != 0, "the factory stays");
    WordRecognizerJNI.deinitJNI(storage);
    EngineFactory.nativeDeleteEngineFactory(factory);
    checkEquals(0L, EngineFactory.nativeGetDataManager(factory), "the factory is gone");
    EngineFactory.deinitJNI();
  }

  /** The kit's handwriting engine (a word per built-in label), made through the engine bridge. */
  static final class KitEngine implements AutoCloseable {
    final long factory = EngineFactory.nativeCreateEngineFactory();
    final long engine;

    KitEngine() throws Exception {
      check(kit != null, "the kit directory is given");
      check(DataManagerImpl.nativeEnrollDataScheme(EngineFactory.nativeGetDataManager(factory),
          Files.readAllBytes(kit.resolve("data_scheme.pb"))), "the data scheme is enrolled");
      check(SettingManagerImpl.nativeEnrollSettingScheme(EngineFactory.nativeGetSettingManager(
          factory), "zh_hw", "default_user",
          Files.readAllBytes(kit.resolve("setting_scheme_zh_hw.pb"))), "the setting scheme");
      engine = EngineFactory.nativeCreateEngine(factory, "zh_hw", "default_user");
      check(engine != 0, "an engine");
    }

    /** The lattice interface fed from vertex 0: the range it answers, or null. */
    Range feed(long lattice) {
      return HmmEngineInterfaceImpl.nativeBulkInputWithHandwritingLatticeNativePointer(engine,
          lattice, new Range(0, 0), new int[64]);
    }

    @Override
    public void close() {
      HmmEngineInterfaceImpl.nativeClose(engine);
      EngineFactory.nativeDeleteEngineFactory(factory);
    }
  }

  /** A recognizer of the built-in parts through the stream road (it decodes on the device). */
  static long bundleStorage() throws Exception {
    java.io.File file = java.io.File.createTempFile("hw_bundle", ".bin");
    file.deleteOnExit();
    long length = JniTestNatives.writeBuiltInBundle(file.getPath(), 0);
    check(length > 0, "bundle written");
    try (java.io.FileInputStream in = new java.io.FileInputStream(file)) {
      long storage =
          WordRecognizerJNI.initJNIFromFileInputStream(in, 0, length, null, 0, 0, null, 0, 0, null);
      check(storage != 0, "a recognizer");
      return storage;
    } finally {
      file.delete();
    }
  }

  /** Four strokes side by side. */
  static final float[][][] WORD = {
    {{10, 10, 0, 1}, {15, 30, 10, 1}, {20, 50, 20, 1}, {25, 70, 30, 1}, {30, 50, 40, 1}},
    {{50, 70, 100, 1}, {55, 50, 110, 1}, {60, 30, 120, 1}, {65, 10, 130, 1}},
    {{90, 40, 200, 1}, {100, 30, 210, 1}, {110, 40, 220, 1}, {100, 50, 230, 1}, {90, 40, 240, 1}},
    {{130, 10, 300, 1}, {130, 40, 310, 1}, {130, 70, 320, 1}},
  };

  static void incremental() throws Exception {
    check(EngineFactory.initJNI() == 0x10004, "the engine natives register");
    long storage = bundleStorage();
    try (KitEngine fed = new KitEngine(); KitEngine probe = new KitEngine()) {
      long context = WordRecognizerJNI.startRecognition(storage, 200, 100, "", false);
      check(context != 0, "a context");
      checkEquals(0L, WordRecognizerJNI.getLattice(storage, context), "no lattice before a stroke");
      long[] interfaces = new long[WORD.length];
      for (int k = 0; k < WORD.length; ++k) {
        WordRecognizerJNI.addStroke(storage, context, WORD[k]);
        long lattice = WordRecognizerJNI.getLattice(storage, context);
        check(lattice != 0, "a lattice after stroke " + k);
        interfaces[k] = WordRecognizerJNI.getLatticeInterface(storage, context);
        check(interfaces[k] != 0, "an interface after stroke " + k);
        checkEquals(lattice, WordRecognizerJNI.getLattice(storage, context),
            "a step without a new stroke keeps the lattice");
        checkEquals(interfaces[k], WordRecognizerJNI.getLatticeInterface(storage, context),
            "and the interface");
        Range range = fed.feed(interfaces[k]);
        check(range != null && range.startVertexIndex == 0 && range.endVertexIndex > k,
            "the interface of stroke " + k + " fed: " + range);
        // The one handed out before stays readable; the one before it is gone.
        if (k >= 1) check(probe.feed(interfaces[k - 1]) != null, "the previous interface");
        if (k >= 2) checkEquals(null, probe.feed(interfaces[k - 2]), "the interface before it");
        checkEquals(null, fed.feed(lattice), "a segmentation lattice is not an interface");
      }
      check(HmmEngineInterfaceImpl.nativeFillCandidateList(fed.engine, new Range(0, 0x7fff)),
          "the engine fills its candidates");
      int candidates = HmmEngineInterfaceImpl.nativeGetCandidateCount(fed.engine);
      check(candidates > 0, "candidates of the written word");
      for (int i = 0; i < candidates; ++i) {
        String text = HmmEngineInterfaceImpl.nativeGetCandidateString(fed.engine, i);
        check(text != null && !text.isEmpty(), "candidate " + i + ": " + text);
      }
      Result decoded = new Result();
      WordRecognizerJNI.decode(storage, context, decoded);
      check(decoded.results.length > 0, "the context decodes on the device");
      checkEquals(decoded.results.length, decoded.scores.length, "one score per result");
      WordRecognizerJNI.finalizeRecognition(0, context);
      checkEquals(null, fed.feed(interfaces[WORD.length - 1]), "finalized: its interface is gone");
      checkEquals(0L, WordRecognizerJNI.getLattice(storage, context), "finalized: no context");
      WordRecognizerJNI.finalizeRecognition(storage, context);
    } finally {
      WordRecognizerJNI.deinitJNI(storage);
    }
  }

  static void incrementalHandles() throws Exception {
    check(EngineFactory.initJNI() == 0x10004, "the engine natives register");
    long one = bundleStorage();
    long other = WordRecognizerJNI.initJNICompiledVantrelNativePointer(BUNDLE, "", 0);
    check(other != 0, "a second recognizer");
    try (KitEngine fed = new KitEngine()) {
      long mine = WordRecognizerJNI.startRecognition(one, 100, 100, "ab", true);
      long theirs = WordRecognizerJNI.startRecognition(other, 100, 100, null, false);
      check(mine != 0 && theirs != 0 && mine != theirs, "two contexts");
      // Another storage's context, a storage as context, a context as storage.
      long[][] wrong = {{other, mine}, {one, theirs}, {one, one}, {mine, mine}, {mine, 0}};
      for (long[] pair : wrong) {
        String what = "(" + pair[0] + ", " + pair[1] + ")";
        WordRecognizerJNI.addStroke(pair[0], pair[1], WORD[0]);
        checkEquals(0L, WordRecognizerJNI.getLattice(pair[0], pair[1]), "getLattice " + what);
        checkEquals(0L, WordRecognizerJNI.getLatticeInterface(pair[0], pair[1]),
            "getLatticeInterface " + what);
        Result r = new Result();
        WordRecognizerJNI.decode(pair[0], pair[1], r);
        checkUnchanged(r, "decode " + what);
      }
      checkEquals(0L, WordRecognizerJNI.startRecognition(mine, 1, 1, "", false),
          "a context is not a storage");
      WordRecognizerJNI.finalizeRecognition(one, one);
      // None of the refused strokes reached the context.
      checkEquals(0L, WordRecognizerJNI.getLattice(one, mine), "no stroke was added");
      // A refused stroke leaves the context as it was.
      WordRecognizerJNI.addStroke(one, mine, new float[][] {{1, 2, 3}});
      checkEquals(0L, WordRecognizerJNI.getLattice(one, mine), "a point of three floats");
      WordRecognizerJNI.addStroke(one, mine, WORD[0]);
      long lattice = WordRecognizerJNI.getLattice(one, mine);
      long interfaceHandle = WordRecognizerJNI.getLatticeInterface(one, mine);
      check(lattice != 0 && interfaceHandle != 0, "a lattice and its interface");
      check(fed.feed(interfaceHandle) != null, "the interface feeds the engine");
      checkEquals(0L, WordRecognizerJNI.getLattice(one, interfaceHandle),
          "an interface as context");
      checkEquals(0L, WordRecognizerJNI.getLattice(one, lattice), "a lattice as context");
      WordRecognizerJNI.finalizeRecognition(one, interfaceHandle);
      check(fed.feed(interfaceHandle) != null, "still live after a refused finalize");

      WordRecognizerJNI.addStroke(other, theirs, WORD[0]);
      long theirInterface = WordRecognizerJNI.getLatticeInterface(other, theirs);
      check(theirInterface != 0, "the other context's interface");
      // deinitJNI frees the storage's contexts with their lattices and interfaces.
      WordRecognizerJNI.deinitJNI(other);
      checkEquals(null, fed.feed(theirInterface), "the freed storage's interface");
      checkEquals(0L, WordRecognizerJNI.getLattice(other, theirs), "the freed storage's context");
      WordRecognizerJNI.finalizeRecognition(other, theirs);
      check(fed.feed(interfaceHandle) != null, "the first storage's interface stays");
      WordRecognizerJNI.finalizeRecognition(one, mine);
      WordRecognizerJNI.finalizeRecognition(one, mine);
    } finally {
      WordRecognizerJNI.deinitJNI(one);
      WordRecognizerJNI.deinitJNI(other);
    }
  }

  static void resultArrays() {
    Result none = new Result();
    JniTestNatives.copyResults(0, none);
    checkEquals(0, none.results.length, "no results: String[0]");
    checkEquals(0, none.scores.length, "no results: float[0]");
    checkEquals(null, none.segmentationStrings, "no results: null strings");
    checkEquals(null, none.segmentationPoints, "no results: null points");

    Result second = new Result();
    JniTestNatives.copyResults(1, second);
    checkEquals("[\u4e2d\u6587, ab]", java.util.Arrays.toString(second.results), "labels");
    checkEquals("[1.5, 3.0]", java.util.Arrays.toString(second.scores), "scores");
    checkEquals(2, second.segmentationStrings.length, "one entry per result");
    checkEquals(0, second.segmentationStrings[0].length, "result 0 has no segments");
    checkEquals(0, second.segmentationPoints[0].length, "result 0 has no ranges");
    checkEquals("[a, b]", java.util.Arrays.toString(second.segmentationStrings[1]), "texts");
    checkEquals("[[0, 1, 2, 3], [1, 2, 3, 4], [2, 3, 4, 5]]",
        java.util.Arrays.deepToString(second.segmentationPoints[1][0]), "three ranges");
    checkEquals(0, second.segmentationPoints[1][1].length, "a segment without ranges");

    Result plain = new Result();
    JniTestNatives.copyResults(2, plain);
    checkEquals(2, plain.results.length, "two results");
    checkEquals(null, plain.segmentationStrings, "no segments: null strings");
    checkEquals(null, plain.segmentationPoints, "no segments: null points");

    // A result object without the four fields is left alone, with no exception pending.
    Object wrong = new Object();
    JniTestNatives.copyResults(1, wrong);
    JniTestNatives.copyResults(1, null);
  }
}
