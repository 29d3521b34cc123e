#!/bin/bash
# Velmar inside a threaded host under load: Debian's Apache httpd with the
# event MPM (several processes of many threads each) and the thread-safe
# PHP's Apache module, in a network namespace of its own, driven by wrk over
# the suite's pages (every function on varied inputs) and the demo site.
#
# Checks: every page answers 2xx when served alone; under load every reply
# is 2xx and the same as that page served alone (dates, Message-IDs,
# boundaries and elapsed times masked: compare.py); no child crashed or was
# replaced; the error log holds no PHP error but the fatal errors fatal.php
# raises on purpose; no child's memory grew from the first to the last tenth
# of the run by more than VELMAR_THREADS_GROWTH_KB.
#
# Usage: tests/threads/apache.sh PREFIX MODULE [SECONDS]
#   PREFIX   the thread-safe PHP (tools/build-zts-php)
#   MODULE   velmar.so built against it
# Environment: VELMAR_THREADS_PROCESSES (2), VELMAR_THREADS_PER_PROCESS (16),
#   VELMAR_THREADS_CONNECTIONS (as many as threads), VELMAR_THREADS_KEEP=1
#   keeps the folder.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
PREFIX=${1:?usage: apache.sh PREFIX MODULE [SECONDS]}
MODULE=${2:?usage: apache.sh PREFIX MODULE [SECONDS]}
RUN_SECONDS=${3:-6}
PROCESSES=${VELMAR_THREADS_PROCESSES:-2}
PER_PROCESS=${VELMAR_THREADS_PER_PROCESS:-16}
CONNECTIONS=${VELMAR_THREADS_CONNECTIONS:-$((PROCESSES * PER_PROCESS))}
GROWTH_KB=${VELMAR_THREADS_GROWTH_KB:-2048}
HTTPD=${APACHE2:-/usr/sbin/apache2}
APACHE_MODULES=/usr/lib/apache2/modules
PATH=$PATH:/usr/sbin

FAILED=0
pass() { echo "PASS $1"; }
fail() { echo "FAIL $1${2:+: $2}"; FAILED=$((FAILED + 1)); }

# ip netns exec remounts / inside the namespace, which a bare chroot cannot.
if ! mountpoint -q /; then
    echo "SKIP apache: / is not a mount point here (a chroot); network namespaces cannot be entered"
    exit 0
fi
for tool in ip wrk curl "$HTTPD" /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "FAIL apache setup: $tool missing"; exit 1; }
done
[[ -f $APACHE_MODULES/mod_mpm_event.so ]] || { echo "FAIL apache setup: no event MPM in $APACHE_MODULES"; exit 1; }
[[ -f $MODULE && -f $PREFIX/modules/libphp.so ]] || { echo "FAIL apache setup: no module at $MODULE or $PREFIX/modules/libphp.so"; exit 1; }

