#!/usr/bin/env bash
# The man page and the bash completion know every command and every flag
# that `webapi-host --help` shows, and the completion completes them.
# Usage: docs_test.sh HOST MAN_PAGE COMPLETION
set -euo pipefail
host=$1 page=$2 completion=$3
failed=0
fail() { echo "FAIL: $*"; failed=1; }

manual=$(MANWIDTH=200 man -l "$page" 2>&1) || { echo "FAIL: man: $manual"; exit 1; }
for section in SYNOPSIS COMMANDS OPTIONS "STATE DIRECTORY" TOKEN "EXIT STATUS" ERRORS; do
  grep -q "^$section" <<<"$manual" || fail "the man page has no $section section"
done
for code in 100 101 102 103 104 105 106 107 108 109 2800 2801 3001 3002 3003 3004 3101 3102 3103; do
  grep -qE "│$code +│" <<<"$manual" || fail "the man page lists no error code $code"
done

# Completes COMP_WORDS as given (the last word being typed); prints the
# candidates, one a line.
complete_words() {
  bash -c '
    . /usr/share/bash-completion/bash_completion
    . "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _webapi_host
    printf "%s\n" "${COMPREPLY[@]}"' bash "$completion" "$@"
}

# Flags of `webapi-host [COMMAND] --help`, one a line.
flags_of() {
  "$host" "$@" --help | sed -nE 's/^ +(-[a-z],)?(--[a-z][a-z-]*).*/\2/p' | sort -u
}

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
[ "$failed" = 0 ] && echo "man page and completion cover every command and flag"
exit "$failed"
