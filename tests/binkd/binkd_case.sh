#!/usr/bin/env bash
# One case of the file requests between two real binkd nodes over loopback,
# in a network namespace of its own:
#   binkd_case.sh CASE TOLMIRAN TOLMIRAN_SRIF MAKE_CNF
# Node 2 file-requests from node 1; node 1's binkd hands the request to
# tolmiran-srif, on a list that tolmiran has just written from a FILE.CNF.
# The files that arrive in node 2's inbound must be those the case names,
# byte for byte. Ends with 77 (skipped) where binkd or ip is missing (or
# python3, for the report), or no namespace can be made.
set -euo pipefail
case_name=$1 tolmiran=$2 srif=$3 make_cnf=$4

if ! command -v binkd >/dev/null; then echo "SKIP: binkd is not installed"; exit 77; fi
if ! command -v ip >/dev/null; then echo "SKIP: ip (Debian: iproute2) is not installed"; exit 77; fi
if [ "$case_name" = report ] && ! command -v python3 >/dev/null; then
  echo "SKIP: python3, which reads the report's packet, is not installed"; exit 77
fi
if [ -z "${IN_NAMESPACE:-}" ]; then
  if ! unshare -n true 2>/dev/null; then echo "SKIP: unshare -n is not permitted here"; exit 77; fi
  exec env IN_NAMESPACE=1 timeout 60 unshare -n "$0" "$@"
fi
ip link set lo up

work=$(mktemp -d)
server=
# Ends node 1's binkd by its pid: asked first, then killed where it has not
# ended within 5 s (a binkd that waits on a session of its own would keep
# the case waiting until ctest's limit, with nothing said).
end_server() {
  [ -n "$server" ] || return 0
  kill "$server" 2>/dev/null || true
  for _ in $(seq 500); do kill -0 "$server" 2>/dev/null || break; sleep 0.01; done
  kill -9 "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=
}
cleanup() {
  end_server
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL ($case_name): $*"
  for n in 1 2; do echo "--- node $n's log"; cat "$work/n$n/binkd.log" 2>/dev/null || true; done
  echo "--- tolmiran-srif's log"; cat "$work/srif.log" 2>/dev/null || true
  exit 1
}

# The BBS: its FILE.CNF stores D:\FILES\A\, D:\FILES\B\ (twice) and a
# folder that is missing; D: is the folder "d". Beside them lie a file
# outside every listed folder and a subfolder's file.
bbs=$work/bbs d=$work/bbs/d
mkdir -p "$bbs/ctrl" "$d/FILES/A/sub" "$d/FILES/B" "$bbs/outside"
printf 'foo of A\n' >"$d/FILES/A/FOO.ZIP"
printf 'read me\n' >"$d/FILES/A/Read.Me"
printf 'in a subfolder\n' >"$d/FILES/A/sub/IN.SUB"
head -c 3000 /dev/zero | tr '\0' x >"$d/FILES/B/BIG.BIN"
printf 'bar\n' >"$d/FILES/B/BAR.TXT"
printf 'notes\n' >"$d/FILES/B/NOTES.TXT"
printf 'beside the listed folders\n' >"$d/FILES/BESIDE.TXT"
printf 'secret\n' >"$bbs/outside/SECRET"
ln -s ../../../outside/SECRET "$d/FILES/A/OUT"
ln -s "$bbs/outside/SECRET" "$d/FILES/A/OUTABS"
ln -s FOO.ZIP "$d/FILES/A/ALIAS.ZIP"
printf 'D:\\FILES\\A\\\nD:\\FILES\\B\\\nd:\\files\\b\\\nD:\\FILES\\GONE\\\n' >"$work/paths"
# For the case "areas", a sysop's folder and one that the BBS grants only to
# its members (an access requirement) beside the open A, and B with a
# download requirement: lines of path, code, requirements.
if [ "$case_name" = areas ]; then
  mkdir -p "$d/FILES/SYSOP" "$d/FILES/MEMBERS"
  printf 'the sysop'"'"'s own\n' >"$d/FILES/SYSOP/PASSWD.TXT"
  printf 'for members\n' >"$d/FILES/MEMBERS/MEMBERS.ZIP"
  printf 'D:\\FILES\\A\\\tFILESA\t\t\nD:\\FILES\\SYSOP\\\tSYSOP\t\t\nD:\\FILES\\MEMBERS\\\tMEMBERS\tLEVEL 50\t\n' >"$work/paths"
  printf 'D:\\FILES\\B\\\tFILESB\t\tLEVEL 20\n' >>"$work/paths"
