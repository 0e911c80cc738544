package com.kestro.android.testing;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;

/**
 * Runs one case of a JVM test class over the library: case "FooBar" is the class's static method
 * fooBar(). Loads the library named by the hmm.library property, then the test natives' library
 * (hmm.testNatives) beside it, prints "PASSED name", or "FAILED name: ..." with the stack trace
 * and exits 1.
 */
public final class JniTestRunner {
  private JniTestRunner() {}

  /** What runs before every case, given the case's name. */
  public interface Before {
    void run(String name) throws Exception;
  }

  public static void run(Class<?> tests, String[] args) {
    run(tests, args, name -> {});
  }

  public static void run(Class<?> tests, String[] args, Before before) {
    System.load(System.getProperty("hmm.library"));
    // The JniTestNatives classes' natives: a library of their own, which calls into the first.
    System.load(System.getProperty("hmm.testNatives"));
    if (args.length == 0) fail("(no case)", new IllegalArgumentException("no case name given"));
    String name = args[0];
    try {
      before.run(name);
      caseMethod(tests, name).invoke(null);
    } catch (InvocationTargetException e) {
      fail(name, e.getCause());
    } catch (Throwable t) {
      fail(name, t);
    }
    System.out.println("PASSED " + name);
  }

  private static Method caseMethod(Class<?> tests, String name) {
    String method = Character.toLowerCase(name.charAt(0)) + name.substring(1);
    try {
      Method found = tests.getDeclaredMethod(method);
      if (Modifier.isStatic(found.getModifiers())) {
        found.setAccessible(true);
        return found;
      }
    } catch (NoSuchMethodException e) {
      // Falls through to the error below.
    }
    throw new IllegalArgumentException("no case " + name);
  }

  private static void fail(String name, Throwable t) {
    System.out.println("FAILED " + name + ": " + t);
    t.printStackTrace(System.out);
    System.exit(1);
  }

  public static void check(boolean condition, String what) {
    if (!condition) throw new AssertionError(what);
  }

  public static void checkEquals(Object expected, Object actual, String what) {
    if (expected == null ? actual != null : !expected.equals(actual)) {
      throw new AssertionError(what + ": expected <" + expected + "> but was <" + actual + ">");
    }
  }
}
