# Single-trie static dictionary lookups beside the trie's own calls and libmarisa's on one image.
hmm_benchmark(single_trie_dictionary
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/single_trie_dictionary_bench.cc DEPS hmm_dictionary
  hmm_kit_writers)
