# cmake -DPROTOC=... -DINCLUDE=dir -DPROTO=file.proto -DTYPE=pkg.Message -DINPUT=text -DOUTPUT=bin
#       -P protoc_encode.cmake
# Encodes a text-format message with protoc; the output is replaced only when it changes.
execute_process(
  COMMAND "${PROTOC}" "-I${INCLUDE}" "--encode=${TYPE}" "${PROTO}"
  INPUT_FILE "${INPUT}"
  OUTPUT_FILE "${OUTPUT}.tmp"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}.tmp")
  message(FATAL_ERROR "protoc --encode=${TYPE} failed on ${INPUT}")
endif()
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
