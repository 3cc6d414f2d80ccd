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

for program in vok brux vokpc vok-door; do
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
       "$share"/man/man1/vok-door.1.gz "$share"/man/man5/vok.5.gz)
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
[ -x "$share/doc/vok/samples/boards/vok-answer" ] || fail "the board script vok-answer is not executable"
[ -f "$share/doc/vok/samples/boards/vok.js" ] || fail "missing the board module samples/boards/vok.js"

# A node prepared as the guide says, checked before any caller: the board's
# drop file, a prompt of the samples; the check touches nothing.
mkdir -p "$root/board" "$root/nodes"
cp "$share/doc/vok/samples/dorinfo1.def" "$root/board/DORINFO1.DEF"
check=$(VOK_NODES=$root/nodes "$bin/vok-door" --check 1 "$root/board" stdio \
          "$share/doc/vok/samples/ENTER" /!) || fail "vok-door --check ended with $?: $check"
grep -q "a call would work" <<<"$check" || fail "vok-door --check says no call would work: $check"
grep -q "^program: ok: $bin/vok\$" <<<"$check" || fail "vok-door does not find the installed vok: $check"
[ ! -e "$root/nodes/node1" ] || fail "vok-door --check made the node's home"

# The Debian package: the same files under /usr, and its dependencies
# computed from the libraries the programs link.
(cd "$root" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$root/package") \
  >"$root/cpack.log" 2>&1 || fail "cpack failed: $(cat "$root/cpack.log")"
deb=$(ls "$root"/package/vok_*.deb)
contents=$(dpkg-deb -c "$deb")
for file in usr/bin/vok usr/bin/brux usr/bin/vokpc usr/bin/vok-door usr/share/man/man5/vok.5.gz \
            usr/share/doc/vok/boards.md; do
  grep -q "\./$file\$" <<<"$contents" || fail "the package lacks /$file"
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -q "libc6" <<<"$depends" || fail "the package declares no libc6 dependency: $depends"

# The package's own files: the copyright in Debian's format, a changelog of
# the package's very version, the keeper's unit, the prerm.
for file in usr/share/doc/vok/copyright usr/share/doc/vok/changelog.Debian.gz \
            usr/lib/systemd/system/brux@.service; do
  grep -q "\./$file\$" <<<"$contents" || fail "the package lacks /$file"
done
control=$root/control
dpkg-deb -e "$deb" "$control"
[ -x "$control/prerm" ] || fail "the package has no executable prerm"
extracted=$root/extracted
dpkg-deb -x "$deb" "$extracted"
changelog_version=$(gzip -dc "$extracted/usr/share/doc/vok/changelog.Debian.gz" |
                    dpkg-parsechangelog -l- -SVersion) || fail "changelog.Debian does not parse"
[ "$changelog_version" = "$(dpkg-deb -f "$deb" Version)" ] ||
  fail "changelog.Debian names $changelog_version, the package is $(dpkg-deb -f "$deb" Version)"
# lintian: warnings are told, errors fail the check.
lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs "$deb" 2>/dev/null ||
  fail "lintian finds errors in the package"

# The unit as systemd reads it, for the node image of this check (its
# program the installed one).
unit=$root/units/brux@$(systemd-escape --path "$root/node.img").service
mkdir -p "$root/units"
sed "s|/usr/bin/brux|$bin/brux|" "$extracted/usr/lib/systemd/system/brux@.service" >"$unit"
verified=$(systemd-analyze verify --man=no "$unit" 2>&1) || fail "brux@.service: $verified"
[ -z "$verified" ] || fail "brux@.service: $verified"

# The prerm on removal ends every keeper started from the package's brux,
# cleanly (its resident file goes with it), and no other program's. Here
# the package's brux is the one installed in the temporary root, and the
# machine's own systemd is left alone.
resident_of() { ls "$1".resident.* 2>/dev/null | sed 's/.*\.//'; }
VOK_PC=$root/node.img "$bin/brux" || fail "brux ended with $?"
VOK_PC=$root/other.img "$build/brux" || fail "the build's brux ended with $?"
ours=$(resident_of "$root/node.img") other=$(resident_of "$root/other.img")
[ -n "$ours" ] && [ -n "$other" ] || fail "brux left no resident"
sed -e "s|/usr/bin/brux|$bin/brux|" -e "s|/run/systemd/system|$root/no-systemd|" \
  "$control/prerm" >"$root/prerm"
sh "$root/prerm" remove || fail "prerm remove ended with $?"
[ ! -d "/proc/$ours" ] || fail "prerm left the package's keeper $ours running"
[ -z "$(resident_of "$root/node.img")" ] || fail "the keeper did not end cleanly"
[ -d "/proc/$other" ] || fail "prerm ended a keeper that is not the package's"
VOK_PC=$root/other.img "$build/vokpc" reset >/dev/null
echo "install check: passed ($(basename "$deb"); Depends: $depends)"
