# Plays the sample story by an autoplay file: read, the free choice, the popup, a pause and a
# resume, read on, and the chapter end's Continue, which quits. Passes when narrio exits 0 having
# taken the choice by its pointer events.
file(REMOVE_RECURSE "${DATA}")
execute_process(COMMAND "${NARRIO}" --headless --scene "${SCENE}" --chapter "${CHAPTER}" --fixed-step 0.0333
                  --frames 3000 --autoplay "${STEPS}" --data-dir "${DATA}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "narrio exited with ${result}:\n${out}${err}")
endif()
if(NOT "${out}${err}" MATCHES "choice a02")
  message(FATAL_ERROR "the free choice was not taken:\n${out}${err}")
endif()
