// The file trees that `velq init` extracts before it runs any script. The
// program links embedded_scripts.cpp, which gives the trees compiled into it;
// a test build of the program links stand-in trees in its place.
#pragma once

#include "common/embed/embedded_tree.hpp"

namespace embedded_scripts {

struct Trees {
  const embedded_tree::Embedded_tree& scripts;
  const embedded_tree::Embedded_tree& compiler;
};

Trees trees();

}  // namespace embedded_scripts
