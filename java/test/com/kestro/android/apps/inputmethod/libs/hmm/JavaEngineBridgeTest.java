package com.kestro.android.apps.inputmethod.libs.hmm;

import static com.kestro.android.testing.JniTestRunner.check;
import static com.kestro.android.testing.JniTestRunner.checkEquals;

import com.kestro.android.testing.JniTestRunner;
import java.io.File;
import java.io.FileInputStream;
import java.io.FileDescriptor;
import java.io.IOException;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * The engine bridge's factory, data, setting and accessor natives from a real JVM. Run with one
 * case name; prints PASSED or FAILED and exits non-zero on a failure. The JVM runs with
 * -Xcheck:jni: the test command fails on any warning of the checker.
 */
public final class JavaEngineBridgeTest {
  private static final String PACKAGE = "com.kestro.android.apps.inputmethod.libs.hmm.";
  private static final int JNI_VERSION_1_4 = 0x10004;
  private static final String TOKENS_SETTING = "\n\u0006tokens";

  private JavaEngineBridgeTest() {}

  public static void main(String[] args) {
    // Without SettingManagerImpl on the class path, initJNI is what the case looks at.
    JniTestRunner.run(JavaEngineBridgeTest.class, args, name -> {
      if (!name.equals("MissingClass")) {
        check(EngineFactory.initJNI() == JNI_VERSION_1_4, "initJNI answers JNI 1.4");
      }
    });
  }

  // ---- Helpers

  /** The committed rows "Class method signature". */
  static List<String[]> committedNatives() throws IOException {
    List<String[]> rows = new ArrayList<>();
    for (String line : Files.readAllLines(testdata("registered_natives.txt"))) {
      if (!line.isEmpty()) rows.add(line.split(" "));
    }
    return rows;
  }

  static Path testdata(String name) {
    return Paths.get(System.getProperty("hmm.testdata"), name);
  }

  /** The JNI descriptor of a method. */
  static String descriptor(Method method) {
    StringBuilder out = new StringBuilder("(");
    for (Class<?> type : method.getParameterTypes()) out.append(descriptor(type));
    return out.append(')').append(descriptor(method.getReturnType())).toString();
  }

  static String descriptor(Class<?> type) {
    if (type.isArray()) return "[" + descriptor(type.getComponentType());
    if (type == int.class) return "I";
    if (type == long.class) return "J";
    if (type == boolean.class) return "Z";
    if (type == float.class) return "F";
    if (type == byte.class) return "B";
    if (type == void.class) return "V";
    return "L" + type.getName().replace('.', '/') + ";";
  }

  static Method nativeMethod(String className, String name, String signature) throws Exception {
    for (Method method : Class.forName(PACKAGE + className).getDeclaredMethods()) {
      if (method.getName().equals(name) && descriptor(method).equals(signature)) return method;
    }
    throw new AssertionError("no " + className + "." + name + signature);
  }

  /** The neutral answer of a native's result type. */
  static Object neutral(Class<?> type) {
    if (type == boolean.class) return false;
    if (type == int.class) return 0;
    if (type == long.class) return 0L;
    return null;
  }

  /** A native's answer to a handle it does not know. */
  static Object nullAnswer(String name, Class<?> type) {
    switch (name) {
      case "nativeAppend":
      case "nativeAddInputEdge":
      case "nativeGetHighlightedCandidate":
      case "nativeGetCandidatePrimaryDataSource":
      case "nativeGetDataSourceIndex":
        return -1;
      case "nativeIsInputUnitEmpty":
        return true;
      default:
        return neutral(type);
    }
  }

  /** Arguments for a native: the handle first, then nulls and zeros or live-looking values. */
  static Object[] arguments(Method method, long handle, boolean live) {
    Class<?>[] types = method.getParameterTypes();
    Object[] args = new Object[types.length];
    for (int i = 0; i < types.length; ++i) {
      Class<?> type = types[i];
      if (i == 0 && type == long.class) {
        args[i] = handle;
      } else if (type == int.class) {
        args[i] = live ? 1 : 0;
      } else if (type == long.class) {
        args[i] = live ? 1L : 0L;
      } else if (type == boolean.class) {
        args[i] = live;
      } else if (type == float.class) {
        args[i] = live ? 1.0f : 0.0f;
      } else if (!live) {
        args[i] = null;
      } else if (type == String.class) {
        args[i] = "id";
      } else if (type == String[].class) {
        args[i] = new String[] {"a", "b"};
      } else if (type == int[].class) {
        args[i] = new int[] {1, 1};
      } else if (type == byte[].class) {
        args[i] = new byte[] {8, 1};
      } else if (type == long[].class) {
        args[i] = new long[] {handle};
      } else if (type == FileDescriptor.class) {
        args[i] = FileDescriptor.in;
      } else if (type == Range.class) {
        args[i] = new Range(0, 0);
      } else if (type == ScoredInput.class) {
        args[i] = new ScoredInput("a", -1.0f);
      } else if (type == ScoredInput[].class) {
        args[i] = new ScoredInput[] {new ScoredInput("a", -1.0f)};
      } else {
        throw new AssertionError("no argument of " + type);
      }
    }
    return args;
  }

