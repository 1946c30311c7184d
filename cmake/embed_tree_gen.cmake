# Writes a C++ source file holding every file below TREE_DIR as an embedded
# tree: content in chunks of 4096 bytes, identical chunks stored once (also
# across files), the size of each file, paths sorted bytewise.
# Inputs: TREE_DIR, OUTPUT, NAMESPACE, FUNCTION; WINDOWS_TEXT (ON/OFF);
# SETTINGS, a list of NAME=VALUE; LAYOUT, optionally a layout file.
#
# With LAYOUT, a file whose lines "FOLDER PLACE" (blank lines and lines
# starting with # aside) each name a folder directly below TREE_DIR and the
# place in the tree where its files go; every other file keeps its path
# below TREE_DIR. So the sources can live in folders named for what they
# are while the tree keeps the layout its users expect.
#
# With WINDOWS_TEXT, files kept in the source tree as UTF-8 text with LF line
# ends are stored in the form Windows programs read them, chosen by the
# extension (case-insensitive): .ps1, .psm1 and .psd1 as UTF-16 big-endian
# with a byte-order mark and CR LF line ends, .bat and .cmd as CR LF text. A
# CR LF already in the source stays one CR LF. Every other file, and every
# file without WINDOWS_TEXT, is stored byte for byte.
#
# With SETTINGS, in every shell script (".sh") of the tree, a line that
# assigns NAME a single-quoted value gets VALUE instead (the build's
# settings that a script carries, such as repository addresses).
cmake_minimum_required(VERSION 3.25)

set(chunk_size 4096)
math(EXPR chunk_hex_size "${chunk_size} * 2")

# The stored form of a file: bytes, crlf or utf16be.
function(stored_form rel out)
  set(form bytes)
  if(WINDOWS_TEXT)
    get_filename_component(name "${rel}" NAME)
    string(TOLOWER "${name}" name)
    if(name MATCHES "\\.(ps1|psm1|psd1)$")
      set(form utf16be)
    elseif(name MATCHES "\\.(bat|cmd)$")
      set(form crlf)
    endif()
  endif()
  set(${out} ${form} PARENT_SCOPE)
endfunction()

# Four lower-case hexadecimal digits of a number below 0x10000.
function(hex16 value out)
  math(EXPR value "${value} + 0x10000" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${value}" 3 4 value)
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# UTF-8 (as lower-case hexadecimal text) to UTF-16 big-endian. Runs of ASCII
# are widened by one regular expression; other characters one by one.
function(utf8_to_utf16be hex path out)
  set(cont "[89ab][0-9a-f]")
  string(REGEX MATCHALL
         "([0-7][0-9a-f])+|[c-d][0-9a-f]${cont}|e[0-9a-f]${cont}${cont}|f[0-4]${cont}${cont}${cont}"
         tokens "${hex}")
  string(JOIN "" parsed ${tokens})
  if(NOT parsed STREQUAL hex)
    message(FATAL_ERROR "Not UTF-8 text: ${path}")
  endif()
  set(result "")
  foreach(token IN LISTS tokens)
    if(token MATCHES "^[0-7]")
      string(REGEX REPLACE "(..)" "00\\1" wide "${token}")
      string(APPEND result "${wide}")
      continue()
    endif()
    string(LENGTH "${token}" length)
    math(EXPR last "${length} - 2")
    string(SUBSTRING "${token}" 0 2 lead)
    if(length EQUAL 4)
      math(EXPR cp "0x${lead} & 0x1f")
      set(least 128)
    elseif(length EQUAL 6)
      math(EXPR cp "0x${lead} & 0x0f")
      set(least 2048)
    else()
      math(EXPR cp "0x${lead} & 0x07")
      set(least 65536)
    endif()
    foreach(at RANGE 2 ${last} 2)
      string(SUBSTRING "${token}" ${at} 2 byte)
      math(EXPR cp "(${cp} << 6) | (0x${byte} & 0x3f)")
    endforeach()
    if(cp LESS least OR cp GREATER 1114111 OR (cp GREATER_EQUAL 55296 AND cp LESS 57344))
      message(FATAL_ERROR "Not UTF-8 text: ${path}")
    endif()
    if(cp LESS 65536)
      hex16(${cp} unit)
      string(APPEND result "${unit}")
    else()
      math(EXPR high "0xd800 + ((${cp} - 0x10000) >> 10)")
      math(EXPR low "0xdc00 + ((${cp} - 0x10000) & 0x3ff)")
      hex16(${high} high)
      hex16(${low} low)
      string(APPEND result "${high}${low}")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The stored bytes of a file, as lower-case hexadecimal text. Line ends are
# rewritten on the hexadecimal text, each byte followed by a space so that a
# match can only start at a byte (file(READ) without HEX drops CR bytes).
function(stored_hex path form out)
  file(READ "${path}" hex HEX)
  if(NOT form STREQUAL "bytes")
    string(REGEX REPLACE "(..)" "\\1 " spaced "${hex}")
    string(REPLACE "0d 0a " "0a " spaced "${spaced}")
    string(REPLACE "0a " "0d 0a " spaced "${spaced}")
    string(REPLACE " " "" hex "${spaced}")
    if(form STREQUAL "utf16be")
      utf8_to_utf16be("${hex}" "${path}" hex)
      set(hex "feff${hex}")
    endif()
  endif()
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# The folders LAYOUT places elsewhere in the tree.
set(layout_folders "")
if(LAYOUT)
  file(STRINGS ${LAYOUT} layout_lines)
  foreach(line IN LISTS layout_lines)
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    if(NOT line MATCHES "^([^ \t/]+)[ \t]+([^ \t]+)$")
      message(FATAL_ERROR "${LAYOUT}: not a line \"FOLDER PLACE\": ${line}")
    endif()
    if(NOT IS_DIRECTORY ${TREE_DIR}/${CMAKE_MATCH_1})
      message(FATAL_ERROR "${LAYOUT}: ${CMAKE_MATCH_1} is no folder of ${TREE_DIR}")
    endif()
    list(APPEND layout_folders ${CMAKE_MATCH_1})
    set(layout_place_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endforeach()
endif()

# Every file by its path in the tree (source_<path> names its source below
# TREE_DIR), sorted by that path.
file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${TREE_DIR} ${TREE_DIR}/*)
set(files "")
foreach(source IN LISTS sources)
  set(rel ${source})
  if(source MATCHES "^([^/]+)/(.*)$" AND CMAKE_MATCH_1 IN_LIST layout_folders)
    set(rel ${layout_place_${CMAKE_MATCH_1}}/${CMAKE_MATCH_2})
  endif()
  if(DEFINED source_${rel})
    message(FATAL_ERROR "${TREE_DIR}: ${source_${rel}} and ${source} are both ${rel} in the tree")
  endif()
  set(source_${rel} ${source})
  list(APPEND files ${rel})
endforeach()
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
  set(path ${TREE_DIR}/${source_${rel}})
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
  stored_form("${rel}" form)
  stored_hex("${path}" ${form} content)
  string(LENGTH "${content}" content_length)
  math(EXPR size "${content_length} / 2")
  set(ids "")
  set(offset 0)
  while(offset LESS content_length)
    string(SUBSTRING "${content}" ${offset} ${chunk_hex_size} hex)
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
    math(EXPR offset "${offset} + ${chunk_hex_size}")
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
  string(APPEND file_table "    {\"${c_path}\", ${id_ref}, ${n}, ${size}},\n")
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

#include \"common/embed/embedded_tree.hpp\"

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
