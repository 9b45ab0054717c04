# Plays the sample chapter on the sample scene with a fixed frame time and a scripted tap on the
# clickable sign, dumping every frame, and compares frames 1, 15, 30, 45 and 60 with the goldens:
# the hero pops in from the left and walks right, the glow overshoots its move and the sign
# follows it, the camera moves to the hero's head, shakes and comes back, the back layer turns
# blue, the hero flips; the tap jumps to the second state, where the sign drops out.
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${NARRIO}" --headless --scene "${SCENE}" --chapter "${CHAPTER}" --fixed-step 0.0333
                  --frames 90 --frame-dump "${OUT}" --tap 48:500,550 --data-dir "${DATA}"
                RESULT_VARIABLE narrio_result)
if(NOT narrio_result EQUAL 0)
  message(FATAL_ERROR "narrio exited with ${narrio_result}")
endif()
file(GLOB frames "${OUT}/frame-*.png")
list(LENGTH frames count)
if(NOT count EQUAL 90)
  message(FATAL_ERROR "expected 90 frames, found ${count}")
endif()
foreach(frame 0001 0015 0030 0045 0060)
  execute_process(COMMAND "${PNG_COMPARE}" "${OUT}/frame-${frame}.png" "${GOLDEN}/frame-${frame}.png" 1.5 24
                  RESULT_VARIABLE compare_result)
  if(NOT compare_result EQUAL 0)
    message(FATAL_ERROR "frame ${frame} differs from its golden")
  endif()
endforeach()
