# The "graphemes" and warm "subgraphemes" splits of a Devanagari label, beside ICU's default
# character iterator cloned per call.
hmm_benchmark(hw_grapheme_rewriters SOURCES ${CMAKE_CURRENT_LIST_DIR}/hw_grapheme_rewriters_bench.cc
              DEPS hmm_handwriting)