  static Object invoke(Method method, Object[] args) throws Exception {
    try {
      return method.invoke(null, args);
    } catch (InvocationTargetException e) {
      throw new AssertionError(method.getName() + " threw", e.getCause());
    }
  }

  static byte[] letterTokens() {
    byte[] blob = JniTestNatives.letterTokenBlob();
    check(blob != null && blob.length > 0, "the letter token blob is made");
    return blob;
  }

  /** Enrols the letter tokens by descriptor (closed after the call) and subscribes them. */
  static void enrolLetterTokens(long dataManager, long settingManager, Path dir) throws Exception {
    Path file = dir.resolve("letters.tokens");
    byte[] blob = letterTokens();
    Files.write(file, blob);
    try (FileInputStream in = new FileInputStream(file.toFile())) {
      check(DataManagerImpl.nativeEnrollDataFd(dataManager, "tokens", 4, in.getFD(), 0,
          blob.length), "tokens enrolled by descriptor");
    }
    check(SettingManagerImpl.nativeEnrollSetting(settingManager, "s", "u", 20, TOKENS_SETTING),
        "token dictionary setting");
  }

  static String describe(MutableDictionaryAccessorInterface.Entry entry) {
    return Arrays.toString(entry.tokens) + Arrays.toString(entry.languageIds) + " " + entry.value
        + " " + entry.count + " " + entry.modified + " " + entry.keyFlag + " " + entry.keyKind;
  }

  static List<String> describeAll(MutableDictionaryAccessorInterface.Entry[] entries) {
    List<String> out = new ArrayList<>();
    for (MutableDictionaryAccessorInterface.Entry entry : entries) out.add(describe(entry));
    out.sort(null);
    return out;
  }

  static boolean registered(Method method) throws Exception {
    try {
      invoke(method, arguments(method, 0, false));
      return true;
    } catch (AssertionError e) {
      if (e.getCause() instanceof UnsatisfiedLinkError) return false;
      throw e;
    }
  }

  // ---- Cases

  /** Every native of the committed list is registered and callable with a null handle. */
  static void registration() throws Exception {
    int linked = 0;
    for (String[] row : committedNatives()) {
      Method method = nativeMethod(row[0], row[1], row[2]);
      check(Modifier.isStatic(method.getModifiers()) && Modifier.isNative(method.getModifiers()),
          row[1] + " is a static native");
      if (row[1].equals("nativeCreateEngineFactory")) {
        ++linked;
        continue;
      }
      check(registered(method), row[0] + "." + row[1] + row[2] + " is registered");
      ++linked;
    }
    checkEquals(112, linked, "registered natives");
  }

  static void initTwice() throws Exception {
    check(EngineFactory.initJNI() == JNI_VERSION_1_4, "a second initJNI answers JNI 1.4");
    checkEquals("é中", JniTestNatives.echo("é中"), "strings after a second initJNI");
    long factory = EngineFactory.nativeCreateEngineFactory();
    check(factory != 0, "a factory after a second initJNI");
    EngineFactory.nativeDeleteEngineFactory(factory);
    // Without String support the conversions fail cleanly: no string, no exception.
    EngineFactory.deinitJNI();
    checkEquals(null, JniTestNatives.echo("text"), "no String support: no string");
    checkEquals(null, JniTestNatives.utf8Bytes("text"), "no String support: no bytes");
    EngineFactory.deinitJNI();
    check(EngineFactory.initJNI() == JNI_VERSION_1_4, "initJNI after deinitJNI");
    checkEquals("back", JniTestNatives.echo("back"), "strings after initJNI again");
  }

  static void strings() throws Exception {
    String[] cases = {"", "ASCII text", "é", "中文", "😀", "a\u0000b", "mixed é 中 😀 end"};
    for (String text : cases) {
      checkEquals(text, JniTestNatives.echo(text), "round trip of " + text);
      check(Arrays.equals(text.getBytes(StandardCharsets.UTF_8), JniTestNatives.utf8Bytes(text)),
          "UTF-8 bytes of " + text);
    }
    check(Arrays.equals("unchanged".getBytes(StandardCharsets.UTF_8),
        JniTestNatives.utf8Bytes(null)), "a null string leaves the native string unchanged");
    checkEquals("", JniTestNatives.echo(null), "a null string converts to an empty one");
  }

