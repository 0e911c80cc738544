package com.kestro.android.apps.inputmethod.libs.hmm;

import static com.kestro.android.testing.JniTestRunner.check;
import static com.kestro.android.testing.JniTestRunner.checkEquals;

import com.kestro.android.apps.inputmethod.libs.hmmgesture.GestureMessages;
import com.kestro.android.apps.inputmethod.libs.hmmgesture.HmmGestureDecoder;
import com.kestro.android.apps.inputmethod.libs.hmmgesture.JniUtil;
import com.kestro.android.testing.JniTestRunner;
import java.io.File;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;

/**
 * The gesture decoder's bridge from a real JVM: registration beside the engine bridge, the
 * shared String support, decoder handles, the natives' null answers, and a swipe through the
 * decoder into an engine's bulk input. Run with one case name.
 */
public final class JavaGestureBridgeTest {
  private JavaGestureBridgeTest() {}

  private static final int VERSION = 0x10004;

  public static void main(String[] args) {
    JniTestRunner.run(JavaGestureBridgeTest.class, args);
  }

  static void initBoth() {
    checkEquals(VERSION, EngineFactory.initJNI(), "EngineFactory.initJNI");
    checkEquals(VERSION, JniUtil.initJNI(), "JniUtil.initJNI");
  }

  /** The dump of a result list, which stays live. */
  static String dump(long list) {
    return HmmEngineInterfaceImpl.nativeDumpSourceTokenSequenceVectorPointer(0, list);
  }

  /** Frees a result list the way the host does: through an engine's bulk input. */
  static void free(long list) {
    HmmEngineInterfaceImpl.nativeBulkInputWithNativePointer(0, list, new Range(0, 0));
    check(!JniTestNatives.isResultListLive(list), "the list is consumed");
  }

  /** The natives of HmmGestureDecoder: name, descriptor, whether static. */
  static final String[][] NATIVES = {
    {"nativeStartProfiling", "()V", "static"},
    {"nativeStopProfiling", "()V", "static"},
    {"nativeCreate", "(JJLjava/lang/String;Ljava/lang/String;)J", "static"},
    {"nativeRelease", "(J)V", ""},
    {"nativeReset", "(J)V", ""},
    {"nativeReloadOnDataOrSettingChanged", "(J)V", ""},
    {"nativeDecode", "(J[B)J", ""},
    {"nativeGetFilteredResults", "(J[Ljava/lang/String;)J", ""},
    {"nativeSetKeyboardLayout", "(JI[B)Z", ""},
  };

  static void registration() {
    // The stub declares the table's natives, static where the table says.
    Map<String, String> declared = new TreeMap<>();
    for (Method method : HmmGestureDecoder.class.getDeclaredMethods()) {
      if (!Modifier.isNative(method.getModifiers())) continue;
      declared.put(method.getName(), JavaEngineBridgeTest.descriptor(method)
          + (Modifier.isStatic(method.getModifiers()) ? " static" : ""));
    }
    Map<String, String> table = new TreeMap<>();
    for (String[] row : NATIVES) table.put(row[0], (row[1] + " " + row[2]).trim());
    checkEquals(table, declared, "the stub's natives");
    // Before and after the engine bridge, and twice.
    checkEquals(VERSION, JniUtil.initJNI(), "JniUtil.initJNI first");
    HmmGestureDecoder.nativeStartProfiling();
    HmmGestureDecoder.nativeStopProfiling();
    checkEquals(VERSION, EngineFactory.initJNI(), "EngineFactory.initJNI after");
    checkEquals(VERSION, JniUtil.initJNI(), "JniUtil.initJNI again");
    checkEquals("é中😀", JniTestNatives.echo("é中😀"), "strings of both bridges");
    long factory = EngineFactory.nativeCreateEngineFactory();
    long decoder = HmmGestureDecoder.nativeCreate(EngineFactory.nativeGetSettingManager(factory),
        EngineFactory.nativeGetDataManager(factory), "en", "u");
    check(decoder != 0, "a decoder after both initJNIs");
    new HmmGestureDecoder().nativeRelease(decoder);
    EngineFactory.nativeDeleteEngineFactory(factory);
  }

