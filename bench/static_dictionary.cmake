# Static dictionary lookups beside libmarisa's lookup and reverse lookup on the same key sets.
hmm_benchmark(static_dictionary SOURCES ${CMAKE_CURRENT_LIST_DIR}/static_dictionary_bench.cc
  DEPS hmm_dictionary)
