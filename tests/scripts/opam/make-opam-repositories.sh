#!/bin/sh
# make-opam-repositories.sh DIR OCAMLVERSION ROOTVERSION...: builds, afresh,
# two small opam repositories as local git repositories, for tests that must
# not reach a network (OCAMLVERSION "-": the version of the ocamlc on PATH):
#   DIR/default  the central repository: ocaml-system.OCAMLVERSION (the
#                compiler found on PATH) and the ocaml package over it;
#                its branch is "main";
#   DIR/ombrix   the distribution repository: conf-withvelq; one tag per
#                ROOTVERSION, so "git+file://DIR/ombrix#ROOTVERSION" is the
#                ombrix-ROOTVERSION repository.
# The commits name their author on the command line: no git identity of the
# machine or the user is needed or read.
set -eu
dir=$1
ocaml_version=$2
shift 2
if [ "$ocaml_version" = - ]; then
    ocaml_version=$(ocamlc -version)
fi
rm -rf "$dir"

git_in() {
    (cd "$1" && shift && GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1 \
        git -c user.name=velq-tests -c user.email=velq-tests@invalid -c init.defaultBranch=main \
        -c commit.gpgsign=false -c tag.gpgsign=false "$@")
}

package() { # package REPO NAME VERSION OPAM-TEXT
    mkdir -p "$1/packages/$2/$2.$3"
    printf '%s' "$4" >"$1/packages/$2/$2.$3/opam"
}

mkdir -p "$dir/default" "$dir/ombrix"
printf 'opam-version: "2.0"\n' >"$dir/default/repo"
package "$dir/default" ocaml-system "$ocaml_version" "opam-version: \"2.0\"
synopsis: \"The OCaml compiler (system version, from outside of opam)\"
maintainer: \"velq-tests@invalid\"
flags: compiler
available: sys-ocaml-version = \"$ocaml_version\"
build: [\"ocamlc\" \"-version\"]
"
package "$dir/default" ocaml "$ocaml_version" "opam-version: \"2.0\"
synopsis: \"The OCaml compiler (virtual package)\"
maintainer: \"velq-tests@invalid\"
depends: [\"ocaml-system\" {= \"$ocaml_version\"}]
flags: conf
"
git_in "$dir/default" init -q
git_in "$dir/default" add -A
git_in "$dir/default" commit -q -m "central repository"

printf 'opam-version: "2.0"\n' >"$dir/ombrix/repo"
package "$dir/ombrix" conf-withvelq 1 'opam-version: "2.0"
synopsis: "Virtual package relying on the with-velq launcher"
maintainer: "velq-tests@invalid"
flags: conf
'
git_in "$dir/ombrix" init -q
git_in "$dir/ombrix" add -A
git_in "$dir/ombrix" commit -q -m "distribution repository"
for version in "$@"; do
    git_in "$dir/ombrix" tag "$version"
done
