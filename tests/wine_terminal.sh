#!/bin/sh
# Runs a Windows test program under Wine inside a pseudo-terminal, where Wine
# gives it a real console. With KEYS (printf escapes), types them once the
# program shows on its console that it is at its key read: "WAITING_FOR_KEYS"
# (Wine draws a console's text a character at a time, between escape
# sequences, and a blank as a move). The terminal's input stays open until
# the program ends.
# Usage: wine_terminal.sh KEYS PROGRAM [ARGS...]
keys=$1
shift
cmd="wine"
for a in "$@"; do cmd="$cmd '$a'"; done
seen=$(mktemp -d) || exit 1
esc=$(printf '\033')
waiting() { sed "s/$esc\[[0-9;?]*[A-Za-z]//g" "$seen/screen" 2>/dev/null | grep -q WAITING_FOR_KEYS; }
trap 'rm -rf "$seen"' EXIT
{
  if [ -n "$keys" ]; then
    until waiting || [ -e "$seen/ended" ]; do sleep 0.1; done
    [ -e "$seen/ended" ] || printf "$keys"
  fi
  until [ -e "$seen/ended" ]; do sleep 0.1; done
} | {
  script -qfec "$cmd" "$seen/screen"
  status=$?
  touch "$seen/ended"
  exit $status
}
