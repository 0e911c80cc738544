# Compares the dynamic symbols a library defines (`nm -D --defined-only`) with a committed list;
# the natives of the test-only class JniTestNatives are left out.
#   cmake -DNM=nm -DLIBRARY=lib.so -DEXPECTED=file -P check_exports.cmake
execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}" OUTPUT_VARIABLE out
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(actual)
foreach(line ${lines})
  if(line MATCHES " ([^ ]+)$")
    set(symbol "${CMAKE_MATCH_1}")
    if(NOT symbol MATCHES "_JniTestNatives_")
      list(APPEND actual "${symbol}")
    endif()
  endif()
endforeach()
file(STRINGS "${EXPECTED}" expected)
list(SORT actual)
list(SORT expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "${LIBRARY} exports\n  ${actual}\nnot\n  ${expected}")
endif()
