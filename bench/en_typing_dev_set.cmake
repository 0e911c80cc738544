# English typing slips and spelling errors over the engine data kit beside aspell and hunspell
# (linked into this benchmark only), on a dev set written by tools/gen_typo_dev_set.py at start.
find_library(HMM_ASPELL_LIBRARY aspell REQUIRED)
find_path(HMM_ASPELL_INCLUDE_DIR aspell.h REQUIRED)
pkg_check_modules(HUNSPELL REQUIRED IMPORTED_TARGET hunspell)
hmm_benchmark(en_typing_dev_set SOURCES ${CMAKE_CURRENT_LIST_DIR}/en_typing_dev_set_bench.cc
  DEPS hmm_input_engine hmm_data_writers PkgConfig::HUNSPELL "${HMM_ASPELL_LIBRARY}")
target_include_directories(en_typing_dev_set_bench SYSTEM PRIVATE "${HMM_ASPELL_INCLUDE_DIR}")
target_compile_definitions(en_typing_dev_set_bench PRIVATE HMM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
hmm_link_engine_registrations(en_typing_dev_set_bench)
