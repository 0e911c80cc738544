# A character's feature vector through both reader shapes, beside each stage alone.
hmm_benchmark(hw_feature_extraction
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hw_feature_extraction_bench.cc DEPS hmm_handwriting)
