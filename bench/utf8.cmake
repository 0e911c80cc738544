# UTF-8 validity and case folding beside ICU's strict decoder and case mapper on the same texts.
hmm_benchmark(utf8 SOURCES ${CMAKE_CURRENT_LIST_DIR}/utf8_bench.cc DEPS hmm_base)
