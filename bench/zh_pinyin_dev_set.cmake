# Pinyin phrases over the engine data kit beside librime (linked into this benchmark only), on a
# dev set that tools/gen_pinyin_dev_set.py writes from the Debian files at build time.
if(NOT TARGET PkgConfig::RIME)
  pkg_check_modules(RIME REQUIRED IMPORTED_TARGET rime)
endif()
find_program(HMM_OPENCC opencc REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(zh_dev_essay "${CMAKE_BINARY_DIR}/bench/zh_pinyin_essay_simplified.txt")
set(zh_dev_set "${CMAKE_BINARY_DIR}/bench/zh_pinyin_dev_set.txt")
add_custom_command(OUTPUT "${zh_dev_set}"
  COMMAND "${HMM_OPENCC}" -c t2s -i /usr/share/rime-data/essay.txt -o "${zh_dev_essay}"
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/tools/gen_pinyin_dev_set.py"
    --dictionary /usr/share/rime-data/pinyin_simp.dict.yaml --essay "${zh_dev_essay}"
    --count 1000 --seed 100 --out "${zh_dev_set}"
  DEPENDS /usr/share/rime-data/essay.txt /usr/share/rime-data/pinyin_simp.dict.yaml
    "${CMAKE_SOURCE_DIR}/tools/gen_pinyin_dev_set.py" VERBATIM)
add_custom_target(hmm_zh_pinyin_dev_set DEPENDS "${zh_dev_set}")
hmm_benchmark(zh_pinyin_dev_set SOURCES ${CMAKE_CURRENT_LIST_DIR}/zh_pinyin_dev_set_bench.cc
  DEPS hmm_input_engine hmm_data_writers PkgConfig::RIME)
add_dependencies(zh_pinyin_dev_set_bench hmm_zh_pinyin_dev_set)
target_compile_definitions(zh_pinyin_dev_set_bench PRIVATE HMM_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  HMM_PINYIN_DEV_SET="${zh_dev_set}")
hmm_link_engine_registrations(zh_pinyin_dev_set_bench)
