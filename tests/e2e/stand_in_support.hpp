// What the compiled stand-ins of the program tests share: ending on a fault
// of the test set-up, exit codes taken from the environment, and the record
// files they append their calls to.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/base/result.hpp"

namespace stand_in {

// Reports a fault of the test set-up and ends with 125.
[[noreturn]] void fail(std::string_view message);

template <class T>
T must(base::Result<T> r) {
  if (!r) fail(r.error().message);
  if constexpr (!std::is_void_v<T>) return std::move(*r);
}

// The number in `variable`, or `otherwise` when it is unset.
int exit_code_from(std::string_view variable, int otherwise);

// Appends the line "WHO [A]..." to `file`. The stand-ins of a test run one
// at a time, so reading and rewriting the whole file is an append.
void append_line(const std::string& file, std::string_view who,
                 const std::vector<std::string>& args);

// The program's name as its role: the base name of argv[0], lower case,
// without ".exe".
std::string role_of(const std::string& program);

// Starts the program (no wildcard expansion: the arguments are to be
// recorded as given) and ends it with what `body` returns for its arguments,
// the first one included.
[[noreturn]] void run(int argc, char** argv,
                      const std::function<int(const std::vector<std::string>&)>& body);

}  // namespace stand_in
