# The browser build (emcmake): the C libraries come prebuilt for wasm from scripts/web/deps.sh
# (VELMORA_WEB_DEPS, its prefix); the assets from a native build (VELMORA_NATIVE_BUILD), whose
# tools make them. Threads are browser workers, so everything is compiled with -pthread.
set(VELMORA_WEB_DEPS "" CACHE PATH "prefix of the wasm libraries (scripts/web/deps.sh prints it)")
set(VELMORA_NATIVE_BUILD "${CMAKE_SOURCE_DIR}/build" CACHE PATH "native build whose assets the page ships")
if(NOT EXISTS "${VELMORA_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "VELMORA_WEB_DEPS must be the prefix scripts/web/deps.sh built")
endif()
set(VELMORA_TESTS OFF CACHE BOOL "" FORCE)
set(VELMORA_BENCH OFF CACHE BOOL "" FORCE)
# The desktop build holds the warnings line; clang's extra ones do not stop the page.
set(VELMORA_WERROR OFF CACHE BOOL "" FORCE)
set(D ${VELMORA_WEB_DEPS})
# emcc's link steps need node to find Debian's own copies of its modules.
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")

# Exceptions caught as on the desktop: bad input is reported, never aborts the page.
add_compile_options(-pthread -fexceptions)
add_link_options(-pthread -fexceptions)

add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${D}/include)
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

add_library(velmora_external INTERFACE)
target_include_directories(velmora_external SYSTEM INTERFACE ${D}/include ${D}/include/SDL2 ${D}/include/freetype2)
target_link_libraries(velmora_external INTERFACE
  ${D}/lib/libSDL2_ttf.a ${D}/lib/libfreetype.a ${D}/lib/libSDL2_image.a ${D}/lib/libSDL2.a
  ${D}/lib/libhogweed.a ${D}/lib/libnettle.a ${D}/lib/libmpg123.a ${D}/lib/libsamplerate.a)
add_library(velmora_aubio_web INTERFACE)
target_link_libraries(velmora_aubio_web INTERFACE ${D}/lib/libaubio.a)
set(VELMORA_AUBIO velmora_aubio_web)

find_program(VELMORA_PYFTSUBSET pyftsubset REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The page: velmora.html/.js/.wasm/.data, the service worker, the manifest and its icons.
function(velmora_web_page target)
  set(stage ${CMAKE_BINARY_DIR}/stage)
  set(page ${CMAKE_BINARY_DIR}/page)
  # The assets the first screens need go into the preloaded data; songs and the other scenes'
  # pictures are fetched when first needed (see web/stage_assets.py).
  add_custom_target(velmora_web_assets ALL
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/web/stage_assets.py
            --assets ${VELMORA_NATIVE_BUILD}/assets --content ${CMAKE_SOURCE_DIR}
            --server-songs ${VELMORA_NATIVE_BUILD}/server/songs
            --stage ${stage} --page ${page} --pyftsubset ${VELMORA_PYFTSUBSET}
    BYPRODUCTS ${stage}/.stamp
    COMMENT "Staging the page's assets"
    VERBATIM)
  add_dependencies(${target} velmora_web_assets)
  set_target_properties(${target} PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${page})
  target_link_options(${target} PRIVATE
    "-sPTHREAD_POOL_SIZE=9" "-sALLOW_MEMORY_GROWTH=1" "-sINITIAL_MEMORY=268435456" "-sMAXIMUM_MEMORY=2147483648"
    "-sFETCH=1" "-sFORCE_FILESYSTEM=1" "-lidbfs.js" "-sEXIT_RUNTIME=0"
    # SDL's sound in a page needs these two (in a file: a "$" would not survive the shell).
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/library-funcs.json"
    "-sEXPORTED_RUNTIME_METHODS=[\"FS\",\"ccall\",\"cwrap\",\"UTF8ToString\"]"
    "-sEXPORTED_FUNCTIONS=[\"_main\",\"_malloc\",\"_free\",\"_velmora_tap_plan\",\"_velmora_screen_open\",\"_velmora_gold\",\"_velmora_show_scene\",\"_velmora_judgements\"]"
    "-sENVIRONMENT=web,worker"
    "--pre-js=${CMAKE_SOURCE_DIR}/web/pre.js"
    "--preload-file=${stage}@/assets")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/pre.js ${stage}/.stamp)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/web/stage_assets.py --finish ${page} ${CMAKE_SOURCE_DIR}/web/sw.js
    VERBATIM)
endfunction()

