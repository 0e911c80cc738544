package com.kestro.android.apps.inputmethod.libs.hmm;

import static com.kestro.android.testing.JniTestRunner.check;
import static com.kestro.android.testing.JniTestRunner.checkEquals;

import com.kestro.android.apps.inputmethod.libs.hmmgesture.GestureMessages;
import com.kestro.android.apps.inputmethod.libs.hmmgesture.HmmGestureDecoder;
import com.kestro.android.apps.inputmethod.libs.hmmgesture.JniUtil;
import com.kestro.android.testing.JniTestRunner;
import java.io.File;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * A keyboard's road of a swipe, from a real JVM over the natives it calls: the gesture decoder of
 * the data kit's "en" setting decodes a trace through the key centres, its list is bulk-input
 * into the kit's "en" engine, and the engine's candidates (what the keyboard shows and commits)
 * head with the gesture list's first word. The kit, of a few words typed for it, is written
 * beside the library by the test build. Run with one case name.
 */
public final class JavaSwipeRoadTest {
  private JavaSwipeRoadTest() {}

  private static final String USER = "default_user";
  private static final int LAST_VERTEX = 0x7fff;
  /** The words of one element of a result list's dump. */
  private static final Pattern WORDS = Pattern.compile("\\{\\[([^\\]]*)\\]");

  public static void main(String[] args) {
    JniTestRunner.run(JavaSwipeRoadTest.class, args);
  }

  /** The kit's "en" engine and gesture decoder over one factory. */
  private static final class Road {
    final long factory;
    final long engine;
    final long decoder;
    final HmmGestureDecoder gestures = new HmmGestureDecoder();

    Road() throws Exception {
      checkEquals(0x10004, EngineFactory.initJNI(), "EngineFactory.initJNI");
      checkEquals(0x10004, JniUtil.initJNI(), "JniUtil.initJNI");
      factory = EngineFactory.nativeCreateEngineFactory();
      File kit = new File(new File(System.getProperty("hmm.library")).getParentFile(), "swipe_kit");
      long data = EngineFactory.nativeGetDataManager(factory);
      long settings = EngineFactory.nativeGetSettingManager(factory);
      check(DataManagerImpl.nativeEnrollDataScheme(data,
          Files.readAllBytes(new File(kit, "data_scheme.pb").toPath())), "the kit's data scheme");
      check(SettingManagerImpl.nativeEnrollSettingScheme(settings, "en", USER,
          Files.readAllBytes(new File(kit, "setting_scheme_en.pb").toPath())), "the en scheme");
      engine = EngineFactory.nativeCreateEngine(factory, "en", USER);
      check(engine != 0, "an en engine");
      decoder = HmmGestureDecoder.nativeCreate(settings, data, "en", USER);
      check(decoder != 0, "an en gesture decoder");
      check(gestures.nativeSetKeyboardLayout(decoder, 26, GestureMessages.qwertyLayout()),
          "the QWERTY layout");
    }

    /** The first five words of the swipe's gesture list, which goes to the engine in `list[0]`. */
    List<String> decode(String word, long[] list) {
      list[0] = gestures.nativeDecode(decoder, GestureMessages.keyCentreTrace(word));
      check(list[0] != 0, word + ": a gesture list");
      List<String> five = new ArrayList<>();
      Matcher found = WORDS.matcher(
          HmmEngineInterfaceImpl.nativeDumpSourceTokenSequenceVectorPointer(engine, list[0]));
      while (five.size() < 5 && found.find()) five.add(found.group(1).replace(", ", " "));
      return five;
    }

    /**
     * The list bulk-input at the end of the input, and the engine's candidates from the end of
     * what is committed on.
     */
    List<String> bulkInput(long list) {
      Range range = HmmEngineInterfaceImpl.nativeBulkInputWithNativePointer(engine, list,
          new Range(LAST_VERTEX, LAST_VERTEX));
      check(range != null && range.endVertexIndex > range.startVertexIndex,
          "bulk input: " + JavaEngineNativesTest.range(range));
      int committed =
          HmmEngineInterfaceImpl.nativeGetConvertedSegmentsRange(engine).endVertexIndex;
      List<String> candidates = new ArrayList<>();
      if (HmmEngineInterfaceImpl.nativeFillCandidateList(engine,
              new Range(committed, LAST_VERTEX))) {
        int count = HmmEngineInterfaceImpl.nativeGetCandidateCount(engine);
        for (int i = 0; i < count; ++i) {
          candidates.add(HmmEngineInterfaceImpl.nativeGetCandidateString(engine, i));
        }
      }
      return candidates;
    }

    /** A swipe of `word` into the engine: the word heads its gesture list and the candidates. */
    List<String> swipe(String word) {
      long[] list = new long[1];
      List<String> five = decode(word, list);
      check(!five.isEmpty() && five.get(0).equals(word), word + " heads its gesture list " + five);
      List<String> candidates = bulkInput(list[0]);
      check(!candidates.isEmpty() && candidates.get(0).equals(word),
          word + " heads the engine's candidates " + candidates + " (gesture list " + five + ")");
      for (String listed : five) {
        check(candidates.contains(listed), listed + " of " + word + "'s gesture list is among "
            + candidates);
      }
      return candidates;
    }

    void close() {
      gestures.nativeRelease(decoder);
      HmmEngineInterfaceImpl.nativeClose(engine);
      EngineFactory.nativeDeleteEngineFactory(factory);
    }
  }

  /** Short words, words with double letters and long words, each swiped into a reset engine. */
  static void words() throws Exception {
    Road road = new Road();
    String[] words = {"a", "the", "to", "of", "is", "be", "hello", "coffee", "jazz", "little",
        "address", "committee", "balloon", "keyboard", "international", "environment",
        "understanding"};
    for (String word : words) {
      HmmEngineInterfaceImpl.nativeReset(road.engine);
      road.swipe(word);
    }
    road.close();
  }

  /**
   * A second swipe after a committed first word: the host's second bulk input at the end of the
   * committed text, after a swiped first word and after a typed one.
   */
  static void secondSwipe() throws Exception {
    Road road = new Road();
    for (String second : new String[] {"coffee", "but", "international"}) {
      HmmEngineInterfaceImpl.nativeReset(road.engine);
      road.swipe("the");
      check(HmmEngineInterfaceImpl.nativeSelectCandidate(road.engine, 0), "the swiped the");
      road.swipe(second);
      HmmEngineInterfaceImpl.nativeReset(road.engine);
      JavaEngineNativesTest.type(road.engine, "the");
      check(HmmEngineInterfaceImpl.nativeFillCandidateList(road.engine, new Range(0, LAST_VERTEX)),
          "the typed: candidates");
      checkEquals("the", HmmEngineInterfaceImpl.nativeGetCandidateString(road.engine, 0),
          "the typed heads its candidates");
      check(HmmEngineInterfaceImpl.nativeSelectCandidate(road.engine, 0), "the typed the");
      road.swipe(second);
    }
    road.close();
  }
}
