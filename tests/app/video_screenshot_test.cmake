# Makes a clip with the clip tool, shows it with narrio --video for 30 frames and checks the
# screenshot; a file that is no video ends the run with a failure status.
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${CLIP_TOOL}" "${OUT}/clip.mp4" RESULT_VARIABLE clip_result)
if(NOT clip_result EQUAL 0)
  message(FATAL_ERROR "the clip tool exited with ${clip_result}")
endif()
execute_process(COMMAND "${NARRIO}" --headless --video "${OUT}/clip.mp4" --frames 30 --screenshot "${OUT}/out.png"
                        --data-dir "${OUT}/data" RESULT_VARIABLE narrio_result)
if(NOT narrio_result EQUAL 0)
  message(FATAL_ERROR "narrio exited with ${narrio_result}")
endif()
execute_process(COMMAND "${PNG_CHECK}" "${OUT}/out.png" 1280 720 RESULT_VARIABLE check_result)
if(NOT check_result EQUAL 0)
  message(FATAL_ERROR "the screenshot is not a valid 1280x720 PNG")
endif()
execute_process(COMMAND "${NARRIO}" --headless --video "${OUT}/missing.mp4" --frames 3 --data-dir "${OUT}/data"
                RESULT_VARIABLE missing_result)
if(missing_result EQUAL 0)
  message(FATAL_ERROR "narrio played a missing video")
endif()
