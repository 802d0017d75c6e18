# Writes the C++ source that names the commit the program is built from. Run at every build
# (cmake -P), it rewrites OUTPUT only when the text changes, so an unchanged commit rebuilds
# nothing. Outside a git checkout, or without git, the commit reads "unknown".
#   cmake -DSOURCE_DIR=<tree> -DOUTPUT=<file.cpp> [-DGIT_EXECUTABLE=<git>] -P BuildCommit.cmake
if(NOT SOURCE_DIR OR NOT OUTPUT)
  message(FATAL_ERROR "BuildCommit.cmake needs SOURCE_DIR and OUTPUT")
endif()
if(NOT GIT_EXECUTABLE)
  find_program(GIT_EXECUTABLE git)
endif()

set(commit "unknown")
if(GIT_EXECUTABLE AND EXISTS "${GIT_EXECUTABLE}")
  # --show-toplevel must be the tree itself: a source folder unpacked inside some other
  # repository must not take that repository's commit.
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
    OUTPUT_VARIABLE top RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" tree)
  endif()
  if(NOT failed AND top STREQUAL tree)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
      OUTPUT_VARIABLE head RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed AND head MATCHES "^[0-9a-f]+$")
      set(commit "${head}")
      # Changes to tracked files since that commit: the program is not that commit's. Status
      # compares contents where the file times differ (a file only touched is no change) and,
      # without optional locks, never writes the index under a git command the developer runs.
      execute_process(COMMAND "${GIT_EXECUTABLE}" --no-optional-locks -C "${SOURCE_DIR}" status --porcelain
        --untracked-files=no OUTPUT_VARIABLE changes RESULT_VARIABLE failed ERROR_QUIET)
      if(NOT failed AND NOT changes STREQUAL "")
        string(APPEND commit "-modified")
      endif()
    endif()
  endif()
endif()

set(text "// Written by cmake/BuildCommit.cmake at build time; not in the source tree.
#include \"app/BuildInfo.h\"

namespace handoff {

const char* BuildCommit() { return \"${commit}\"; }

} // namespace handoff
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