  /** Each native, with handle 0 and with handles never issued (or of another kind). */
  static void nullHandles() throws Exception {
    long factory = EngineFactory.nativeCreateEngineFactory();
    long dataManager = EngineFactory.nativeGetDataManager(factory);
    long settingManager = EngineFactory.nativeGetSettingManager(factory);
    long accessor = JniTestNatives.newFakeAccessor(0, 3, true);
    // Never issued, and the factory's own address in other longs (not sign-extended from 32 bits
    // on a 32-bit build).
    long[] handles = {
      0, 0x7654321L, -1L, Long.MIN_VALUE, factory + 1, factory ^ (1L << 40), factory ^ (1L << 63),
    };
    int calls = 0;
    for (String[] row : committedNatives()) {
      if (row[1].equals("nativeCreateEngineFactory")
          || row[1].equals("nativeLoadBuiltInSettingScheme")) {
        continue;
      }
      Method method = nativeMethod(row[0], row[1], row[2]);
      List<Long> bad = new ArrayList<>();
      for (long handle : handles) bad.add(handle);
      // Handles of the other kinds.
      switch (row[0]) {
        case "EngineFactory": bad.add(dataManager); bad.add(accessor); break;
        case "DataManagerImpl": bad.add(factory); bad.add(settingManager); break;
        case "SettingManagerImpl": bad.add(factory); bad.add(dataManager); break;
        case "HmmEngineInterfaceImpl": bad.add(factory); bad.add(accessor); break;
        default: bad.add(factory); bad.add(dataManager); break;
      }
      for (long handle : bad) {
        for (boolean live : new boolean[] {false, true}) {
          Object answer = invoke(method, arguments(method, handle, live));
          checkEquals(nullAnswer(row[1], method.getReturnType()), answer,
              row[0] + "." + row[1] + " on handle " + handle + (live ? " with arguments" : ""));
          checkEquals(dataManager, EngineFactory.nativeGetDataManager(factory),
              "the factory is intact after " + row[1] + " on handle " + handle);
          ++calls;
        }
      }
    }
    check(calls > 1000, "the table ran: " + calls);
    checkEquals(0, JniTestNatives.fakeAccessorCalls(accessor), "the fake was never reached");
    check(EngineFactory.nativeGetDataManager(factory) == dataManager, "the factory is intact");
    MutableDictionaryAccessorInterfaceImpl.nativeClose(accessor);
    EngineFactory.nativeDeleteEngineFactory(factory);
  }

  static void factoryAndManagers() throws Exception {
    long factory = EngineFactory.nativeCreateEngineFactory();
    check(factory != 0, "a factory");
    long dataManager = EngineFactory.nativeGetDataManager(factory);
    long settingManager = EngineFactory.nativeGetSettingManager(factory);
    check(dataManager != 0 && settingManager != 0 && dataManager != settingManager,
        "two managers");
    for (int i = 0; i < 3; ++i) {
      checkEquals(dataManager, EngineFactory.nativeGetDataManager(factory), "same data manager");
      checkEquals(settingManager, EngineFactory.nativeGetSettingManager(factory),
          "same setting manager");
    }
    long other = EngineFactory.nativeCreateEngineFactory();
    check(other != factory && EngineFactory.nativeGetDataManager(other) != dataManager,
        "a second factory has its own managers");
    // Any null string: no accessor.
    String[][] nulls = {{null, "u", "d"}, {"s", null, "d"}, {"s", "u", null}, {null, null, null}};
    for (String[] strings : nulls) {
      checkEquals(0L, EngineFactory.nativeCreateMutableDictionaryAccessor(factory, strings[0],
          strings[1], strings[2]), "no accessor with a null string");
    }
    long accessor = EngineFactory.nativeCreateMutableDictionaryAccessor(factory, "s", "u", "d");
    check(accessor != 0, "an accessor");
    // A factory with a live accessor is kept (and logs an ERROR).
    EngineFactory.nativeDeleteEngineFactory(factory);
    checkEquals(dataManager, EngineFactory.nativeGetDataManager(factory), "the factory lives on");
    MutableDictionaryAccessorInterfaceImpl.nativeClose(accessor);
    MutableDictionaryAccessorInterfaceImpl.nativeClose(accessor);
    // An engine (without settings: it answers neutrally) keeps its factory alive too.
    long engine = EngineFactory.nativeCreateEngine(factory, null, null);
    check(engine != 0, "an engine");
    checkEquals(0, HmmEngineInterfaceImpl.nativeGetCandidateCount(engine), "no candidates");
    EngineFactory.nativeDeleteEngineFactory(factory);
    checkEquals(dataManager, EngineFactory.nativeGetDataManager(factory), "kept for its engine");
    HmmEngineInterfaceImpl.nativeClose(engine);
    EngineFactory.nativeDeleteEngineFactory(factory);
    checkEquals(0L, EngineFactory.nativeGetDataManager(factory), "the deleted factory is gone");
    check(!DataManagerImpl.nativeEnrollEmptyData(dataManager, "x", 4),
        "its data manager is gone with it");
    EngineFactory.nativeDeleteEngineFactory(factory);
    EngineFactory.nativeDeleteEngineFactory(other);
  }

