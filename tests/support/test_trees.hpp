// Embedded trees built by the same generator from tests/fixtures/runtime, for
// the tests of the trees, their extraction and the system initialisation.
#pragma once

#include "common/embed/embedded_tree.hpp"

namespace runtime_test_trees {

// A scripts tree with a multi-line .velqroot template, shared chunks and an
// empty file; its companion compiler tree.
const embedded_tree::Embedded_tree& fixture_scripts();
const embedded_tree::Embedded_tree& fixture_compiler();
// A scripts tree without the .velqroot template.
const embedded_tree::Embedded_tree& fixture_without_template();
// Stand-ins for the four scripts the system initialisation runs.
const embedded_tree::Embedded_tree& init_stubs();
// Text files of every stored form, embedded with WINDOWS_TEXT.
const embedded_tree::Embedded_tree& fixture_windows_text();
// A tree whose folder lib/ its layout file places at deep/place.
const embedded_tree::Embedded_tree& fixture_layout();

}  // namespace runtime_test_trees
