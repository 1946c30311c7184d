#!/usr/bin/env bash
# Checksums and verified downloads of the shell library: sha256compute,
# sha256check, cachekey_for_filename and downloadfile against file:// URLs
# with curl, with wget, and with neither.
# velq-test-shells: dash bash
# shellcheck disable=SC2154 # r_status, r_out and r_err are set by the harness's run_capture
. "$VELQ_SOURCE_DIR/tests/scripts/lib/harness.sh"
require_private_mounts "$@"
export LIB=$SCRIPTS_TREE/vendor/librt/unix/crossplatform-functions.sh
unset VELQSYS_CURL VELQSYS_WGET
# The real curl runs quietly, as on CI.
export CI=true

shell=$(command -v "$TEST_SHELL")

printf 'the payload\n' >"$SCRATCH/payload"
sum=$(sha256sum <"$SCRATCH/payload") sum=${sum%% *}
other=$(printf x | sha256sum) other=${other%% *}
url=file://$SCRATCH/payload

case_begin checksums
lib 'sha256compute "$1"; sha256check "$1" "$2" && echo same; sha256check "$1" "$3" || echo differs
  sha256check "$1/missing" "$2" || echo missing; cachekey_for_filename "$1"' \
  "$SCRATCH/payload" "$sum" "$other"
check_eq "$sum
same
differs
missing
${sum:0:10}" "$r_out"
upper=$(tr a-f A-F <<<"$sum")
lib 'sha256check "$1" "$2" && echo same' "$SCRATCH/payload" "$upper"
check_eq same "$r_out" "an upper-case digest"

case_begin checksum-tools
# Each tool alone on PATH, then none.
for tool in sha256sum shasum; do
  mkdir -p "$SCRATCH/only-$tool"
  ln -sf "$(command -v "$tool")" "$SCRATCH/only-$tool/$tool"
  if [ "$tool" = shasum ]; then ln -sf "$(command -v perl)" "$SCRATCH/only-$tool/perl"; fi
  run_capture r env PATH="$SCRATCH/only-$tool" "$shell" -c '. "$LIB"; sha256compute "$1"' x "$SCRATCH/payload"
  check_eq "0|$sum" "$r_status|$r_out" "$tool alone"
done
mkdir -p "$SCRATCH/no-tool"
run_capture r env PATH="$SCRATCH/no-tool" "$shell" -c 'set -e; . "$LIB"; x=$(sha256compute "$1"); echo went on' x "$SCRATCH/payload"
check_eq "107|FATAL: No sha256 checksum utility found|" "$r_status|$r_err|$r_out" "no tool"
run_capture r env PATH="$SCRATCH/no-tool" "$shell" -c '. "$LIB"; sha256check "$1" "$2"; echo went on' x "$SCRATCH/payload" "$sum"
check_eq "107|" "$r_status|$r_out" "no tool in sha256check"

case_begin download-with-curl
dest=$SCRATCH/dl/file
mkdir -p "$SCRATCH/dl"
lib 'downloadfile "$1" "$2" "$3"' "$url" "$dest" "$sum"
check_eq 0 "$r_status" "status"
check_file_eq "$dest" "the payload
"
check_missing "$dest.tmp"
[[ $r_err =~ ^\[[^]]*\]\ /usr/bin/curl$ ]] || harness_fail "curl run through log_trace: [$r_err]"

case_begin kept-or-replaced
# A file with the right digest is kept without a download; one with another
# digest is replaced.
export VELQ_STAND_IN_LOG=$SCRATCH/download.log
mkdir -p "$SCRATCH/tools"
cp "$STAND_INS/download-tool" "$SCRATCH/tools/curl"
CI='' VELQSYS_CURL=$SCRATCH/tools/curl lib 'downloadfile "$1" "$2" "$3"' "$url" "$dest" "$sum"
check_eq 0 "$r_status" "kept"
check_missing "$VELQ_STAND_IN_LOG" "no download for a good file"
printf 'stale\n' >"$dest"
CI='' VELQSYS_CURL=$SCRATCH/tools/curl lib 'downloadfile "$1" "$2" "$3"' "$url" "$dest" "$sum"
check_file_eq "$dest" "the payload
" "replaced"
check_eq "curl [-L] [-o] [$dest.tmp] [$url]" "$(cat "$VELQ_STAND_IN_LOG")" "curl's arguments"
rm -f "$dest" "$VELQ_STAND_IN_LOG"
CI=true VELQSYS_CURL=$SCRATCH/tools/curl lib 'downloadfile "$1" "$2" "$3"' "$url" "$dest" "$sum"
check_eq "curl [-L] [-s] [-o] [$dest.tmp] [$url]" "$(cat "$VELQ_STAND_IN_LOG")" "curl on CI"
rm -f "$VELQ_STAND_IN_LOG"

case_begin corrupted-download
rm -f "$dest"
lib 'downloadfile "$1" "$2" "$3"; echo went on' "$url" "$dest" "$other"
check_eq "1|FATAL: Encountered a corrupted or compromised download from $url|" "$r_status|${r_err#*$'\n'}|$r_out" \
  "wrong digest"
check_missing "$dest"
check_missing "$dest.tmp"
lib 'downloadfile "$1" "$2" ""; echo went on' "$url" "$dest"
check_eq 1 "$r_status" "no digest at all"
check_missing "$dest"

case_begin failed-download
lib 'downloadfile "$1" "$2" "$3"; echo went on' "file://$SCRATCH/absent" "$dest" "$sum"
[ "$r_status" -ne 0 ] || harness_fail "a missing URL succeeded"
check_contains "$r_out" "FATAL: Command failed with exit code $r_status: /usr/bin/curl -L -s -o $dest.tmp file://$SCRATCH/absent"
check_missing "$dest"
check_missing "$dest.tmp"

case_begin wget-then-nothing
# curl and wget are gone from the fixed places (not executable there).
: >"$SCRATCH/not-a-program"
bind_over /usr/bin/curl "$SCRATCH/not-a-program"
bind_over /usr/bin/wget "$SCRATCH/not-a-program"
lib 'autodetect_system_binaries; printf "%s|%s" "$VELQSYS_CURL" "$VELQSYS_WGET"'
check_eq "|" "$r_out" "neither curl nor wget"
lib 'downloadfile "$1" "$2" "$3"; echo went on' "$url" "$dest" "$sum"
check_eq "107|No curl or wget available on the system paths|" "$r_status|$r_err|$r_out" "no tool"
check_missing "$dest"
cp "$STAND_INS/download-tool" "$SCRATCH/tools/wget"
CI=true VELQSYS_WGET=$SCRATCH/tools/wget lib 'downloadfile "$1" "$2" "$3"' "$url" "$dest" "$sum"
check_file_eq "$dest" "the payload
" "wget"
check_eq "wget [-q] [-O] [$dest.tmp] [$url]" "$(cat "$VELQ_STAND_IN_LOG")" "wget's arguments"

case_begin system-binaries
# A value already set is kept; each tool is /usr/bin's or else /bin's.
VELQSYS_SED=/opt/sed lib 'autodetect_system_binaries; printf "%s|%s|%s" "$VELQSYS_SED" "$VELQSYS_AWK" "$(env | grep -c "^VELQSYS_")"'
check_eq "/opt/sed|/usr/bin/awk|16" "$r_out"

finish
