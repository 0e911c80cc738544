# After hw_recognizer.cmake (the lists are read in name order), whose zinnia_model it uses.
# A trained handwriting kit (tools/hw_kit) through the bundle road on its dev set, beside
# zinnia's classify with the tegaki-zinnia Simplified Chinese model on the same inks. The kit is
# read at run time from HMM_HW_KIT_DIR (default: the demo's, which scripts/demo trains).
hmm_benchmark(hw_recognizer_kit SOURCES ${CMAKE_CURRENT_LIST_DIR}/hw_recognizer_kit_bench.cc
  DEPS hmm_hw_service PkgConfig::ZINNIA)
target_include_directories(hw_recognizer_kit_bench PRIVATE ${CMAKE_SOURCE_DIR})
# Segmenters, rewriters and recognizers are created by name: every registering unit comes along.
target_link_options(hw_recognizer_kit_bench PRIVATE
    "LINKER:--whole-archive" "$<TARGET_FILE:hmm_handwriting>" "$<TARGET_FILE:hmm_hw_service>"
    "LINKER:--no-whole-archive")
target_compile_definitions(hw_recognizer_kit_bench PRIVATE
    "HMM_ZINNIA_MODEL=\"${zinnia_model}\""
    "HMM_DEFAULT_HW_KIT_DIR=\"${CMAKE_SOURCE_DIR}/build/demo-data/hw_kit\"")
