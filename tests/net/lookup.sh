#!/bin/bash
# Host and mail exchanger lookups against a scripted name server (replies
# late, cut short, through aliases, malformed, from the wrong query), inside
# a network namespace that only this script uses and removes on exit. A
# fetch shows which address a lookup chose (each web server answers with
# its own address); a delivery at debug level 1 names the exchanger chosen
# when that name has no address.
#
# Usage: tests/net/lookup.sh [path/to/velmar.so]   (needs root)
set -u

. "$(dirname "$0")/lib/suite.sh"
net_suite lookup "$@"
NS=velmar-lookup-$$

net_require_tools ip unshare "$PHP" "$PY"
net_require_module readfile_lib sockmail_lib
net_require_namespaces
# The hosts file does not name localhost.
net_namespace "$NS" "" "127.0.0.4 filed.lookup.test filed
127.0.0.5 Twice
127.0.0.3 twice
192.0.2.9 unrouted
127.0.0.4 unrouted" || { echo "FAIL setup: cannot make a network namespace"; exit 1; }
# The resolver's own defaults for time-outs and tries (far longer than the
# limits here), and a search list.
printf 'nameserver 127.0.0.1\nsearch lookup.test\n' >"/etc/netns/$NS/resolv.conf"

: >"$WORK/queries"
ip netns exec "$NS" "$PY" "$HERE/dns_server.py" 127.0.0.1 "$WORK/queries" >"$WORK/dns.out" 2>&1 &
PIDS+=($!)
deadline=$((SECONDS + 60))
until grep -q listening "$WORK/dns.out" && ip netns exec "$NS" ss -tln 2>/dev/null | grep -q '127.0.0.5:80 '; do
    [ $SECONDS -ge $deadline ] && { echo "FAIL setup: the scripted servers did not listen within 60 s: $(cat "$WORK/dns.out")"; exit 1; }
    sleep 0.1
done

# run_php TIMEOUT CODE: the code inside the namespace, warnings on the output.
run_php() {
    timeout 60 ip netns exec "$NS" "$PHP" -n "${LOAD[@]}" -d "default_socket_timeout=$1" \
        -d display_errors=stderr -r "$PREPEND$2" 2>&1 | net_places | sed '/^$/d; s/^PHP //'
}
not_found() {
    printf 'Warning: readfile_lib(): host name "%s" not found\n in Command line code on line 1\nNULL' "$1"
}

# --- addresses ----------------------------------------------------------------
# name | host in the URL | what the fetch gives
while IFS='|' read -r name host want; do
    [ -z "$name" ] && continue
    start=$(date +%s%N)
    got=$(run_php 3 "var_dump(readfile_lib('http://$host/x'));")
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    if [ "${want:0:1}" == "@" ]; then
        want=$(printf 'Warning: readfile_lib(): Failed connect http://%s/x\n in Command line code on line 1\nNULL' "${want:1}")
    elif [ "${want:0:1}" == "!" ]; then
        want=$(not_found "${want:1}")
        # A reply that says no, or that cannot be read, ends the lookup at
        # once: not at the time-out of 3 s.
        [ "$ms" -lt 2000 ] || { fail "$name" "took $ms ms, the time-out is 3 s"; continue; }
    else
        want="string(${#want}) \"$want\""
    fi
    check "$name" "$want" "$got"