fi
"$make_cnf" paths "$work/paths" "$bbs/ctrl/FILE.CNF" >/dev/null

now=$(date +%s)
list_args=(--host-paths --drive "D=$d")
srif_opts=(--drive "D=$d")
protected=yes
hold_list=
remove_list=
made=  # the files made for the answer that must arrive too, as find -name patterns
attached=()  # more request files that node 2 sends in the session, as NAME=LINES
budget=  # the case "budget": what arrives is summed, not named
files_pattern='FILES[0-9A-F][0-9A-F][0-9A-F].TXT' packet_pattern='[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f].pkt'
# Each case: its request's lines, and the files that must arrive (by their
# paths under D:'s folder), in any order.
case $case_name in
  exact)          request='FOO.ZIP'; expect='FILES/A/FOO.ZIP' ;;
  case)           request='read.me|bar.txt'; expect='FILES/A/Read.Me FILES/B/BAR.TXT' ;;
  wildcard)       request='*.TXT|B??.*'; expect='FILES/B/BAR.TXT FILES/B/NOTES.TXT FILES/B/BIG.BIN' ;;
  update-newer)   request="BAR.TXT +$((now - 86400))|NOTES.TXT +$((now + 86400))"; expect='FILES/B/BAR.TXT' ;;
  update-older)   request="BAR.TXT -$((now + 86400))|NOTES.TXT -$((now - 86400))"; expect='FILES/B/BAR.TXT' ;;
  max-files)      request='*.TXT|FOO.ZIP'; srif_opts+=(--max-files 2); expect='FILES/B/BAR.TXT FILES/B/NOTES.TXT' ;;
  max-bytes)      request='BAR.TXT|BIG.BIN|NOTES.TXT'; srif_opts+=(--max-bytes 2999); expect='FILES/B/BAR.TXT' ;;
  unprotected)    request='BAR.TXT'; protected=; expect='FILES/B/BAR.TXT' ;;
  protected-only) request='BAR.TXT'; protected=; srif_opts+=(--protected-only); expect='' ;;
  protected-only-with-password) request='BAR.TXT'; srif_opts+=(--protected-only); expect='FILES/B/BAR.TXT' ;;
  dos-list)       list_args=(); request='FOO.ZIP|NOTES.TXT'
                  expect='FILES/A/FOO.ZIP FILES/B/NOTES.TXT' ;;
  dos-list-unmapped) list_args=(); srif_opts=(); request='FOO.ZIP'; expect='' ;;
  missing-list)   remove_list=1; request='FOO.ZIP'; expect='' ;;
  held-list)      hold_list=1; request='FOO.ZIP'; expect='' ;;
  hostile)        request='../../outside/SECRET|..|.|/etc/passwd|\etc\passwd|C:\AUTOEXEC.BAT|D:FOO.ZIP|D:\FILES\BESIDE.TXT'
                  request+='|OUT|OUTABS|sub/IN.SUB|sub\IN.SUB|IN.SUB|sub|BESIDE.TXT|SECRET|*/*|..\BESIDE.TXT'
                  expect='' ;;
  link-in-folder) request='ALIAS.ZIP'; expect='FILES/A/ALIAS.ZIP' ;;
  files)          request='files|FOO.ZIP'; expect='FILES/A/FOO.ZIP'; made=$files_pattern ;;
  report)         request='FILES|FOO.ZIP|*.TXT|../../outside/SECRET|NOWHERE.ZIP|BIG.BIN'
                  srif_opts+=(--max-bytes 2999 --report --address 2:5020/1)
                  expect='FILES/A/FOO.ZIP FILES/B/BAR.TXT FILES/B/NOTES.TXT'; made="$files_pattern $packet_pattern" ;;
  files-no-magic) request='FILES'; srif_opts+=(--no-magic); expect='' ;;
  files-real)     request='FILES'; printf 'our own list\n' >"$d/FILES/B/Files"; expect='FILES/B/Files' ;;
  areas)          list_args+=(--open-only --exclude 'd:\files\sys*'); request='PASSWD.TXT|MEMBERS.ZIP|BAR.TXT|*.TXT|FOO.ZIP'
                  expect='FILES/A/FOO.ZIP' ;;
  # binkd keeps the name that the caller gave a request file: DOS's device
  # names are files like any other.
  device-names)   request='BAR.TXT'; attached=('NUL.REQ=FOO.ZIP' 'con.req=Read.Me' 'aux.req=NOTES.TXT')
                  expect='FILES/B/BAR.TXT FILES/A/FOO.ZIP FILES/A/Read.Me FILES/B/NOTES.TXT' ;;
  # 200 request files in one session, each for a file of 100 bytes of its
  # own: binkd runs the program once for each, and --state holds
  # --max-bytes for the caller across them all (200 answers of 100 bytes
  # each would be 20,000).
  budget)         request='FOO.ZIP'; budget=3000; srif_opts+=(--max-bytes "$budget" --state "$work/srif.state")
                  for i in $(seq -w 1 200); do
                    head -c 100 /dev/zero | tr '\0' m >"$d/FILES/B/M$i.BIN"
                    attached+=("r$i.req=M$i.BIN")
                  done ;;
  *) echo "no case $case_name"; exit 2 ;;
