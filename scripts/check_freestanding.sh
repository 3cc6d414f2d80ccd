#!/usr/bin/env bash
# Compiles every system source and every platform interface header as
# freestanding real-mode code, the way the DOS build will see them.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2
flags=(-std=c++20 -m16 -ffreestanding -fno-exceptions -fno-rtti -nostdinc++ -fsyntax-only
       -Wall -Wextra -I. -Iplatform -Iplatform/host/limits)
status=0
count=0
for f in platform/common/*.cpp player/*.cpp doorkit/*.cpp exitinfo/*.cpp keeper/*.cpp player/*.h doorkit/*.h \
         exitinfo/*.h keeper/*.h platform/*.h platform/host/limits/path_limits.h; do
  [ -e "$f" ] || continue
  count=$((count + 1))
  if ! g++ "${flags[@]}" -x c++ "$f" 2>/tmp/freestanding.$$; then
    echo "not freestanding: $f"
    cat /tmp/freestanding.$$
    status=1
  fi
done
rm -f /tmp/freestanding.$$
echo "checked $count files"
exit $status
