# DATrie lookups and build beside libmarisa on the same words.
hmm_benchmark(da_trie SOURCES ${CMAKE_CURRENT_LIST_DIR}/da_trie_bench.cc DEPS hmm_storage)
