# Writes the dynamic list of the symbols the game's binary must export for the window library:
# every name in the library's dynamic symbol table, those it takes from the binary and those it
# defines too (vague-linkage copies such as static locals of inline functions and type data,
# which must be the binary's one copy). Names the binary does not define are ignored by the linker.
#   cmake -DNM=... -DLIBRARY=libhandoff_windowed.so -DOUTPUT=windowed-imports.list -P WindowedImports.cmake
# The file is rewritten only when the list changes, so the binary relinks only then.
execute_process(COMMAND "${NM}" -D --format=posix "${LIBRARY}"
  OUTPUT_VARIABLE table RESULT_VARIABLE status COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" lines "${table}")
set(names)
foreach(line IN LISTS lines)
  # "name type [value size]"; versioned names (name@VERSION) come from system libraries.
  if(line MATCHES "^([^ @]+) [A-Za-z]")
    list(APPEND names "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
set(text "{\n")
foreach(name IN LISTS names)
  string(APPEND text "  \"${name}\";\n")
endforeach()
string(APPEND text "};\n")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
