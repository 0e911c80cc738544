package com.kestro.android.apps.inputmethod.libs.hmm;

import static com.kestro.android.testing.JniTestRunner.check;
import static com.kestro.android.testing.JniTestRunner.checkEquals;

import com.kestro.android.testing.JniTestRunner;
import java.util.Locale;

/**
 * The engine natives over an engine that logs its calls and echoes its arguments: what each
 * native passes to the engine and how it converts the answer. Run with one case name.
 */
public final class JavaEngineNativesTest {
  private JavaEngineNativesTest() {}

  public static void main(String[] args) {
    JniTestRunner.run(JavaEngineNativesTest.class, args,
        name -> check(EngineFactory.initJNI() == 0x10004, "initJNI"));
  }

  /** The engine's log of the calls since the last look. */
  static String log(long engine) {
    return JniTestNatives.echoEngineLog(engine);
  }

  static String range(Range range) {
    return range == null ? "null" : range.toString();
  }

  static void conversions() {
    long engine = JniTestNatives.newEchoEngine(0);
    long segment = HmmEngineInterfaceImpl.nativeGetSegment(engine, 3);
    checkEquals(0x100003L, segment, "a record address becomes a handle");
    checkEquals("GetSegment(3)\n", log(engine), "GetSegment's call");
    // Record handles go back as the same addresses; answers come back converted.
    checkEquals(true, HmmEngineInterfaceImpl.nativeIsSegmentConverted(engine, segment), "bool");
    checkEquals("(7, 9)", range(HmmEngineInterfaceImpl.nativeGetSegmentRange(engine, segment)),
        "a range answer");
    checkEquals("GetSegmentConvertedString:1048579",
        HmmEngineInterfaceImpl.nativeGetSegmentConvertedString(engine, segment), "a string");
    checkEquals(0x100002L, HmmEngineInterfaceImpl.nativeGetSegmentToken(engine, segment, 2),
        "a token handle");
    checkEquals(0x100001L, HmmEngineInterfaceImpl.nativeGetTokenInputUnit(engine, 0x100002L, 1),
        "an input-unit handle");
    checkEquals(false, HmmEngineInterfaceImpl.nativeIsInputUnitEmpty(engine, 0x100001L),
        "the engine's own answer, not the null one");
    checkEquals("IsSegmentConverted(1048579)\nGetSegmentRange(1048579)\n"
        + "GetSegmentConvertedString(1048579)\nGetSegmentToken(1048579, 2)\n"
        + "GetTokenInputUnit(1048578, 1)\nIsInputUnitEmpty(1048577)\n", log(engine),
        "the record calls");
    // Ranges in and out; a null Range makes no call.
    checkEquals(true, HmmEngineInterfaceImpl.nativeDelete(engine, new Range(1, 2)), "Delete");
    checkEquals(false, HmmEngineInterfaceImpl.nativeSelectRange(engine, null), "null Range");
    checkEquals(true, HmmEngineInterfaceImpl.nativeFillCandidateList(engine, new Range(0, 0x7fff)),
        "fill");
    checkEquals("(1, 3)", range(HmmEngineInterfaceImpl.nativeGetDecodingRange(engine)), "range");
    checkEquals("(4, 6)", range(HmmEngineInterfaceImpl.nativeGetCandidateRange(engine, 4)),
        "index range");
    checkEquals("Delete((1,2))\nFillCandidateList((0,32767))\nGetDecodingRange()\n"
        + "GetCandidateRange(4)\n", log(engine), "the range calls");
    // Ints, separators and strings, with text outside ASCII both ways.
    checkEquals(104, HmmEngineInterfaceImpl.nativeGetCandidateType(engine, 4), "an int answer");
    checkEquals(true, HmmEngineInterfaceImpl.nativeSetSeparator(engine, 2, -3), "separator");
    checkEquals(3, HmmEngineInterfaceImpl.nativeGetSeparator(engine, 2), "an int8 answer");
    HmmEngineInterfaceImpl.nativeResetUserId(engine, "用户 é");
    checkEquals(5, HmmEngineInterfaceImpl.nativeGetDataSourceIndex(engine, "数据"), "data id");
    checkEquals("GetPredictionCandidateString:1",
        HmmEngineInterfaceImpl.nativeGetPredictionCandidateString(engine, 1), "prediction");
    checkEquals("GetCandidateType(4)\nSetSeparator(2, -3)\nGetSeparator(2)\n"
        + "ResetUserId(\"用户 é\")\nGetDataSourceIndex(\"数据\")\n"
        + "GetPredictionCandidateString(1)\n", log(engine), "the int and string calls");
    // Token selections: the handles in order; a null array is an empty list.
    checkEquals(2, HmmEngineInterfaceImpl.nativeSelectTokens(engine, new long[] {5, 0x100002L}),
        "select");
    checkEquals(0, HmmEngineInterfaceImpl.nativeSelectTokens(engine, null), "select none");
    checkEquals("SelectTokens([5 1048578])\nSelectTokens([])\n", log(engine), "selections");
    // No lattice handle is known: null, no call.
    checkEquals(null, HmmEngineInterfaceImpl.nativeBulkInputWithHandwritingLatticeNativePointer(
        engine, 0, new Range(0, 0), new int[2]), "lattice 0");
    checkEquals(null, HmmEngineInterfaceImpl.nativeBulkInputWithHandwritingLatticeNativePointer(
        engine, 0x1234, new Range(0, 0), new int[2]), "unknown lattice");
    checkEquals("", log(engine), "no lattice call");
    HmmEngineInterfaceImpl.nativeClose(engine);
    checkEquals(null, log(engine), "closed");
    checkEquals(0, HmmEngineInterfaceImpl.nativeGetCandidateCount(engine), "closed: null answer");
  }

