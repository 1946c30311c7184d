/*
 * Reads the shell library from the embedded tree, giving empty text if the read fails.
 */
#include "launcher/crossplat.hpp"

namespace crossplat {

std::string crossplatfuncs() { return tree().read(library_file).value_or(""); }

}  // namespace crossplat
