# cmake -DREADME=<README.md> -DFUZZERS=<name,name,...> -P check_readme_fuzzers.cmake
# Fails unless the README's list of fuzz targets ("The targets: a, b, ..., z (each") names
# exactly the targets that the hmm_fuzzer statements add, in sorted order.
file(READ "${README}" text)
string(REGEX REPLACE "[ \n]+" " " text "${text}")
if(NOT text MATCHES "The targets: ([a-z0-9_, ]+) \\(each")
  message(FATAL_ERROR "README.md has no list \"The targets: ... (each\"")
endif()
string(REPLACE ", " ";" listed "${CMAKE_MATCH_1}")
string(REPLACE "," ";" expected "${FUZZERS}")
list(SORT expected)
if(NOT listed STREQUAL expected)
  list(LENGTH listed listed_count)
  list(LENGTH expected expected_count)
  message(FATAL_ERROR "README.md lists ${listed_count} fuzz targets: ${listed}\n"
                      "the hmm_fuzzer statements add ${expected_count}: ${expected}")
endif()
