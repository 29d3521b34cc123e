# The check lines every suite of tests/net prints, sourced by each of them
# (this folder holds no suite: tests/run runs only tests/net/*.sh). Each
# suite counts its failures in FAILED and exits with it.
FAILED=${FAILED:-0}

pass() { echo "PASS $1"; }
fail() { echo "FAIL $1${2:+: $2}"; FAILED=$((FAILED + 1)); }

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