  static void enrolmentShapes() throws Exception {
    Path dir = Files.createTempDirectory("hmm_jni_enrol");
    long factory = EngineFactory.nativeCreateEngineFactory();
    long dataManager = EngineFactory.nativeGetDataManager(factory);
    long settingManager = EngineFactory.nativeGetSettingManager(factory);
    enrolLetterTokens(dataManager, settingManager, dir);
    // The descriptor was closed after the call: the manager reads its own duplicate.
    checkEquals(1, DataManagerImpl.nativeGetTokenCategoryFromDataId(dataManager, "tokens"),
        "token category of the descriptor enrolment");
    Path file = dir.resolve("letters.tokens");
    check(DataManagerImpl.nativeEnrollDataFile(dataManager, "by_path", 4, file.toString()),
        "enrolment by path");
    checkEquals(1, DataManagerImpl.nativeGetTokenCategoryFromDataId(dataManager, "by_path"),
        "token category of the path enrolment");
    // A path that does not exist is enrolled; it fails when used.
    check(DataManagerImpl.nativeEnrollDataFile(dataManager, "missing", 4,
        dir.resolve("missing").toString()), "a missing path is enrolled");
    checkEquals(-2, DataManagerImpl.nativeGetTokenCategoryFromDataId(dataManager, "missing"),
        "a missing path has no object");
    // The empty shapes, with and without the extra integer.
    check(DataManagerImpl.nativeEnrollEmptyMutableDict(dataManager, "user", 23, 3),
        "an empty user dictionary");
    checkEquals(3, DataManagerImpl.nativeGetTokenCategoryFromDataId(dataManager, "user"),
        "the extra integer is the new dictionary's category");
    check(DataManagerImpl.nativeEnrollEmptyData(dataManager, "empty", 4), "empty data");
    checkEquals(-2, DataManagerImpl.nativeGetTokenCategoryFromDataId(dataManager, "empty"),
        "empty data makes no token dictionary");
    check(!DataManagerImpl.nativeEnrollEmptyData(dataManager, "none", 0), "data type 0");
    // Descriptor shapes the manager refuses, and a null descriptor.
    try (FileInputStream in = new FileInputStream(file.toFile())) {
      check(!DataManagerImpl.nativeEnrollDataFd(dataManager, "fd0", 4, in.getFD(), 0, 0),
          "length 0");
      check(!DataManagerImpl.nativeEnrollDataFd(dataManager, "fd0", 4, in.getFD(), -1, 8),
          "negative offset");
      check(DataManagerImpl.nativeEnrollMutableDictFd(dataManager, "fd_user", 23, in.getFD(), 0,
          8, 2), "a user dictionary by descriptor");
    }
    check(!DataManagerImpl.nativeEnrollDataFd(dataManager, "fd1", 4, null, 0, 8),
        "a null FileDescriptor");
    // Withdrawal.
    check(DataManagerImpl.nativeWithdrawData(dataManager, "by_path"), "withdrawn");
    checkEquals(-2, DataManagerImpl.nativeGetTokenCategoryFromDataId(dataManager, "by_path"),
        "withdrawn data is gone");
    check(!DataManagerImpl.nativeWithdrawData(dataManager, "by_path"), "withdrawn twice");
    // Schemes: empty and null arrays make no call; bytes that do not parse are refused.
    check(!DataManagerImpl.nativeEnrollDataScheme(dataManager, new byte[0]), "empty scheme");
    check(!DataManagerImpl.nativeEnrollDataScheme(dataManager, null), "null scheme");
    check(!DataManagerImpl.nativeWithdrawDataScheme(dataManager, new byte[0]), "empty scheme");
    check(!DataManagerImpl.nativeEnrollDataScheme(dataManager, new byte[] {(byte) 0xff}),
        "a scheme that does not parse");
    EngineFactory.nativeDeleteEngineFactory(factory);
  }

  static void builtInBlobs() throws Exception {
    String library = "libhmm_jni_library_blob.so";
    byte[] libraryBytes = Files.readAllBytes(testdata("jni_library_blob.bin"));
    byte[] processBytes = Files.readAllBytes(testdata("jni_process_blob.bin"));
    long factory = EngineFactory.nativeCreateEngineFactory();
    long dataManager = EngineFactory.nativeGetDataManager(factory);
    check(!JniTestNatives.isLibraryLoaded(library), "the bundle library is not loaded yet");
    check(DataManagerImpl.nativeEnrollBuiltInData(dataManager, "blob", 4, "jni_library_blob_bin",
        library), "a blob of a bundle library");
    check(JniTestNatives.isLibraryLoaded(library), "the enrolled chunk keeps its library loaded");
    check(DataManagerImpl.nativeWithdrawData(dataManager, "blob"), "withdrawn");
    check(!JniTestNatives.isLibraryLoaded(library), "the library goes with the chunk");
    check(DataManagerImpl.nativeEnrollBuiltInData(dataManager, "process", 4,
        "jni_process_blob_bin", ""), "a blob of the whole process");
    // A named library that does not open, or a name with a directory, finds nothing: the blob
    // is not looked for in the whole process.
    for (String refused : new String[] {"libhmm_no_such_library.so", "/abs/lib.so", "../x.so",
                                        "./x.so"}) {
      check(!DataManagerImpl.nativeEnrollBuiltInData(dataManager, "process2", 4,
          "jni_process_blob_bin", refused), "enrolment through library " + refused);
      checkEquals(null, SettingManagerImpl.nativeLoadBuiltInSettingScheme(0,
          "jni_process_blob_bin", refused), "setting scheme through library " + refused);
    }
    check(!DataManagerImpl.nativeWithdrawData(dataManager, "process2"), "nothing enrolled");
    check(!DataManagerImpl.nativeEnrollBuiltInData(dataManager, "none", 4, "jni_no_such_blob",
        library), "a blob that does not exist");
    check(!DataManagerImpl.nativeEnrollBuiltInData(dataManager, "none", 4, "jni_library_blob_bin",
        ""), "a library's blob is not in the whole process");
    check(!DataManagerImpl.nativeEnrollBuiltInDataScheme(dataManager, "jni_no_such_blob", ""),
        "a missing scheme blob");
    // The setting scheme blob comes back as its bytes, whatever the handle.
    check(Arrays.equals(processBytes,
        SettingManagerImpl.nativeLoadBuiltInSettingScheme(0, "jni_process_blob_bin", "")),
        "process blob bytes, handle 0");
    check(Arrays.equals(libraryBytes,
        SettingManagerImpl.nativeLoadBuiltInSettingScheme(dataManager, "jni_library_blob_bin",
            library)), "library blob bytes");
    checkEquals(null, SettingManagerImpl.nativeLoadBuiltInSettingScheme(0, "jni_no_such_blob",
        library), "a missing blob");
    checkEquals(null, SettingManagerImpl.nativeLoadBuiltInSettingScheme(0, null, null),
        "no names");
    check(!JniTestNatives.isLibraryLoaded(library), "the lookups close the library");
    EngineFactory.nativeDeleteEngineFactory(factory);
  }