  static void withoutDecoderClass() {
    // The class path lacks HmmGestureDecoder: nothing is registered, nothing is pending.
    checkEquals(VERSION, JniUtil.initJNI(), "JniUtil.initJNI without the class");
    checkEquals(VERSION, EngineFactory.initJNI(), "a JNI call after it");
    checkEquals("text", JniTestNatives.echo("text"), "the String support is installed");
    try {
      Class.forName("com.kestro.android.apps.inputmethod.libs.hmmgesture.HmmGestureDecoder");
      throw new AssertionError("the class is on the class path");
    } catch (ClassNotFoundException expected) {
      // as it should be
    }
  }

  static void stringSupport() throws Exception {
    initBoth();
    long factory = EngineFactory.nativeCreateEngineFactory();
    long settings = EngineFactory.nativeGetSettingManager(factory);
    long data = EngineFactory.nativeGetDataManager(factory);
    HmmGestureDecoder host = new HmmGestureDecoder();
    // The String support stays while either bridge holds it: one bridge's deinitJNI leaves the
    // other's strings working; the second one's releases it for both.
    String[] order = {"JniUtil", "EngineFactory"};
    for (String first : order) {
      deinit(first);
      checkEquals("text", JniTestNatives.echo("text"), "engine strings after " + first);
      long decoder = HmmGestureDecoder.nativeCreate(settings, data, "en", "u");
      check(decoder != 0, "decoder strings after " + first + ".deinitJNI");
      host.nativeRelease(decoder);
      deinit(first.equals("JniUtil") ? "EngineFactory" : "JniUtil");
      checkEquals(0L, HmmGestureDecoder.nativeCreate(settings, data, "en", "u"),
          "no decoder without strings after both deinitJNI, " + first + " first");
      checkEquals(null, JniTestNatives.echo("text"), "no engine strings after both");
      // Null strings need no conversion.
      decoder = HmmGestureDecoder.nativeCreate(settings, data, null, null);
      check(decoder != 0, "null strings read as empty ones");
      host.nativeRelease(decoder);
      initBoth();
      decoder = HmmGestureDecoder.nativeCreate(settings, data, "en", "u");
      check(decoder != 0, "strings again after initJNI");
      host.nativeRelease(decoder);
    }
    // A bridge's second initJNI holds nothing more: its one deinitJNI lets the support go.
    checkEquals(VERSION, JniUtil.initJNI(), "JniUtil.initJNI again");
    EngineFactory.deinitJNI();
    JniUtil.deinitJNI();
    checkEquals(null, JniTestNatives.echo("text"), "no strings after each bridge's deinitJNI");
    // One bridge's init and deinit on another thread while this one converts strings.
    initBoth();
    Thread cycler = new Thread(() -> {
      for (int i = 0; i < 2000; ++i) {
        JniUtil.deinitJNI();
        JniUtil.initJNI();
      }
    });
    cycler.start();
    for (int i = 0; cycler.isAlive() || i < 2000; ++i) {
      checkEquals("text " + i, JniTestNatives.echo("text " + i), "engine strings while cycling");
    }
    cycler.join();
    EngineFactory.nativeDeleteEngineFactory(factory);
  }

  static void deinit(String bridge) {
    if (bridge.equals("JniUtil")) {
      JniUtil.deinitJNI();
    } else {
      EngineFactory.deinitJNI();
    }
  }