esac

(cd "$bbs" && "$tolmiran" --quiet "${list_args[@]}" -- ctrl "$work/freq.lst" </dev/null >"$work/tolmiran.out") ||
  fail "tolmiran did not write the list: $(cat "$work/tolmiran.out")"
if [ "$case_name" = areas ]; then
  said=$'Left out of the list: D:\\FILES\\SYSOP\\ (excluded)\n'
  said+=$'Left out of the list: D:\\FILES\\MEMBERS\\ (restricted on the BBS)\n'
  said+=$'Left out of the list: D:\\FILES\\B\\ (restricted on the BBS)\n'
  printf '%s' "$said" | cmp -s - "$work/tolmiran.out" || fail "tolmiran said: [$(cat "$work/tolmiran.out")]"
fi
[ -z "$remove_list" ] || rm "$work/freq.lst"

# Two nodes of one zone, 2:5020/1 (ports 24554) and 2:5020/2 (24555).
node_conf() {
  local n=$1 other=$2 port=$3 other_port=$4 password=$5
  mkdir -p "$work/n$n/outb" "$work/n$n/inb" "$work/n$n/inbu" "$work/n$n/tmp"
  cat >"$work/n$n/binkd.cfg" <<CFG
domain fidonet $work/n$n/outb 2
address 2:5020/$n@fidonet
sysname "node $n"
sysop "sysop $n"
location "loopback"
nodeinfo 115200,TCP,BINKP
iport $port
oport $other_port
inbound $work/n$n/inb
inbound-nonsecure $work/n$n/inbu
temp-inbound $work/n$n/tmp
log $work/n$n/binkd.log
loglevel 4
conlog 0
pid-file $work/n$n/binkd.pid
node 2:5020/$other@fidonet 127.0.0.1:$other_port $password
CFG
}
password=secret
[ -n "$protected" ] || password=-
node_conf 1 2 24554 24555 "$password"
node_conf 2 1 24555 24554 "$password"
# binkd's own line, as the README gives it.
printf 'exec "%s %s --log %s %s *S" *.req\n' "$srif" "${srif_opts[*]}" "$work/srif.log" "$work/freq.lst" >>"$work/n1/binkd.cfg"
# The request, in node 2's outbound for 2:5020/1 (net 5020 = 0x139c).
printf '%s\r\n' "$request" | sed 's/|/\r\n/g' >"$work/n2/outb/139c0001.req"
# The other request files, attached to node 1 in the same session.
if [ ${#attached[@]} -gt 0 ]; then
  mkdir -p "$work/n2/attach"
  for a in "${attached[@]}"; do
    printf '%s\r\n' "${a#*=}" >"$work/n2/attach/${a%%=*}"
    printf '%s\n' "$work/n2/attach/${a%%=*}" >>"$work/n2/outb/139c0001.flo"
  done
fi

# Held as a run of tolmiran holds it while writing, by this script itself
# until it ends; tolmiran-srif's own open of the list meets the hold.
if [ -n "$hold_list" ]; then
  exec 9<"$work/freq.lst"
  flock -x -n 9 || fail "the list could not be held"
fi

binkd -s "$work/n1/binkd.cfg" </dev/null >/dev/null 2>&1 &
server=$!
# Until it listens or has ended, however long a loaded machine takes: the
# case's own time limit (ctest's) bounds the wait.
until grep -q 'listen on' "$work/n1/binkd.log" 2>/dev/null || ! kill -0 "$server" 2>/dev/null; do
  sleep 0.01
done
grep -q 'listen on' "$work/n1/binkd.log" || fail "node 1 does not listen"
timeout 40 binkd -p -P 2:5020/1@fidonet "$work/n2/binkd.cfg" </dev/null >/dev/null 2>&1 || fail "node 2's poll failed"
end_server

# What was made for the answer arrived, and nothing of it is left on node 1.
not_made=()
for pattern in $made; do
  got=$(find "$work/n2/inb" "$work/n2/inbu" -type f -name "$pattern")
  [ "$(printf '%s' "$got" | grep -c .)" = 1 ] || fail "not one file made for the answer arrived: [$got]"
  case $pattern in
    "$files_pattern") list_file=$got ;;
    *) packet_file=$got ;;
  esac
  not_made+=(! -name "$pattern")
