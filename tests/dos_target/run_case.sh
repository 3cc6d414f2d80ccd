#!/usr/bin/env bash
# One case of the DOSBox suite: the programs run in a headless DOSBox from
# a batch file on a fresh drive C:, bounded in time; the results are read
# on the host from the files the batch and the tools left.
#
#   run_case.sh CASE[@MACHINE] DOS_BUILD_DIR TCP_CALLER SOURCE_DIR
# MACHINE is DOSBox's machine type (default svga_s3): hercules is a
# monochrome adapter (mode 7, text at B000), cga a colour one (B800).
set -u
case_name=${1%@*} build=$2 caller=$3 root=$4
machine=svga_s3
[ "$1" = "$case_name" ] || machine=${1#*@}
fixtures=$root/tests/files/dos_target
work=$(mktemp -d "${TMPDIR:-/tmp}/vokdos.XXXXXX")
c=$work/c
mkdir -p "$c"
cp "$build"/VOK.COM "$build"/BRUX.COM "$build"/GREETER.COM "$build"/dos_target/tools/*.COM "$c"/
failures=0

fail() {
  echo "FAIL [$case_name on $machine]: $*"
  failures=$((failures + 1))
}
expect_eq() {  # what, got, expected
  [ "$2" = "$3" ] || fail "$1: expected [$3], got [$2]"
}

# The characters of row ROW (1-25) of a screen file, trailing blanks cut.
row_text() {
  od -An -v -tu1 -j $((($2 - 1) * 160)) -N 160 "$1" |
    awk '{ for (i = 1; i <= NF; i++) { n++; if (n % 2 == 1) printf "%c", $i } }' | sed 's/ *$//'
}
# The attribute of the cell at column COL, row ROW, in hex.
attribute_at() {
  od -An -v -tx1 -j $(((($2 - 1) * 80 + $3 - 1) * 2 + 1)) -N 1 "$1" | tr -d ' \n'
}
# Rows of a screen file holding TEXT.
screen_has() {
  local row
  for row in $(seq 1 25); do
    case "$(row_text "$1" "$row")" in *"$2"*) return 0 ;; esac
  done
  return 1
}
# The key words KEYS.COM printed, on one line.
keys_seen() {
  tr -d '\r' <"$c/KEYS.TXT" | tr '\n' ' ' | sed 's/ *$//'
}
repeat_word() {  # WORD COUNT
  local out="" i
  for ((i = 0; i < $2; i++)); do out="$out $1"; done
  echo "${out# }"
}

# Runs $c/RUN.BAT in DOSBox; the serial line goes to PORT when one is given.
run_dosbox() {
  local serial="serial1=disabled" mount_d=""
  [ -d "$work/d" ] && mount_d="mount d \"$work/d\""
  [ $# -gt 0 ] && serial="serial1=nullmodem server:127.0.0.1 port:$1 transparent:1"
  cat >"$work/dosbox.conf" <<CONF
[sdl]
output=surface
[dosbox]
machine=$machine
memsize=4
[cpu]
core=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[serial]
$serial
serial2=disabled
[dos]
xms=false
ems=false
umb=false
[autoexec]
mount c "$c"
$mount_d
c:
call RUN.BAT
exit
CONF
  HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 60 dosbox -conf "$work/dosbox.conf" -noconsole >"$work/dosbox.log" 2>&1
  local rc=$?
  [ $rc -eq 0 ] || fail "dosbox ended with $rc (124: out of time)"
}

# A QuickBBS 2.76 record: the bytes the system never reads hold a pattern
# that must come back, everything else zero.
write_qbbs276() {
  local i bytes=""
  for ((i = 0; i < 702; i++)); do
    if ((i >= 2 && i <= 169)); then
      bytes+=$(printf '\\x%02x' $(((i * 7 + 1) & 255)))
    else
      bytes+='\x00'
    fi
  done
  printf "$bytes" >"$1"
}

write_door_batch() {
  mkdir -p "$c/BOARD"
  cp "$fixtures/DORINFO1.DEF" "$c/BOARD/DORINFO1.DEF"
  write_qbbs276 "$c/BOARD/EXITINFO.BBS"
  cp "$c/BOARD/EXITINFO.BBS" "$work/board.record"
  cp "$fixtures/TWO.VOK" "$c/"
  cat >"$c/RUN.BAT" <<'BAT'
@ECHO OFF
FOSSIL > NUL
SET RA=C:\BOARD
VOK TWO /!
IF ERRORLEVEL 1 GOTO notzero
ECHO code 0 > RESULT.TXT
GOTO end
:notzero
IF ERRORLEVEL 2 GOTO high
ECHO code 1 > RESULT.TXT
GOTO end
:high
ECHO code 2 or more > RESULT.TXT
:end
KEYS > KEYS.TXT
BAT
}

# RUN.BAT with the caller on the emulated COM1, who acts on TEXT with
# ACTION; what the caller received goes to $work/received.
run_dosbox_with_caller() {  # TEXT ACTION
  "$caller" "$work/port" "$work/received" "$1" "$2" 50 &
  local caller_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$work/port" ] && break
    sleep 0.05
  done
  run_dosbox "$(cat "$work/port")"
  wait $caller_pid || fail "the caller saw no \"$1\" or the line stayed open"
}

# Door mode: the caller on the emulated COM1 acts on TEXT with ACTION.
run_door() {  # TEXT ACTION
  write_door_batch
  # A case puts more files on the board first, or gives VOK more switches.
  [ -z "${before_door:-}" ] || "$before_door"
  [ -z "${door_switches:-}" ] || sed -i "s|^VOK TWO /!|VOK TWO /! $door_switches|" "$c/RUN.BAT"
  run_dosbox_with_caller "$1" "$2"
  expect_eq "exit code seen by IF ERRORLEVEL" "$(tr -d '\r' <"$c/RESULT.TXT" | sed 's/ *$//')" \
    "code $3"
  cmp -s "$c/BOARD/EXITINFO.BBS" "$work/board.record" ||
    fail "EXITINFO.BBS is not the board's record again"
  [ ! -e "$c/BOARD/EXITINFO.276" ] || fail "the backup EXITINFO.276 is left behind"
}

case $case_name in
  brux_install)
    cat >"$c/RUN.BAT" <<'BAT'
@ECHO OFF
MEM > MEM1.TXT
BRUX
SCREEN S1.BIN
MEM > MEM2.TXT
ECHO something on the screen
BRUX
SCREEN S2.BIN
BAT
    run_dosbox
    expect_eq "first start" "$(row_text "$c/S1.BIN" 1)" "Brux v1.0 nu resident"
    expect_eq "second start" "$(row_text "$c/S2.BIN" 1)" "brux v1.0 already installed"
    for row in $(seq 2 25); do
      [ -z "$(row_text "$c/S2.BIN" "$row")" ] || fail "second start left row $row: $(row_text "$c/S2.BIN" "$row")"
    done
    # What DOS lost is the resident size the build reports, to the KiB.
    free1=$(grep -o '[0-9]* Kb free conventional' "$c/MEM1.TXT" | cut -d' ' -f1)
    free2=$(grep -o '[0-9]* Kb free conventional' "$c/MEM2.TXT" | cut -d' ' -f1)
    paragraphs=$((0x$(nm "$build/BRUX.ELF" | awk '$3 == "__resident_paragraphs" { print $1 }')))
    lost=$((free1 - free2))
    kib=$(((paragraphs * 16 + 16) / 1024))
    if [ -z "$free1" ] || [ -z "$free2" ] || ((lost < kib || lost > kib + 1)); then
      fail "DOS lost ${lost} KiB to the resident keeper, its block is $((paragraphs * 16)) bytes"
    fi
    ;;
  brux_restores_board_screen)
    cp "$fixtures/SAMPLE.VOK" "$fixtures/BOARD.TXT" "$c/"
    # The board's screen stays up a second (the keeper copies it), then the
    # screen is cleared (no copy is taken with the cursor on row 1) and the
    # door starts: while it runs, the board's screen must be back.
    cat >"$c/RUN.BAT" <<'BAT'
@ECHO OFF
BRUX
INJECT W18 K1C0D W36 S K1C0D
TYPE BOARD.TXT
PAUSE > NUL
CLS
VOK /L SAMPLE
SCREEN SNAP.BIN /K
BAT
    run_dosbox
    for line in 01 05 12 20; do
      screen_has "$c/SNAP.BIN" "BOARD LINE $line ....." || fail "board line $line not put back"
    done
    expect_eq "prompt over the board" "$(row_text "$c/SNAP.BIN" 10 | cut -c5-9)" "Hello"
    ;;
  keeper_restore_before_first_output)
    cp "$fixtures/SAMPLE.VOK" "$fixtures/BOARD.TXT" "$c/"
    # Eight local starts, each right after a timer tick and with the
    # keeper's copy of the board's screen taken: the keeper's restore must
    # land before the door's first output, so the bottom line stays and the
    # first frame is drawn at its origin, not where the restore puts the
    # cursor (row 21, below the board's lines).
    {
      echo "@ECHO OFF"
      echo "BRUX"
      for run in 1 2 3 4 5 6 7 8; do
        echo "CLS"
        echo "TYPE BOARD.TXT"
        echo "INJECT W24 S K1C0D"
        echo "ALIGN 8"
        echo "VOK /L SAMPLE"
        echo "SCREEN SNAP$run.BIN /K"
      done
    } >"$c/RUN.BAT"
    run_dosbox
    for run in 1 2 3 4 5 6 7 8; do
      snap=$c/SNAP$run.BIN
      if [ ! -s "$snap" ]; then
        fail "run $run: no screen snapshot"
        continue
      fi
      case "$(row_text "$snap" 25)" in
        "Vok v2 by Tarn-V   Name: Mister Unknown"*) ;;
        *) fail "run $run: bottom line wiped, row 25: [$(row_text "$snap" 25)]" ;;
      esac
      expect_eq "run $run: frame at row 10, column 5" "$(row_text "$snap" 10 | cut -c5-9)" "Hello"
      for row in $(seq 1 24); do
        [ "$row" = 10 ] && continue
        case "$(row_text "$snap" "$row")" in
          *Hello*) fail "run $run: a frame drawn on row $row: $(row_text "$snap" "$row")" ;;
        esac
      done
      screen_has "$snap" "BOARD LINE 01 ....." || fail "run $run: the board's screen not put back"
    done
    ;;
  local_first_frame_and_enter)
    cp "$fixtures/SAMPLE.VOK" "$c/"
    cat >"$c/RUN.BAT" <<'BAT'
@ECHO OFF
CLS
INJECT W36 S K1C0D
VOK /L SAMPLE /!
SCREEN SNAP.BIN /K
KEYS > KEYS.TXT
BAT
    run_dosbox
    expect_eq "first frame at row 10, column 5" "$(row_text "$c/SNAP.BIN" 10 | cut -c1-9)" \
      "    Hello"
    expect_eq "frame colour (yellow on blue)" "$(attribute_at "$c/SNAP.BIN" 10 5)" "1e"
    expect_eq "keys left for the board" "$(keys_seen)" "$(repeat_word 1C0D 8)"
    ;;
  yes_no_with_keeper | yes_no_without_keeper)
    cp "$fixtures/ASK.VYK" "$c/"
    keeper=""
    count=4
    if [ "$case_name" = yes_no_with_keeper ]; then
      keeper=BRUX
      count=6
    fi
    cat >"$c/RUN.BAT" <<BAT
@ECHO OFF
$keeper
INJECT W36 K1559
VOK /L ASK
KEYS > KEYS.TXT
BAT
    run_dosbox
    expect_eq "keys left for the board" "$(keys_seen)" "$(repeat_word 1559 $count)"
    ;;
  door_enter)
    run_door Bye enter 0
    golden=$(od -An -v -tx1 "$fixtures/TWO.golden" | tr -d ' \n')
    size=$(stat -c %s "$fixtures/TWO.golden")
    got=$(head -c "$size" "$work/received" | od -An -v -tx1 | tr -d ' \n')
    expect_eq "bytes the caller received (hex)" "$got" "$golden"
    expect_eq "keys left for the board" "$(keys_seen)" "$(repeat_word 1C0D 8)"
    ;;
  door_keeps_crash_backup)
    # A backup a crashed run left, beside the new record the board wrote
    # since: it is kept under the manual's name, the run goes on.
    left_backup() {
      printf '%0702d' 0 | tr 0 U >"$c/BOARD/EXITINFO.276"
      cp "$c/BOARD/EXITINFO.276" "$work/left.record"
    }
    before_door=left_backup
    run_door Bye enter 0
    cmp -s "$c/BOARD/EXITOLD1.276" "$work/left.record" ||
      fail "the crashed run's backup is not kept as EXITOLD1.276"
    ;;
  example_door)
    # The kit's example door on the emulated COM1: greets the caller by
    # name, takes the caller's Enter as "No", ends with 0; the status line
    # shows the minutes left.
    mkdir -p "$c/BOARD"
    cp "$fixtures/DORINFO1.DEF" "$c/BOARD/DORINFO1.DEF"
    cat >"$c/RUN.BAT" <<'BAT'
@ECHO OFF
FOSSIL > NUL
GREETER C:\BOARD
IF ERRORLEVEL 1 GOTO notzero
ECHO code 0 > RESULT.TXT
GOTO end
:notzero
ECHO code 1 or more > RESULT.TXT
:end
SCREEN SNAP.BIN
BAT
    run_dosbox_with_caller "(Y/N)? " enter
    expect_eq "exit code seen by IF ERRORLEVEL" "$(tr -d '\r' <"$c/RESULT.TXT" | sed 's/ *$//')" \
      "code 0"
    for text in "Hello, Jane Caller!" "minutes left today." "Maybe next time. Goodbye!"; do
      grep -qF "$text" "$work/received" || fail "the caller did not get \"$text\""
    done
    case "$(row_text "$c/SNAP.BIN" 25)" in
      *"Time : "[0-9]*" Min"*) ;;
      *) fail "no time left on the status line, row 25: [$(row_text "$c/SNAP.BIN" 25)]" ;;
    esac
    ;;
  door_debug_log_refused)
    # A debug log DOS refuses to open (a directory holds its name):
    # debugging goes off, the call goes on to its answer (no run-time error).
    refused_log() {
      mkdir "$c/DEBUG001.QND"
    }
    before_door=refused_log door_switches=/debug
    run_door Bye enter 0
    expect_eq "keys left for the board" "$(keys_seen)" "$(repeat_word 1C0D 8)"
    ;;
  door_hang_up)
    run_door Hello hangup 1
    expect_eq "keys left for the board" "$(keys_seen)" ""
    ;;
  platform_services)
    mkdir -p "$c/SUB" "$work/d"
    cat >"$c/RUN.BAT" <<'BAT'
@ECHO OFF
SET VokTest=Value 1
SERVICES A  B/x   "C" > OUT.TXT
SCREEN CONSOLE.BIN
SERVICES /EXIT > EXIT.TXT
IF ERRORLEVEL 9 GOTO above
IF ERRORLEVEL 8 GOTO eight
ECHO below 8 >> EXIT.TXT
GOTO runerror
:above
ECHO 9 or more >> EXIT.TXT
GOTO runerror
:eight
ECHO exit code 8 >> EXIT.TXT
:runerror
CLS
SERVICES /RUNERROR
IF ERRORLEVEL 104 GOTO wrong
IF ERRORLEVEL 103 GOTO right
:wrong
ECHO wrong > RUNERROR.TXT
GOTO end
:right
ECHO exit code 103 > RUNERROR.TXT
:end
SCREEN RUNERROR.BIN
SERVICES /SQUEEZE > SQUEEZE.TXT
BAT
    run_dosbox
    diff <(tr -d '\r' <"$c/OUT.TXT") "$fixtures/services.expected" >"$work/services.diff" ||
      fail "services answered otherwise: $(cat "$work/services.diff")"
    [ "$(tr -d '\r' <"$c/CHILD.TXT" | sed 's/ *$//')" = child ] || fail "COMSPEC's child wrote no CHILD.TXT"
    expect_eq "exit chain" "$(tr -d '\r' <"$c/EXIT.TXT" | sed 's/ *$//' | tr '\n' '|')" \
      "second exit procedure|first exit procedure, code 8|exit code 8|"
    expect_eq "VOK.COM in too little memory" "$(tr -d '\r' <"$c/SQUEEZE.TXT" | tr '\n' '|')" \
      "Program too big to fit in memory|exec VOK: 0 code 8|"
    expect_eq "run-time error exit" "$(tr -d '\r' <"$c/RUNERROR.TXT" | sed 's/ *$//')" "exit code 103"
    case "$(row_text "$c/RUNERROR.BIN" 1)" in
      "Runtime error 103 at 0000:"[0-9A-F][0-9A-F][0-9A-F][0-9A-F]".") ;;
      *) fail "run-time error report: $(row_text "$c/RUNERROR.BIN" 1)" ;;
    esac
    # 81 characters from row 25, column 1: the screen scrolled once.
    expect_eq "row 24 after the scroll" "$(row_text "$c/CONSOLE.BIN" 24)" \
      "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZAB"
    expect_eq "row 25 after the scroll" "$(row_text "$c/CONSOLE.BIN" 25 | cut -c1)" "C"
    expect_eq "colour of the text" "$(attribute_at "$c/CONSOLE.BIN" 24 1)" "1e"
    ;;
  package_local_mode)
    # What a DOS sysop unpacks: the programs and samples come from VOK.ZIP,
    # only the test tools are added.
    rm -f "$c"/VOK.COM "$c"/BRUX.COM
    python3 -m zipfile -e "$build/VOK.ZIP" "$c" || fail "VOK.ZIP does not unpack"
    for name in VOK.COM BRUX.COM VOK.DOC ENTER.VOK RAINBOW.VOK SURE.VYK MAIL.VYK DORINFO1.DEF \
      EXITINFO.BBS FILE_ID.DIZ; do
      [ -f "$c/$name" ] || fail "VOK.ZIP holds no $name"
    done
    for text in VOK.DOC DORINFO1.DEF FILE_ID.DIZ ENTER.VOK; do
      [ -f "$c/$text" ] || continue
      awk '!/\r$/ { bad = 1 } END { exit bad }' "$c/$text" || fail "$text has a line not ended by CR LF"
    done
    awk '{ sub(/\r$/, "") } length($0) > 79 { bad = 1 } END { exit bad }' "$c/VOK.DOC" ||
      fail "VOK.DOC has a line over 79 columns"
    awk '{ sub(/\r$/, "") } length($0) > 45 { bad = 1 } END { exit bad || NR > 10 }' \
      "$c/FILE_ID.DIZ" || fail "FILE_ID.DIZ is over 10 lines of 45 columns"
    needs=$((0x$(nm "$build/VOK.ELF" | awk '$3 == "__program_paragraphs" { print $1 }') * 16))
    needs=$(echo "$needs" | sed ':a; s/\B[0-9]\{3\}\>/,&/; ta')
    grep -q "needs $needs bytes" "$c/VOK.DOC" ||
      fail "VOK.DOC does not give the $needs bytes VOK.COM asks DOS for"
    cat >"$c/RUN.BAT" <<'BAT'
@ECHO OFF
CLS
BRUX
SCREEN BRUX.BIN
CLS
INJECT W36 S K1C0D
VOK /L ENTER /!
SCREEN SNAP.BIN /K
KEYS > KEYS.TXT
BAT
    run_dosbox
    expect_eq "BRUX from the archive" "$(row_text "$c/BRUX.BIN" 1)" "Brux v1.0 nu resident"
    expect_eq "first frame at row 20, column 28" "$(row_text "$c/SNAP.BIN" 20 | cut -c28-50)" \
      "Press Enter to continue"
    expect_eq "keys left for the board" "$(keys_seen)" "$(repeat_word 1C0D 8)"
    ;;
  package_door_mode)
    # Door mode as the manual tells a sysop to try it: the archive unpacked
    # into C:\VOK, RA naming that directory with the archive's DORINFO1.DEF
    # and EXITINFO.BBS, a caller on COM1 who presses Enter; the record is
    # the archive's again afterwards.
    python3 -m zipfile -e "$build/VOK.ZIP" "$c/VOK" || fail "VOK.ZIP does not unpack"
    [ "$(stat -c %s "$c/VOK/EXITINFO.BBS" 2>/dev/null)" = 702 ] ||
      fail "VOK.ZIP holds no 702-byte EXITINFO.BBS"
    cp "$c/VOK/EXITINFO.BBS" "$work/board.record"
    cat >"$c/RUN.BAT" <<'BAT'
@ECHO OFF
FOSSIL > NUL
CD \VOK
SET RA=C:\VOK
VOK ENTER /!
IF ERRORLEVEL 1 GOTO notzero
ECHO code 0 > C:\RESULT.TXT
GOTO end
:notzero
ECHO code 1 or more > C:\RESULT.TXT
:end
CD \
KEYS > KEYS.TXT
BAT
    "$caller" "$work/port" "$work/received" continue enter 50 &
    caller_pid=$!
    for _ in $(seq 1 100); do
      [ -s "$work/port" ] && break
      sleep 0.05
    done
    run_dosbox "$(cat "$work/port")"
    wait $caller_pid || fail "the caller saw no prompt or the line stayed open"
    expect_eq "exit code seen by IF ERRORLEVEL" "$(tr -d '\r' <"$c/RESULT.TXT" | sed 's/ *$//')" \
      "code 0"
    expect_eq "keys left for the board" "$(keys_seen)" "$(repeat_word 1C0D 8)"
    cmp -s "$c/VOK/EXITINFO.BBS" "$work/board.record" ||
      fail "EXITINFO.BBS is not the archive's again"
    [ ! -e "$c/VOK/EXITINFO.276" ] || fail "the backup EXITINFO.276 is left behind"
    ;;
  *)
    fail "no such case"
    ;;
esac

if [ $failures -eq 0 ]; then
  rm -rf "$work"
  echo "PASS [$case_name on $machine]"
  exit 0
fi
echo "files kept in $work"
exit 1
