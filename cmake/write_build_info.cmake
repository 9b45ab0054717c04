# Writes the "build-info" JSON (build id, date, git commit) that narrio reads beside itself.
# Run at every build: -DSOURCE_DIR= -DOUT= -DVERSION=
execute_process(COMMAND git -C ${SOURCE_DIR} rev-parse HEAD OUTPUT_VARIABLE commit
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR commit STREQUAL "")
  set(commit "unknown")
endif()
string(SUBSTRING "${commit}" 0 12 short)
string(TIMESTAMP date "%Y-%m-%dT%H:%M:%SZ" UTC)
set(text "{\"buildID\": \"${VERSION}+${short}\", \"date\": \"${date}\", \"gitCommit\": \"${commit}\"}\n")
# Same commit: keep the file, so that its date is that of the build that made the program.
if(EXISTS ${OUT})
  file(READ ${OUT} old)
  string(FIND "${old}" "\"gitCommit\": \"${commit}\"" found)
  if(NOT found EQUAL -1)
    return()
  endif()
endif()
file(WRITE ${OUT} "${text}")
