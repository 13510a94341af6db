# Opens the home screens from a fresh data folder, as the README shows, and checks that the
# picture is written and that nothing is missing (no error or warning line in the log).
file(REMOVE ${OUT} ${DATA}.log)
file(REMOVE_RECURSE ${DATA})
separate_arguments(screens UNIX_COMMAND "${SCREENS}")
set(args)
foreach(s ${screens})
  list(APPEND args --open ${s})
endforeach()
execute_process(COMMAND ${VELMORA} --headless ${args} --frames 120 --screenshot ${OUT} --data-dir ${DATA}
                        --log ${DATA}.log
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "velmora exited with ${status}")
endif()
if(NOT EXISTS ${OUT})
  message(FATAL_ERROR "no screenshot written")
endif()
file(READ ${DATA}.log log)
if(log MATCHES "\\[(Error|Warning)\\][^\n]*")
  message(FATAL_ERROR "the log has: ${CMAKE_MATCH_0}")
endif()
