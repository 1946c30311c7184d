# cmake -DPROGRAM=<exe> -DMANIFEST=<file> [-DLEVEL=<execution level>]
# -P check_manifest.cmake: fails unless every line of the manifest stands in
# the program's image as a line of its own (the resource compiler stores the
# manifest's text unchanged), and, with LEVEL, unless the manifest asks for
# that execution level.
file(STRINGS "${PROGRAM}" program_lines REGEX "^ *<[^;]*>$")
file(STRINGS "${MANIFEST}" manifest_lines)
foreach(line IN LISTS manifest_lines)
  list(FIND program_lines "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PROGRAM} does not carry the manifest ${MANIFEST}: no line \"${line}\"")
  endif()
endforeach()
if(DEFINED LEVEL)
  list(FILTER program_lines INCLUDE REGEX "<requestedExecutionLevel level=\"${LEVEL}\" ")
  if(NOT program_lines)
    message(FATAL_ERROR "${PROGRAM} does not ask for the execution level ${LEVEL}")
  endif()
endif()
