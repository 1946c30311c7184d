// The process exit codes shared by the programs.
#pragma once

namespace exit_codes {

// The one code that startup::exit replaces when standard output was lost; other codes pass
// through.
inline constexpr int ok = 0;
inline constexpr int launcher_error = 1;
inline constexpr int escaped_exception = 2;
// Equal to escaped_exception, so a parent that sees 2 cannot tell the two apart by code alone.
inline constexpr int package_failed = 2;
inline constexpr int package_not_started = 3;
inline constexpr int no_program_data = 7;
inline constexpr int transient_failure = 20;
inline constexpr int unrecoverable_failure = 21;
inline constexpr int restart_needed = 22;
inline constexpr int reboot_needed = 23;
inline constexpr int upgrade_required = 24;
inline constexpr int cli_error = 124;
inline constexpr int cli_exception = 125;
inline constexpr int signal_base = 128;

}  // namespace exit_codes
