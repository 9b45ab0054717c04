# Plays the sample story chapter with the story screen on the sample scene, a fixed frame time and
# one tap, and compares frames with the goldens: the text typing (15), typed out with the ready
# icon (60), and after the tap the two choices, the priced one with its price (95).
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${NARRIO}" --headless --scene "${SCENE}" --chapter "${CHAPTER}" --fixed-step 0.0333
                  --frames 100 --frame-dump "${OUT}" --tap 70:640,400 --data-dir "${DATA}"
                RESULT_VARIABLE narrio_result)
if(NOT narrio_result EQUAL 0)
  message(FATAL_ERROR "narrio exited with ${narrio_result}")
endif()
foreach(frame 0015 0060 0095)
  execute_process(COMMAND "${PNG_COMPARE}" "${OUT}/frame-${frame}.png" "${GOLDEN}/frame-${frame}.png" 1.5 24
                  RESULT_VARIABLE compare_result)
  if(NOT compare_result EQUAL 0)
    message(FATAL_ERROR "frame ${frame} differs from its golden")
  endif()
endforeach()
