#!/bin/bash
# Calls through an installed ENiGMA½ board whose door menu runs vok-door as
# the guide says, with real telnet clients as the callers. For each door
# entry (io: stdio, io: socket) two callers log in at once (nodes 1 and 2),
# each runs the door twice and answers, then once more and hangs up. Each
# door run is judged by what the caller sees, the node's vok.log line, the
# answer left on the node, the board's drop directory and the door's end.
#
#   enigma_trial.sh --port PORT --drops DIR --nodes DIR [options]
#
#   --host HOST          the board's telnet address (127.0.0.1)
#   --port PORT          its telnet port
#   --drops DIR          the board's paths.dropFiles (drop files go to DIR/nodeN)
#   --nodes DIR          the VOK_NODES the door runs with (node homes DIR/nodeN)
#   --users A:PW,B:PW    two users of the board, one for each caller
#   --doors KEYS         the main menu's command for the doors menu (D)
#   --entries LIST       door menu commands to try, comma-separated, each
#                        NAME=COMMAND (socket=VOKC,stdio=VOKS)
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

host=127.0.0.1 port='' drops='' nodes='' users=''
doors_key=D entries="socket=VOKC,stdio=VOKS"
prompt_text="Press Enter to continue" answer_key=Enter
answer_hex="0d 0d 0d 0d 0d 0d 0d 0d" vokpc=vokpc

while [ $# -gt 0 ]; do
  case $1 in
    --host) host=$2 ;;
    --port) port=$2 ;;
    --drops) drops=$2 ;;
    --nodes) nodes=$2 ;;
    --users) users=$2 ;;
    --doors) doors_key=$2 ;;
    --entries) entries=$2 ;;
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
if [ -z "$port" ] || [ -z "$drops" ] || [ -z "$nodes" ] || [ -z "$users" ]; then
  echo "enigma_trial.sh: --port, --drops, --nodes and --users are needed (--help)" >&2
  exit 2
fi
IFS=, read -r user_a user_b <<<"$users"

trial_init

# enigma_log_in CALLER USER:PASSWORD: from the connect screens to the main
# menu. The screens between log-in and the menu change from call to call
# (last callers, a new-scan question, achievements): each goes on with Enter.
enigma_log_in() {
  local caller=$1 user=${2%%:*} password=${2#*:}
  caller_wait "$caller" "lOGIN" 30 || return 1
  caller_press "$caller" Enter
  caller_wait "$caller" "PASSW" || return 1
  caller_type "$caller" "$user"
  caller_press "$caller" Enter
  caller_type "$caller" "$password"
  caller_press "$caller" Enter
  local tries=20
  while ! caller_shows "$caller" "Main Menu"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || {
      caller_wait "$caller" "Main Menu" 1
      return 1
    }
    sleep 1.5
    caller_shows "$caller" "Main Menu" || caller_press "$caller" Enter
  done
  caller_type "$caller" "$doors_key"
  caller_press "$caller" Enter
  enigma_at_doors_menu "$caller"
}

board_start_door() {
  caller_type "$1" "$2"
  caller_press "$1" Enter
}

# The board's drop directory for the node: its drop file comes and goes with
# the run; nothing else may change there.
board_files() { snapshot "$drops/node$1"; }
board_during_prompt() { :; }
board_files_after() { :; }

board_after_answer() {
  check "$2: caller $1 is back at the board's menu" enigma_at_doors_menu "$1"
}

# enigma_at_doors_menu CALLER: the doors menu is back (a notice in between,
# such as another node's message, goes on with Enter).
enigma_at_doors_menu() {
  local tries=10
  while [ "$tries" -gt 0 ]; do
    caller_wait "$1" "Doors Menu" 3 >/dev/null && return 0
    caller_shows "$1" "smash your keyboard" && caller_press "$1" Enter
    tries=$((tries - 1))
  done
  caller_wait "$1" "Doors Menu" 1
}

for item in ${entries//,/ }; do
  entry=${item%%=*} command=${item#*=}
  say "== $entry door ($command): two callers at once"
  caller_start a "$host" "$port"
  sleep 1 # the first caller takes node 1, the second node 2
  caller_start b "$host" "$port"
  check "$entry: caller a logs in" enigma_log_in a "$user_a"
  check "$entry: caller b logs in" enigma_log_in b "$user_b"

  say "-- $entry: first run on each node, answered"
  door_run "$entry" "$command" answer
  # ENiGMA½ has no post-door step: the answer stays on the node, and the
  # next run must not take it as the caller's.
  say "-- $entry: second run on each node, answered"
  door_run "$entry" "$command" answer
  for n in 1 2; do
    check "$entry: node $n holds this run's answer" \
      equals "$(answer_bytes "$vokpc" "$nodes/node$n/pc.img")" "$answer_hex"
  done
  say "-- $entry: third run on each node, the callers hang up"
  door_run "$entry" "$command" hangup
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
