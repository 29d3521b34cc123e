#!/usr/bin/env bash
# Builds Velmar against the thread-safe PHP at PREFIX, in DIR (a copy of the
# checkout's build files; unchanged files keep their time stamps, so make
# rebuilds only what changed), with extra compiler FLAGS when given (the
# ThreadSanitizer build). The make log is DIR/build.log.
#
#   build-velmar.sh PREFIX DIR [FLAGS]     prints the path of velmar.so
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$1 dir=$2 flags=${3:-}
mkdir -p "$dir"
cd "$root"
# (Found by name, not through git: the copy is what the working tree holds.)
{ printf '%s\n' config.m4 velmar_arginfo.h velmar.stub.php
  find src -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.inc' \) -not -path '*/.libs/*'
} | while IFS= read -r f; do
    [[ -f $f ]] || continue
    if ! cmp -s "$f" "$dir/$f"; then
      mkdir -p "$dir/$(dirname "$f")"
      cp -p "$f" "$dir/$f"
    fi
  done
# Sources that left the checkout leave the copy too.
(cd "$dir" && find src -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.inc' \)) |
  while IFS= read -r f; do [[ -f $root/$f ]] || rm -f "$dir/$f"; done

cd "$dir"
want="$prefix $flags"
if [[ ! -f Makefile || config.m4 -nt Makefile || ! -f .configured || $(cat .configured) != "$want" ]]; then
  "$prefix/bin/phpize" >phpize.log 2>&1 || { cat phpize.log >&2; exit 1; }
  # Without FLAGS, the compiler flags a site's build gets.
  if [[ -n $flags ]]; then
    export CFLAGS="-g -O1 $flags" CXXFLAGS="-g -O1 $flags" LDFLAGS="$flags"
  fi
  ./configure --with-php-config="$prefix/bin/php-config" --enable-velmar >configure.log 2>&1 ||
    { tail -30 configure.log >&2; exit 1; }
  echo "$want" >.configured
  # A new configuration compiles everything again (the log then counts the
  # warnings of every file, as a fresh build's does).
  make clean >/dev/null 2>&1 || true
fi
# Files that drew warnings last time are compiled again, so that a build
# with nothing else to do still shows them.
if [[ -f build.log ]]; then
  { grep -oE '^[^: ]+\.(cpp|h|c|inc):[0-9]+:[0-9]+: warning:' build.log || true; } | cut -d: -f1 | sort -u |
    while IFS= read -r f; do
      f=${f#"$dir/"}
      if [[ -f $f ]]; then touch "$f"; fi
    done
fi
make -j"$(nproc)" >build.log 2>&1 || { grep -E 'error|Error' build.log | head -30 >&2; exit 1; }
echo "$dir/modules/velmar.so"
