# One added column of the Viterbi search over decoding states at vertices 10, 30 and 60, beside
# the same column's language-model calls replayed alone.
hmm_benchmark(viterbi SOURCES ${CMAKE_CURRENT_LIST_DIR}/viterbi_bench.cc DEPS hmm_input_engine
  hmm_kit_writers)
