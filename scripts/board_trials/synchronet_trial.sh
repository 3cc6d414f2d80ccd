#!/bin/bash
# Calls through an installed Synchronet board whose external programs run
# vok-door as the guide says, with real telnet clients as the callers. For
# each external program two callers log in at once (nodes 1 and 2), each
# runs it twice and answers, then once more and hangs up. Each run is
# judged by what the caller sees, the node's vok.log line, the board's
# EXITINFO.BBS (put back byte for byte), the node directory, the door's end
# and, for the JavaScript wrapper, the one key the board's next prompt got.
#
#   synchronet_trial.sh --port PORT --sbbs DIR --nodes DIR [options]
#
#   --host HOST          the board's telnet address (127.0.0.1)
#   --port PORT          its telnet port
#   --sbbs DIR           the board's directory (its nodes in DIR/node1, DIR/node2)
#   --nodes DIR          the VOK_NODES the door runs with (node homes DIR/nodeN)
#   --users A:PW,B:PW    two users who have logged on once (the board's
#                        first-log-on questions answered)
#   --section KEY        the external program section's key after X (1)
#   --entries LIST       the programs to try, comma-separated, each NAME=KEY,
#                        NAME=KEY:wrapped for the JavaScript wrapper, or
#                        NAME=KEY:door32 for a DOOR32.SYS program (no
#                        EXITINFO.BBS of the board's)
#                        (stdio=4,socket=5,stdio-js=6:wrapped,socket-js=7:wrapped)
#   --main-text TEXT     what the main menu's prompt shows (Main ￭)
#   --prompt-text TEXT   what the prompt shows the caller (Press Enter to continue)
#   --answer-key KEY     the caller's answer, a tmux key name (Enter)
#   --answer-hex HEX     the bytes the answer leaves (0d 0d 0d 0d 0d 0d 0d 0d)
#   --vokpc PATH         the vokpc beside the installed vok-door (vokpc on PATH)
#
# The last line says "N passed, N failed"; the exit status is 0 only when
# nothing failed.

here=$(dirname -- "$(readlink -f -- "$0")")
# shellcheck source=lib.sh
. "$here/lib.sh"

host=127.0.0.1 port='' sbbs='' nodes='' users='' section=1
entries="stdio=4,socket=5,stdio-js=6:wrapped,socket-js=7:wrapped"
main_text="Main ￭" prompt_text="Press Enter to continue" answer_key=Enter
answer_hex="0d 0d 0d 0d 0d 0d 0d 0d" vokpc=vokpc

while [ $# -gt 0 ]; do
  case $1 in
    --host) host=$2 ;;
    --port) port=$2 ;;
    --sbbs) sbbs=$2 ;;
    --nodes) nodes=$2 ;;
    --users) users=$2 ;;
    --section) section=$2 ;;
    --entries) entries=$2 ;;
    --main-text) main_text=$2 ;;
    --prompt-text) prompt_text=$2 ;;
    --answer-key) answer_key=$2 ;;
    --answer-hex) answer_hex=$2 ;;
    --vokpc) vokpc=$2 ;;
    *)
      sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2
      exit 2
      ;;
  esac
  shift 2
done
if [ -z "$port" ] || [ -z "$sbbs" ] || [ -z "$nodes" ] || [ -z "$users" ]; then
  echo "synchronet_trial.sh: --port, --sbbs, --nodes and --users are needed (--help)" >&2
  exit 2
fi
IFS=, read -r user_a user_b <<<"$users"

# The board's prompts as they show (the default command shell).
program_list="Which or Quit:"
section_list="Which, Quit or [$section]:"

trial_init

# last_line CALLER: the pane's last line that is not blank (where the
# board's current prompt is).
last_line() { caller_screen "$1" | grep -v '^[[:space:]]*$' | tail -1; }

# at_prompt CALLER TEXT [SECONDS]: TEXT starts the pane's last line, and
# stays so for a second (no key handed over runs on into it).
at_prompt() {
  local tries=$((${3:-10} * 5))
  while [ "$tries" -gt 0 ]; do
    case $(last_line "$1") in
      "$2"*)
        sleep 1
        case $(last_line "$1") in "$2"*) return 0 ;; esac
        ;;
    esac
    sleep 0.2
    tries=$((tries - 1))
  done
  say "     ($1's last line is \"$(last_line "$1")\", wanted \"$2\")"
  return 1
}

