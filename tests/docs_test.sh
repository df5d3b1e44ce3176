#!/usr/bin/env bash
# The man pages and the bash completions know every command and every flag
# that `webapi-host --help` and `media-index-sync --help` show, and the
# completions complete them; the man page of media-index-sync lists exactly
# the exit codes that its --help shows.
# Usage: docs_test.sh HOST MAN_PAGE COMPLETION SYNC SYNC_MAN_PAGE SYNC_COMPLETION
set -euo pipefail
host=$1 page=$2 completion=$3
sync=$4 sync_page=$5 sync_completion=$6
failed=0
fail() { echo "FAIL: $*"; failed=1; }

manual=$(MANWIDTH=200 man -l "$page" 2>&1) || { echo "FAIL: man: $manual"; exit 1; }
for section in SYNOPSIS COMMANDS OPTIONS "STATE DIRECTORY" TOKEN "EXIT STATUS" ERRORS; do
  grep -q "^$section" <<<"$manual" || fail "the man page has no $section section"
done
for code in 100 101 102 103 104 105 106 107 108 109 2800 2801 3001 3002 3003 3004 3101 3102 3103; do
  grep -qE "│$code +│" <<<"$manual" || fail "the man page lists no error code $code"
done

# Completes COMP_WORDS as given (the last word being typed) with the
# completion FILE's function FUNCTION; prints the candidates, one a line.
complete_with() {
  bash -c '
    . /usr/share/bash-completion/bash_completion
    . "$1"; function=$2; shift 2
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    "$function"
    printf "%s\n" "${COMPREPLY[@]}"' bash "$@"
}
complete_words() { complete_with "$completion" _webapi_host "$@"; }

# Flags that `PROGRAM [COMMAND] --help` shows, one a line.
flags_of_program() {
  "$@" --help | sed -nE 's/^ +(-[a-z],)?(--[a-z][a-z-]*).*/\2/p' | sort -u
}
flags_of() { flags_of_program "$host" "$@"; }

top=$(complete_words webapi-host '')
for word in call serve list --help --version; do
  grep -qx -- "$word" <<<"$top" || fail "completion of 'webapi-host ' lacks $word"
done
for flag in $(flags_of); do
  grep -qE -- "(^|[^a-z-])$flag([^a-z-]|$)" <<<"$manual" || fail "the man page lacks $flag"
done
for command in call serve list; do
  grep -q "webapi-host $command" <<<"$manual" || fail "the man page lacks $command"
  offered=$(complete_words webapi-host "$command" --)
  for flag in $(flags_of "$command"); do
    grep -qx -- "$flag" <<<"$offered" ||
      fail "completion of 'webapi-host $command --' lacks $flag"
    grep -qE -- "(^|[^a-z-])$flag([^a-z-]|$)" <<<"$manual" ||
      fail "the man page lacks $command's $flag"
  done
done
# A flag's value: --access-log offers its keywords.
grep -qx off <<<"$(complete_words webapi-host serve --access-log '')" ||
  fail "completion of --access-log lacks off"

# media-index-sync.
sync_manual=$(MANWIDTH=200 man -l "$sync_page" 2>&1) || { echo "FAIL: man: $sync_manual"; exit 1; }
for section in SYNOPSIS COMMANDS OPTIONS "LEFT OUT" "STATUS FILE" "EXIT STATUS"; do
  grep -q "^$section" <<<"$sync_manual" || fail "media-index-sync(1) has no $section section"
done
top=$(complete_with "$sync_completion" _media_index_sync media-index-sync '')
for word in minidlna --help --version; do
  grep -qx -- "$word" <<<"$top" || fail "completion of 'media-index-sync ' lacks $word"
done
grep -q "media-index-sync minidlna" <<<"$sync_manual" || fail "media-index-sync(1) lacks minidlna"
offered=$(complete_with "$sync_completion" _media_index_sync media-index-sync minidlna --)
sync_flags=$(flags_of_program "$sync"; flags_of_program "$sync" minidlna)
[ -n "$sync_flags" ] || fail "media-index-sync --help shows no flag"
for flag in $sync_flags; do
  grep -qE -- "(^|[^a-z-])$flag([^a-z-]|$)" <<<"$sync_manual" ||
    fail "media-index-sync(1) lacks $flag"
done
for flag in $(flags_of_program "$sync" minidlna); do
  grep -qx -- "$flag" <<<"$offered" ||
    fail "completion of 'media-index-sync minidlna --' lacks $flag"
done
# Exit codes: the lines "  N  what" under "Exit status:" of --help, and the
# items of the man page's EXIT STATUS section, the same set.
codes_of_help() {
  "$@" --help | sed -n '/^Exit status:/,/^[^ ]/p' | sed -nE 's/^  ([0-9]+)  .*/\1/p'
}
for command in "" minidlna; do
  # shellcheck disable=SC2086  # no command: no word
  helped=$(codes_of_help "$sync" $command | sort -u)
  [ -n "$helped" ] || fail "media-index-sync ${command:+$command }--help shows no exit code"
  listed=$(awk '/^EXIT STATUS/ { on = 1; next } /^[A-Z]/ { on = 0 } on' <<<"$sync_manual" |
    sed -nE 's/^ +([0-9]+) *$/\1/p' | sort -u)
  [ "$helped" = "$listed" ] ||
    fail "exit codes of media-index-sync ${command:+$command }--help: ${helped//$'\n'/ }; of the man page: ${listed//$'\n'/ }"
done
[ "$failed" = 0 ] && echo "man pages and completions cover every command, flag and exit code"
exit "$failed"
