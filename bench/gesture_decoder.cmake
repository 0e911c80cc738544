# The gesture decoder over all of wamerican with a unigram/bigram model of wordnet's glosses, and
# the gesture decoder manager over the engine data kit of wamerican.
hmm_benchmark(gesture_decoder
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gesture_decoder_bench.cc
          ${HMM_SRC_DIR}/inputmethod/keyboard/decoder/internal/decoder_testing.cc
  DEPS hmm_gesture hmm_kit_writers)
