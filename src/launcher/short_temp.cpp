/*
 * Chooses a temporary directory, creates it and points TEMP and TMP at its short form. The order
 * matters: the directory has to exist before its short form is asked for, and the variables are
 * changed only after that has succeeded.
 */
#include "launcher/short_temp.hpp"

#include "common/base/strings.hpp"
#include "common/log/log.hpp"
#include "common/platform/files.hpp"
#include "common/platform/short_path.hpp"
#include "runtime/lib/velq_context.hpp"

namespace with_velq {

Temp_choice choose_temp_dir(const Env& env, std::string_view msys2_dir) {
  // A variable that is set but empty still counts as set, so TMP is looked at only when TEMP is
  // unset.
  if (auto temp = env.get("TEMP")) return {1, *temp};
  if (auto tmp = env.get("TMP")) return {2, *tmp};
  return {3, base::path::join(msys2_dir, "tmp", env.style())};
}

base::Result<std::string> get_dos83_short_path(std::string_view dir) {
  return base::trim(VELQ_TRY(platform::short_path(dir)));
}

base::Result<std::vector<std::string>> set_tempvar_entries(
    const std::vector<std::string>& keys, const std::optional<std::string>& msys2_dir, Env& env) {
  std::vector<std::string> out;
  if (!msys2_dir) {
    // The empty strings take the places of the two short forms, so the caller's keys start at
    // index 2 in both results.
    out = {"", ""};
    out.insert(out.end(), keys.begin(), keys.end());
    return out;
  }
  auto choice = choose_temp_dir(env, *msys2_dir);
  logs::debug("Windows: {}. Adjusting temp variables", choice.rule);
  // ".." is taken by its name, as Windows takes it and as make_dirs climbs:
  // the directory made is the one whose short form we take, also when the
  // segment before a ".." does not exist.
  auto dir = base::path::to_native_separators(
      base::path::normalize(VELQ_TRY(base::path::of_string(choice.value, env.style())),
                            env.style()),
      env.style());

  VELQ_CHECK(platform::files::make_dirs(dir, 0755));
  auto short_form = VELQ_TRY(get_dos83_short_path(dir));
  logs::debug("Windows: DOS 8.3 var = {}", short_form);
  VELQ_CHECK(env.set("TEMP", short_form));
  VELQ_CHECK(env.set("TMP", short_form));

  out = {short_form, short_form};
  out.insert(out.end(), keys.begin(), keys.end());
  return out;
}

base::Result<std::vector<std::string>> set_tempvar_entries(const std::vector<std::string>& keys) {
  auto msys2_dir = VELQ_TRY(velq_context::get_msys2_dir_opt());
  // Leaves the environment argument at its default, so this overload changes the process
  // environment.
  return set_tempvar_entries(keys, msys2_dir);
}

}  // namespace with_velq
