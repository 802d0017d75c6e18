# The browser build's libraries, under the target names the desktop build gets from Debian's
# packages: SDL2, Bullet, SQLite and Dear ImGui compiled for WebAssembly by scripts/web-deps.sh,
# the header-only libraries straight from the host's Debian -dev packages.
set(HANDOFF_WEB_DEPS "${CMAKE_SOURCE_DIR}/.cache/web-deps/prefix" CACHE PATH
  "Where scripts/web-deps.sh installed the WebAssembly builds of SDL2, Bullet, SQLite and Dear ImGui")
foreach(lib libSDL2.a libbullet.a libsqlite3.a libimgui.a)
  if(NOT EXISTS "${HANDOFF_WEB_DEPS}/lib/${lib}")
    message(FATAL_ERROR "${HANDOFF_WEB_DEPS}/lib/${lib} is missing: run scripts/web-deps.sh first")
  endif()
endforeach()

# The browser has static libraries only (the web preset sets HANDOFF_STATIC), linked whole.
set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)
# The bot and the level check start child processes; the browser has none.
set(HANDOFF_WEB_LEFT_OUT "/game/BotSearch\\.cpp$" "/game/LevelBot\\.cpp$" "/game/LevelCheck\\.cpp$"
  # curl: the browser's transport is fetch (services/web/FetchAnalyticsTransport).
  "/services/CurlAnalyticsTransport\\.cpp$" "/services/CurlLibrary\\.cpp$")

# Exceptions on (a malformed file is logged, not fatal), and the C++20 pieces this compiler's
# C++ library lacks, supplied ahead of every C++ file.
set(HANDOFF_WEB_COMPAT "${CMAKE_SOURCE_DIR}/cmake/web/compat")
add_compile_options(-fexceptions
  # The coroutine types come from the Coroutines TS header (cmake/web/compat/coroutine).
  $<$<COMPILE_LANGUAGE:CXX>:-Wno-deprecated-experimental-coroutine>
  "SHELL:$<$<COMPILE_LANGUAGE:CXX>:-isystem ${HANDOFF_WEB_COMPAT}>"
  "SHELL:$<$<COMPILE_LANGUAGE:CXX>:-include ${HANDOFF_WEB_COMPAT}/WebCompat.h>")

# Header-only libraries from the host, one folder at a time, so that the host's C library
# headers stay out of the way of emscripten's.
set(host_headers "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${host_headers}")
foreach(entry nlohmann glm tiny_gltf.h)
  if(NOT EXISTS "/usr/include/${entry}")
    message(FATAL_ERROR "/usr/include/${entry} is missing: run scripts/install-deps.sh")
  endif()
  file(CREATE_LINK "/usr/include/${entry}" "${host_headers}/${entry}" SYMBOLIC)
endforeach()

function(handoff_web_library name)
  cmake_parse_arguments(arg "" "LIBRARY" "INCLUDE" ${ARGN})
  if(arg_LIBRARY)
    add_library(${name} STATIC IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${HANDOFF_WEB_DEPS}/lib/${arg_LIBRARY}")
  else()
    add_library(${name} INTERFACE IMPORTED GLOBAL)
  endif()
  if(arg_INCLUDE)
    set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${arg_INCLUDE}")
  endif()
endfunction()

handoff_web_library(Threads::Threads)
handoff_web_library(CURL::libcurl)
handoff_web_library(PkgConfig::GLES)
handoff_web_library(nlohmann_json::nlohmann_json INCLUDE "${host_headers}")
handoff_web_library(SQLite::SQLite3 LIBRARY libsqlite3.a INCLUDE "${HANDOFF_WEB_DEPS}/include")
handoff_web_library(PkgConfig::BULLET LIBRARY libbullet.a INCLUDE "${HANDOFF_WEB_DEPS}/include/bullet")
handoff_web_library(PkgConfig::SDL2 LIBRARY libSDL2.a
  INCLUDE "${HANDOFF_WEB_DEPS}/include;${HANDOFF_WEB_DEPS}/include/SDL2")
handoff_web_library(handoff_imgui LIBRARY libimgui.a INCLUDE "${HANDOFF_WEB_DEPS}/include/imgui")