  static void create() {
    initBoth();
    long factory = EngineFactory.nativeCreateEngineFactory();
    long other = EngineFactory.nativeCreateEngineFactory();
    long settings = EngineFactory.nativeGetSettingManager(factory);
    long data = EngineFactory.nativeGetDataManager(factory);
    long decoder = HmmGestureDecoder.nativeCreate(settings, data, "en", "u");
    check(decoder != 0, "a factory's managers");
    long[][] refused = {
        {0, 0}, {settings, 0}, {0, data}, {data, settings}, {settings, settings}, {12345, 67890},
        {settings, EngineFactory.nativeGetDataManager(other)},
        {EngineFactory.nativeGetSettingManager(other), data}, {factory, data}, {decoder, data}};
    for (long[] pair : refused) {
      checkEquals(0L, HmmGestureDecoder.nativeCreate(pair[0], pair[1], "en", "u"),
          "nativeCreate(" + pair[0] + ", " + pair[1] + ")");
    }
    // The factory outlives its decoders: it is not deleted while one is live.
    EngineFactory.nativeDeleteEngineFactory(factory);
    long second = HmmGestureDecoder.nativeCreate(settings, data, "en", "u");
    check(second != 0, "the factory's managers are still live");
    HmmGestureDecoder host = new HmmGestureDecoder();
    host.nativeRelease(second);
    checkEquals(true, host.nativeSetKeyboardLayout(decoder, 26, GestureMessages.qwertyLayout()),
        "the decoder still works");
    host.nativeRelease(decoder);
    host.nativeRelease(decoder);  // a second release does nothing
    EngineFactory.nativeDeleteEngineFactory(other);
  }

  static void nullHandles() {
    initBoth();
    HmmGestureDecoder host = new HmmGestureDecoder();
    long factory = EngineFactory.nativeCreateEngineFactory();
    long released = HmmGestureDecoder.nativeCreate(EngineFactory.nativeGetSettingManager(factory),
        EngineFactory.nativeGetDataManager(factory), "en", "u");
    host.nativeRelease(released);
    byte[] trace = GestureMessages.keyCentreTrace("hello");
    byte[] layout = GestureMessages.qwertyLayout();
    for (long handle : new long[] {0, 999, -1, factory, released}) {
      String what = "handle " + handle;
      host.nativeReset(handle);
      host.nativeReloadOnDataOrSettingChanged(handle);
      checkEquals(0L, host.nativeDecode(handle, trace), what + ": decode");
      checkEquals(0L, host.nativeGetFilteredResults(handle, new String[] {"a"}), what + ": filter");
      checkEquals(false, host.nativeSetKeyboardLayout(handle, 26, layout), what + ": layout");
      if (handle != factory) host.nativeRelease(handle);
    }
    EngineFactory.nativeDeleteEngineFactory(factory);
  }

