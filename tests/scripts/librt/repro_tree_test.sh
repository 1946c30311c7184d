#!/usr/bin/env bash
# The reproducible build tree functions of the shell library: the common
# files, single and generated files, the README with its macro, "-noargs"
# scripts that re-run their script with the same awkward arguments, and the
# system package scripts (Debian here; Cygwin, MSYS2 and Git Bash through
# stand-ins).
# velq-test-shells: dash bash
# shellcheck disable=SC2154 # r_status, r_out and r_err are set by the harness's run_capture
. "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"
require_private_mounts "$@"
export LIB=$SCRIPTS_TREE/vendor/librt/unix/crossplatform-functions.sh
unset MSYSTEM VELQ_BUILD_TRACE VELQ_BUILD_TRACE_LEVEL DEFAULT_DOCKCROSS_IMAGE

# The scripts directory the tree is filled from.
export VELQDIR=$SCRATCH/velqdir DEPLOYDIR_UNIX=$SCRATCH/deploy BOOTSTRAPNAME=100co
tree=$DEPLOYDIR_UNIX/share/velq/repro/100co
mkdir -p "$VELQDIR/vendor/librt/unix" "$VELQDIR/src"
printf 'velq_root_version=2.1.1' >"$VELQDIR/.velqroot"
cp "$LIB" "$VELQDIR/vendor/librt/unix/crossplatform-functions.sh"
printf '#!/bin/sh\n# tool functions\n' >"$VELQDIR/vendor/librt/unix/_common_tool.sh"
printf '# Build\n\nRun @@BOOTSTRAPDIR_UNIX@@run-noargs.sh from @@BOOTSTRAPDIR_UNIX@@.\n' >"$VELQDIR/src/README.md"
cat >"$VELQDIR/src/run.sh" <<'SCRIPT'
#!/bin/sh
# Records its arguments, one per line between brackets.
for a in "$@"; do printf '[%s]\n' "$a"; done >"$RUN_RECORD"
SCRIPT

mode() { stat -c %a "$1"; }

case_begin common-files
lib install_reproducible_common
check_eq 0 "$r_status" status
for f in .velqroot vendor/librt/unix/crossplatform-functions.sh vendor/librt/unix/_common_tool.sh; do
  if ! cmp -s "$VELQDIR/$f" "$tree/$f"; then harness_fail "$f not copied"; fi
  check_eq 755 "$(mode "$tree/$f")" "$f mode"
  check_missing "$tree/$f.tmp"
done

case_begin single-files
printf 'generated\n' >"$SCRATCH/gen.txt"
mkdir -p "$tree/src" && printf 'old\n' >"$tree/src/gen.txt"
lib 'install_reproducible_file src/run.sh; install_reproducible_generated_file "$1" src/gen.txt' "$SCRATCH/gen.txt"
check_eq 0 "$r_status" status
check_file_eq "$tree/src/gen.txt" "generated
" "generated file replaced"
cmp -s "$VELQDIR/src/run.sh" "$tree/src/run.sh" || harness_fail "src/run.sh not copied"
# Run from inside the tree, the files are their own source.
VELQDIR=$tree lib 'install_reproducible_file src/run.sh'
check_eq 0 "$r_status" "same file"
cmp -s "$VELQDIR/src/run.sh" "$tree/src/run.sh" || harness_fail "src/run.sh lost when installed over itself"
lib 'install_reproducible_file src/absent.sh; echo went on'
[ "$r_status" -ne 0 ] || harness_fail "a missing source file succeeded"
check_eq "" "$r_out" "nothing after a missing source"
check_missing "$tree/src/absent.sh"
DEPLOYDIR_UNIX='' lib 'install_reproducible_common; echo went on'
check_eq "107|FATAL: DEPLOYDIR_UNIX, BOOTSTRAPNAME and VELQDIR must be set to install into a reproducible tree|" \
  "$r_status|$r_err|$r_out" "no deployment directory"

case_begin readme
lib 'install_reproducible_readme src/README.md'
check_file_eq "$tree/README.md" "# Build

Run share/velq/repro/100co/run-noargs.sh from share/velq/repro/100co/.
"
cmp -s "$VELQDIR/src/README.md" "$tree/src/README.md" || harness_fail "the README itself not installed"

case_begin noargs-script
args=("-d" "share/velq/repro/100co" "" "a b" "it's" '$(touch pwned)' '*' $'two\nlines' 'ünï')
lib 'install_reproducible_script_with_args src/run.sh "$@"' "${args[@]}"
check_eq 0 "$r_status" status
noargs=$tree/src/run-noargs.sh
check_eq 755 "$(mode "$noargs")" "mode"
check_missing "$noargs.tmp"
expected=$(for a in "${args[@]}"; do printf '[%s]\n' "$a"; done)
for runner in dash bash; do
  rm -f "$SCRATCH/record"
  (cd "$SCRATCH" && RUN_RECORD=$SCRATCH/record "$runner" "$noargs")
  check_eq "$expected" "$(cat "$SCRATCH/record")" "arguments when run by $runner"