done
left=$(find "$work/n1" -type f \( -name "$files_pattern" -o -name '*.pkt' \))
[ -z "$left" ] || fail "left behind on node 1: $left"

# What arrived, in either inbound of node 2, against what the case expects.
if [ -n "$budget" ]; then
  runs=$(grep -c ' Request of ' "$work/srif.log") || true
  [ "$runs" = 201 ] || fail "$runs runs, not 201"
  bytes=$(find "$work/n2/inb" "$work/n2/inbu" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
  [ "$bytes" -gt 0 ] && [ "$bytes" -le "$budget" ] || fail "$bytes bytes arrived, for a budget of $budget"
  # FOO.ZIP (9 bytes) and 29 of 100: a 30th would pass the budget.
  files=$(find "$work/n2/inb" "$work/n2/inbu" -type f -name 'M*.BIN' | wc -l)
  [ "$files" = 29 ] || fail "$files files of 100 bytes arrived, not 29"
  echo "PASS ($case_name): $bytes bytes arrived over $runs requests, for a budget of $budget"
  exit 0
fi
arrived=$(cd "$work/n2" && find inb inbu -type f "${not_made[@]}" -printf '%f\n' | sort | tr '\n' ' ')
wanted=$(for f in $expect; do basename "$f"; done | sort | tr '\n' ' ')
[ "$arrived" = "$wanted" ] || fail "arrived: [$arrived], expected: [$wanted]"
for f in $expect; do
  got=$(find "$work/n2/inb" "$work/n2/inbu" -type f -name "$(basename "$f")")
  cmp "$d/$f" "$got" || fail "$f did not arrive byte for byte"
done
grep -q . "$work/srif.log" || fail "tolmiran-srif wrote no log"
# The list of files: every file that may be requested, each folder once,
# and nothing else.
if [ "$case_name" = files ]; then
  for f in FOO.ZIP Read.Me ALIAS.ZIP BAR.TXT BIG.BIN NOTES.TXT; do
    [ "$(grep -c "^  $f " "$list_file")" = 1 ] || fail "the list of files does not name $f once: $(cat "$list_file")"
  done
  [ "$(grep -c '^  ' "$list_file")" = 6 ] || fail "the list of files names more: $(cat "$list_file")"
  grep -q '^  BIG.BIN  *3000 ' "$list_file" || fail "the list of files gives no size: $(cat "$list_file")"
fi
# --try, on the same names and options, tells what binkd was given (for a
# session with a password: not where --protected-only refused one without),
# but for the report, which it shows apart and does not make.
if [ ${#attached[@]} -eq 0 ] && [[ ! ( -z "$protected" && " ${srif_opts[*]} " == *" --protected-only "* ) ]]; then
  IFS='|' read -ra names <<<"$request"
  tried_all=$("$srif" "${srif_opts[@]}" --try "${names[@]}" "$work/freq.lst") || true
  tried=$(grep -v -e '^The list ' -e '^Would send ' -e '^The report ' -e '^| ' <<<"$tried_all") || true
  # The log's lines, without their start (the time, the caller, the
  # session's kind) and the request's sum, which a try has not.
  logged=$(sed -E 's/^[0-9-]+ [0-9:]+ [^ ]+ (UN)?PROTECTED //' "$work/srif.log" | grep -v -e '^Report to ' -e '^Request of ' |
           sed 's|sent [^ ]*/FILES[0-9A-F]\{3\}\.TXT (|sent FILESnnn.TXT (|')
  [ "$tried" = "$logged" ] || fail "--try said: [$tried]"
fi
# The report, read by a reader of packets of its own: one message, from
# node 1 to node 2, that tells each line's outcome.
if [ "$case_name" = report ]; then
  read=$(python3 "$(dirname "$0")/read_packet.py" "$packet_file") || fail "the report: $read"
  [ "$(grep -c '^message ' <<<"$read")" = 1 ] || fail "the report holds not one message: $read"
  for line in 'message 2:5020/1.0 -> 2:5020/2.0' 'to: sysop 2' 'subject: File request status' \
              '| "FOO.ZIP": sent FOO.ZIP (9 bytes)' '| "*.TXT": sent BAR.TXT (4 bytes), NOTES.TXT (6 bytes)' \
              '| "../../outside/SECRET": refused: not a bare file name' '| "NOWHERE.ZIP": not found' \
              '| "BIG.BIN": not sent; 1 file held back by the limit of 2999 bytes for one request'; do
    grep -qxF -- "$line" <<<"$read" || fail "the report has no line [$line]: $read"
  done
  # --try --report shows the very text that arrived.
  [ "$(grep '^| ' <<<"$tried_all")" = "$(grep '^| ' <<<"$read" | sed "s|$(basename "$list_file")|FILESnnn.TXT|")" ] ||
    fail "--try showed another report: $tried_all"
  list_bytes=$(stat -c %s "$list_file")
  for line in "| \"FILES\": sent $(basename "$list_file") ($list_bytes bytes)" \
              "| Sent 4 files, $((list_bytes + 19)) bytes; 1 not found, 1 refused, 1 held back by a limit."; do
    grep -qxF -- "$line" <<<"$read" || fail "the report has no line [$line]: $read"
  done
fi
echo "PASS ($case_name): arrived [$arrived]"
cat "$work/srif.log"
