# velq_embed_tree(OUTPUT <file.cpp> DIRECTORY <dir> NAMESPACE <ns> FUNCTION <fn>
#                 [LAYOUT <file>] [WINDOWS_TEXT] [SETTINGS NAME=VALUE...])
# Generates, at build time, a source file that defines
#   const embedded_tree::Embedded_tree& <ns>::<fn>();
# holding every file below <dir>. With LAYOUT, the folders of <dir> that
# the layout file names go to the places it gives them in the tree (see
# embed_tree_gen.cmake). With WINDOWS_TEXT, PowerShell files and
# batch files kept as UTF-8 with LF line ends are stored in the form Windows
# reads them (see embed_tree_gen.cmake). With SETTINGS, each shell script's
# line NAME='...' of a setting gets the setting's value. The generator is a
# CMake script, so it runs on the build machine also when the programs are
# cross-compiled.
set(VELQ_EMBED_TREE_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/embed_tree_gen.cmake)

function(velq_embed_tree)
  cmake_parse_arguments(ARG "WINDOWS_TEXT" "OUTPUT;DIRECTORY;NAMESPACE;FUNCTION;LAYOUT" "SETTINGS" ${ARGN})
  if(ARG_WINDOWS_TEXT)
    set(windows_text ON)
  else()
    set(windows_text OFF)
  endif()
  foreach(setting IN LISTS ARG_SETTINGS)
    # The value goes between single quotes in a shell script, on one line.
    if(NOT setting MATCHES "^[A-Za-z_][A-Za-z0-9_]*=[^'\n]*$")
      message(FATAL_ERROR "velq_embed_tree: the setting ${setting} is not NAME=VALUE without ' or a line end")
    endif()
  endforeach()
  # The glob is redone when files are added or removed, so the file list and
  # the dependencies follow the directory.
  file(GLOB_RECURSE tree_files CONFIGURE_DEPENDS LIST_DIRECTORIES false ${ARG_DIRECTORY}/*)
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DTREE_DIR=${ARG_DIRECTORY} -DOUTPUT=${ARG_OUTPUT}
            -DNAMESPACE=${ARG_NAMESPACE} -DFUNCTION=${ARG_FUNCTION}
            -DWINDOWS_TEXT=${windows_text}
            "-DSETTINGS=${ARG_SETTINGS}" "-DLAYOUT=${ARG_LAYOUT}"
            -P ${VELQ_EMBED_TREE_GENERATOR}
    DEPENDS ${tree_files} ${ARG_LAYOUT} ${VELQ_EMBED_TREE_GENERATOR}
    COMMENT "Embedding ${ARG_DIRECTORY} as ${ARG_NAMESPACE}::${ARG_FUNCTION}"
    VERBATIM)
endfunction()
