// The two embedded trees that velq and with-velq carry (the scripts and the
// compiler-build tree) and their extraction into a directory with the fixed
// layout and the .velqroot marker the scripts look for.
#pragma once

#include <string>
#include <string_view>

#include "common/base/result.hpp"
#include "common/embed/embedded_tree.hpp"

namespace velq_runtimescripts {

const embedded_tree::Embedded_tree& velq_scripts();
const embedded_tree::Embedded_tree& velq_compiler_src();

// Where the compiler tree goes below the extraction directory.
inline constexpr std::string_view compiler_tree_dir = "vendor/velq-compiler";
inline constexpr std::string_view velqroot_template = "vendor/librt/template.velqroot";

// Writes the scripts tree into `dir`, the compiler tree into
// dir/vendor/velq-compiler, then dir/.velqroot naming `version`. The first
// error ends it; what was written before stays. A version holding anything
// but letters, digits and ".~+-_" is refused before anything is written.
// A symbolic link where a file goes is replaced, never followed; another
// extraction into the same directory at the same time does not disturb it.
base::Result<void> extract_velq_scripts(std::string_view version, std::string_view dir);
// The same with other trees (fixture trees in tests).
base::Result<void> extract_trees(const embedded_tree::Embedded_tree& scripts,
                                 const embedded_tree::Embedded_tree& compiler,
                                 std::string_view version, std::string_view dir);

// Makes an existing regular file writable and deletes it; a symbolic link is
// deleted itself, whatever it names; nothing otherwise.
base::Result<void> portable_delete_file(std::string_view path);
// The version as the marker may hold it, or an error saying why not.
base::Result<void> check_version(std::string_view version);

// The template without surrounding white space, each "velq_root_version="
// and the rest of its line replaced by one naming `version`.
std::string velqroot_content(std::string_view template_text, std::string_view version);

}  // namespace velq_runtimescripts
