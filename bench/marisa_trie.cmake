# MarisaTrie lookups beside libmarisa's own lookup on the same image.
hmm_benchmark(marisa_trie SOURCES ${CMAKE_CURRENT_LIST_DIR}/marisa_trie_bench.cc DEPS hmm_storage)
