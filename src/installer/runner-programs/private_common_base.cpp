// The installer's identity data: the maker and the icon that both runners
// carry (the values of private_common_base.hpp).
#include "installer/runner-programs/private_common_base.hpp"

namespace private_common_base {

namespace {

// Built when the program starts, before either runner's main function.
const Organization the_organization{"Ombrix, Inc.", "Ombrix", "Ombrix", "ombrix"};
const Program_assets the_program_assets{Assets().read("win32-icon.ico")};

}  // namespace

const Organization& organization() { return the_organization; }

const Program_assets& program_assets() { return the_program_assets; }

}  // namespace private_common_base
