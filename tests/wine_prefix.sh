#!/bin/sh
# Runs a command (the tests under Wine) in a Wine prefix of its own, so that
# ~/.wine is not touched, without Wine's debug lines. The prefix is made
# first, so that tests run side by side find it made, and is removed when
# the command ends, whatever its status, which this ends with, or when this
# is interrupted: a prefix is some 700 MB.
# Usage: wine_prefix.sh COMMAND [ARGS...]
top=$(mktemp -d) || exit 1
WINEPREFIX=$top/wine
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
# The prefix's wineserver and every process it serves end before the
# prefix goes.
trap '{ wineserver -k; wineserver -w; } >/dev/null 2>&1; rm -rf "$top"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
wine wineboot -i >/dev/null 2>&1 || true
"$@"