done <<'TABLE'
full name|a.lookup.test|at 127.0.0.3
short name through the search list|a|at 127.0.0.3
name in capitals|A.LOOKUP.TEST|at 127.0.0.3
hosts file before the name server, by an alias|filed|at 127.0.0.4
two aliases to the address, names compressed|alias.lookup.test|at 127.0.0.5
reply cut short over UDP, asked again over TCP|big.lookup.test|at 127.0.0.4
replies of another id and another question passed over|noise.lookup.test|at 127.0.0.3
no such name: not found at once|nx.lookup.test|!nx.lookup.test
server failure: not found at once|fail.lookup.test|!fail.lookup.test
record past the end of the reply: not found at once|bad.lookup.test|!bad.lookup.test
pointer loop in a record's name: not found at once|loop.lookup.test|!loop.lookup.test
localhost not in the hosts file: the loopback address (nothing listens there)|localhost|@localhost
LOCALHOST not in the hosts file: asked of the name server|LOCALHOST|!LOCALHOST
name ending in a dot: as it is, no search list|a.lookup.test.|at 127.0.0.3
a hosts file name with a dot at the end: not the hosts file's|filed.|!filed.
two hosts lines for the name, case aside: the first|twice|at 127.0.0.5
two hosts lines, the first with no route: the one this host can reach|unrouted|at 127.0.0.4
two addresses, the first with no route: the one this host can reach|two.lookup.test|at 127.0.0.4
two addresses both reachable: the first as it came|order.lookup.test|at 127.0.0.5
empty label: not found|a..lookup.test|!a..lookup.test
label of 64 bytes: not found|xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.lookup.test|!xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.lookup.test
TABLE
# Under an open_basedir that keeps /etc out, the lookup still reads the
# resolver's files (the polyfill through PHP's own lookup then).
check "under an open_basedir without /etc: found as before" 'string(12) "at 127.0.0.3"' \
    "$(timeout 60 ip netns exec "$NS" "$PHP" -n "${LOAD[@]}" -d "open_basedir=/tmp:$ROOT" -d display_errors=stderr \
        -r "$PREPEND"'var_dump(readfile_lib("http://a/x"));' 2>&1 | net_places)"
if grep -q '^tcp big.lookup.test A$' "$WORK/queries"; then
    pass "the cut reply's question went again over TCP"
else
    fail "the cut reply's question went again over TCP" "queries: $(one_line "$(cat "$WORK/queries")")"
fi
lacks "the hosts file's name was not asked of the name server" "filed.lookup.test" "$(cat "$WORK/queries")"

# A server that answers after 3 s: beyond default_socket_timeout=1 the
# lookup ends at that limit; within a limit of 5 its answer is taken.
start=$(date +%s%N)
got=$(run_php 1 "var_dump(readfile_lib('http://slow.lookup.test/x'));")
ms=$(( ($(date +%s%N) - start) / 1000000 ))
check "late answer beyond the time-out: not found" "$(not_found slow.lookup.test)" "$got"
[ "$ms" -lt 2500 ] && pass "late answer beyond the time-out: ends at the limit ($ms ms)" ||
    fail "late answer beyond the time-out: ends at the limit" "$ms ms for a limit of 1 s"
check "late answer within the time-out: taken" 'string(12) "at 127.0.0.3"' \
    "$(run_php 5 "var_dump(readfile_lib('http://slow.lookup.test/x'));")"

# The resolver's own time-out and tries, within the limit: resolv.conf's
# "retrans:" (milliseconds) and "retry:" are read, glibc's "timeout:" and
# "attempts:" are not (by c-ares 1.18, the library the module links here;
# the polyfill reads them as it does, and a library that read them would
# fail the second check for the module first).
printf 'nameserver 127.0.0.1\nsearch lookup.test\noptions retrans:1000 retry:1\n' >"/etc/netns/$NS/resolv.conf"
start=$(date +%s%N)
got=$(run_php 5 "var_dump(readfile_lib('http://slow.lookup.test/x'));")
ms=$(( ($(date +%s%N) - start) / 1000000 ))
check "one try of 1 s (retrans:1000 retry:1): the late answer is lost" "$(not_found slow.lookup.test)" "$got"
[ "$ms" -lt 2500 ] && pass "one try of 1 s: ends after it ($ms ms)" || fail "one try of 1 s: ends after it" "$ms ms"
printf 'nameserver 127.0.0.1\nsearch lookup.test\noptions timeout:1 attempts:1\n' >"/etc/netns/$NS/resolv.conf"
check "timeout:1 attempts:1 are not the resolver's: the late answer is taken" 'string(12) "at 127.0.0.3"' \
    "$(run_php 5 "var_dump(readfile_lib('http://slow.lookup.test/x'));")"
