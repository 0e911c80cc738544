# Language-model queries beside their floors and references (LOUDS trie searches, a hash-map
# back-off scorer, the LOUDS model for the bigram model, the base model for the composed one).
hmm_benchmark(lm SOURCES ${CMAKE_CURRENT_LIST_DIR}/lm_bench.cc DEPS hmm_lm hmm_kit_writers)
