# Compares the native methods of the compiled engine classes, as `javap -s` prints them, with
# the committed list (EXPECTED: one "Class method signature" line per native, in class order).
#   cmake -DJAVAP=... -DCLASSES=dir -DEXPECTED=file -P check_stub_signatures.cmake
# Descriptors hold ';' (CMake's list separator) and '[' (which CMake's lists balance): they
# become '@' and '<' throughout.
file(READ "${EXPECTED}" expected_text)
string(REPLACE ";" "@" expected_text "${expected_text}")
string(REPLACE "[" "<" expected_text "${expected_text}")
string(STRIP "${expected_text}" expected_text)
string(REPLACE "\n" ";" expected_rows "${expected_text}")
set(classes)
foreach(row ${expected_rows})
  string(REGEX MATCH "^[A-Za-z]+" class "${row}")
  list(APPEND classes ${class})
endforeach()
list(REMOVE_DUPLICATES classes)
set(actual_rows)
foreach(class ${classes})
  execute_process(COMMAND "${JAVAP}" -s -cp "${CLASSES}"
                          "com.kestro.android.apps.inputmethod.libs.hmm.${class}"
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "javap failed on ${class}")
  endif()
  string(REPLACE ";" "@" out "${out}")
  string(REPLACE "[" "<" out "${out}")
  string(REPLACE "]" ">" out "${out}")
  string(REPLACE "\n" ";" lines "${out}")
  set(method "")
  foreach(line ${lines})
    if(line MATCHES " native .* (native[A-Za-z0-9_]+)\\(")
      set(method "${CMAKE_MATCH_1}")
    elseif(method AND line MATCHES "descriptor: (.+)$")
      list(APPEND actual_rows "${class} ${method} ${CMAKE_MATCH_1}")
      set(method "")
    endif()
  endforeach()
endforeach()
# javap lists methods in source order; the list is in registration order: compare as sets
# within each class, and the counts.
list(SORT expected_rows)
list(SORT actual_rows)
if(NOT expected_rows STREQUAL actual_rows)
  message(FATAL_ERROR "the stubs' natives differ from ${EXPECTED}:\nexpected: ${expected_rows}\nactual: ${actual_rows}")
endif()
list(LENGTH actual_rows n)
message(STATUS "${n} natives match")
