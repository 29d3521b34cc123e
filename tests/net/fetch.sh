#!/bin/bash
# readfile_lib's fetch against real servers: nginx on 127.0.0.1:80, a
# scripted peer on 127.0.0.2:80 and a name server on 127.0.0.1:53 that
# never answers, all inside a network namespace that only this script uses
# (its name carries the PID) and removes on exit.
#
# Usage: tests/net/fetch.sh [path/to/velmar.so]   (needs root)
set -u

. "$(dirname "$0")/lib/suite.sh"
net_suite fetch "$@"
NS=velmar-fetch-$$
chmod 755 "$WORK"  # nginx workers run as an unprivileged user

net_require_tools ip "$NGINX" "$PHP" "$PY"
net_require_module
net_require_namespaces
# The namespace's resolver asks its own loopback, where the silent name
# server listens; the host's /etc/hosts names localhost.
net_namespace "$NS" "" "" || { echo "FAIL setup: cannot make a network namespace"; exit 1; }

# --- the documents and the servers -------------------------------------------
mkdir -p "$WORK/docs" "$WORK/nginx-temp"
printf 'A plain text document.\nSecond line.\n' >"$WORK/docs/text.txt"
"$PY" -c 'import sys; sys.stdout.buffer.write(bytes(range(256)) * 40 + b"\0")' >"$WORK/docs/binary.dat"
"$PY" -c 'import sys, random; r = random.Random(7); sys.stdout.buffer.write(r.randbytes(5 * 1024 * 1024))' >"$WORK/docs/big.dat"
cat >"$WORK/nginx.conf" <<CONF
worker_processes 1;
daemon on;
pid $WORK/nginx.pid;
error_log $WORK/nginx-error.log;
events { worker_connections 64; }
http {
    access_log $WORK/nginx-access.log;
    client_body_temp_path $WORK/nginx-temp;
    proxy_temp_path $WORK/nginx-temp;
    fastcgi_temp_path $WORK/nginx-temp;
    uwsgi_temp_path $WORK/nginx-temp;
    scgi_temp_path $WORK/nginx-temp;
    server {
        listen 127.0.0.1:80;
        root $WORK/docs;
    }
}
CONF
ip netns exec "$NS" "$NGINX" -c "$WORK/nginx.conf" -p "$WORK" 2>"$WORK/nginx-start.log" ||
    { echo "FAIL setup: nginx did not start: $(cat "$WORK/nginx-start.log")"; exit 1; }
ip netns exec "$NS" "$PY" "$ROOT/tests/net/fetch_server.py" 127.0.0.2 "$WORK/requests" &
PIDS+=($!)
ip netns exec "$NS" "$PY" "$ROOT/tests/load/faults/silent_resolver.py" 300 127.0.0.1 "$WORK/resolver.count" \
    >"$WORK/resolver.out" 2>&1 &
PIDS+=($!)
# Bounded by the clock, not by a count of tries: on a loaded machine each
# try takes longer.
deadline=$((SECONDS + 60))
until ip netns exec "$NS" ss -tln 2>/dev/null | grep -q '127.0.0.2:80 ' && grep -q listening "$WORK/resolver.out"; do
    [ $SECONDS -ge $deadline ] && { echo "FAIL setup: the scripted servers did not listen within 60 s"; exit 1; }
    sleep 0.1
done

# run_php CODE: the code inside the namespace, small socket timeout.
run_php() {
    timeout 60 ip netns exec "$NS" "$PHP" -n "${LOAD[@]}" -d default_socket_timeout=1 \
        -d display_errors=stderr -d memory_limit=128M -r "$PREPEND$1" 2>&1 | net_places
}

# --- nginx: documents byte for byte ------------------------------------------
for doc in text.txt binary.dat big.dat; do
    want=$(md5sum <"$WORK/docs/$doc" | cut -d' ' -f1)
    got=$(run_php "echo md5(readfile_lib('http://127.0.0.1/$doc'));")
    check "nginx $doc byte for byte" "$want" "$got"