printf 'nameserver 127.0.0.1\nsearch lookup.test\n' >"/etc/netns/$NS/resolv.conf"

# --- mail exchangers --------------------------------------------------------------
# The exchangers' own names have no address here, so the warning names the
# one chosen.
sockmail() {
    run_php "$1" "var_dump(sockmail_lib(\"Subject: t\\r\\n\\r\\nbody\\r\\n\", 'a@sender.test', '$2', 1));"
}
while IFS='|' read -r name recipient want; do
    [ -z "$name" ] && continue
    check "$name" "Warning: sockmail_lib(): host name \"$want\" not found
 in Command line code on line 1
int(1)" "$(sockmail 3 "$recipient")"
done <<'TABLE'
MX of several preferences: the lowest, listed second|u@multi.test|mx10.multi.test
MX behind an alias|u@cmx.test|mx.real.test
malformed MX reply: the records before the fault, one whose name loops passed over|u@badmx.test|first.badmx.test
no such domain: the domain itself|u@nomx.test|nomx.test
label holding a dot and a blank: escaped; looked up with the dot inside the label|u@escape.test|a\.b\032c.escape.test
exchanger by a pointer forward|u@forward.test|fwd.forward.test
TABLE
# The resolver reads "\." as a dot inside a label and "\032" as "032".
if grep -qF 'udp a\.b032c.escape.test A' "$WORK/queries"; then
    pass "the escaped exchanger was asked for with the dot inside its first label"
else
    fail "the escaped exchanger was asked for with the dot inside its first label" "queries: $(one_line "$(grep escape "$WORK/queries")")"
fi
start=$(date +%s%N)
got=$(sockmail 1 u@slowmx.test)
ms=$(( ($(date +%s%N) - start) / 1000000 ))
check "late MX answer beyond the time-out: the domain, not found" "Warning: sockmail_lib(): host name \"slowmx.test\" not found
 in Command line code on line 1
int(1)" "$got"
# The exchanger and address lookups share the one limit.
[ "$ms" -lt 2500 ] && pass "late MX answer: the lookups end at the limit ($ms ms)" ||
    fail "late MX answer: the lookups end at the limit" "$ms ms for a limit of 1 s"

# This host's name for EHLO, where the host name has no dot: the
# resolver's canonical name, the target of the last alias, or the name
# the search list made; the bare name when there is none. The host name is
# set in a UTS namespace of the call's own.
while IFS='|' read -r name self want; do
    [ -z "$name" ] && continue
    seen=$(grep -c '^smtp ' "$WORK/queries")
    timeout 60 ip netns exec "$NS" unshare --uts sh -c 'hostname "$1" && shift && exec "$@"' sh "$self" \
        "$PHP" -n "${LOAD[@]}" -d default_socket_timeout=3 -r "$PREPEND"'sockmail_lib("Subject: t\r\n\r\nbody\r\n", "a@sender.test", "u@a.lookup.test");' \
        >/dev/null 2>&1
    check "$name" "smtp EHLO $want" "$(grep '^smtp ' "$WORK/queries" | sed -n "$((seen + 1))p")"
done <<'TABLE'
EHLO name through an alias: the alias's target|relayhost|mail.lookup.test
EHLO name found through the search list|direct|direct.lookup.test
EHLO name unknown to the resolver: the bare host name|plainhost|plainhost
TABLE

# The polyfill reads the replies itself: hostile ones end at once, with
# no warning of PHP's.
if [ -n "$NET_POLYFILL" ]; then
    timeout 120 "$PHP" -n "${LOAD[@]}" "$HERE/dns_wire_check.php" >"$WORK/wire.out" 2>&1
    rc=$?
    cat "$WORK/wire.out"
    [ $rc -eq 0 ] || grep -q '^FAIL ' "$WORK/wire.out" || fail "hostile replies" "the check ended with status $rc"
fi

net_finish
