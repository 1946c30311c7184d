# Shared by the compiler build tests (bash), sourced after the harness.
#   make_velqdir DIR      an extracted-scripts directory: the scripts tree,
#                         the compiler tree at vendor/velq-compiler and
#                         .velqroot, as the programs extract them.
#   npm_source VER DIR    unpacks OCaml's npm source release VER into DIR,
#                         or skips the driver when the set-up script has not
#                         fetched it.
#   debian_source VER DIR unpacks the upstream tarball of Debian's source
#                         package of OCaml VER into DIR; status 1 when the
#                         set-up script could not fetch it.
#   make_origin SRC DIR   a git repository at DIR holding SRC as one commit
#                         tagged "origin-commit"; prints the commit.

# CTest passes VELQ_TEST_INPUTS_DIR, where scripts/setup.sh keeps the npm
# packages and the Debian source package (outside the repository).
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

debian_source() {
  local tarball
  for tarball in "$VELQ_TEST_INPUTS_DIR/debian/ocaml_$1.orig.tar."*; do
    [ -f "$tarball" ] || return 1
    mkdir -p "$2"
    tar -xf "$tarball" -C "$2" --strip-components=1
    return 0
  done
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
