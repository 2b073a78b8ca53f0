#!/bin/sh
# Runs a Windows test program under Wine inside a pseudo-terminal, where Wine
# gives it a real console, and types KEYS (printf escapes) into it once it is
# up. Usage: wine_terminal.sh KEYS PROGRAM [ARGS...]
keys=$1
shift
cmd="wine"
for a in "$@"; do cmd="$cmd '$a'"; done
{ sleep 3; printf "$keys"; } | script -qec "$cmd" /dev/null
