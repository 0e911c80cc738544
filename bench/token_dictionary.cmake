# Trie token dictionary lookups beside libmarisa's lookup and reverse lookup on the same image.
hmm_benchmark(token_dictionary SOURCES ${CMAKE_CURRENT_LIST_DIR}/token_dictionary_bench.cc
  DEPS hmm_token)