  static void settings() throws Exception {
    long factory = EngineFactory.nativeCreateEngineFactory();
    long settingManager = EngineFactory.nativeGetSettingManager(factory);
    check(SettingManagerImpl.nativeEnrollSetting(settingManager, "s", "u", 20, TOKENS_SETTING),
        "a setting");
    check(SettingManagerImpl.nativeEnrollSetting(settingManager, null, null, 21, null),
        "null strings are empty ones");
    check(!SettingManagerImpl.nativeEnrollSetting(settingManager, "s", "u", 0, "x"), "type 0");
    check(!SettingManagerImpl.nativeEnrollSettingScheme(settingManager, "s", "u", new byte[0]),
        "an empty scheme");
    check(!SettingManagerImpl.nativeEnrollSettingScheme(settingManager, "s", "u", null),
        "a null scheme");
    check(!SettingManagerImpl.nativeEnrollSettingScheme(settingManager, "s", "u",
        new byte[] {(byte) 0xff}), "a scheme that does not parse");
    EngineFactory.nativeDeleteEngineFactory(factory);
  }

  static void accessorEntries() throws Exception {
    Path dir = Files.createTempDirectory("hmm_jni_accessor");
    long factory = EngineFactory.nativeCreateEngineFactory();
    long dataManager = EngineFactory.nativeGetDataManager(factory);
    long settingManager = EngineFactory.nativeGetSettingManager(factory);
    enrolLetterTokens(dataManager, settingManager, dir);
    check(DataManagerImpl.nativeEnrollEmptyMutableDict(dataManager, "user", 23, 0), "user dict");
    long accessor = EngineFactory.nativeCreateMutableDictionaryAccessor(factory, "s", "u", "user");
    check(accessor != 0, "an accessor");
    MutableDictionaryAccessorInterfaceImpl.nativeRefreshData(accessor);
    checkEquals(0, MutableDictionaryAccessorInterfaceImpl.nativeGetDictionarySize(accessor),
        "empty at first");
    check(MutableDictionaryAccessorInterfaceImpl.nativeInsertOrUpdate(accessor,
        new String[] {"a", "b"}, new int[] {1, 1}, "AB", 3, true, true), "insert with ids");
    check(MutableDictionaryAccessorInterfaceImpl.nativeInsertOrUpdate(accessor,
        new String[] {"c"}, "C", 2, false), "insert without ids");
    check(MutableDictionaryAccessorInterfaceImpl.nativeAddCount(accessor,
        new String[] {"d", "e"}, "Dé", 4), "add count");
    // A null token: false, nothing touched.
    check(!MutableDictionaryAccessorInterfaceImpl.nativeInsertOrUpdate(accessor,
        new String[] {"x", null}, "X", 1, true), "a null token");
    check(!MutableDictionaryAccessorInterfaceImpl.nativeAddCount(accessor,
        new String[] {null}, new int[] {1}, "X", 1, true), "a null token with ids");
    checkEquals(3, MutableDictionaryAccessorInterfaceImpl.nativeGetDictionarySize(accessor),
        "three entries");
    checkEquals(9, MutableDictionaryAccessorInterfaceImpl.nativeGetDictionaryCount(accessor),
        "counts 3 + 2 + 4");
    MutableDictionaryAccessorInterfaceImpl.nativeSetLastSyncTime(accessor, 1L << 40);
    checkEquals(1L << 40, MutableDictionaryAccessorInterfaceImpl.nativeGetLastSyncTime(accessor),
        "64-bit sync time");
    MutableDictionaryAccessorInterface.Entry[] all =
        MutableDictionaryAccessorInterfaceImpl.nativeExportAllEntries(accessor);
    MutableDictionaryAccessorInterface.Entry[] modified =
        MutableDictionaryAccessorInterfaceImpl.nativeExportAllModifiedEntries(accessor);
    checkEquals(Arrays.asList("[a, b][1, 1] AB 3 true true 0", "[c][1] C 2 false true 0",
        "[d, e][1, 1] Dé 4 true true 0"), describeAll(all), "all entries");
    checkEquals(Arrays.asList("[a, b][1, 1] AB 3 true true 0", "[d, e][1, 1] Dé 4 true true 0"),
        describeAll(modified), "modified entries");
    check(MutableDictionaryAccessorInterfaceImpl.nativeMarkAsUnmodified(accessor,
        new String[] {"a", "b"}, new int[] {1, 1}, "AB"), "mark as unmodified");
    checkEquals(1, MutableDictionaryAccessorInterfaceImpl.nativeExportAllModifiedEntries(
        accessor).length, "one modified entry left");
    check(MutableDictionaryAccessorInterfaceImpl.nativeDecreaseCount(accessor,
        new String[] {"c"}, "C", 1), "decrease");
    check(MutableDictionaryAccessorInterfaceImpl.nativeRemoveByTokenAndValue(accessor,
        new String[] {"d", "e"}, "Dé"), "remove by token and value");
    // A decrease is a modification; a removal keeps a modified entry of count 0 to sync.
    checkEquals(Arrays.asList("[a, b][1, 1] AB 3 false true 0", "[c][1] C 1 true true 0",
        "[d, e][1, 1] Dé 0 true true 0"),
        describeAll(MutableDictionaryAccessorInterfaceImpl.nativeExportAllEntries(accessor)),
        "after the edits");
    check(MutableDictionaryAccessorInterfaceImpl.nativeClear(accessor), "clear");
    checkEquals(0, MutableDictionaryAccessorInterfaceImpl.nativeExportAllEntries(accessor).length,
        "an empty export is an empty array");
    MutableDictionaryAccessorInterfaceImpl.nativeClose(accessor);
    checkEquals(0, MutableDictionaryAccessorInterfaceImpl.nativeGetDictionarySize(accessor),
        "a closed accessor answers 0");
    EngineFactory.nativeDeleteEngineFactory(factory);
  }

