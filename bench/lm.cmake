# LOUDS n-gram model queries beside their bare trie searches and a hash-map back-off scorer.
hmm_benchmark(lm SOURCES ${CMAKE_CURRENT_LIST_DIR}/lm_bench.cc DEPS hmm_lm)
