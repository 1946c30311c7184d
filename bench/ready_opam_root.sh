# shellcheck shell=bash
# Sourced by the launcher benchmarks. ready_opam_root ROOT: writes at ROOT an
# opam root that the system initialisation takes as ready, so that no
# script runs: the root's configuration, which lists the playground switch;
# the VelQ repository, present and listed in the repository configuration,
# and the central repository's files; and the playground switch with a
# repository selection that holds the VelQ repository, its invariant's
# packages installed, pins, and the mark the switch script leaves on a
# switch it completed.
ready_opam_root() {
  local root=$1
  mkdir -p "$root/repo/ombrix-2.1.1" "$root/playground/.opam-switch" \
    "$root/playground/.velq/opam-cache"
  printf 'opam-version: "2.0"\ninstalled-switches: ["playground"]\n' >"$root/config"
  printf 'repositories: ["default" "ombrix-2.1.1"]\n' >"$root/repo/repos-config"
  : >"$root/repo/default.tar.gz"
  printf 'installed: ["conf-withvelq.1" "ocaml-system.4.14.1"]\npinned: ["astring.0.8.5"]\n' \
    >"$root/playground/.opam-switch/switch-state"
  printf 'repositories: ["ombrix-2.1.1" "default"]\ninvariant: ["ocaml-system" & "conf-withvelq"]\n' \
    >"$root/playground/.opam-switch/switch-config"
  : >"$root/playground/.velq/opam-cache/switch-complete.2.1.1"
}
