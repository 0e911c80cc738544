# The token dictionary manager beside the trie token dictionary it holds.
hmm_benchmark(token_dictionary_manager
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/token_dictionary_manager_bench.cc DEPS hmm_token hmm_data)
