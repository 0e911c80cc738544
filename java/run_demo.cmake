# Runs the keyboard demo in a JVM under -Xcheck:jni and echoes what it printed, standard output
# then standard error, for the test's regular expressions. Prints a line "demo output check
# failed: ..." when the demo's exit status is not STATUS, when UNIQUE is on and a line of its
# output appears twice, or when HMM_LOG_LEVEL is WARNING and any log line of the library reaches
# standard error (the demo's roads log nothing at WARNING or above, so such a line is either one
# below WARNING let through or a warning to look at).
#   cmake -DJAVA=java -DCLASSES=dir -DLIBRARY=libhmm_engine.so -DKIT=dir -DSTATUS=0 -DUNIQUE=ON
#         "-DENVIRONMENT=NAME=VALUE|..." "-DARGS=type|helo|<empty>" -P run_demo.cmake
string(REPLACE "|" ";" environment "${ENVIRONMENT}")
# The demo's arguments reach it through a shell, each quoted: a CMake list drops an empty
# element where a command is made, and an empty word is one of the cases ("<empty>" in ARGS).
string(REPLACE "|" ";" arguments "${ARGS}")
set(quoted "")
foreach(argument IN LISTS arguments)
  if(argument STREQUAL "<empty>")
    set(argument "")
  endif()
  string(REPLACE "'" "'\\''" argument "${argument}")
  string(APPEND quoted " '${argument}'")
endforeach()
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env ${environment}
          sh -c "exec \"$0\" \"$@\"${quoted}"
          "${JAVA}" -Xcheck:jni -Dfile.encoding=UTF-8 -Xmx256m -XX:TieredStopAtLevel=1
          -cp "${CLASSES}" KeyboardDemo "${LIBRARY}" "${KIT}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
message("${out}${err}")

set(failures "")
if(NOT status STREQUAL "${STATUS}")
  string(APPEND failures "demo output check failed: exit status ${status}, not ${STATUS}\n")
endif()

# One list element per line; ';' and brackets would split or join list elements.
function(output_lines var text)
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "[" "<open>" text "${text}")
  string(REPLACE "]" "<close>" text "${text}")
  string(REGEX MATCHALL "[^\n]+" lines "${text}")
  set(${var} "${lines}" PARENT_SCOPE)
endfunction()

if(UNIQUE)
  foreach(stream out err)
    output_lines(lines "${${stream}}")
    set(seen "")
    foreach(line IN LISTS lines)
      list(FIND seen "${line}" found)
      if(NOT found EQUAL -1)
        string(APPEND failures "demo output check failed: printed twice: ${line}\n")
      endif()
      list(APPEND seen "${line}")
    endforeach()
  endforeach()
endif()

if("$ENV{HMM_LOG_LEVEL}" STREQUAL "WARNING")
  output_lines(lines "${err}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^native : [^ ]+:[0-9]+ ")
      string(APPEND failures "demo output check failed: a log line under HMM_LOG_LEVEL=WARNING: "
             "${line}\n")
    endif()
  endforeach()
endif()

if(failures)
  message("${failures}")
  message(FATAL_ERROR "the demo's output has faults")
endif()
