# Token expanders beside a plain sorted-vector search and the multi-value trie's own lookup.
hmm_benchmark(token_expander SOURCES ${CMAKE_CURRENT_LIST_DIR}/token_expander_bench.cc
  DEPS hmm_token)
