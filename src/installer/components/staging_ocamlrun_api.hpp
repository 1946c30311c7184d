// Runs a bytecode program that travels in the installer archive with the
// archive's own bytecode interpreter (the staged files of
// "staging-ocamlrun"), and turns its outcome into a return or the end of the
// runner process.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "installer/api/context.hpp"
#include "installer/runner/staged_ocamlrun_env.hpp"

namespace staging_ocamlrun_api {

namespace context = velq_install_api::context;

// Runs `command` (the ".bc" path first, then its arguments, exactly as the
// component built them) behind the staged interpreter, in the environment
// of staged_ocamlrun_env::staged_ocamlrun_environment, with the standard
// streams inherited. Returns only when the program exited with 0; a program
// that could not start, exited with any other code or was killed ends the
// process with 20 (fatal lines 41d4fc65, 98b534b7, dc5eac2d; nothing for
// the conventional codes 20 to 24, whose reason the program has given).
void spawn_ocamlrun(const context::t& ctx, const std::vector<std::string>& command);

using velq_install_runner::staged_ocamlrun_env::get_and_remove_path;
using velq_install_runner::staged_ocamlrun_env::is_not_defined;

// "%{staging-ocamlrun:share-abi}%/bin/ocamlrun": no executable suffix, the
// process layer adds the platform's.
std::string ocamlrun_exe(const context::t& ctx);
// "%{staging-ocamlrun:share-abi}%/lib/ocaml".
std::string lib_ocaml(const context::t& ctx);

// The success line's command: the whole command at debug level, else its
// first word (nothing for an empty command).
std::string success_words(const std::vector<std::string>& command, bool debug);

}  // namespace staging_ocamlrun_api
