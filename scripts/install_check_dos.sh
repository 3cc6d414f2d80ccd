#!/usr/bin/env bash
# Installs the DOS build's door kit into a temporary root and builds the
# example door out of tree against it, as the guide tells a door author: its
# GREETER.COM must be the very program the DOSBox suite's example_door case
# runs (the build's own GREETER.COM), byte for byte.
# Usage: install_check_dos.sh DOS_BUILD_DIR
set -eu
build=$(cd "${1:?DOS build directory}" && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() {
  echo "DOS install check: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$root/usr" >"$root/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$root/install.log")"
kit=$root/usr/lib/cmake/vokdoorkit-dos
kit_docs=$root/usr/share/doc/vok/doorkit
for file in "$root"/usr/include/vokdoorkit-dos/doorkit/door.h \
            "$root"/usr/include/vokdoorkit-dos/path_limits.h \
            "$root"/usr/lib/vokdoorkit-dos/com.ld "$kit"/vokdoorkit-dosConfig.cmake \
            "$kit"/dos-toolchain.cmake "$kit_docs"/greeter.cpp "$kit_docs"/CMakeLists.txt \
            "$kit_docs"/FOSSIL.COM; do
  [ -f "$file" ] || fail "the DOS kit lacks $file"
done
# The host's path limits are not the DOS ones: the DOS header must be there.
cmp -s "$root"/usr/include/vokdoorkit-dos/path_limits.h \
  "$(dirname "$0")"/../platform/dos/path_limits.h || fail "path_limits.h is not the DOS one"

if ! { cmake -S "$kit_docs" -B "$root/greeter-dos" -DCMAKE_PREFIX_PATH="$root/usr" \
         -DCMAKE_TOOLCHAIN_FILE="$kit/dos-toolchain.cmake" &&
       cmake --build "$root/greeter-dos"; } >"$root/kit.log" 2>&1; then
  fail "the example door does not build with find_package(vokdoorkit-dos): $(cat "$root/kit.log")"
fi
[ -f "$root/greeter-dos/GREETER.COM" ] || fail "the example's build made no GREETER.COM"
grep -q "^GREETER.COM: [0-9]* bytes on disk" "$root/greeter-dos/GREETER.SIZ" ||
  fail "the example's build made no size report"
cmp "$root/greeter-dos/GREETER.COM" "$build/GREETER.COM" >"$root/cmp.log" 2>&1 ||
  fail "GREETER.COM built against the installed kit differs from the build's: $(cat "$root/cmp.log")"

# Without the DOS toolchain the package refuses, and says how to configure.
mkdir -p "$root/no-toolchain"
cat >"$root/no-toolchain/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(plain CXX)
find_package(vokdoorkit-dos 2 REQUIRED)
CMAKE
if cmake -S "$root/no-toolchain" -B "$root/no-toolchain/build" -DCMAKE_PREFIX_PATH="$root/usr" \
  >"$root/plain.log" 2>&1; then
  fail "find_package(vokdoorkit-dos) succeeded without the DOS toolchain"
fi
grep -q "CMAKE_TOOLCHAIN_FILE=.*dos-toolchain.cmake" "$root/plain.log" ||
  fail "find_package(vokdoorkit-dos) without the toolchain does not say how: $(cat "$root/plain.log")"
echo "DOS install check: passed (GREETER.COM built against the installed kit, as the build's)"
