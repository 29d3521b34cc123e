#!/bin/bash
# The demo site under load in the setup most sites use: nginx and php-fpm
# (tests/load/stack.sh) in a network namespace, driven by wrk for a bounded
# time over pages that convert charsets, cut titles, autolink a post,
# identify the browser and resize an image (tests/load/demo.mix).
#
# Fails on any reply that is not 2xx, any connection error, any worker that
# crashed or a fatal error in the php-fpm log, or a worker whose memory
# (resident set) grew from the first to the last tenth of the run by more
# than VELMAR_LOAD_GROWTH_KB.
#
# Usage: tests/load/run.sh [SECONDS] [MIX]     (needs root; the test command
#        runs a few seconds, bench/load a long run)
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
SECONDS_RUN=${1:-6}
MIX=${2:-$HERE/demo.mix}
GROWTH_KB=${VELMAR_LOAD_GROWTH_KB:-1024}
WORKERS=${VELMAR_LOAD_WORKERS:-4}
. "$HERE/stack.sh"
stack_preflight
[[ -f $STACK_MODULE ]] || { echo "FAIL setup: no module at $STACK_MODULE"; exit 1; }
stack_start "$STACK_ROOT/demo" "$WORKERS" || { echo "FAIL setup: the stack did not start"; exit 1; }

# Every page of the mix answers 200 once before the run.
while read -r method path body; do
    [[ -z $method ]] && continue
    if [[ $method == POST ]]; then
        code=$(stack_exec curl -s -o /dev/null -w '%{http_code}' --max-time 10 --data "$body" "http://127.0.0.1$path")
    else
        code=$(stack_exec curl -s -o /dev/null -w '%{http_code}' --max-time 10 "http://127.0.0.1$path")
    fi
    [[ $code == 200 ]] || fail "$method $path answers 200" "got $code"
done <"$MIX"

# Warm up (opcache, the first requests' allocations), then measure.
MIX=$MIX stack_exec wrk -t2 -c8 -d1s --timeout 10s -s "$HERE/mix.lua" http://127.0.0.1 >/dev/null 2>&1

samples=$STACK_DIR/memory.txt
workers=$(stack_workers | tr '\n' ' ')
. "$HERE/memory.sh"
# shellcheck disable=SC2086
memory_sample $((SECONDS_RUN + 5)) $workers >"$samples" &
sampler=$!
started=$(date +%s.%N)
out=$(MIX=$MIX stack_exec wrk -t2 -c8 -d"${SECONDS_RUN}s" --timeout 10s -s "$HERE/mix.lua" http://127.0.0.1 2>&1)
ended=$(date +%s.%N)
kill "$sampler" 2>/dev/null; wait "$sampler" 2>/dev/null

result=$(grep '^RESULT' <<<"$out")
echo "${result:-$out}"
requests=$(sed -n 's/.*requests=\([0-9]*\).*/\1/p' <<<"$result")
errors=$(sed -n 's/.* errors=\([0-9]*\).*/\1/p' <<<"$result")
non2xx=$(sed -n 's/.*non2xx=\([0-9]*\).*/\1/p' <<<"$result")
if [[ -n $requests && $requests -gt 0 ]]; then pass "wrk ran ($requests requests)"; else fail "wrk ran" "$out"; fi
[[ ${non2xx:-1} -eq 0 ]] && pass "every reply 2xx" || fail "every reply 2xx" "$non2xx others: $(sed -n 's/.*statuses=//p' <<<"$result")"
[[ ${errors:-1} -eq 0 ]] && pass "no connection errors or time-outs" || fail "no connection errors or time-outs" "$errors"

crashes=$(grep -E 'exited on signal|exited with code|SIGSEGV|SIGABRT|core dumped' "$STACK_FPM_LOG" 2>/dev/null | head -3)
[[ -z $crashes ]] && pass "no worker crashed" || fail "no worker crashed" "$crashes"
fatals=$(grep -hE 'PHP Fatal error|Allowed memory size' "$STACK_DIR/php-errors.log" "$STACK_FPM_LOG" 2>/dev/null | head -3)
[[ -z $fatals ]] && pass "no fatal errors" || fail "no fatal errors" "$fatals"
now_workers=$(stack_workers | tr '\n' ' ')
[[ $now_workers == "$workers" ]] && pass "the same workers from start to end" || fail "the same workers from start to end" "[$workers] then [$now_workers]"

# Memory: each worker's mean resident set in the first and in the last tenth.
memory_growth_check "" worker "$samples" "$started" "$ended" "$GROWTH_KB"
exit $((FAILED > 0))