  /** The words of a killed save's dictionary: three letters each. */
  private static final int KILLED_SAVE_WORDS = 3000;

  /**
   * Not a test of its own: the child process of AccessorKilledSaves. Fills a dictionary and saves
   * it to user.dict in the directory hmm.killedSaveDir, over and over, until it is killed.
   */
  static void accessorSavesUntilKilled() throws Exception {
    Path dir = Paths.get(System.getProperty("hmm.killedSaveDir"));
    long factory = EngineFactory.nativeCreateEngineFactory();
    long dataManager = EngineFactory.nativeGetDataManager(factory);
    enrolLetterTokens(dataManager, EngineFactory.nativeGetSettingManager(factory), dir);
    check(DataManagerImpl.nativeEnrollEmptyMutableDict(dataManager, "user", 23, 0), "user dict");
    long accessor = EngineFactory.nativeCreateMutableDictionaryAccessor(factory, "s", "u", "user");
    for (int i = 0; i < KILLED_SAVE_WORDS; ++i) {
      String[] letters = {String.valueOf((char) ('a' + i / 676 % 26)),
          String.valueOf((char) ('a' + i / 26 % 26)), String.valueOf((char) ('a' + i % 26))};
      check(MutableDictionaryAccessorInterfaceImpl.nativeInsertOrUpdate(accessor, letters,
          String.join("", letters), 1, true), "insert");
    }
    String file = dir.resolve("user.dict").toString();
    for (;;) MutableDictionaryAccessorInterfaceImpl.nativePersist(accessor, file);
  }

  /** The files of `dir` whose names start with `prefix`. */
  static int filesStartingWith(Path dir, String prefix) {
    int count = 0;
    String[] names = dir.toFile().list();
    if (names == null) return 0;
    for (String name : names) count += name.startsWith(prefix) ? 1 : 0;
    return count;
  }

