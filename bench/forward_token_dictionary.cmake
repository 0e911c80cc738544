# Forward token dictionary lookups and lexicon walk beside libmarisa on the same trie image.
hmm_benchmark(forward_token_dictionary
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/forward_token_dictionary_bench.cc
  DEPS hmm_token hmm_kit_writers)
