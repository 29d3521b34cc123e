# The check lines every suite of tests/net prints, sourced by each of them
# (this folder holds no suite: tests/run runs only tests/net/*.sh). Each
# suite counts its failures in FAILED and exits with it.
FAILED=${FAILED:-0}

# NET_FAULT, set by net_known_fault for the next check only, turns that
# check's failure into a SKIP naming the fault, and its pass into a failure
# that asks for the fault to be struck off: a fault stays listed only while
# it is there.
NET_FAULT=
pass() {
    if [ -n "$NET_FAULT" ]; then
        local fault=$NET_FAULT
        NET_FAULT=
        fail "$1" "passes now: the known fault \"$fault\" is gone, strike it off"
        return
    fi
    echo "PASS $1"
}
fail() {
    if [ -n "$NET_FAULT" ]; then
        echo "SKIP $1: known fault of the polyfill: $NET_FAULT; fails with: ${2:-}"
        NET_FAULT=
        return
    fi
    echo "FAIL $1${2:+: $2}"
    FAILED=$((FAILED + 1))
}

# Line ends shown as blanks, so that one failure stays one line.
one_line() { tr '\r\n' '  ' <<<"$1"; }

# check NAME EXPECTED ACTUAL
check() {
    if [ "$3" == "$2" ]; then
        pass "$1"
    else
        fail "$1" "expected [$(one_line "${2:0:300}")], got [$(one_line "${3:0:300}")] (${#2} and ${#3} bytes)"
    fi
}
# contains NAME NEEDLE HAYSTACK
contains() {
    if [[ $3 == *"$2"* ]]; then pass "$1"; else fail "$1" "[$(one_line "${2:0:120}")] not in [$(one_line "${3:0:600}")]"; fi
}
# lacks NAME NEEDLE HAYSTACK
lacks() {
    if [[ $3 != *"$2"* ]]; then pass "$1"; else fail "$1" "[$(one_line "${2:0:120}")] found in [$(one_line "${3:0:600}")]"; fi
}
