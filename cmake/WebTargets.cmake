# The browser build's programs, all linked from the same game libraries:
#   split/handoff.{js,wasm,data}  the hosted page's program and its assets (scripts/web-page.py
#                                 adds the page, the manifest, the icons and the service worker)
#   single/handoff.js             everything in one script, wasm and assets inlined, for the
#                                 one-file page that opens from disk
#   node/handoff.js               the headless mode under node, compared with the desktop's

# The assets the browser build ships: the game's own, fonts cut to the characters the game draws.
set(web_assets "${CMAKE_BINARY_DIR}/web-assets")
file(GLOB_RECURSE asset_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/*")
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/assets.stamp"
  COMMAND python3 "${CMAKE_SOURCE_DIR}/scripts/web-assets.py" "${CMAKE_SOURCE_DIR}/assets" "${web_assets}"
  COMMAND "${CMAKE_COMMAND}" -E touch "${CMAKE_BINARY_DIR}/assets.stamp"
  DEPENDS ${asset_files} "${CMAKE_SOURCE_DIR}/scripts/web-assets.py" "${CMAKE_SOURCE_DIR}/packaging/compact-json.py"
  COMMENT "Staging the browser build's assets")
add_custom_target(handoff_web_assets DEPENDS "${CMAKE_BINARY_DIR}/assets.stamp")

set(storage_js "${CMAKE_SOURCE_DIR}/src/platform/storage/web/BrowserStorage.js")
set(web_common_link -fexceptions -sALLOW_MEMORY_GROWTH=1)
set(web_page_link
  -sUSE_WEBGL2=1 -sFULL_ES3=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sENVIRONMENT=web -lidbfs.js "SHELL:--pre-js ${storage_js}"
  # SDL's audio calls back into the program through dynCall.
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/cmake/web/sdl-audio-glue.js"
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=handoff_sdl_audio_glue
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free,_handoff_state,_handoff_grant_frames,_handoff_grant_frames_to_end,_handoff_frame,_handoff_paused,_handoff_median_frame_ms,_handoff_control_point
  -sEXPORTED_RUNTIME_METHODS=FS,UTF8ToString,ccall)

function(handoff_web_program name entry dir)
  add_executable(${name} "${CMAKE_SOURCE_DIR}/src/app/${entry}")
  target_compile_options(${name} PRIVATE ${HANDOFF_WARNINGS})
  target_link_libraries(${name} PRIVATE handoff_windowed)
  target_link_options(${name} PRIVATE ${web_common_link} ${ARGN})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME handoff SUFFIX ".js"
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/${dir}"
    LINK_DEPENDS "${CMAKE_BINARY_DIR}/assets.stamp;${storage_js}")
  add_dependencies(${name} handoff_web_assets)
endfunction()

handoff_web_program(handoff_page BrowserMain.cpp split ${web_page_link}
  "SHELL:--preload-file ${web_assets}@/assets")
handoff_web_program(handoff_page_single BrowserMain.cpp single ${web_page_link}
  -sSINGLE_FILE=1 "SHELL:--embed-file ${web_assets}@/assets")
handoff_web_program(handoff_node NodeHeadlessMain.cpp node
  # One file: node 18 and later have fetch(), which this emscripten would try on a wasm path.
  -sENVIRONMENT=node -sEXIT_RUNTIME=1 -sSINGLE_FILE=1 -sEXPORTED_FUNCTIONS=_main,_malloc,_free "SHELL:--embed-file ${web_assets}@/assets")
