// The installer's identity data: its package and program names and what an
// installed program's entry tells about it (the values of private_common.hpp).
#include "installer/runner-programs/private_common.hpp"

namespace private_common {

namespace {

const Package_name the_package_name{"velq-installer-ocaml-network"};
const Program_name the_program_name{"VelQ Native", "VelQNative", "velq-native", std::nullopt,
                                    std::nullopt};
const Program_info the_program_info{"https://ombrix.example/velq",
                                    "https://ombrix.example/velq/CHANGES.md",
                                    "https://ombrix.example/velq/book",
                                    2116259083,
                                    1033,
                                    true,
                                    true};

}  // namespace

const Package_name& package_name() { return the_package_name; }
const Program_name& program_name() { return the_program_name; }
const Program_info& program_info() { return the_program_info; }

}  // namespace private_common
