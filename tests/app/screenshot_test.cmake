# Runs narrio headless for a few frames with --screenshot, then checks that the file is a PNG
# that decodes completely at the screen's size.
file(REMOVE "${OUT}")
execute_process(COMMAND "${NARRIO}" --headless --frames 3 --screenshot "${OUT}" --data-dir "${DATA}"
                RESULT_VARIABLE narrio_result)
if(NOT narrio_result EQUAL 0)
  message(FATAL_ERROR "narrio exited with ${narrio_result}")
endif()
execute_process(COMMAND "${PNG_CHECK}" "${OUT}" 1280 720 RESULT_VARIABLE check_result)
if(NOT check_result EQUAL 0)
  message(FATAL_ERROR "the screenshot is not a valid 1280x720 PNG")
endif()
