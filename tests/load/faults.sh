#!/bin/bash
# Peers that stop answering, under load: while wrk drives the demo pages,
# other requests read a document from an HTTP server and send a mail to an
# exchanger that both accept connections and then say nothing, and do the
# same with hosts whose name server never answers (the namespace's
# resolver). Those pages must come back within default_socket_timeout
# (plus the page's own time), with 2xx; the demo pages must keep their
# latency, since only the workers that wait are taken from the pool.
#
# Usage: tests/load/faults.sh [SECONDS]     (needs root)
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
SECONDS_RUN=${1:-6}
TIMEOUT=2                      # default_socket_timeout of the pool
WORKERS=8
WAITING=2                      # connections that hit the silent peers
. "$HERE/stack.sh"
stack_preflight

site=$(mktemp -d /tmp/velmar-faults-site.XXXXXX)
cp -r "$STACK_ROOT/demo/." "$site/"
cp "$HERE"/faults/*.php "$site/"
pages="fetch_silent mail_silent fetch_unresolved mail_unresolved"
STACK_SOCKET_TIMEOUT=$TIMEOUT stack_start "$site" "$WORKERS" || { rm -rf "$site"; echo "FAIL setup: the stack did not start"; exit 1; }
cleanup() {
    [[ -n ${peer:-} ]] && kill "$peer" 2>/dev/null
    [[ -n ${resolver:-} ]] && kill "$resolver" 2>/dev/null
    stack_stop; rm -rf "$site"
}
trap cleanup EXIT
stack_exec ip addr add 127.0.0.2/8 dev lo 2>/dev/null
stack_exec ip addr add 127.0.0.3/8 dev lo 2>/dev/null
stack_exec /usr/bin/python3 "$HERE/silent_peer.py" $((SECONDS_RUN * 3 + 30)) 127.0.0.2:80 127.0.0.3:25 >"$STACK_DIR/peer.out" 2>&1 &
peer=$!
# The namespace's resolv.conf names 127.0.0.1: the name server there.
stack_exec /usr/bin/python3 "$HERE/faults/silent_resolver.py" $((SECONDS_RUN * 3 + 30)) 127.0.0.1 \
    "$STACK_DIR/resolver.count" >"$STACK_DIR/resolver.out" 2>&1 &
resolver=$!
# Bounded by the clock: on a loaded machine Python takes a while to start.
deadline=$((SECONDS + 60))
until grep -q listening "$STACK_DIR/peer.out" 2>/dev/null && grep -q listening "$STACK_DIR/resolver.out" 2>/dev/null; do
    [[ $SECONDS -ge $deadline ]] && { echo "FAIL setup: the silent peers did not listen within 60 s"; exit 1; }
    sleep 0.1
done

field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" <<<"$2"; }
drive() {  # mix connections seconds
    MIX=$1 stack_exec wrk -t1 -c"$2" -d"$3s" --timeout 20s -s "$HERE/mix.lua" http://127.0.0.1 2>&1 | grep '^RESULT'
}

# Each waiting page alone: its answer and how long it took.
for page in $pages; do
    start=$(date +%s.%N)
    body=$(stack_exec curl -s --max-time 30 -w ' HTTP %{http_code}' "http://127.0.0.1/$page.php" | tr -d '\n')
    took=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN{printf "%.2f", e - s}')
    if [[ $body == *"HTTP 200" ]] && awk -v t="$took" -v l="$TIMEOUT" 'BEGIN{exit !(t >= l * 0.8 && t <= l + 1.5)}'; then
        pass "$page returns within default_socket_timeout ($took s: ${body% HTTP*})"
    else
        fail "$page returns within default_socket_timeout" "$took s, [$body]"
    fi
done

[[ $(cat "$STACK_DIR/resolver.count" 2>/dev/null || echo 0) -ge 2 ]] \
    && pass "the silent name server was asked" || fail "the silent name server was asked" "it saw $(cat "$STACK_DIR/resolver.count" 2>/dev/null || echo no) queries"

grep -v '^$' "$HERE/demo.mix" >"$STACK_DIR/demo.mix"
for page in $pages; do echo "GET /$page.php"; done >"$STACK_DIR/faults.mix"
drive "$STACK_DIR/demo.mix" 4 1 >/dev/null                       # warm up
before=$(drive "$STACK_DIR/demo.mix" 4 "$SECONDS_RUN")
drive "$STACK_DIR/faults.mix" "$WAITING" $((SECONDS_RUN + 2)) >"$STACK_DIR/faults.result" &
waiting=$!
sleep 1
during=$(drive "$STACK_DIR/demo.mix" 4 "$SECONDS_RUN")
wait "$waiting"
faults=$(cat "$STACK_DIR/faults.result")
echo "demo alone:       $before"
echo "demo with faults: $during"
echo "waiting pages:    $faults"

[[ $(field non2xx "$faults") == 0 && $(field errors "$faults") == 0 && $(field requests "$faults") -gt 0 ]] \
    && pass "the waiting pages answer 2xx" || fail "the waiting pages answer 2xx" "$faults"
awk -v m="$(field max_ms "$faults")" -v l="$TIMEOUT" 'BEGIN{exit !(m <= (l + 1.5) * 1000)}' \
    && pass "no waiting page took longer than default_socket_timeout" || fail "no waiting page took longer than default_socket_timeout" "max $(field max_ms "$faults") ms"
[[ $(field non2xx "$during") == 0 && $(field errors "$during") == 0 ]] \
    && pass "the other pages answer 2xx meanwhile" || fail "the other pages answer 2xx meanwhile" "$during"
# The other pages keep their latency: p99 at most three times what it was
# alone, or 20 ms more, whichever is larger (a shared machine is noisy).
p99a=$(field p99_ms "$before"); p99b=$(field p99_ms "$during")
if awk -v a="$p99a" -v b="$p99b" 'BEGIN{limit = a * 3; if (a + 20 > limit) limit = a + 20; exit !(b <= limit)}'; then
    pass "the other pages keep their latency (p99 $p99a ms alone, $p99b ms with the waiting pages)"
else
    fail "the other pages keep their latency" "p99 $p99a ms alone, $p99b ms with the waiting pages"
fi
crashes=$(grep -E 'exited on signal|exited with code|SIGSEGV|SIGABRT' "$STACK_FPM_LOG" 2>/dev/null | head -3)
[[ -z $crashes ]] && pass "no worker crashed" || fail "no worker crashed" "$crashes"
exit $((FAILED > 0))