  static void scoredInputs() {
    long engine = JniTestNatives.newEchoEngine(0);
    ScoredInput[] inputs = {
      new ScoredInput("a", -1.5f), new ScoredInput(null, -2f), new ScoredInput("c", -3f),
    };
    checkEquals(3, HmmEngineInterfaceImpl.nativeAppend(engine, inputs, 4), "three entries");
    checkEquals("Append([\"a\":-1.5 \"\":0 \"\":0], 4)\n", log(engine),
        "a null inputString empties that entry and the later ones");
    ScoredInput[] withNull = {new ScoredInput("é", -1f), null};
    checkEquals(2, HmmEngineInterfaceImpl.nativeAppend(engine, withNull, 1), "null element");
    checkEquals("Append([\"é\":-1 \"\":0], 1)\n", log(engine), "a null element ends it");
    checkEquals(-1, HmmEngineInterfaceImpl.nativeAppend(engine, null, 1), "a null array");
    checkEquals(0, HmmEngineInterfaceImpl.nativeAppend(engine, new ScoredInput[0], 1), "empty");
    checkEquals("Append([], 1)\n", log(engine), "no call for the null array");
    checkEquals(2, HmmEngineInterfaceImpl.nativeAddInputEdge(engine, 1, 2,
        new ScoredInput("中", -0.25f), 3), "edge");
    checkEquals(5, HmmEngineInterfaceImpl.nativeAddInputEdge(engine, 4, 5,
        new ScoredInput(null, -9f), 3), "edge without text");
    checkEquals(7, HmmEngineInterfaceImpl.nativeAddInputEdge(engine, 6, 7, null, 3), "null");
    checkEquals("AddInputEdge(1, 2, \"中\":-0.25, 3)\nAddInputEdge(4, 5, \"\":0, 3)\n"
        + "AddInputEdge(6, 7, \"\":0, 3)\n", log(engine), "no text: empty, score 0");
    HmmEngineInterfaceImpl.nativeClose(engine);
  }