# The browser group: the page in headless Chromium (ctest --test-dir build-web -L browser).
enable_testing()
# Two build trees on one machine run their groups side by side on ports of their own.
set(VELMORA_BROWSER_PORT 18080 CACHE STRING "port of the browser group's page server on 127.0.0.1 (https on the next one)")
function(velmora_browser_tests)
  set(port ${VELMORA_BROWSER_PORT})
  math(EXPR https_port "${port} + 1")
  set(dir ${CMAKE_BINARY_DIR}/Testing/browser)
  set(fixture sh ${CMAKE_SOURCE_DIR}/tests/browser/fixture.sh)
  add_test(NAME browser_npm_packages COMMAND ${fixture} node ${CMAKE_BINARY_DIR}/browser-node)
  add_test(NAME browser_server_start COMMAND ${fixture} start ${CMAKE_BINARY_DIR}/page ${port} ${dir} ${https_port})
  add_test(NAME browser_server_stop COMMAND ${fixture} stop ${dir})
  set_tests_properties(browser_npm_packages PROPERTIES FIXTURES_SETUP browser_node LABELS browser TIMEOUT 300)
  set_tests_properties(browser_server_start PROPERTIES FIXTURES_SETUP browser_server LABELS browser)
  set_tests_properties(browser_server_stop PROPERTIES FIXTURES_CLEANUP browser_server LABELS browser)
  # The page over https, as a phone on the network opens it.
  add_test(NAME browser_https
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/browser/https_check.py ${port} ${https_port} ${dir}/tls ${dir}/server.log)
  set_tests_properties(browser_https PROPERTIES FIXTURES_REQUIRED browser_server LABELS browser TIMEOUT 60)
  foreach(check loading taps1045 saves phone unlock sync touchtime)
    add_test(NAME browser_${check}
      COMMAND node ${CMAKE_SOURCE_DIR}/tests/browser/checks.mjs ${check} ${dir}/${check})
    # One at a time: each runs a whole browser, and timing matters to the run's checks.
    set_tests_properties(browser_${check} PROPERTIES
      FIXTURES_REQUIRED "browser_server;browser_node" LABELS browser TIMEOUT 400 RUN_SERIAL ON
      ENVIRONMENT "VELMORA_NODE_MODULES=${CMAKE_BINARY_DIR}/browser-node/node_modules;VELMORA_PAGE_URL=http://127.0.0.1:${port}/")
  endforeach()
endfunction()

# The data layer's tests again as wasm under node, so both builds read the same files alike:
# tables, CSV, charts, the save and the number texts. NODERAWFS gives the program node's own
# file system, so it reads the very fixtures and content the desktop tests read. Linked with
# threads like the page (SDL's thread back end needs the threaded C library); nothing here
# starts one, so node runs it with no worker pool and no flags. Compiled at once, as node's
# fetch cannot read a file path. Suites that need SDL, threads or the network stay desktop-only,
# and so do the named-pipe cases: node's file system makes a plain file for mkfifo.
set(VELMORA_WASM_TEST_SUITES
  NumberTextTest BytesConverter ByteSerialize TableFileTest CsvTest Content BuiltContentTest
  ChartSetTest SongConfig Convert2SongTest SaveStorageTest SaveTransferTest UserDataTest Cipher
  CipherWithSettingsTest FileUtilTest)
function(velmora_wasm_tests)
  find_program(VELMORA_NODE node REQUIRED)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(t ${CMAKE_SOURCE_DIR}/tests)
  add_executable(velmora_data_tests
    ${t}/test_main.cpp ${t}/engine/NumberTextTest.cpp ${t}/engine/FileUtilTest.cpp
    ${t}/data/BytesConverterTest.cpp ${t}/data/ByteSerializeTest.cpp ${t}/data/CsvReadersTest.cpp
    ${t}/data/ContentTest.cpp ${t}/data/SongConfigScriptObjectTest.cpp ${t}/data/JsonDataToolTest.cpp
    ${t}/data/SaveTransferTest.cpp ${t}/data/UserDataManagerTest.cpp ${t}/data/CipherTest.cpp
    ${t}/gameplay/Convert2SongTest.cpp ${t}/engine/web/TestServers.cpp ${t}/support/TestHost.cpp)
  target_include_directories(velmora_data_tests PRIVATE ${t})
  target_link_libraries(velmora_data_tests PRIVATE velmora_lib nlohmann_json::nlohmann_json gtest gmock)
  # The built content (BuiltContentTest) is the desktop build's, as its own tests read it.
  target_compile_definitions(velmora_data_tests PRIVATE VELMORA_BUILD_DIR="${VELMORA_NATIVE_BUILD}")
  set_target_properties(velmora_data_tests PROPERTIES SUFFIX ".js")
  target_link_options(velmora_data_tests PRIVATE
    "-sFETCH=1" "-sNODERAWFS=1" "-sENVIRONMENT=node" "-sEXIT_RUNTIME=1" "-sALLOW_MEMORY_GROWTH=1"
    "-sWASM_ASYNC_COMPILATION=0")
  list(JOIN VELMORA_WASM_TEST_SUITES ".*:" filter)
  set(pipes FileUtilTest.OnlyRegularFilesWithinTheLimitAreReadWithoutBlocking
            FileUtilTest.APreferencesFileThatIsNoFileIsMovedAsideWithoutHanging)
  list(JOIN pipes ":" pipes)
  add_test(NAME wasm_data_tests
    COMMAND ${VELMORA_NODE} $<TARGET_FILE:velmora_data_tests> "--gtest_filter=${filter}.*-${pipes}")
  set_tests_properties(wasm_data_tests PROPERTIES LABELS wasm TIMEOUT 600)
endfunction()