done
(cd "$DEPLOYDIR_UNIX" && RUN_RECORD=$SCRATCH/record "./share/velq/repro/100co/src/run-noargs.sh")
check_eq "$expected" "$(cat "$SCRATCH/record")" "run as a program from elsewhere"
check_missing "$SCRATCH/pwned"
VELQ_BUILD_TRACE=ON VELQ_BUILD_TRACE_LEVEL=2 lib 'install_reproducible_script_with_args src/run.sh x'
check_contains "$(cat "$noargs")" "exec bash -x \"\$(dirname \"\$0\")\"/'run.sh' x" "traced"
lib 'install_reproducible_script_with_args src/README.md x; echo went on'
check_eq "107|FATAL: The run script src/README.md must end with .sh|" "$r_status|$r_err|$r_out" "not a .sh"

case_begin packages-debian
# pacman, which a machine may have (Debian packages it too), is looked for
# before every other package manager.
hide_programs pacman
lib 'install_reproducible_system_packages src/r-0-system.sh'
check_eq 0 "$r_status" status
list=$tree/src/r-0-system.packagelist.txt
grep -qx dash "$list" || harness_fail "dash is not in the Debian package list"
check_file_eq "$tree/src/r-0-system.sh" "#!/bin/sh
# Reinstalls the Debian packages of the list beside this script.
set -euf
xargs apt-get install -y <\"\$(dirname \"\$0\")\"/'r-0-system.packagelist.txt'
"
check_eq 755 "$(mode "$tree/src/r-0-system.sh")" "script mode"

case_begin packages-unsupported
mkdir -p "$SCRATCH/minimal"
for t in mkdir dirname; do ln -sf "$(command -v $t)" "$SCRATCH/minimal/$t"; done
shell=$(command -v "$TEST_SHELL")
run_capture r env PATH="$SCRATCH/minimal" "$shell" -c '. "$LIB"; install_reproducible_system_packages x.sh; echo went on'
check_eq "1|TODO: unsupported install_reproducible_system_packages platform|" "$r_status|$r_err|$r_out"

case_begin packages-cygwin
# The Cygwin package tool comes through downloadfile: it runs only with the
# pinned digest.
: >"$SCRATCH/dll"
bind_over /usr/bin/cygwin1.dll "$SCRATCH/dll"
mkdir -p "$SCRATCH/cygbin"
printf '#!/bin/sh\nprintf "Cygwin Package Information\\nPackage              Version        Status\\nbash                 5.2.15-3       OK\\ncoreutils            9.0-1          OK\\n"\n' \
  >"$SCRATCH/cygbin/cygcheck"
chmod +x "$SCRATCH/cygbin/cygcheck"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"$TOOL_RECORD"\n' >"$SCRATCH/cyg-tool"
tool_sum=$(sha256sum <"$SCRATCH/cyg-tool") tool_sum=${tool_sum%% *}
export CI=true TOOL_RECORD=$SCRATCH/tool-record
cyg() {
  PATH=$SCRATCH/cygbin:$PATH lib "VELQ_CYGWIN_PACKAGE_TOOL_URL='file://$SCRATCH/cyg-tool'
    VELQ_CYGWIN_PACKAGE_TOOL_SHA256='$1'
    install_reproducible_system_packages system/cygwin.sh"
  check_eq 0 "$r_status" "script written"
  rm -f "$TOOL_RECORD"
  run_capture r "$tree/system/cygwin.sh"
}
cyg "$tool_sum"
check_file_eq "$tree/system/cygwin.packagelist.txt" "bash
coreutils
"
check_eq 0 "$r_status" "tool ran: $r_err"
check_file_eq "$TOOL_RECORD" "install
bash
coreutils
" "tool's arguments"
cyg "$(printf x | sha256sum | cut -d' ' -f1)"
check_eq "1|FATAL: Encountered a corrupted or compromised download from file://$SCRATCH/cyg-tool" \
  "$r_status|${r_err##*$'\n'}" "another digest"
check_missing "$TOOL_RECORD" "the tool did not run"
lib 'install_reproducible_system_packages system/cygwin.sh'
run_capture r "$tree/system/cygwin.sh"
check_eq "107|FATAL: No SHA-256 is pinned for the Cygwin package tool at https://raw.githubusercontent.com/transcode-open/apt-cyg/master/apt-cyg; refusing to download it" \
  "$r_status|$r_err" "no digest pinned"

case_begin packages-msys2
# Git Bash and pacman come before Cygwin.
: >"$SCRATCH/msysdll"
bind_over /usr/bin/msys-2.0.dll "$SCRATCH/msysdll"
lib 'install_reproducible_system_packages gitbash.sh'
check_eq 0 "$r_status" "Git Bash status"
check_file_eq "$tree/gitbash.packagelist.txt" ""
run_capture r "$tree/gitbash.sh"
check_eq "Install Git for Windows from https://gitforwindows.org/ to get the packages of this Git Bash." "$r_err" "Git Bash"
mkdir -p "$SCRATCH/pacbin"
printf '#!/bin/sh\n[ "$1" = -Qqet ] && printf "base\\ngit\\n"\n' >"$SCRATCH/pacbin/pacman"
chmod +x "$SCRATCH/pacbin/pacman"
PATH=$SCRATCH/pacbin:$PATH lib 'install_reproducible_system_packages msys2.sh'
check_file_eq "$tree/msys2.packagelist.txt" "base
git
"
check_contains "$(cat "$tree/msys2.sh")" "pacman -S --needed - <\"\$(dirname \"\$0\")\"/'msys2.packagelist.txt'"

finish
