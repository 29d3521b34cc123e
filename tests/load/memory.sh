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

# The verdict on those samples: one PASS or FAIL line (the caller's pass and
# fail) for "no NAME's memory grew by more than ALLOW KB" over the run from
# START to END, after a line per process.
#
#   memory_growth_check PREFIX NAME SAMPLES START END ALLOW
memory_growth_check() {
    local prefix=$1 name=$2 samples=$3 start=$4 end=$5 allow=$6 growth status
    growth=$(awk -v start="$start" -v end="$end" -v allow="$allow" -v name="$name" \
        -f "$(dirname "${BASH_SOURCE[0]}")/growth.awk" "$samples")
    status=$?
    echo "$growth"
    if [[ $status -eq 0 && $growth != *"no samples"* ]]; then
        pass "${prefix}no $name's memory grew by more than $allow KB"
    else
        fail "${prefix}no $name's memory grew by more than $allow KB" "$(tr '\n' ';' <<<"$growth")"
    fi
}