NS=velmar-threads-$$
DIR=$(mktemp -d /tmp/velmar-threads.XXXXXX)
PEERS_PID= HTTPD_PID= SAMPLER_PID=
cleanup() {
    local pid
    [[ -n $SAMPLER_PID ]] && kill "$SAMPLER_PID" 2>/dev/null
    # httpd runs behind ip netns exec: its pid file names it.
    pid=$(cat "$DIR/httpd.pid" 2>/dev/null)
    [[ -n $pid ]] && kill -TERM "$pid" 2>/dev/null
    for pid in $HTTPD_PID $PEERS_PID; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    # Whatever is still inside the namespace (a child that outlived its
    # parent) goes with it.
    for pid in $(ip netns pids "$NS" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
    ip netns del "$NS" 2>/dev/null
    rm -rf "/etc/netns/$NS"
    [[ ${VELMAR_THREADS_KEEP:-0} == 1 ]] && echo "kept $DIR" || rm -rf "$DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
in_ns() { ip netns exec "$NS" "$@"; }
# Long commands run in the background and are waited for, so that a signal
# ends the test at once (bash runs a trap only between foreground commands).
waited() { "$@" & wait $!; }

# ---- the site: the suite's pages, the demo, fixtures, settings --------------
chmod 755 "$DIR"
mkdir -p "$DIR/docroot" "$DIR/tmp" "$DIR/samples" "$DIR/refs" "$DIR/run"
chmod 1777 "$DIR/tmp"
cp -r "$HERE/pages" "$DIR/docroot/t"
cp -r "$ROOT/demo" "$DIR/docroot/demo"
extdir=$("$PREFIX/bin/php-config" --extension-dir)
"$PREFIX/bin/php" -n -d "extension_dir=$extdir" -d extension=gd -d extension="$MODULE" \
    "$HERE/fixtures.php" "$DIR/docroot/t" >"$DIR/fixtures.log" 2>&1 ||
    { echo "FAIL apache setup: fixtures: $(tail -3 "$DIR/fixtures.log")"; exit 1; }
chmod -R a+rX "$DIR/docroot"
# A locale whose decimal point is a comma, of the test's own (LOCPATH): the
# client page switches the process to it while other threads' calls run.
locales=
mkdir -p "$DIR/locale"
if command -v localedef >/dev/null && localedef -i de_DE -f UTF-8 "$DIR/locale/de_DE.UTF-8" >/dev/null 2>&1; then
    locales=$DIR/locale
    chmod -R a+rX "$DIR/locale"
fi

cat >"$DIR/php.ini" <<INI
extension_dir = $extdir
extension = gd
extension = $MODULE
display_errors = On
html_errors = Off
log_errors = On
error_reporting = E_ALL
memory_limit = 128M
default_socket_timeout = 3
sys_temp_dir = $DIR/tmp
upload_tmp_dir = $DIR/tmp
date.timezone = Asia/Seoul
INI

cat >"$DIR/httpd.conf" <<CONF
ServerRoot $DIR
ServerName 127.0.0.1
Listen 127.0.0.1:80
PidFile $DIR/httpd.pid
DefaultRuntimeDir $DIR/run
ErrorLog $DIR/error.log
LogLevel warn
User www-data
Group www-data

LoadModule mpm_event_module $APACHE_MODULES/mod_mpm_event.so
LoadModule authz_core_module $APACHE_MODULES/mod_authz_core.so
LoadModule dir_module $APACHE_MODULES/mod_dir.so
LoadModule mime_module $APACHE_MODULES/mod_mime.so
LoadModule alias_module $APACHE_MODULES/mod_alias.so
LoadModule headers_module $APACHE_MODULES/mod_headers.so
LoadModule php_module $PREFIX/modules/libphp.so

# A fixed set of children that live for the whole run, so each one's memory
# can be followed from start to end.
StartServers $PROCESSES
ServerLimit $PROCESSES
ThreadLimit $PER_PROCESS
ThreadsPerChild $PER_PROCESS
MaxRequestWorkers $((PROCESSES * PER_PROCESS))
MinSpareThreads 1
MaxSpareThreads $((PROCESSES * PER_PROCESS + PER_PROCESS))
MaxConnectionsPerChild 0
# A connection a request: a process whose threads are all busy closes its
# idle keep-alive connections, which wrk would count as read errors (the
# connections are not shared out evenly between the processes).
KeepAlive Off
Timeout 30

PHPIniDir $DIR
DocumentRoot $DIR/docroot
DirectoryIndex index.php
TypesConfig /dev/null
<Directory />
    Require all granted
    AllowOverride None
</Directory>
<FilesMatch "\.php\$">
    SetHandler application/x-httpd-php
</FilesMatch>
# Tells a reply's request on any connection (mix.lua).
Header always echo ^X-Mix\$
CONF

# ---- the namespace, its peers and the server --------------------------------
ip netns add "$NS" || { echo "FAIL apache setup: ip netns add"; exit 1; }
mkdir -p "/etc/netns/$NS"
# The namespace's resolver asks its own loopback, where nothing answers.
echo "nameserver 127.0.0.1" >"/etc/netns/$NS/resolv.conf"
ip -n "$NS" link set lo up
in_ns /usr/bin/python3 "$HERE/peers.py" $((RUN_SECONDS + 300)) 127.0.0.80:80 "$DIR/docroot/t/data" 127.0.0.25:25 \
    >"$DIR/peers.log" 2>&1 &
PEERS_PID=$!
in_ns env ${locales:+LOCPATH=$locales} "$HTTPD" -f "$DIR/httpd.conf" -DFOREGROUND >"$DIR/httpd.out" 2>&1 &
HTTPD_PID=$!
up=
for _ in $(seq 1 100); do
    if grep -q listening "$DIR/peers.log" 2>/dev/null &&
       [[ $(in_ns curl -s -o /dev/null -w '%{http_code}' --max-time 2 http://127.0.0.1/threads-probe-none.php 2>/dev/null) == 404 ]]; then
        up=1; break
    fi
    sleep 0.1
done
if [[ -z $up ]]; then
    echo "FAIL apache setup: httpd did not come up: $(cat "$DIR/httpd.out" "$DIR/error.log" "$DIR/peers.log" 2>/dev/null | tail -5 | tr '\n' ' ')"
    exit 1
fi
mpm=$(grep -o 'mpm_event' "$DIR/error.log" | head -1)
pass "apache: httpd up with the event MPM, $PROCESSES processes x $PER_PROCESS threads${mpm:+ ($mpm)}"
if [[ -n $locales ]] &&
   in_ns curl -s --max-time 10 'http://127.0.0.1/t/client.php?locale=1' | grep -q "^locale of the page: de_DE.UTF-8, point ','"; then
    pass "apache: the client page runs in a locale with a decimal comma"
else
    echo "SKIP apache: no de_DE.UTF-8 locale could be made: the client page stays in the C locale"
fi

# The demo's image page draws its sample picture on first use; the mix asks
# for resized copies of it.
in_ns curl -s -o /dev/null --max-time 20 http://127.0.0.1/demo/image.php

# ---- each request alone first: the replies to compare against ---------------
MIX=${VELMAR_THREADS_MIX:-$HERE/pages.mix}
requests=$(grep -cv '^\(#\|$\)' "$MIX")
# curl sends what wrk sends for the same line: the line's headers, no
# User-Agent of its own, the form type for a body.
index=0
while IFS=$'\t' read -r -a f; do
    [[ ${#f[@]} -lt 2 || ${f[0]} == \#* ]] && continue
    args=(-s -o "$DIR/refs/$index.ref" -w '%{http_code}' --max-time 20 -X "${f[0]}" -H 'User-Agent:' -H 'Accept:')
    [[ ${f[2]:--} != - ]] && args+=(-H 'Content-Type: application/x-www-form-urlencoded' --data-binary "${f[2]}")
    for h in "${f[@]:3}"; do args+=(-H "$h"); done
    in_ns curl "${args[@]}" "http://127.0.0.1${f[1]}" >"$DIR/refs/$index.ref.status" 2>/dev/null
    index=$((index + 1))
done <"$MIX"
refs=$(ls "$DIR/refs" | grep -c '\.ref$')
bad_refs=$(cd "$DIR/refs" && for f in *.ref.status; do s=$(cat "$f"); [[ $s == 2?? ]] || echo "${f%.ref.status}:$s"; done | tr '\n' ' ')
if [[ $refs -eq $requests && -z $bad_refs ]]; then
    pass "apache: each of the $requests requests answers 2xx alone"
else
    fail "apache: each of the $requests requests answers 2xx alone" "$refs answered; not 2xx (index:status): $bad_refs"
fi

# ---- under load --------------------------------------------------------------
# Warm-up: every thread has served a few requests before memory is measured.
MIX=$MIX SAMPLES=$DIR/warm waited in_ns wrk -t2 -c"$CONNECTIONS" -d2s --timeout 20s -s "$HERE/mix.lua" http://127.0.0.1 >/dev/null 2>&1
rm -rf "$DIR/warm"
parent=$(cat "$DIR/httpd.pid")
children=$(pgrep -P "$parent" | sort | tr '\n' ' ')
. "$ROOT/tests/load/memory.sh"
# shellcheck disable=SC2086
memory_sample $((RUN_SECONDS + 10)) $children >"$DIR/memory.txt" &
SAMPLER_PID=$!
started=$(date +%s.%N)
MIX=$MIX SAMPLES=$DIR/samples waited in_ns wrk -t4 -c"$CONNECTIONS" -d"${RUN_SECONDS}s" --timeout 20s -s "$HERE/mix.lua" \
    http://127.0.0.1 >"$DIR/wrk.out" 2>&1
out=$(cat "$DIR/wrk.out")
ended=$(date +%s.%N)
kill "$SAMPLER_PID" 2>/dev/null; wait "$SAMPLER_PID" 2>/dev/null; SAMPLER_PID=

result=$(grep '^RESULT' <<<"$out")
echo "${result:-$out}"
field() { sed -n "s/.* $1=\([0-9]*\).*/\1/p" <<<" $result"; }
n_requests=$(field requests) errors=$(field errors) non2xx=$(field non2xx) unknown=$(field unknown)
if [[ -n $n_requests && $n_requests -gt 0 ]]; then pass "apache: wrk ran ($n_requests requests in ${RUN_SECONDS}s)"; else fail "apache: wrk ran" "$out"; fi
[[ ${non2xx:-1} -eq 0 ]] && pass "apache: every reply under load 2xx" ||
    fail "apache: every reply under load 2xx" "$non2xx others: $(sed -n 's/.*statuses=//p' <<<"$result")"
[[ ${errors:-1} -eq 0 ]] && pass "apache: no connection errors or time-outs" || fail "apache: no connection errors or time-outs" "$errors"
[[ ${unknown:-1} -eq 0 ]] && pass "apache: every reply names its request" || fail "apache: every reply names its request" "$unknown without X-Mix"

if compared=$(/usr/bin/python3 "$HERE/compare.py" "$MIX" "$DIR/refs" "$DIR/samples" 2>&1); then
    pass "apache: replies under load are those served alone ($(tail -1 <<<"$compared"))"
else
    fail "apache: replies under load are those served alone" "$(head -8 <<<"$compared" | tr '\n' ' ')"
fi

# ---- the children and the error log --------------------------------------
sleep 0.5
now_children=$(pgrep -P "$parent" | sort | tr '\n' ' ')
[[ $now_children == "$children" ]] && pass "apache: the same children from start to end ($children)" ||
    fail "apache: the same children from start to end" "[$children] then [$now_children]"
crashes=$(grep -E 'exit signal|Segmentation fault|Aborted|core dumped|child process [0-9]+ still did not exit' "$DIR/error.log" | head -3)
[[ -z $crashes ]] && pass "apache: no child crashed" || fail "apache: no child crashed" "$crashes"
# fatal.php ends its scripts on purpose; any other PHP message is a fault.
php_errors=$(grep -E 'PHP (Fatal|Warning|Notice|Deprecated|Parse|Strict)' "$DIR/error.log" |
    grep -vE "PHP Fatal error: .* in $DIR/docroot/t/fatal.php on line" | head -3)
[[ -z $php_errors ]] && pass "apache: no PHP errors in the log but fatal.php's" || fail "apache: no PHP errors in the log but fatal.php's" "$php_errors"
intended=$(grep -cE "PHP Fatal error: .* in $DIR/docroot/t/fatal.php on line" "$DIR/error.log" || true)
[[ $intended -gt 0 ]] && pass "apache: fatal.php's fatal errors reached the log ($intended)" ||
    fail "apache: fatal.php's fatal errors reached the log" "none: the log is not where PHP writes"

memory_growth_check "apache: " child "$DIR/memory.txt" "$started" "$ended" "$GROWTH_KB"
exit $((FAILED > 0))