  /**
   * A process killed (SIGKILL) in the middle of a save leaves its temporary beside the file; the
   * next save, of another process, removes it, and so does the next start's load: after three
   * such kills no temporary is left.
   */
  static void accessorKilledSaves() throws Exception {
    Path dir = Files.createTempDirectory("hmm_jni_killed");
    Path file = dir.resolve("user.dict");
    String java = Paths.get(System.getProperty("java.home"), "bin", "java").toString();
    List<Long> killed = new ArrayList<>();
    for (int attempt = 0; attempt < 30 && killed.size() < 3; ++attempt) {
      Process child = new ProcessBuilder(java, "-Xmx256m", "-XX:TieredStopAtLevel=1",
          "-Djava.library.path=" + System.getProperty("java.library.path"),
          "-Dhmm.library=" + System.getProperty("hmm.library"),
          "-Dhmm.testNatives=" + System.getProperty("hmm.testNatives"),
          "-Dhmm.testdata=" + System.getProperty("hmm.testdata"),
          "-Dhmm.killedSaveDir=" + dir, "-cp", System.getProperty("java.class.path"),
          JavaEngineBridgeTest.class.getName(), "AccessorSavesUntilKilled")
          .redirectErrorStream(true)
          .redirectOutput(ProcessBuilder.Redirect.DISCARD)
          .start();
      String own = "user.dict.tmp." + child.pid() + ".";
      long deadline = System.nanoTime() + 120_000_000_000L;
      boolean saving = false;
      while (!saving && child.isAlive() && System.nanoTime() < deadline) {
        // Once one save is whole, a temporary of the child's is a save in progress.
        saving = Files.exists(file) && filesStartingWith(dir, own) > 0;
      }
      child.destroyForcibly();
      child.waitFor();
      check(saving, "the child saves (exit " + child.exitValue() + ")");
      if (filesStartingWith(dir, own) == 0) continue;  // killed between two saves
      killed.add(child.pid());
      // The child's own save removed what the one before it left.
      checkEquals(1, filesStartingWith(dir, "user.dict.tmp."), "the temporaries after a kill");
    }
    checkEquals(3, killed.size(), "saves killed part way");
    // The next start reads the last whole save and leaves no temporary.
    long factory = EngineFactory.nativeCreateEngineFactory();
    long dataManager = EngineFactory.nativeGetDataManager(factory);
    enrolLetterTokens(dataManager, EngineFactory.nativeGetSettingManager(factory), dir);
    check(DataManagerImpl.nativeEnrollDataFile(dataManager, "user", 23, file.toString()),
        "enrolled by path");
    long accessor = EngineFactory.nativeCreateMutableDictionaryAccessor(factory, "s", "u", "user");
    checkEquals(KILLED_SAVE_WORDS,
        MutableDictionaryAccessorInterfaceImpl.nativeGetDictionarySize(accessor),
        "the last whole save");
    checkEquals(0, filesStartingWith(dir, "user.dict.tmp."), "temporaries after the next start");
    MutableDictionaryAccessorInterfaceImpl.nativeClose(accessor);
    EngineFactory.nativeDeleteEngineFactory(factory);
  }

  static void accessorPersist() throws Exception {
    Path dir = Files.createTempDirectory("hmm_jni_persist");
    long factory = EngineFactory.nativeCreateEngineFactory();
    long dataManager = EngineFactory.nativeGetDataManager(factory);
    long settingManager = EngineFactory.nativeGetSettingManager(factory);
    enrolLetterTokens(dataManager, settingManager, dir);
    check(DataManagerImpl.nativeEnrollEmptyMutableDict(dataManager, "user", 23, 0), "user dict");
    long accessor = EngineFactory.nativeCreateMutableDictionaryAccessor(factory, "s", "u", "user");
    check(MutableDictionaryAccessorInterfaceImpl.nativeInsertOrUpdate(accessor,
        new String[] {"h", "i"}, new int[] {1, 1}, "hi", 5, true, true), "insert");
    check(MutableDictionaryAccessorInterfaceImpl.nativeInsertOrUpdate(accessor,
        new String[] {"o", "k"}, "ok", 2, false), "insert without ids");
    MutableDictionaryAccessorInterfaceImpl.nativeSetLastSyncTime(accessor, 77);
    Path file = dir.resolve("user.dict");
    check(MutableDictionaryAccessorInterfaceImpl.nativePersist(accessor, file.toString()),
        "persist");
    byte[] saved = Files.readAllBytes(file);
    check(saved.length > 0, "a file was written");
    // Re-enrolled by path and by descriptor: the same entries come back.
    List<String> before =
        describeAll(MutableDictionaryAccessorInterfaceImpl.nativeExportAllEntries(accessor));
    check(DataManagerImpl.nativeEnrollDataFile(dataManager, "again", 23, file.toString()),
        "re-enrolled by path");
    long again = EngineFactory.nativeCreateMutableDictionaryAccessor(factory, "s", "u", "again");
    checkEquals(before,
        describeAll(MutableDictionaryAccessorInterfaceImpl.nativeExportAllEntries(again)),
        "the re-enrolled export");
    checkEquals(77L, MutableDictionaryAccessorInterfaceImpl.nativeGetLastSyncTime(again),
        "the sync time came back");
    try (FileInputStream in = new FileInputStream(file.toFile())) {
      check(DataManagerImpl.nativeEnrollMutableDictFd(dataManager, "by_fd", 23, in.getFD(), 0,
          saved.length, 0), "re-enrolled by descriptor");
    }
    long byFd = EngineFactory.nativeCreateMutableDictionaryAccessor(factory, "s", "u", "by_fd");
    checkEquals(before,
        describeAll(MutableDictionaryAccessorInterfaceImpl.nativeExportAllEntries(byFd)),
        "the descriptor export");
    // A save that cannot finish leaves the old file as it was.
    check(MutableDictionaryAccessorInterfaceImpl.nativeAddCount(accessor, new String[] {"m"},
        "more", 1), "another edit");
    // (Its target is a directory, which the finished temporary file cannot replace.)
    Path blocked = dir.resolve("blocked.dict");
    Files.createDirectory(blocked);
    Files.createFile(blocked.resolve("inside"));
    check(!MutableDictionaryAccessorInterfaceImpl.nativePersist(accessor, blocked.toString()),
        "a failed persist");
    check(Files.exists(blocked.resolve("inside")), "the target is as it was");
    check(Arrays.equals(saved, Files.readAllBytes(file)), "the old file is intact");
    for (String name : dir.toFile().list()) {
      check(!name.contains(".tmp"), "no temporary file is left: " + name);
    }
    check(!MutableDictionaryAccessorInterfaceImpl.nativePersist(accessor,
        dir.resolve("no_dir").resolve("user.dict").toString()), "a path that cannot be opened");
    check(!MutableDictionaryAccessorInterfaceImpl.nativePersist(accessor, null), "a null path");
    for (long handle : new long[] {accessor, again, byFd}) {
      MutableDictionaryAccessorInterfaceImpl.nativeClose(handle);
    }
    EngineFactory.nativeDeleteEngineFactory(factory);
    checkEquals(0L, EngineFactory.nativeGetDataManager(factory), "the factory is deleted");
  }

