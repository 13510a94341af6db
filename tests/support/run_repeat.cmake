# A headless run of a song from the song server repeats exactly: the same picture on every run,
# also when the worker that decodes the song is slow (a busy machine's download).
# Needs the test run's song server (SERVER: its folder, see song_server_fixture.sh).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(READ ${SERVER}/port port)
string(STRIP "${port}" port)
set(area repeat)
file(COPY ${SONG} DESTINATION ${SERVER}/songs/areas/${area}/pianosong)
file(WRITE ${WORK}/settings.json
     "{\"songServer\": \"https://${area}.songs.localhost:${port}\", \"songServerCA\": \"${SERVER}/certs/ca.crt\"}")

# run(NAME [VAR=VALUE]): the same 600 frames of song 1004 played by the bot, in a fresh data folder.
function(run name)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ARGN}
                          ${VELMORA} --headless --play 1004 --autoplay --frames 600 --screenshot ${WORK}/${name}.png
                          --data-dir ${WORK}/${name} --settings ${WORK}/settings.json --log ${WORK}/${name}.log
                  RESULT_VARIABLE status TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: velmora exited with ${status}")
  endif()
  # Two failed downloads would look alike too: the song must have come.
  if(NOT EXISTS ${WORK}/${name}/Song/1004.mp3)
    file(READ ${WORK}/${name}.log log)
    message(FATAL_ERROR "${name}: song 1004 was not downloaded\n${log}")
  endif()
endfunction()

run(first)
run(again)
run(slow VELMORA_WORKER_DELAY_MS=400)
file(REMOVE_RECURSE ${SERVER}/songs/areas/${area})
foreach(name again slow)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/first.png ${WORK}/${name}.png RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "the ${name} run's picture differs from the first one's (${WORK})")
  endif()
endforeach()
