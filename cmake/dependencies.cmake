# Every dependency is a Debian package installed by scripts/install-deps.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(PROTOBUF_LITE REQUIRED IMPORTED_TARGET protobuf-lite)
find_program(PROTOC_EXECUTABLE protoc REQUIRED)
pkg_check_modules(MARISA REQUIRED IMPORTED_TARGET marisa)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)

# JNI headers only: the library is loaded by a JVM and never links libjvm. Found directly rather
# than through FindJNI, which also demands AWT, absent from the headless JDK.
set(HMM_JAVA_HOME "$ENV{JAVA_HOME}")
if(NOT HMM_JAVA_HOME)
  set(HMM_JAVA_HOME /usr/lib/jvm/default-java)
endif()
find_path(HMM_JNI_INCLUDE_DIR jni.h PATHS "${HMM_JAVA_HOME}/include" NO_DEFAULT_PATH REQUIRED)
find_path(HMM_JNI_MD_INCLUDE_DIR jni_md.h PATHS "${HMM_JNI_INCLUDE_DIR}/linux" NO_DEFAULT_PATH
          REQUIRED)
add_library(hmm_jni_headers INTERFACE)
target_include_directories(hmm_jni_headers SYSTEM INTERFACE "${HMM_JNI_INCLUDE_DIR}"
                           "${HMM_JNI_MD_INCLUDE_DIR}")

# Debian's android-liblog: the real __android_log_write, printing to standard error on this host.
set(HMM_LIBLOG_DIR "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android")
find_library(ANDROID_LOG_LIBRARY NAMES log PATHS "${HMM_LIBLOG_DIR}" NO_DEFAULT_PATH REQUIRED)
find_path(ANDROID_LOG_INCLUDE_DIR android/log.h PATHS /usr/include/android NO_DEFAULT_PATH REQUIRED)
add_library(hmm_android_log INTERFACE)
target_include_directories(hmm_android_log SYSTEM INTERFACE "${ANDROID_LOG_INCLUDE_DIR}")
target_link_libraries(hmm_android_log INTERFACE "${ANDROID_LOG_LIBRARY}")
target_link_options(hmm_android_log INTERFACE "LINKER:-rpath,${HMM_LIBLOG_DIR}")

if(HMM_TESTS OR HMM_FUZZ)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# Oracles of tests and benchmarks only, never linked into the library: zlib's crc32 and
# libfarmhash (the published FarmHash).
if(HMM_TESTS OR HMM_BENCH)
  find_package(ZLIB REQUIRED)
endif()
if(HMM_TESTS)
  find_library(FARMHASH_LIBRARY NAMES libfarmhash.so farmhash REQUIRED)
  find_path(FARMHASH_INCLUDE_DIR farmhash.h REQUIRED)
  add_library(hmm_farmhash_oracle INTERFACE)
  target_include_directories(hmm_farmhash_oracle SYSTEM INTERFACE "${FARMHASH_INCLUDE_DIR}")
  target_link_libraries(hmm_farmhash_oracle INTERFACE "${FARMHASH_LIBRARY}")
endif()
if(HMM_BENCH)
  find_package(benchmark REQUIRED)
  # SQLite: the reference of the user dictionary benchmark.
  pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
  # zinnia and its Simplified Chinese model: the reference of the handwriting recognizer
  # benchmark (64-bit only; the 32-bit build has no benchmarks).
  pkg_check_modules(ZINNIA REQUIRED IMPORTED_TARGET zinnia)
endif()
