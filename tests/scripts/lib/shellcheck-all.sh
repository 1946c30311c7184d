#!/usr/bin/env bash
# shellcheck-all.sh SHELLCHECK DIR: runs shellcheck on every shell script
# below DIR (files ending in .sh), in the dialect of its first line: bash
# when it names bash, POSIX sh otherwise.
set -euo pipefail
shellcheck=$1
dir=$2
status=0
while IFS= read -r -d '' f; do
  case $(head -n 1 "$f") in
    *bash*) dialect=bash ;;
    *) dialect=sh ;;
  esac
  "$shellcheck" -s "$dialect" "$f" || status=1
done < <(find "$dir" -type f -name '*.sh' -print0 | sort -z)
exit "$status"
