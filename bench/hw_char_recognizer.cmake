# The character recognizer: candidate selection beside a full sort, and RecognizeInk beside the
# feature extraction and classification it is made of (the compiled-in classifier's classes).
hmm_benchmark(hw_char_recognizer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hw_char_recognizer_bench.cc DEPS hmm_hw_service)
