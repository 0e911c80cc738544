# Build helpers shared by every directory under src/.
#
# A subsystem is one static library and one test executable. Directories add their files to a
# subsystem with hmm_sources()/hmm_tests(); src/CMakeLists.txt declares the subsystems and their
# dependencies and then adds every directory that has a CMakeLists.txt.

set(HMM_SRC_DIR "${CMAKE_SOURCE_DIR}/src")
set(HMM_GEN_DIR "${CMAKE_BINARY_DIR}/gen")

# hmm_subsystem(NAME [DEPS targets...] [TEST_DEPS targets...])
function(hmm_subsystem name)
  cmake_parse_arguments(A "" "" "DEPS;TEST_DEPS" ${ARGN})
  add_library(${name} STATIC)
  target_include_directories(${name} PUBLIC "${HMM_SRC_DIR}" "${HMM_GEN_DIR}")
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  set_property(GLOBAL APPEND PROPERTY HMM_SUBSYSTEMS ${name})
  if(HMM_TESTS)
    hmm_test_binary(${name} ${name} ${A_TEST_DEPS})
  endif()
endfunction()

# hmm_test_binary(NAME LIBRARY [DEPS...]): the test executable NAME_test over LIBRARY, to which
# hmm_tests(NAME ...) adds sources; its gtest cases are ctest tests. Every subsystem has one; a
# library outside the subsystems (the kit's) declares its own.
function(hmm_test_binary name lib)
  add_executable(${name}_test)
  target_link_libraries(${name}_test PRIVATE ${lib} hmm_test_support GTest::gmock ${ARGN})
  target_compile_definitions(${name}_test PRIVATE
      HMM_FIXTURES_DIR="${HMM_FIXTURES_DIR}" HMM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name}_test DISCOVERY_TIMEOUT 120
      PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# hmm_sources(SUBSYSTEM files...): library sources of this directory.
function(hmm_sources lib)
  target_sources(${lib} PRIVATE ${ARGN})
endfunction()

# hmm_tests(SUBSYSTEM files...): test sources of this directory, built into SUBSYSTEM_test.
function(hmm_tests lib)
  if(HMM_TESTS)
    target_sources(${lib}_test PRIVATE ${ARGN})
  endif()
endfunction()

# hmm_protos(SUBSYSTEM files.proto...): proto2 lite schemas of this directory, compiled by protoc
# into the subsystem's library. Generated headers are included as "dir/name.pb.h".
# A custom command only gets a build rule from a target of its own directory, so each directory
# has a generating target that the subsystem depends on.
function(hmm_protos lib)
  set(outputs)
  foreach(proto ${ARGN})
    get_filename_component(abs "${proto}" ABSOLUTE)
    file(RELATIVE_PATH rel "${HMM_SRC_DIR}" "${abs}")
    string(REGEX REPLACE "\\.proto$" "" stem "${rel}")
    set(cc "${HMM_GEN_DIR}/${stem}.pb.cc")
    set(h "${HMM_GEN_DIR}/${stem}.pb.h")
    add_custom_command(
      OUTPUT "${cc}" "${h}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${HMM_GEN_DIR}"
      COMMAND "${PROTOC_EXECUTABLE}" "--cpp_out=${HMM_GEN_DIR}" "-I${HMM_SRC_DIR}" "${abs}"
      DEPENDS "${abs}" "${PROTOC_EXECUTABLE}"
      COMMENT "protoc ${rel}"
      VERBATIM)
    # Generated code is not ours to keep warning-clean. Its checks (merging a message into
    # itself) stay compiled in, as every check of the library does.
    set_source_files_properties("${cc}" TARGET_DIRECTORY ${lib} PROPERTIES
        COMPILE_OPTIONS "-w;-UNDEBUG")
    target_sources(${lib} PRIVATE "${cc}" "${h}")
    list(APPEND outputs "${cc}" "${h}")
  endforeach()
  file(RELATIVE_PATH dir "${HMM_SRC_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(MAKE_C_IDENTIFIER "${lib}_protos_${dir}" gen_target)
  add_custom_target(${gen_target} DEPENDS ${outputs})
  add_dependencies(${lib} ${gen_target})
endfunction()

# hmm_fuzzer(NAME SOURCES files... DEPS targets... [CORPUS dir])
# With HMM_FUZZ, builds NAME_fuzzer with libFuzzer. Otherwise, when tests are built, builds a
# replayer that runs every file of the committed seed corpus once, as a test.
function(hmm_fuzzer name)
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  if(NOT A_CORPUS)
    set(A_CORPUS "${CMAKE_CURRENT_SOURCE_DIR}/${name}_fuzzer_corpus")
  endif()
  get_filename_component(corpus "${A_CORPUS}" ABSOLUTE)
  set_property(GLOBAL APPEND PROPERTY HMM_FUZZERS "${name}|${corpus}")
  if(HMM_FUZZ)
    add_executable(${name}_fuzzer ${A_SOURCES})
    target_link_libraries(${name}_fuzzer PRIVATE ${A_DEPS})
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name}_fuzzer PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
  elseif(HMM_TESTS)
    add_executable(${name}_fuzzer_replay ${A_SOURCES} "${HMM_SRC_DIR}/testing/fuzz_replay_main.cc")
    target_link_libraries(${name}_fuzzer_replay PRIVATE ${A_DEPS})
    add_test(NAME fuzz_replay.${name} COMMAND ${name}_fuzzer_replay "${corpus}")
  endif()
