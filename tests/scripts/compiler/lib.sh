# Shared by the compiler build tests (bash), sourced after the harness.
#   make_velqdir DIR      an extracted-scripts directory: the scripts tree,
#                         the compiler tree at vendor/velq-compiler and
#                         .velqroot, as the programs extract them.
#   npm_source VER DIR    unpacks OCaml's npm source release VER into DIR,
#                         or skips the driver when the set-up script has not
#                         fetched it.
#   make_origin SRC DIR   a git repository at DIR holding SRC as one commit
#                         tagged "origin-commit"; prints the commit.

# CTest passes VELQ_TEST_INPUTS_DIR, where scripts/setup.sh keeps the npm
# packages (outside the repository).
: "${VELQ_TEST_INPUTS_DIR:?run the drivers through CTest}"

make_velqdir() {
  local dir=$1
  mkdir -p "$dir/vendor/velq-compiler"
  cp -R "$SCRIPTS_TREE/." "$dir/"
  cp -R "$COMPILER_TREE/." "$dir/vendor/velq-compiler/"
  printf 'velq_root_version=2.1.1' >"$dir/.velqroot"
  chmod -R u+x "$dir"
}

npm_source() {
  local ver=$1 dir=$2 tgz=$VELQ_TEST_INPUTS_DIR/npm/ocaml-$1.tgz
  [ -f "$tgz" ] || skip "OCaml's npm source $ver is not in $VELQ_TEST_INPUTS_DIR/npm (run scripts/setup.sh)"
  mkdir -p "$dir"
  tar -xzf "$tgz" -C "$dir" --strip-components=1
}

make_origin() {
  local src=$1 dir=$2
  mkdir -p "$dir"
  cp -R "$src/." "$dir/"
  git -C "$dir" init -q -b trunk
  git -C "$dir" add -A
  git -C "$dir" -c user.name=t -c user.email=t@t.invalid commit -q -m "source"
  git -C "$dir" tag origin-commit
  git -C "$dir" rev-parse HEAD
}