  static void bulkInput() {
    long engine = JniTestNatives.newEchoEngine(0);
    String[][] texts = {{"new", "york"}, {"cat"}};
    float[] spatial = {-1.5f, -0.25f};
    float[] total = {-3.25f, -12f};
    long list = JniTestNatives.newResultList(texts, spatial, total);
    checkEquals("(0, 3)", range(HmmEngineInterfaceImpl.nativeBulkInputWithNativePointer(engine,
        list, new Range(0, 3))), "the engine's range");
    checkEquals("BulkInput(2, (0,3))\n", log(engine), "the list went to the engine");
    checkEquals(false, JniTestNatives.isResultListLive(list), "the list is freed");
    checkEquals(null, HmmEngineInterfaceImpl.nativeBulkInputWithNativePointer(engine, list,
        new Range(0, 3)), "the same handle again");
    checkEquals("", log(engine), "no call for a consumed list");
    // A null engine still frees a live list; list 0 reads no Range.
    long second = JniTestNatives.newResultList(texts, spatial, total);
    checkEquals(null, HmmEngineInterfaceImpl.nativeBulkInputWithNativePointer(0, second,
        new Range(0, 1)), "null engine");
    checkEquals(false, JniTestNatives.isResultListLive(second), "freed all the same");
    checkEquals(null, HmmEngineInterfaceImpl.nativeBulkInputWithNativePointer(engine, 0, null),
        "list 0");
    // A null Range with a live list: null, and the list is freed.
    long third = JniTestNatives.newResultList(texts, spatial, total);
    checkEquals(null, HmmEngineInterfaceImpl.nativeBulkInputWithNativePointer(engine, third, null),
        "null Range");
    checkEquals(false, JniTestNatives.isResultListLive(third), "freed with a null Range");
    checkEquals("", log(engine), "no engine call without a list or Range");
    HmmEngineInterfaceImpl.nativeClose(engine);
  }

  /** The ctest also looks for the ERROR line of the short array. */
  static void segmentation() {
    int[] fits = {-1, -1, -1, -1};
    JniTestNatives.copySegmentation(new int[] {3, 5, 9}, fits);
    checkEquals("[3, 5, 9, -1]", java.util.Arrays.toString(fits), "copied, the rest kept");
    int[] empty = {7, 7};
    JniTestNatives.copySegmentation(new int[0], empty);
    checkEquals("[7, 7]", java.util.Arrays.toString(empty), "an empty list copies nothing");
    JniTestNatives.copySegmentation(new int[] {1}, null);
    int[] shorter = {0, 0};
    JniTestNatives.copySegmentation(new int[] {3, 5, 9}, shorter);
    checkEquals("[3, 5]", java.util.Arrays.toString(shorter), "as far as the array goes");
  }

  static int indexOf(long engine, String text) {
    for (int i = 0; i < HmmEngineInterfaceImpl.nativeGetCandidateCount(engine); ++i) {
      if (text.equals(HmmEngineInterfaceImpl.nativeGetCandidateString(engine, i))) return i;
    }
    return -1;
  }

  static String candidates(long engine) {
    StringBuilder out = new StringBuilder();
    for (int i = 0; i < HmmEngineInterfaceImpl.nativeGetCandidateCount(engine); ++i) {
      out.append(HmmEngineInterfaceImpl.nativeGetCandidateString(engine, i)).append(' ');
    }
    return out.toString();
  }

  static int type(long engine, String keys) {
    int vertex = -1;
    for (char key : keys.toCharArray()) {
      vertex = HmmEngineInterfaceImpl.nativeAppend(engine,
          new ScoredInput[] {new ScoredInput(String.valueOf(key), 0f)}, 0);
    }
    return vertex;
  }