done
check "scheme in capitals and blanks around the URL" "$(md5sum <"$WORK/docs/text.txt" | cut -d' ' -f1)" \
    "$(run_php "echo md5(readfile_lib(\" HTTP://127.0.0.1/text.txt \n\"));")"
check "localhost resolves" "A plain text document." \
    "$(run_php "echo strtok(readfile_lib('http://localhost/text.txt'), \"\n\");")"

# The fetch holds about one document at a time: the peak resident size grows
# by far less than twice the document for a 5 MB fetch.
growth=$(run_php '
function hwm() { preg_match("/VmHWM:\s+(\d+)/", file_get_contents("/proc/self/status"), $m); return (int)$m[1] * 1024; }
$before = hwm();
$doc = readfile_lib("http://127.0.0.1/big.dat");
echo hwm() - $before, " ", strlen($doc);')
read -r grown length <<<"$growth"
if net_differs "5 MB fetch memory" "the polyfill builds the document in PHP strings and may need more memory than the module (peak grew by $grown bytes for $length)"; then
    # Still bounded by the document: a fetch that held it three times
    # over fails here.
    if [ "${length:-0}" == 5242880 ] && [ "${grown:-99999999}" -lt $((3 * 5242880)) ]; then
        pass "5 MB fetch on the polyfill: peak grew by $grown bytes, less than three times the document"
    else
        fail "5 MB fetch memory on the polyfill" "peak grew by ${grown:-?} for ${length:-?} bytes"
    fi
elif [ "${length:-0}" == 5242880 ] && [ "${grown:-99999999}" -lt $((5242880 + 5242880 / 2)) ]; then
    pass "5 MB fetch: peak grew by $grown bytes (document plus less than half of it)"
else
    fail "5 MB fetch memory" "peak grew by ${grown:-?} for ${length:-?} bytes"
fi

# --- the scripted peer ------------------------------------------------------
: >"$WORK/requests"
run_php 'readfile_lib("http://127.0.0.2/Path/To?q=1&r=%20");' >/dev/null
check "request line is GET, the URL exactly, CR LF" \
    "$(printf 'GET http://127.0.0.2/Path/To?q=1&r=%%20\r\n' | od -An -tx1 | tr -d ' \n')" \
    "$(head -1 "$WORK/requests")"
: >"$WORK/requests"
run_php 'readfile_lib("http://127.0.0.2");' >/dev/null
check "URL without a path goes out as given" "$(printf 'GET http://127.0.0.2\r\n' | od -An -tx1 | tr -d ' \n')" \
    "$(head -1 "$WORK/requests")"

check "status line and headers kept" \
    "$(printf 'HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nX-Test: yes\r\n\r\nbody after headers\n' | md5sum | cut -d' ' -f1)" \
    "$(run_php 'echo md5(readfile_lib("http://127.0.0.2/status"));')"
check "NUL bytes kept, length by count" \
    "$("$PY" -c 'import sys,hashlib; d=b"\x00head\x00\x00middle\x00"*1000+b"\x00"; print(len(d), hashlib.md5(d).hexdigest())')" \
    "$(run_php '$r = readfile_lib("http://127.0.0.2/nul"); echo strlen($r), " ", md5($r);')"
check "close at once: null, no warning" "NULL" "$(run_php 'var_dump(readfile_lib("http://127.0.0.2/close"));')"

start=$(date +%s%N)
out=$(run_php 'var_dump(readfile_lib("http://127.0.0.2/silent"));')
ms=$(( ($(date +%s%N) - start) / 1000000 ))
check "silent server: warning and null" \
    "Warning: readfile_lib(): Timed out waiting for data from http://127.0.0.2/silent in Command line code on line 1
NULL" "$(echo "$out" | sed '/^$/d' | sed 's/^PHP //')"
[ "$ms" -lt 5000 ] && pass "silent server ends within the time-out ($ms ms)" || fail "silent server took $ms ms"

out=$(run_php 'var_dump(readfile_lib("http://127.0.0.2/part"));')
check "stopped part-way: warning and null, not the part" \
    "Warning: readfile_lib(): Timed out waiting for data from http://127.0.0.2/part in Command line code on line 1
NULL" "$(echo "$out" | sed '/^$/d' | sed 's/^PHP //')"

# A reset after part of the document is a cut transfer: a warning and
# null, never the part passed off as the whole. A reset before any byte is
# an empty reply. The reply is not read as HTTP, so a Content-Length or a
# chunk that promises more than comes, then an orderly close, is simply
# what came.
out=$(run_php 'var_dump(readfile_lib("http://127.0.0.2/reset"));')
check "reset after part of the document: cut off, null" \
    "Warning: readfile_lib(): Transfer from http://127.0.0.2/reset was cut off in Command line code on line 1
NULL" "$(echo "$out" | sed '/^$/d' | sed 's/^PHP //')"
check "reset before any byte: null, no warning" "NULL" \
    "$(run_php 'var_dump(readfile_lib("http://127.0.0.2/reset-first"));')"
check "Content-Length promising more, then a close: what came" \
    "$(printf 'HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this' | od -An -tx1 | tr -d ' \n')" \
    "$(run_php 'echo bin2hex(readfile_lib("http://127.0.0.2/short-length"));')"
check "chunk cut short, then a close: what came" \
    "$(printf 'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc' | od -An -tx1 | tr -d ' \n')" \
    "$(run_php 'echo bin2hex(readfile_lib("http://127.0.0.2/short-chunk"));')"

# The same cut under a picture fetched to be resized: the warning, then
# the fatal error of a source that cannot be read (the polyfill resizes
# with PHP's gd extension).
gd=()
[ -n "$NET_POLYFILL" ] && gd=(-d extension=gd)
out=$(timeout 60 ip netns exec "$NS" "$PHP" -n "${gd[@]}" "${LOAD[@]}" -d default_socket_timeout=1 -d display_errors=stderr \
    -r "$PREPEND"'imgresize_lib("http://127.0.0.2/reset", "jpeg", 10, 0, "'"$WORK"'/cut.jpg");' 2>&1 | net_places)
check "reset under a picture's fetch: cut off, then the source cannot be read" \
    "Warning: imgresize_lib(): Transfer from http://127.0.0.2/reset was cut off in Command line code on line 1
Fatal error: Can't open http://127.0.0.2/reset in read mode in Command line code on line 1" \
    "$(echo "$out" | sed '/^$/d' | sed 's/^PHP //')"

: >"$WORK/requests"
out=$(run_php 'var_dump(readfile_lib("http://127.0.0.2/x\r\nHost: evil"));')
check "control byte refused before any connection" \
    "Warning: readfile_lib(): URL holds a control character; nothing was fetched in Command line code on line 1
NULL" "$(echo "$out" | sed '/^$/d' | sed 's/^PHP //')"
check "nothing reached the peer" "" "$(cat "$WORK/requests")"

out=$(run_php 'var_dump(readfile_lib("http://127.0.0.2:8080/x"));')
check "a port is part of the host name" \
    "Warning: readfile_lib(): host name \"127.0.0.2:8080\" not found
 in Command line code on line 1
NULL" "$(echo "$out" | sed '/^$/d' | sed 's/^PHP //')"
out=$(run_php 'var_dump(readfile_lib("http://127.0.0.3/x"));')
check "nobody listening: connect failure" \
    "Warning: readfile_lib(): Failed connect http://127.0.0.3/x
 in Command line code on line 1
NULL" "$(echo "$out" | sed '/^$/d' | sed 's/^PHP //')"

# A name server that never answers holds the lookup no longer than
# default_socket_timeout (1 s here); the resolver's own retries would take
# many times that.
start=$(date +%s%N)
out=$(run_php 'var_dump(readfile_lib("http://www.never.resolves.test/x"));')
ms=$(( ($(date +%s%N) - start) / 1000000 ))
check "silent name server: host not found" \
    "Warning: readfile_lib(): host name \"www.never.resolves.test\" not found
 in Command line code on line 1
NULL" "$(echo "$out" | sed '/^$/d' | sed 's/^PHP //')"
if [ "$ms" -lt 2500 ] && [ "$(cat "$WORK/resolver.count" 2>/dev/null || echo 0)" -ge 1 ]; then
    pass "silent name server: the lookup ends within the time-out ($ms ms)"
else
    fail "silent name server: the lookup ends within the time-out" "$ms ms, $(cat "$WORK/resolver.count" 2>/dev/null || echo no) queries seen"
fi

# A document larger than memory_limit ends the script with PHP's own error.
out=$(timeout 60 ip netns exec "$NS" "$PHP" -n "${LOAD[@]}" -d memory_limit=4M \
    -r "$PREPEND"'register_shutdown_function(function () { echo "shutdown\n"; }); $d = readfile_lib("http://127.0.0.1/big.dat"); echo "not reached\n";' 2>&1)
case "$out" in
    *"Allowed memory size of 4194304 bytes exhausted"*shutdown*) pass "5 MB under memory_limit=4M: PHP's memory error" ;;
    *) fail "memory_limit" "$out" ;;
esac

net_finish
