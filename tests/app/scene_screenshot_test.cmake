# Runs narrio headless on the sample scene with --screenshot, then checks that the scene's images
# are where the scene data puts them: the sky, the hero disc (its mood variant stays hidden, no
# variable chose one), the plain sign, the additive glow and the walking skeleton's body.
file(REMOVE "${OUT}")
execute_process(COMMAND "${NARRIO}" --headless --scene "${SCENE}" --frames 3 --screenshot "${OUT}" --data-dir "${DATA}"
                RESULT_VARIABLE narrio_result)
if(NOT narrio_result EQUAL 0)
  message(FATAL_ERROR "narrio exited with ${narrio_result}")
endif()
execute_process(COMMAND "${PNG_CHECK}" "${OUT}" 1280 720
                  100 650 60 110 200
                  360 260 230 120 40
                  360 360 230 120 40
                  1000 550 255 230 51
                  1000 200 255 255 255
                  700 260 200 180 120
                RESULT_VARIABLE check_result)
if(NOT check_result EQUAL 0)
  message(FATAL_ERROR "the screenshot does not show the sample scene")
endif()
