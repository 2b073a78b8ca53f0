#!/bin/sh
# The list named as the run's own log, with the log redirected by a Linux
# shell (`wine tolmiran.exe ctrl freq.log >> freq.log`), as from cron: the
# run is refused with status 1, and the log keeps its lines.
# Usage: wine_shell_log.sh TOLMIRAN.EXE CTRL
exe=$1
ctrl=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
before='last night\r\n'
fail=0
for redirect in 1 2; do
  printf "$before" >freq.log
  if [ $redirect = 1 ]; then
    wine "$exe" --quiet "Z:$ctrl" freq.log </dev/null >>freq.log 2>/dev/null
  else
    wine "$exe" --quiet "Z:$ctrl" freq.log </dev/null 2>>freq.log >/dev/null
  fi
  status=$?
  printf "$before" >expected
  [ $redirect = 1 ] && printf '\r\nNOPEN: ACCESS DENIED\r\n\r\nError opening/creating freq.log\r\n' >>expected
  if [ $status -ne 1 ] || ! cmp -s freq.log expected; then
    echo "FAILED: the log as handle $redirect: status $status, the log:"
    od -c freq.log | head -20
    fail=1
  fi
done
exit $fail