  /** A real engine over the decoding road's data, enrolled and driven through the natives. */
  static void session() throws Exception {
    java.nio.file.Path dir = java.nio.file.Files.createTempDirectory("hmm_jni_session");
    String error = JniTestNatives.writeRoadKit(dir.toString(), new String[] {"new", "york",
        "news", "now", "yolk", "good", "day", "go", "on", "the", "then", "there", "they"});
    check(error == null, "the kit is written: " + error);
    long factory = EngineFactory.nativeCreateEngineFactory();
    long data = EngineFactory.nativeGetDataManager(factory);
    long settings = EngineFactory.nativeGetSettingManager(factory);
    String[][] files = {
      {"road_letters", "4", "letters.bin"}, {"road_corrector_letters", "4", "corrector.bin"},
      {"road_lexicon", "1", "lexicon.bin"},
    };
    for (String[] file : files) {
      check(DataManagerImpl.nativeEnrollDataFile(data, file[0],
          Integer.parseInt(file[1]), dir.resolve(file[2]).toString()), "enrolled " + file[0]);
    }
    check(SettingManagerImpl.nativeEnrollSettingScheme(settings, "road",
        "default_user", java.nio.file.Files.readAllBytes(dir.resolve("scheme.pb"))), "scheme");
    long engine = EngineFactory.nativeCreateEngine(factory, "road", "default_user");
    check(engine != 0, "an engine");

    checkEquals(7, type(engine, "newyork"), "typed key by key");
    checkEquals("(0, 7)", range(HmmEngineInterfaceImpl.nativeGetDecodingRange(engine)), "input");
    check(
        HmmEngineInterfaceImpl.nativeFillCandidateList(engine, new Range(0, 3)), "fill");
    int isNew = indexOf(engine, "new");
    check(isNew >= 0, "new among " + candidates(engine));
    checkEquals("(0, 3)", range(HmmEngineInterfaceImpl.nativeGetCandidateRange(engine, isNew)),
        "its range");
    check(HmmEngineInterfaceImpl.nativeSelectCandidate(engine, isNew),
        "select");
    checkEquals("(0, 3)", range(HmmEngineInterfaceImpl.nativeGetConvertedSegmentsRange(engine)),
        "converted");
    check(
        HmmEngineInterfaceImpl.nativeFillCandidateList(engine, new Range(3, 0x7fff)), "refill");
    check(indexOf(engine, "york") >= 0, "york among " + candidates(engine));

    // Segment, token and input-unit handles.
    long first = HmmEngineInterfaceImpl.nativeGetSegment(engine, 0);
    check(first != 0, "a segment");
    checkEquals(true, HmmEngineInterfaceImpl.nativeIsSegmentConverted(engine, first), "converted");
    checkEquals("new", HmmEngineInterfaceImpl.nativeGetSegmentConvertedString(engine, first),
        "its text");
    StringBuilder typed = new StringBuilder();
    StringBuilder units = new StringBuilder();
    for (int t = 0; t < HmmEngineInterfaceImpl.nativeGetSegmentTokenCount(engine, first); ++t) {
      long token = HmmEngineInterfaceImpl.nativeGetSegmentToken(engine, first, t);
      check(token != 0, "a token");
      typed.append(HmmEngineInterfaceImpl.nativeGetTokenString(engine, token));
      for (int u = 0; u < HmmEngineInterfaceImpl.nativeGetTokenInputUnitCount(engine, token); ++u) {
        long unit = HmmEngineInterfaceImpl.nativeGetTokenInputUnit(engine, token, u);
        units.append(HmmEngineInterfaceImpl.nativeGetInputUnitString(engine, unit));
      }
    }
    checkEquals("new", typed.toString(), "the tokens typed");
    checkEquals("new", units.toString(), "the input units");

    // Token candidates and predictions answer through the natives.
    if (HmmEngineInterfaceImpl.nativeFillTokenCandidateList(engine, new Range(3, 0x7fff))) {
      int count = HmmEngineInterfaceImpl.nativeGetTokenCandidateCount(engine);
      for (int i = 0; i < count; ++i) {
        check(
            HmmEngineInterfaceImpl.nativeGetTokenCandidateString(engine, i) != null, "token");
      }
    }
    if (HmmEngineInterfaceImpl.nativeFillPredictionCandidateList(engine)) {
      int count = HmmEngineInterfaceImpl.nativeGetPredictionCandidateCount(engine);
      for (int i = 0; i < count; ++i) {
        check(
            HmmEngineInterfaceImpl.nativeGetPredictionCandidateString(engine, i) != null, "pred");
      }
    }

    // Unconvert, delete; a candidate token kept across an Append answers neutrally.
    check(
        HmmEngineInterfaceImpl.nativeUnconvertSegments(engine, new Range(0, 3)), "unconvert");
    checkEquals("(0, 0)", range(HmmEngineInterfaceImpl.nativeGetConvertedSegmentsRange(engine)),
        "nothing converted");
    check(HmmEngineInterfaceImpl.nativeDelete(engine, new Range(4, 7)),
        "delete");
    checkEquals("(0, 4)", range(HmmEngineInterfaceImpl.nativeGetDecodingRange(engine)), "deleted");
    check(
        HmmEngineInterfaceImpl.nativeFillCandidateList(engine, new Range(0, 0x7fff)), "fill");
    long kept = HmmEngineInterfaceImpl.nativeGetCandidateToken(engine, 0, 0);
    check(kept != 0, "a candidate token");
    check(
        HmmEngineInterfaceImpl.nativeGetTokenInputUnitCount(engine, kept) > 0, "it has units");
    checkEquals(5, type(engine, "s"), "one more key");
    checkEquals(0, HmmEngineInterfaceImpl.nativeGetTokenInputUnitCount(engine, kept),
        "a candidate token kept across an Append answers neutrally");
    checkEquals("", HmmEngineInterfaceImpl.nativeGetTokenString(engine, kept), "no text");
    HmmEngineInterfaceImpl.nativeClose(engine);
    EngineFactory.nativeDeleteEngineFactory(factory);
    checkEquals(0L, EngineFactory.nativeGetDataManager(factory), "deleted");
  }

