#!/bin/bash
# Velmar under ThreadSanitizer inside a thread-safe PHP: a Velmar built with
# -fsanitize=thread, loaded into the embed SAPI by embed_driver (itself built
# with it), whose threads run the suite's pages side by side. PHP itself is
# not instrumented: its own memory accesses are invisible to the sanitizer,
# while its locks (pthread) and allocations (malloc) are seen. So a report
# names a race in which at least one side is Velmar's code or a C library
# call it made. No report is suppressed.
#
# Runs in a network namespace of its own (unshare -n: only a loopback, where
# peers.py answers), so no lookup or connection leaves the machine.
#
# Usage: tests/threads/tsan.sh PREFIX BUILD-DIR [THREADS] [ROUNDS]
#   PREFIX     the thread-safe PHP (tools/build-zts-php), with embed/
#   BUILD-DIR  where the sanitized Velmar is built (kept between runs)
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
PREFIX=${1:?usage: tsan.sh PREFIX BUILD-DIR [THREADS] [ROUNDS]}
BUILD=${2:?usage: tsan.sh PREFIX BUILD-DIR [THREADS] [ROUNDS]}
THREADS=${3:-8}
ROUNDS=${4:-6}
FAILED=0
pass() { echo "PASS $1"; }
fail() { echo "FAIL $1${2:+: $2}"; FAILED=$((FAILED + 1)); }

[[ -f $PREFIX/embed/lib/libphp.so ]] || { echo "FAIL tsan setup: no embed SAPI at $PREFIX/embed"; exit 1; }
if ! unshare -n true 2>/dev/null; then
    echo "SKIP tsan: no network namespace can be made here (unshare -n refused)"
    exit 0
fi

# ---- builds ------------------------------------------------------------------
flags="-fsanitize=thread -fno-omit-frame-pointer"
if ! module=$("$HERE/build-velmar.sh" "$PREFIX" "$BUILD" "$flags" 2>"$BUILD.err"); then
    fail "tsan: Velmar builds with -fsanitize=thread" "$(tail -5 "$BUILD.err" | tr '\n' ' ')"
    exit 1
fi
# A build that dropped the flag would pass vacuously.
if nm -D "$module" | grep -q '__tsan_'; then
    pass "tsan: Velmar builds with -fsanitize=thread"
else
    fail "tsan: Velmar builds with -fsanitize=thread" "$module calls no __tsan_ hook"
    exit 1
fi
DIR=$(mktemp -d /tmp/velmar-tsan.XXXXXX)
trap '[[ ${VELMAR_THREADS_KEEP:-0} == 1 ]] && echo "kept $DIR" || rm -rf "$DIR"' EXIT
trap 'exit 130' INT TERM
driver=$DIR/embed_driver
if gcc -std=gnu11 -g -O1 $flags -Wall -Wextra -Wno-unused-parameter \
       $("$PREFIX/bin/php-config" --includes) -I"$PREFIX/embed/include" \
       "$HERE/embed_driver.c" -o "$driver" -L"$PREFIX/embed/lib" -lphp -Wl,-rpath,"$PREFIX/embed/lib" -ldl -lpthread \
       >"$DIR/driver-build.log" 2>&1 && ! grep -q 'warning:' "$DIR/driver-build.log"; then
    pass "tsan: the embed driver builds without warnings"
else
    fail "tsan: the embed driver builds without warnings" "$(grep -E 'warning|error' "$DIR/driver-build.log" | head -3 | tr '\n' ' ')"
    exit 1
fi

# ---- the pages, as the Apache run serves them ---------------------------------
mkdir -p "$DIR/docroot" "$DIR/tmp" "$DIR/out/refs" "$DIR/out/samples"
cp -r "$HERE/pages" "$DIR/docroot/t"
extdir=$("$PREFIX/bin/php-config" --extension-dir)
"$PREFIX/bin/php" -n -d "extension_dir=$extdir" -d extension=gd "$HERE/fixtures.php" "$DIR/docroot/t" >"$DIR/fixtures.log" 2>&1 ||
    { echo "FAIL tsan setup: fixtures: $(tail -3 "$DIR/fixtures.log")"; exit 1; }
# The suite's own pages served by GET, without headers (the driver sends none).
grep -P '^GET\t/t/' "$HERE/pages.mix" | cut -f1-3 >"$DIR/requests.list"
cat >"$DIR/php.ini" <<INI
extension_dir = $extdir
extension = gd
extension = $module
display_errors = On
html_errors = Off
log_errors = Off
error_reporting = E_ALL
memory_limit = 128M
default_socket_timeout = 3
sys_temp_dir = $DIR/tmp
date.timezone = Asia/Seoul
INI

# ---- the run -------------------------------------------------------------------
# history_size: the older side of a race found late in a long run is kept.
export TSAN_OPTIONS="halt_on_error=0 exitcode=66 history_size=4 second_deadlock_stack=1 log_path=$DIR/tsan"
started=$SECONDS
unshare -n bash -c '
    ip link set lo up 2>/dev/null || ifconfig lo up 2>/dev/null
    /usr/bin/python3 "$1" 600 127.0.0.80:80 "$2/docroot/t/data" 127.0.0.25:25 >"$2/peers.log" 2>&1 &
    peers=$!
    trap "kill $peers 2>/dev/null" EXIT
    for _ in $(seq 1 50); do grep -q listening "$2/peers.log" 2>/dev/null && break; sleep 0.1; done
    timeout 900 "$3" "$2/php.ini" "$2/docroot" "$2/requests.list" "$2/out" "$4" "$5"
' tsan-run "$HERE/peers.py" "$DIR" "$driver" "$THREADS" "$ROUNDS" >"$DIR/driver.out" 2>"$DIR/driver.err"
status=$?
took=$((SECONDS - started))
reports=$(cat "$DIR"/tsan.* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer' || true)
summary=$(tail -1 "$DIR/driver.out")
if [[ $status -eq 0 && $reports -eq 0 ]]; then
    pass "tsan: $summary in ${took}s, no ThreadSanitizer report"
else
    fail "tsan: no ThreadSanitizer report" "exit $status, $reports reports; $(cat "$DIR"/tsan.* 2>/dev/null | grep -E '^(WARNING|SUMMARY)' | sort | uniq -c | sort -rn | head -4 | tr '\n' ' ') $(tail -3 "$DIR/driver.err" | tr '\n' ' ')"
    mkdir -p "$BUILD.reports" && cp "$DIR"/tsan.* "$BUILD.reports/" 2>/dev/null
    [[ $reports -gt 0 ]] && echo "(the reports: $BUILD.reports/)"
fi
if compared=$(/usr/bin/python3 "$HERE/compare.py" "$DIR/requests.list" "$DIR/out/refs" "$DIR/out/samples" 2>&1); then
    pass "tsan: every reply on a thread is the one served alone ($(tail -1 <<<"$compared"))"
else
    fail "tsan: every reply on a thread is the one served alone" "$(head -6 <<<"$compared" | tr '\n' ' ')"
fi
exit $((FAILED > 0))
