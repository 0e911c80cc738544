# User dictionary edits, lookups and saves beside SQLite, the inner key trie and libmarisa.
hmm_benchmark(user_dictionary SOURCES ${CMAKE_CURRENT_LIST_DIR}/user_dictionary_bench.cc
  DEPS hmm_dictionary PkgConfig::SQLITE3)