  static void fakeAccessor() throws Exception {
    long[][] counts = {
      {5, 5}, {(1L << 32) + 5, 5}, {1L << 31, Integer.MIN_VALUE}, {(1L << 32) - 1, -1},
      {Integer.MAX_VALUE, Integer.MAX_VALUE},
    };
    for (long[] c : counts) {
      long accessor = JniTestNatives.newFakeAccessor(0, c[0], true);
      checkEquals((int) c[1], MutableDictionaryAccessorInterfaceImpl.nativeGetDictionaryCount(
          accessor), "low 32 bits of " + c[0]);
      MutableDictionaryAccessorInterfaceImpl.nativeClose(accessor);
    }
    long succeeds = JniTestNatives.newFakeAccessor(0, 0, true);
    long fails = JniTestNatives.newFakeAccessor(0, 0, false);
    checkEquals(0, MutableDictionaryAccessorInterfaceImpl.nativeExportAllEntries(succeeds).length,
        "true with no entries: an empty array");
    checkEquals(null, MutableDictionaryAccessorInterfaceImpl.nativeExportAllModifiedEntries(fails),
        "false: null");
    // The fake's persist answers false: the file is never replaced.
    Path dir = Files.createTempDirectory("hmm_jni_fake");
    Path file = dir.resolve("kept");
    Files.write(file, "old".getBytes(StandardCharsets.UTF_8));
    check(!MutableDictionaryAccessorInterfaceImpl.nativePersist(fails, file.toString()),
        "a failed persist");
    checkEquals("old", new String(Files.readAllBytes(file), StandardCharsets.UTF_8),
        "the file is kept");
    check(!new File(file + ".tmp").exists(), "no temporary file is left");
    int calls = JniTestNatives.fakeAccessorCalls(succeeds);
    // Conversion failures make no accessor call.
    check(!MutableDictionaryAccessorInterfaceImpl.nativeInsertOrUpdate(succeeds,
        new String[] {"a", null}, new int[] {1, 1}, "v", 1, true, true), "null token");
    check(!MutableDictionaryAccessorInterfaceImpl.nativeRemoveByTokenAndValue(succeeds,
        new String[] {null}, "v"), "null token");
    checkEquals(calls, JniTestNatives.fakeAccessorCalls(succeeds), "no call reached the fake");
    // Null arrays are empty lists, a null value the empty string.
    check(MutableDictionaryAccessorInterfaceImpl.nativeInsertOrUpdate(succeeds, null, null, null,
        1, true, true), "null arrays");
    checkEquals(calls + 1, JniTestNatives.fakeAccessorCalls(succeeds), "that call reached it");
    MutableDictionaryAccessorInterfaceImpl.nativeClose(succeeds);
    MutableDictionaryAccessorInterfaceImpl.nativeClose(fails);
    checkEquals(-1, JniTestNatives.fakeAccessorCalls(succeeds), "closed");
  }

  /** Run without SettingManagerImpl on the class path. */
  static void missingClass() throws Exception {
    boolean thrown = false;
    try {
      EngineFactory.initJNI();
    } catch (NoClassDefFoundError e) {
      thrown = e.getMessage().contains("SettingManagerImpl");
    }
    check(thrown, "initJNI leaves NoClassDefFoundError of SettingManagerImpl pending");
    long factory = EngineFactory.nativeCreateEngineFactory();
    long dataManager = EngineFactory.nativeGetDataManager(factory);
    check(DataManagerImpl.nativeEnrollEmptyMutableDict(dataManager, "user", 23, 2),
        "the data manager's natives were registered");
    boolean unlinked = false;
    try {
      MutableDictionaryAccessorInterfaceImpl.nativeGetDictionarySize(0);
    } catch (UnsatisfiedLinkError e) {
      unlinked = true;
    }
    check(unlinked, "the classes after the missing one have no natives");
    EngineFactory.nativeDeleteEngineFactory(factory);
  }
}
