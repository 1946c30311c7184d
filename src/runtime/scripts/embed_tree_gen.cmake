# Writes a C++ source file holding every file below TREE_DIR as an embedded
# tree: content in chunks of 4096 bytes, identical chunks stored once (also
# across files), the MD5 digest and size of each file, paths sorted bytewise.
# Inputs: TREE_DIR, OUTPUT, NAMESPACE, FUNCTION, and SETTINGS: a list of
# NAME=VALUE; in every shell script (".sh") of the tree, a line that assigns
# NAME a single-quoted value gets VALUE instead (the build's settings that a
# script carries, such as repository addresses).
cmake_minimum_required(VERSION 3.25)

set(chunk_size 4096)

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${TREE_DIR} ${TREE_DIR}/*)
list(SORT files COMPARE STRING)

set(chunk_defs "")
set(chunk_table "")
set(file_defs "")
set(file_table "")
set(chunk_count 0)
set(file_index 0)

# Scripts with the settings applied, beside the generated source.
get_filename_component(settings_dir ${OUTPUT} DIRECTORY)
get_filename_component(output_name ${OUTPUT} NAME_WE)
set(settings_dir ${settings_dir}/${output_name}-settings)

foreach(rel IN LISTS files)
  set(path ${TREE_DIR}/${rel})
  if(SETTINGS AND rel MATCHES "\\.sh$")
    file(READ ${path} text)
    set(set_text "${text}")
    foreach(setting IN LISTS SETTINGS)
      string(FIND "${setting}" "=" at)
      string(SUBSTRING "${setting}" 0 ${at} name)
      math(EXPR at "${at} + 1")
      string(SUBSTRING "${setting}" ${at} -1 value)
      string(REPLACE "\\" "\\\\" value "${value}")
      string(REGEX REPLACE "\n${name}='[^'\n]*'\n" "\n${name}='${value}'\n" set_text "${set_text}")
    endforeach()
    if(NOT set_text STREQUAL text)
      set(path ${settings_dir}/${rel})
      file(WRITE ${path} "${set_text}")
    endif()
  endif()
  file(SIZE ${path} size)
  file(MD5 ${path} md5)
  set(ids "")
  set(offset 0)
  while(offset LESS size)
    file(READ ${path} hex OFFSET ${offset} LIMIT ${chunk_size} HEX)
    string(MD5 key "${hex}")
    if(DEFINED chunk_id_${key})
      if(NOT chunk_hex_${key} STREQUAL hex)
        message(FATAL_ERROR "Two different chunks with the same digest in ${TREE_DIR}")
      endif()
      set(id ${chunk_id_${key}})
    else()
      set(id ${chunk_count})
      set(chunk_id_${key} ${id})
      set(chunk_hex_${key} "${hex}")
      math(EXPR chunk_count "${chunk_count} + 1")
      string(LENGTH "${hex}" hex_length)
      math(EXPR bytes "${hex_length} / 2")
      string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," array "${hex}")
      string(APPEND chunk_defs "constexpr unsigned char chunk${id}[] = {${array}};\n")
      string(APPEND chunk_table "    {chunk${id}, ${bytes}},\n")
    endif()
    list(APPEND ids ${id})
    math(EXPR offset "${offset} + ${chunk_size}")
  endwhile()

  string(REPLACE "\\" "\\\\" c_path "${rel}")
  string(REPLACE "\"" "\\\"" c_path "${c_path}")
  list(LENGTH ids n)
  if(n GREATER 0)
    list(JOIN ids ", " id_list)
    string(APPEND file_defs "constexpr std::uint32_t file${file_index}_chunks[] = {${id_list}};\n")
    set(id_ref file${file_index}_chunks)
  else()
    set(id_ref nullptr)
  endif()
  string(APPEND file_table "    {\"${c_path}\", ${id_ref}, ${n}, ${size}, \"${md5}\"},\n")
  math(EXPR file_index "${file_index} + 1")
endforeach()

if(chunk_count EQUAL 0)
  set(chunk_array "constexpr const embedded_tree::Chunk* chunks = nullptr;\n")
else()
  set(chunk_array "constexpr embedded_tree::Chunk chunks[] = {\n${chunk_table}};\n")
endif()
if(file_index EQUAL 0)
  set(file_array "constexpr const embedded_tree::File* files = nullptr;\n")
else()
  set(file_array "constexpr embedded_tree::File files[] = {\n${file_table}};\n")
endif()

set(source "// Generated at build time from ${TREE_DIR}; do not edit.
#include <cstdint>

#include \"runtime/scripts/embedded_tree.hpp\"

namespace ${NAMESPACE} {
namespace {

${chunk_defs}
${chunk_array}
${file_defs}
${file_array}
}  // namespace

const embedded_tree::Embedded_tree& ${FUNCTION}() {
  static const embedded_tree::Embedded_tree tree(
      embedded_tree::Tree_data{chunks, ${chunk_count}, files, ${file_index}});
  return tree;
}

}  // namespace ${NAMESPACE}
")

# Rewritten only when it changed, so that an unchanged tree compiles once.
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL source)
  file(WRITE ${OUTPUT} "${source}")
endif()
