# Samples the resident memory of server processes during a load run, ten
# times a second for SECONDS, as lines "TIME PID RSS_KB" (growth.awk reads
# them). Sourced; run it in the background:
#
#   memory_sample SECONDS PID... >FILE &
memory_sample() {
    local end=$((SECONDS + $1)) now pid rss
    shift
    while [[ $SECONDS -lt $end ]]; do
        now=$(date +%s.%N)
        for pid in "$@"; do
            rss=$(awk '/^VmRSS:/{print $2}' "/proc/$pid/status" 2>/dev/null)
            [[ -n $rss ]] && echo "$now $pid $rss"
        done
        sleep 0.1
    done
}
