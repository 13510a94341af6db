# Runs the game headless for 900 frames and checks the screenshot it writes.
file(REMOVE ${OUT})
file(REMOVE_RECURSE ${DATA})
execute_process(COMMAND ${VELMORA} --headless --frames 900 --screenshot ${OUT} --data-dir ${DATA}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "velmora exited with ${status}")
endif()
if(NOT EXISTS ${OUT})
  message(FATAL_ERROR "no screenshot written")
endif()
file(READ ${OUT} header LIMIT 24 HEX)
# PNG signature, then the IHDR width and height: 1080 x 1920.
if(NOT header MATCHES "^89504e470d0a1a0a0000000d49484452000004380000078")
  message(FATAL_ERROR "not a 1080x1920 PNG: ${header}")
endif()