endfunction()

# hmm_benchmark(NAME SOURCES files... DEPS targets...): a Google Benchmark binary in build/bench.
function(hmm_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name}_bench ${A_SOURCES})
  target_link_libraries(${name}_bench PRIVATE ${A_DEPS} benchmark::benchmark_main)
  target_compile_definitions(${name}_bench PRIVATE HMM_FIXTURES_DIR="${HMM_FIXTURES_DIR}")
  set_target_properties(${name}_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endfunction()

# hmm_link_engine_registrations(TARGET): links the engine's archives whole, as the shared library
# does, so every correction model, decoder and dictionary registered by name comes along.
function(hmm_link_engine_registrations target)
  target_link_options(${target} PRIVATE "LINKER:--whole-archive"
    "$<TARGET_FILE:hmm_decoder>" "$<TARGET_FILE:hmm_input_engine>" "$<TARGET_FILE:hmm_data>"
    "$<TARGET_FILE:hmm_dictionary>" "$<TARGET_FILE:hmm_lm>" "$<TARGET_FILE:hmm_token>"
    "$<TARGET_FILE:hmm_storage>" "LINKER:--no-whole-archive")
endfunction()

# hmm_protoc_encode(OUTPUT file PROTO path-under-src TYPE pkg.Message INPUT text-file
#                   [DEPENDS files...]): a build rule encoding a text-format message with protoc
# (cmake/protoc_encode.cmake); DEPENDS names the schemas the proto imports.
function(hmm_protoc_encode)
  cmake_parse_arguments(A "" "OUTPUT;PROTO;TYPE;INPUT" "DEPENDS" ${ARGN})
  get_filename_component(out_dir "${A_OUTPUT}" DIRECTORY)
  get_filename_component(name "${A_OUTPUT}" NAME)
  add_custom_command(
    OUTPUT "${A_OUTPUT}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${out_dir}"
    COMMAND ${CMAKE_COMMAND} "-DPROTOC=${PROTOC_EXECUTABLE}" "-DINCLUDE=${HMM_SRC_DIR}"
            "-DPROTO=${A_PROTO}" "-DTYPE=${A_TYPE}" "-DINPUT=${A_INPUT}" "-DOUTPUT=${A_OUTPUT}"
            -P "${CMAKE_SOURCE_DIR}/cmake/protoc_encode.cmake"
    DEPENDS "${A_INPUT}" "${HMM_SRC_DIR}/${A_PROTO}" ${A_DEPENDS} "${PROTOC_EXECUTABLE}"
            "${CMAKE_SOURCE_DIR}/cmake/protoc_encode.cmake"
    COMMENT "protoc --encode=${A_TYPE} ${name}"
    VERBATIM)
endfunction()
