# DartsCloneTrie exact lookup beside libmarisa's lookup on the same words.
hmm_benchmark(darts_clone_trie
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/darts_clone_trie_bench.cc
          ${HMM_SRC_DIR}/i18n/input/engine/hmm/internal/storage/trie/darts_clone_testing.cc
  DEPS hmm_storage)
