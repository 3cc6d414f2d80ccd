# shellcheck shell=bash disable=SC2154
# (SC2154: the variables a driver sets before door_run, named below)
# Shared part of the board trials: telnet callers in tmux panes, checks that
# count, and the board-side facts a call is judged by (the node's vok.log,
# the board's drop directory, the node's pending answer). Sourced by the
# per-board drivers; it starts and ends only what it started itself.

trial_passed=0
trial_failed=0
trial_dir=
trial_tmux=

trial_init() {
  local tool
  for tool in telnet tmux fuser; do
    command -v "$tool" >/dev/null || {
      echo "board trials: $tool must be installed (see README.md)" >&2
      exit 2
    }
  done
  trial_dir=$(mktemp -d "${TMPDIR:-/tmp}/board-trial.XXXXXX") || exit 2
  # Our own tmux server on a socket in our own directory: nothing shared with
  # a sysop's tmux, and one kill-server ends every caller we started.
  trial_tmux="env -u TMUX LC_ALL=C.UTF-8 tmux -u -f /dev/null -S $trial_dir/tmux.sock"
  trap trial_cleanup EXIT
}

trial_cleanup() {
  $trial_tmux kill-server >/dev/null 2>&1
  rm -rf -- "$trial_dir"
}

say() { printf '%s\n' "$*"; }

# check DESCRIPTION COMMAND...: runs COMMAND; its status is the result.
check() {
  local what=$1
  shift
  if "$@"; then
    trial_passed=$((trial_passed + 1))
    say "ok   $what"
  else
    trial_failed=$((trial_failed + 1))
    say "FAIL $what"
  fi
}

trial_summary() {
  say "$trial_passed passed, $trial_failed failed"
  [ "$trial_failed" -eq 0 ]
}

# --- callers -------------------------------------------------------------

# caller_start NAME HOST PORT: a telnet client in an 80x25 pane.
caller_start() {
  $trial_tmux new-session -d -s "$1" -x 80 -y 25 "telnet $2 $3"
}

caller_screen() { $trial_tmux capture-pane -p -t "$1" 2>/dev/null; }

caller_shows() { caller_screen "$1" | grep -qF -- "$2"; }

# caller_wait NAME TEXT [SECONDS]: until the pane shows TEXT (default 20 s).
caller_wait() {
  local name=$1 text=$2 tries=$((${3:-20} * 5))
  while [ "$tries" -gt 0 ]; do
    caller_shows "$name" "$text" && return 0
    sleep 0.2
    tries=$((tries - 1))
  done
  say "     ($name never showed \"$text\"; its screen:)"
  caller_screen "$name" | grep -v '^[[:space:]]*$' | sed 's/^/     | /' | tail -12
  return 1
}

# caller_press NAME KEY...: tmux key names (Enter, Escape, C-c) or words.
caller_press() {
  local name=$1
  shift
  $trial_tmux send-keys -t "$name" "$@"
}

# caller_type NAME TEXT: the characters of TEXT as they stand.
caller_type() { $trial_tmux send-keys -t "$1" -l -- "$2"; }

# caller_hangup NAME: the caller's client goes away mid-call, its TCP
# connection closed by the system as when a modem drops the line.
caller_hangup() { $trial_tmux kill-session -t "$1"; }

# --- the node ------------------------------------------------------------

# vok-door's line for a call: "YYYY-MM-DD HH:MM:SS node=N ..."; vok's own
# "vok: ..." messages may come before it.
call_lines() {
  grep -E '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} node=' "$1" 2>/dev/null
}

# log_count FILE: call lines in a node's vok.log (0 when there is none yet).
log_count() { call_lines "$1" | wc -l; }

# log_line_after FILE N: the call line after the first N.
log_line_after() { call_lines "$1" | sed -n "$(($2 + 1))p"; }

# log_wait FILE N [SECONDS]: until FILE has more than N call lines.
log_wait() {
  local tries=$((${3:-20} * 5))
  while [ "$tries" -gt 0 ]; do
    [ "$(log_count "$1")" -gt "$2" ] && return 0
    sleep 0.2
    tries=$((tries - 1))
  done
  return 1
}

# call_line_says LINE WORD...: a call's log line holds every WORD.
call_line_says() {
  local line=$1
  shift
  local word
  for word in "$@"; do
    case $line in
      *"$word"*) ;;
      *)
        say "     (log line lacks $word: $line)"
        return 1
        ;;
    esac
  done
}

# snapshot DIR: names, sizes and contents of every file under DIR.
snapshot() {
  (cd "$1" 2>/dev/null && find . -type f -print0 | sort -z | xargs -0r md5sum)
}

same_snapshot() {
  [ "$1" = "$2" ] && return 0
  say "     (files differ; before:)"
  printf '%s\n' "$1" | sed 's/^/     < /'
  say "     (after:)"
  printf '%s\n' "$2" | sed 's/^/     > /'
  return 1
}

# door_running IMAGE: a live process has the node's image open (a vok, or
# a vok-door still preparing one).
door_running() { fuser -s "$1" 2>/dev/null; }

