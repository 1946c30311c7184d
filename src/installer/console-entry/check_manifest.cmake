# cmake -DPROGRAM=<exe> -DMANIFEST=<file> -P check_manifest.cmake: fails
# unless the program's image holds the manifest's bytes (the resource
# compiler stores them unchanged).
file(READ "${PROGRAM}" program HEX)
file(READ "${MANIFEST}" manifest HEX)
string(FIND "${program}" "${manifest}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PROGRAM} does not carry the manifest ${MANIFEST}")
endif()