  static void edgeCases() {
    initBoth();
    HmmGestureDecoder host = new HmmGestureDecoder();
    long factory = EngineFactory.nativeCreateEngineFactory();
    // No configuration: every decode finds nothing.
    long decoder = HmmGestureDecoder.nativeCreate(EngineFactory.nativeGetSettingManager(factory),
        EngineFactory.nativeGetDataManager(factory), "en", "u");
    checkEquals(0L, host.nativeDecode(decoder, new byte[0]), "an empty array");
    checkEquals(0L, host.nativeDecode(decoder, null), "a null array");
    checkEquals(0L, host.nativeDecode(decoder, new byte[] {0x0a, 0x05, 0x08}), "unparsable bytes");
    long list = host.nativeDecode(decoder, GestureMessages.keyCentreTrace("hello"));
    check(list != 0, "a trace without candidates gives a list");
    checkEquals("0 - []", dump(list), "an empty list");
    free(list);
    checkEquals(0L, host.nativeGetFilteredResults(decoder, null), "a null word array");
    checkEquals(0L, host.nativeGetFilteredResults(decoder, new String[] {}), "no results");
    checkEquals(0L, host.nativeGetFilteredResults(decoder, new String[] {null, "a"}),
        "a null word");
    // Any parsable layout is taken, even one without keys; nothing else is.
    checkEquals(true, host.nativeSetKeyboardLayout(decoder, 26, GestureMessages.qwertyLayout()),
        "QWERTY");
    checkEquals(true, host.nativeSetKeyboardLayout(decoder, 7,
        new GestureMessages.Writer().floatField(1, 10f).bytes()), "a layout without keys");
    checkEquals(false, host.nativeSetKeyboardLayout(decoder, 26, new byte[0]), "no bytes");
    checkEquals(false, host.nativeSetKeyboardLayout(decoder, 26, null), "a null array");
    checkEquals(false, host.nativeSetKeyboardLayout(decoder, 26, new byte[] {0x2a, 0x7f}),
        "unparsable");
    host.nativeReset(decoder);
    host.nativeReloadOnDataOrSettingChanged(decoder);
    // Lists never bulk-input (cancelled swipes) belong to the decoder: it keeps the last 16, and
    // an older one, freed, is refused by the bulk input and the dump.
    long[] lists = new long[20];
    for (int i = 0; i < lists.length; ++i) {
      lists[i] = host.nativeDecode(decoder, GestureMessages.keyCentreTrace("hello"));
      check(lists[i] != 0, "list " + i);
    }
    for (int i = 0; i < lists.length; ++i) {
      checkEquals(i >= 4, JniTestNatives.isResultListLive(lists[i]), "list " + i + " kept");
    }
    checkEquals(null, dump(lists[0]), "a freed list is not dumped");
    checkEquals(null, HmmEngineInterfaceImpl.nativeBulkInputWithNativePointer(0, lists[0],
        new Range(0, 0)), "a freed list is not taken");
    // The lists still waiting go with the decoder.
    long other = HmmGestureDecoder.nativeCreate(EngineFactory.nativeGetSettingManager(factory),
        EngineFactory.nativeGetDataManager(factory), "en", "u");
    long others = host.nativeDecode(other, GestureMessages.keyCentreTrace("hello"));
    host.nativeRelease(decoder);
    for (int i = 0; i < lists.length; ++i) {
      checkEquals(false, JniTestNatives.isResultListLive(lists[i]), "list " + i + " freed");
    }
    checkEquals(true, JniTestNatives.isResultListLive(others), "another decoder's list");
    host.nativeRelease(other);
    checkEquals(false, JniTestNatives.isResultListLive(others), "freed with its decoder");
    EngineFactory.nativeDeleteEngineFactory(factory);
  }

  static void messages() throws Exception {
    // The Java writer's bytes equal python3-protobuf's for the same layout and traces.
    List<String> lines =
        Files.readAllLines(JavaEngineBridgeTest.testdata("gesture_messages.txt"));
    int traces = 0;
    for (String line : lines) {
      String[] parts = line.split(" ");
      if (parts[0].equals("layout")) {
        checkEquals(parts[1], GestureMessages.hex(GestureMessages.qwertyLayout()), "layout");
      } else {
        checkEquals(parts[2], GestureMessages.hex(GestureMessages.keyCentreTrace(parts[1])),
            "trace " + parts[1]);
        ++traces;
      }
    }
    checkEquals(4, traces, "traces compared");
  }

  /** The gesture kit's files, written beside the library by the test build. */
  static File kitFile(String name) {
    return new File(new File(System.getProperty("hmm.library")).getParentFile(),
        "gesture_kit/" + name);
  }

  /** The gesture kit's data and configuration (setting id "en") in a factory's managers. */
  static void enrolGestureKit(long data, long settings) throws Exception {
    String[][] files = {{"lexicon", "22"}, {"lm", "31"}, {"wit", "28"}};
    for (String[] file : files) {
      check(DataManagerImpl.nativeEnrollDataFile(data, file[0], Integer.parseInt(file[1]),
          kitFile(file[0] + ".bin").getPath()), "enrol " + file[0]);
    }
    check(SettingManagerImpl.nativeEnrollSettingScheme(settings, "en", "default_user",
        Files.readAllBytes(kitFile("setting_scheme.pb").toPath())), "the gesture scheme");
  }

