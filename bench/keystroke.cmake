# Keystrokes over the engine data kit beside librime (pinyin) and aspell's suggest (English),
# linked into this benchmark only.
pkg_check_modules(RIME REQUIRED IMPORTED_TARGET rime)
find_library(HMM_ASPELL_LIBRARY aspell REQUIRED)
find_path(HMM_ASPELL_INCLUDE_DIR aspell.h REQUIRED)
hmm_benchmark(keystroke SOURCES ${CMAKE_CURRENT_LIST_DIR}/keystroke_bench.cc
  DEPS hmm_input_engine hmm_data_writers PkgConfig::RIME "${HMM_ASPELL_LIBRARY}")
target_include_directories(keystroke_bench SYSTEM PRIVATE "${HMM_ASPELL_INCLUDE_DIR}")
target_compile_definitions(keystroke_bench PRIVATE HMM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
hmm_link_engine_registrations(keystroke_bench)