# door_ends IMAGE [SECONDS]: until no process runs on IMAGE.
door_ends() {
  local tries=$((${2:-10} * 5))
  while [ "$tries" -gt 0 ]; do
    door_running "$1" || return 0
    sleep 0.2
    tries=$((tries - 1))
  done
  return 1
}

# answer_bytes VOKPC IMAGE: the pending answer as hex bytes, and takes it
# (what a board's post-door step gets); "none" when nothing is pending.
answer_bytes() {
  local out=$trial_dir/answer status
  VOK_PC=$2 "$1" answer >"$out"
  status=$?
  if [ "$status" -eq 1 ] && [ ! -s "$out" ]; then
    echo none
  elif [ "$status" -eq 0 ]; then
    od -An -v -tx1 "$out" | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'
  else
    echo "vokpc answer ended with $status"
  fi
}

equals() {
  [ "$1" = "$2" ] && return 0
  say "     (got \"$1\", wanted \"$2\")"
  return 1
}

# log_form HEX: bytes as vok-door's log line writes an answer (\r for CR,
# \" and \\ escaped, other control bytes as \xHH).
log_form() {
  local byte text=
  for byte in $1; do
    case $byte in
      0d) text+='\r' ;;
      22) text+='\"' ;;
      5c) text+="\\\\" ;;
      *)
        if [ $((16#$byte)) -ge 32 ] && [ $((16#$byte)) -lt 127 ]; then
          text+=$(printf '%b' "\\x$byte")
        else
          text+="\\x${byte^^}"
        fi
        ;;
    esac
  done
  printf '%s' "$text"
}

# --- one door run on both nodes at once ---------------------------------
#
# A driver sets $nodes (the VOK_NODES of the board's doors), $prompt_text,
# $answer_key and $answer_hex, and defines:
#   board_start_door CALLER COMMAND   the keys that run the door entry
#   board_files N                     what of the board's node N must stay
#                                     as it was (printed; compared as text)
#   board_during_prompt N             a look at node N while the door plays
#   board_files_after N               extra checks of node N's files after
#   board_after_answer CALLER ENTRY   checks of the board's next screen
# and calls door_run ENTRY COMMAND answer|hangup.

declare -a before files_before

# caller_of FILE N: the caller field of the call line after the first N.
caller_of() {
  local line
  line=$(log_line_after "$1" "$2")
  line=${line#*caller=\"}
  [ -n "$line" ] && printf '%s' "${line%%\"*}"
}

door_run() {
  local entry=$1 command=$2 ending=$3 n caller
  for n in 1 2; do
    before[n]=$(log_count "$nodes/node$n/vok.log")
    files_before[n]=$(board_files "$n")
  done
  for caller in a b; do board_start_door "$caller" "$command"; done
  for caller in a b; do
    check "$entry: caller $caller sees the prompt" caller_wait "$caller" "$prompt_text"
  done
  # The prompt must wait for the caller: keys left from an earlier call
  # would have answered it by now.
  sleep 2
  for n in 1 2; do
    check "$entry: node $n waits for the caller (no old answer)" \
      equals "$(log_count "$nodes/node$n/vok.log")" "${before[$n]}"
    board_during_prompt "$n"
  done
  # One caller after the other: a board must end each caller's door, also
  # when another caller has left meanwhile.
  for caller in a b; do
    if [ "$ending" = hangup ]; then
      caller_hangup "$caller"
      sleep 3
    else
      caller_press "$caller" "$answer_key"
    fi
  done
  for n in 1 2; do
    check "$entry: node $n logs the call" log_wait "$nodes/node$n/vok.log" "${before[$n]}"
    check "$entry: node $n's door has ended" door_ends "$nodes/node$n/pc.img"
  done
  local c1 c2 line
  c1=$(caller_of "$nodes/node1/vok.log" "${before[1]}")
  c2=$(caller_of "$nodes/node2/vok.log" "${before[2]}")
  check "$entry: the two callers ran on the two nodes (\"$c1\", \"$c2\")" \
    test -n "$c1" -a -n "$c2" -a "$c1" != "$c2"
  # A board may tidy its drop files just after the door has ended.
  sleep 0.5
  for n in 1 2; do
    line=$(log_line_after "$nodes/node$n/vok.log" "${before[$n]}")
    if [ "$ending" = hangup ]; then
      check "$entry: node $n logs the hang-up" call_line_says "$line" "node=$n " "exit=1 " 'answer=""'
    else
      check "$entry: node $n logs the answer" call_line_says "$line" "node=$n " "exit=0 " \
        "answer=\"$(log_form "$answer_hex")\""
    fi
    check "$entry: node $n's board files are as before" \
      same_snapshot "${files_before[$n]}" "$(board_files "$n")"
    board_files_after "$n" "$entry"
  done
  if [ "$ending" = answer ]; then
    for caller in a b; do board_after_answer "$caller" "$entry"; done
  fi
}

# doors_left: the nodes whose image a process still holds.
doors_left() {
  local n left=
  for n in 1 2; do door_running "$nodes/node$n/pc.img" && left+=" $n"; done
  echo "${left# }"
}