  /** A real engine over the decoding road's data of the words (setting id "road"). */
  static long roadEngine(long factory, String[] words) throws Exception {
    Path dir = Files.createTempDirectory("hmm_gesture_road");
    String error = JniTestNatives.writeRoadKit(dir.toString(), words);
    check(error == null, "the road kit is written: " + error);
    long data = EngineFactory.nativeGetDataManager(factory);
    String[][] files = {
      {"road_letters", "4", "letters.bin"}, {"road_corrector_letters", "4", "corrector.bin"},
      {"road_lexicon", "1", "lexicon.bin"},
    };
    for (String[] file : files) {
      check(DataManagerImpl.nativeEnrollDataFile(data, file[0], Integer.parseInt(file[1]),
          dir.resolve(file[2]).toString()), "enrol " + file[0]);
    }
    check(SettingManagerImpl.nativeEnrollSettingScheme(EngineFactory.nativeGetSettingManager(
        factory), "road", "default_user", Files.readAllBytes(dir.resolve("scheme.pb"))),
        "the road scheme");
    long engine = EngineFactory.nativeCreateEngine(factory, "road", "default_user");
    check(engine != 0, "an engine");
    return engine;
  }

  /** A swipe decoded into a result list, bulk-input into a real engine, and its candidates. */
  static void road() throws Exception {
    initBoth();
    long factory = EngineFactory.nativeCreateEngineFactory();
    long settings = EngineFactory.nativeGetSettingManager(factory);
    long data = EngineFactory.nativeGetDataManager(factory);
    enrolGestureKit(data, settings);
    String[] swiped = {"hello", "keyboard", "world"};
    long engine = roadEngine(factory, new String[] {"hello", "help", "hell", "keyboard", "key",
        "world", "word", "would"});
    HmmGestureDecoder host = new HmmGestureDecoder();
    long decoder = HmmGestureDecoder.nativeCreate(settings, data, "en", "u");
    checkEquals(true, host.nativeSetKeyboardLayout(decoder, 26, GestureMessages.qwertyLayout()),
        "layout");
    for (String word : swiped) {
      long list = host.nativeDecode(decoder, GestureMessages.keyCentreTrace(word));
      check(list != 0, word + ": a list");
      String dump = dump(list);
      check(dump.matches("[1-9][0-9]* - \\[\\{\\[" + word + "\\], .*"), word + " first: " + dump);
      // The filtered results of the last decode; none continue an unknown word.
      long all = host.nativeGetFilteredResults(decoder, new String[] {});
      checkEquals(dump, dump(all), word + ": unfiltered results of the last decode");
      free(all);
      checkEquals(0L, host.nativeGetFilteredResults(decoder, new String[] {"zzzz"}),
          word + ": nothing continues an unknown word");
      // Bulk input takes the list once; the engine's candidates then hold the word.
      HmmEngineInterfaceImpl.nativeReset(engine);
      Range range = HmmEngineInterfaceImpl.nativeBulkInputWithNativePointer(engine, list,
          new Range(0, 0));
      check(range != null && range.startVertexIndex == 0 && range.endVertexIndex > 0,
          word + ": bulk input from 0: " + JavaEngineNativesTest.range(range));
      checkEquals(false, JniTestNatives.isResultListLive(list), word + ": the list is consumed");
      check(HmmEngineInterfaceImpl.nativeFillCandidateList(engine, new Range(0, 0x7fff)),
          word + ": fill");
      checkEquals(0, JavaEngineNativesTest.indexOf(engine, word),
          word + " heads " + JavaEngineNativesTest.candidates(engine));
      checkEquals(null, HmmEngineInterfaceImpl.nativeBulkInputWithNativePointer(engine, list,
          new Range(0, 0)), word + ": the list again");
    }
    host.nativeRelease(decoder);
    HmmEngineInterfaceImpl.nativeClose(engine);
    EngineFactory.nativeDeleteEngineFactory(factory);
  }
}