# sbbs_log_in CALLER USER:PASSWORD: log-on, the screens after it passed
# with Enter, to the main menu and on to the section's program list.
sbbs_log_in() {
  local caller=$1 user=${2%%:*} password=${2#*:}
  caller_wait "$caller" "Login:" 30 || return 1
  caller_type "$caller" "$user"
  caller_press "$caller" Enter
  caller_wait "$caller" "Password:" || return 1
  caller_type "$caller" "$password"
  caller_press "$caller" Enter
  local tries=30
  until caller_shows "$caller" "$main_text"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || {
      caller_wait "$caller" "$main_text" 1
      return 1
    }
    sleep 1.5
    caller_shows "$caller" "$main_text" || caller_press "$caller" Enter
  done
  caller_press "$caller" X
  caller_wait "$caller" "$section_list" || return 1
  caller_press "$caller" "$section"
  caller_wait "$caller" "$program_list"
}

# The program's key, from the program list (after a wrapped run the caller
# is one level up, at the section list: the handed CR left the list).
board_start_door() {
  if at_prompt "$1" "$section_list" 1 >/dev/null; then
    caller_press "$1" "$section"
    caller_wait "$1" "$program_list" >/dev/null
  fi
  caller_press "$1" "${2%%:*}"
}

# entry_kind: wrapped, door32 or plain, from the entry's KEY[:KIND].
entry_kind() {
  case $current_command in
    *:*) echo "${current_command#*:}" ;;
    *) echo plain ;;
  esac
}

# The node directory's file names (its temp/ too) but for the drop files
# the board writes anew for every run and leaves behind (its EXITINFO.BBS
# is checked on its own below): nothing else may come or go.
board_files() {
  (cd "$sbbs/node$1" && find . -maxdepth 2 -type f ! -name DORINFO1.DEF ! -name EXITINFO.BBS \
    ! -name DOOR32.SYS | sort)
}

# While the door plays, the board's own EXITINFO.BBS is the backup beside
# the converted one: keep a copy to compare with what is put back.
board_during_prompt() {
  local backup
  rm -f "$trial_dir/exitinfo.$1"
  backup=$(cd "$sbbs/node$1" && find . -maxdepth 1 -type f -iname 'EXITINFO.[0-9]*' | head -1)
  [ -n "$backup" ] && cp -- "$sbbs/node$1/$backup" "$trial_dir/exitinfo.$1"
}

board_files_after() {
  [ "$(entry_kind)" = door32 ] && return
  check "$2: node $1's EXITINFO.BBS is the board's own, byte for byte" \
    cmp -s "$trial_dir/exitinfo.$1" "$sbbs/node$1/EXITINFO.BBS"
}

board_after_answer() {
  local caller=$1 entry=$2
  if [ "$(entry_kind)" = wrapped ]; then
    # One CR handed to the program list's prompt leaves the list: the
    # section list then waits. A whole answer would have run on into it.
    check "$entry: caller $caller's next prompt got one key" at_prompt "$caller" "$section_list"
  else
    check "$entry: caller $caller is back at the program list" at_prompt "$caller" "$program_list"
  fi
}

for item in ${entries//,/ }; do
  entry=${item%%=*} current_command=${item#*=}
  say "== $entry program ($current_command): two callers at once"
  caller_start a "$host" "$port"
  sleep 1 # the first caller takes node 1, the second node 2
  caller_start b "$host" "$port"
  check "$entry: caller a logs in" sbbs_log_in a "$user_a"
  check "$entry: caller b logs in" sbbs_log_in b "$user_b"

  say "-- $entry: first run on each node, answered"
  door_run "$entry" "$current_command" answer
  say "-- $entry: second run on each node, answered"
  door_run "$entry" "$current_command" answer
  for n in 1 2; do
    if [ "$(entry_kind)" = wrapped ]; then
      check "$entry: the wrapper took node $n's answer" \
        equals "$(answer_bytes "$vokpc" "$nodes/node$n/pc.img")" none
    else
      check "$entry: node $n holds this run's answer" \
        equals "$(answer_bytes "$vokpc" "$nodes/node$n/pc.img")" "$answer_hex"
    fi
  done
  say "-- $entry: third run on each node, the callers hang up"
  door_run "$entry" "$current_command" hangup
  for n in 1 2; do
    check "$entry: node $n holds no answer after the hang-up" \
      equals "$(answer_bytes "$vokpc" "$nodes/node$n/pc.img")" none
  done
  left=$(doors_left)
  if [ -n "$left" ]; then
    say "     (the board left a door running after its caller hung up, on node(s) $left:"
    say "      the next call there would find the image held; the trial stops here)"
    break
  fi
done

trial_summary
