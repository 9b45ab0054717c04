# Runs narrio with ARGS (a ;-list) and passes only when it fails with exit status STATUS and its
# output matches EXPECT: a failure for another reason (a crash, a missing library) does not pass.
execute_process(COMMAND "${NARRIO}" ${ARGS} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result STREQUAL "${STATUS}")
  message(FATAL_ERROR "narrio exited with \"${result}\", not ${STATUS}:\n${out}${err}")
endif()
if(NOT "${out}${err}" MATCHES "${EXPECT}")
  message(FATAL_ERROR "the output does not say \"${EXPECT}\":\n${out}${err}")
endif()
