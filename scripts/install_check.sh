#!/usr/bin/env bash
# Installs a build into a temporary root and tries what was installed: each
# program's --help, a local-mode run whose answer the board takes, every
# manual page; then builds the Debian package and looks into it.
# Usage: install_check.sh BUILD_DIR
set -eu
build=$(cd "${1:?build directory}" && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() {
  echo "install check: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$root/usr" >/dev/null
bin=$root/usr/bin
share=$root/usr/share
export VOK_PC=$root/pc.img VOK_LOCAL=off

for program in vok brux vokpc; do
  [ -x "$bin/$program" ] || fail "$program not installed"
  help=$("$bin/$program" --help) || fail "$program --help ended with $?"
  grep -q "^usage: $program" <<<"$help" || fail "$program --help shows no usage"
done
[ ! -e "$VOK_PC" ] || fail "--help made a machine image"

# A local test of an installed sample: one Enter waits in the keyboard
# buffer (head 001E, tail 0020), so the prompt is answered at once and,
# with /!, leaves eight Enter keystrokes for the board.
"$bin/vokpc" poke 0040:001E 0D 1C >/dev/null
"$bin/vokpc" poke 0040:001A 1E 00 20 00 >/dev/null
(cd "$root" && timeout 20 "$bin/vok" /L "$share/doc/vok/samples/ENTER" /!) ||
  fail "vok /L ended with $?"
"$bin/vokpc" answer >"$root/answer" || fail "vokpc answer ended with $?"
[ "$(od -An -tx1 "$root/answer" | tr -d ' \n')" = "0d0d0d0d0d0d0d0d" ] ||
  fail "the answer of the local run is not eight CR: $(od -An -c "$root/answer")"

# The door kit: the example door built out of tree against the installed
# kit, with its CMake package and with pkg-config, and run on a local call
# whose key waits in the keyboard buffer.
kit_docs=$share/doc/vok/doorkit
for file in "$root"/usr/include/vokdoorkit/doorkit/door.h "$kit_docs"/doorkit.md \
            "$kit_docs"/greeter.cpp "$root"/usr/lib/pkgconfig/vokdoorkit.pc \
            "$root"/usr/lib/cmake/vokdoorkit/vokdoorkitConfig.cmake; do
  [ -f "$file" ] || fail "the kit lacks $file"
done
cmake -S "$kit_docs" -B "$root/greeter-build" -DCMAKE_PREFIX_PATH="$root/usr" >"$root/kit.log" 2>&1 &&
  cmake --build "$root/greeter-build" >>"$root/kit.log" 2>&1 ||
  fail "the example door does not build with find_package(vokdoorkit): $(cat "$root/kit.log")"
flags=$(PKG_CONFIG_PATH=$root/usr/lib/pkgconfig pkg-config --cflags --libs vokdoorkit) ||
  fail "pkg-config knows no vokdoorkit"
# shellcheck disable=SC2086 # the flags are words
c++ -o "$root/greeter-pc" "$kit_docs/greeter.cpp" $flags >"$root/kit.log" 2>&1 ||
  fail "the example door does not build with pkg-config: $(cat "$root/kit.log")"
mkdir -p "$root/board"
printf 'BOARD\r\nSam\r\nSysop\r\nCOM0\r\nLocal\r\n0\r\nJANE\r\nCALLER\r\nTestville\r\n1\r\n100\r\n60\r\n' \
  >"$root/board/DORINFO1.DEF"
for door in "$root/greeter-build/greeter" "$root/greeter-pc"; do
  "$bin/vokpc" reset >/dev/null
  "$bin/vokpc" poke 0040:001E 59 15 >/dev/null
  "$bin/vokpc" poke 0040:001A 1E 00 20 00 >/dev/null
  (cd "$root" && timeout 20 "$door" "$root/board") || fail "$door ended with $?"
  screen=$("$bin/vokpc" dump)
  for text in "Hello, Jane Caller!" "(Y/N)? Yes" "Glad to hear it. Goodbye!"; do
    grep -qF "$text" <<<"$screen" || fail "$door did not show \"$text\": $screen"
  done
done

# Every manual page renders without a warning; vok(1) names every
# variable the programs read.
pages=("$share"/man/man1/vok.1.gz "$share"/man/man1/brux.1.gz "$share"/man/man1/vokpc.1.gz
       "$share"/man/man5/vok.5.gz)
for page in "${pages[@]}"; do
  [ -f "$page" ] || fail "missing page $page"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l $page failed"
  [ -z "$warnings" ] || fail "$page: $warnings"
done
text=$(MANWIDTH=80 man -l "$share/man/man1/vok.1.gz" 2>/dev/null)
for variable in RA FOSSIL VOK_PC VOK_HOME VOK_LOCAL VOK_CHARSET VOK_CLOCK_START VOK_CLOCK_RATE \
                VOK_PROBE DOSDRIVE_X QUICK SBBS QN_DEBUG OUTBUFF RASEM COMSPEC connect:; do
  grep -q "$variable" <<<"$text" || fail "vok(1) does not name $variable"
done
for doc in README.md boards.md samples/ENTER.VOK; do
  [ -f "$share/doc/vok/$doc" ] || fail "missing $doc"
done
for script in vok-door vok-answer; do
  [ -x "$share/doc/vok/samples/boards/$script" ] || fail "the board script $script is not executable"
done

# The Debian package: the same files under /usr, and its dependencies
# computed from the libraries the programs link.
(cd "$root" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$root/package") \
  >"$root/cpack.log" 2>&1 || fail "cpack failed: $(cat "$root/cpack.log")"
deb=$(ls "$root"/package/vok_*.deb)
contents=$(dpkg-deb -c "$deb")
for file in usr/bin/vok usr/bin/brux usr/bin/vokpc usr/share/man/man5/vok.5.gz \
            usr/share/doc/vok/boards.md; do
  grep -q "\./$file\$" <<<"$contents" || fail "the package lacks /$file"
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -q "libc6" <<<"$depends" || fail "the package declares no libc6 dependency: $depends"
echo "install check: passed ($(basename "$deb"); Depends: $depends)"
