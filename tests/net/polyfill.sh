#!/bin/bash
# Every other suite of this folder again, against the Composer polyfill:
# the module is loaded nowhere, and each PHP the suites start (CLI, php-cgi,
# php-fpm behind nginx, the built-in server) has tests/polyfill/prepend.php
# prepended instead (VELMAR_NET_POLYFILL=1, see lib/suite.sh). The same
# servers, the same checks, each line named "polyfill: SUITE CHECK" so that
# both passes show in one run.
#
# The suites run side by side: each has namespaces, servers and a work
# folder of its own, and spends most of its time waiting on its servers.
#
# Usage: tests/net/polyfill.sh [path/to/velmar.so]   (needs root; the module
# is not used, the argument is taken for the runner's sake)
set -u

here=$(cd "$(dirname "$0")" && pwd)
logs=$(mktemp -d /tmp/velmar-net-polyfill.XXXXXX)
pids=()
names=()
stop() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$logs"
}
trap stop EXIT
trap 'exit 1' INT TERM HUP

for suite in "$here"/*.sh; do
    name=$(basename "$suite" .sh)
    [ "$name" == polyfill ] && continue
    VELMAR_NET_POLYFILL=1 timeout 600 bash "$suite" >"$logs/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
done

status=0
for i in "${!pids[@]}"; do
    wait "${pids[$i]}"
    rc=$?
    name=${names[$i]}
    sed -E "s/^(PASS|FAIL|SKIP) /\1 polyfill: $name /" "$logs/$name.log"
    if [ $rc -ne 0 ]; then
        # A suite that ended without a FAIL line of its own (a time-out, a
        # crash of the harness) still fails here.
        grep -q '^FAIL ' "$logs/$name.log" || echo "FAIL polyfill: $name: the suite exited with status $rc"
        status=1
    fi
done
pids=()
exit $status