  static void lattice() {
    long engine = JniTestNatives.newEchoEngine(0);
    long lattice = JniTestNatives.newFakeLattice(new String[] {"a", "中"});
    int[] segmentation = {-1, -1, -1};
    checkEquals("(0, 3)", range(
        HmmEngineInterfaceImpl.nativeBulkInputWithHandwritingLatticeNativePointer(engine, lattice,
            new Range(0, 0x7fff), segmentation)), "from 0 to the engine's last vertex");
    String log = log(engine);
    String fed = "GetDecodingRange()\nReset()\nSuspendDecoding()\n"
        + "AddInputEdge(0, 1, \"a\":1, 2)\nAddInputEdge(1, 2, \"中\":2, 2)\nResumeDecoding()\n";
    check(log.startsWith(fed), "the lattice went in as input edges:\n" + log);
    // The echo engine's units match no label: no segmentation, the array untouched.
    checkEquals("[-1, -1, -1]", java.util.Arrays.toString(segmentation), "no segmentation");
    checkEquals(null, HmmEngineInterfaceImpl.nativeBulkInputWithHandwritingLatticeNativePointer(
        0, lattice, new Range(0, 0), segmentation), "engine 0");
    checkEquals(null, HmmEngineInterfaceImpl.nativeBulkInputWithHandwritingLatticeNativePointer(
        engine, lattice, null, segmentation), "null Range");
    checkEquals(null, HmmEngineInterfaceImpl.nativeBulkInputWithHandwritingLatticeNativePointer(
        engine, lattice + 8, new Range(0, 0), segmentation), "a lattice never issued");
    checkEquals("", log(engine), "no engine call");
    HmmEngineInterfaceImpl.nativeClose(engine);
  }

  static void dump() {
    long empty = JniTestNatives.newResultList(new String[0][], new float[0], new float[0]);
    checkEquals("0 - []",
        HmmEngineInterfaceImpl.nativeDumpSourceTokenSequenceVectorPointer(0, empty), "empty");
    String[][] texts = {{"new", "york"}, {"cat"}};
    float[] spatial = {-1.5f, -0.25f};
    float[] total = {-3.25f, -12f};
    long list = JniTestNatives.newResultList(texts, spatial, total);
    String expected = "2 - [{[new, york],  -1.5000,  -3.2500}, {[cat],  -0.2500, -12.0000}, ]";
    StringBuilder java = new StringBuilder(String.format(Locale.ROOT, "%d - [", 2));
    for (int i = 0; i < texts.length; ++i) {
      java.append("{[").append(String.join(", ", texts[i])).append(String.format(Locale.ROOT,
          "], %8.4f, %8.4f}, ", spatial[i], total[i]));
    }
    java.append("]");
    checkEquals(expected, java.toString(), "Java's own formatting");
    checkEquals(expected,
        HmmEngineInterfaceImpl.nativeDumpSourceTokenSequenceVectorPointer(0x1234, list), "dump");
    checkEquals(true, JniTestNatives.isResultListLive(list), "a dump does not free the list");
    checkEquals(null, HmmEngineInterfaceImpl.nativeDumpSourceTokenSequenceVectorPointer(0, 0),
        "list 0");
    checkEquals(null, HmmEngineInterfaceImpl.nativeDumpSourceTokenSequenceVectorPointer(0, 99),
        "an unknown list");
    // Consumed by a bulk input with a null engine.
    HmmEngineInterfaceImpl.nativeBulkInputWithNativePointer(0, list, null);
    HmmEngineInterfaceImpl.nativeBulkInputWithNativePointer(0, empty, null);
    checkEquals(false, JniTestNatives.isResultListLive(list), "freed");
  }
}
