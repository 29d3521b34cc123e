# What every suite of tests/net sets up the same way, sourced by each of
# them (and by tests/load/stack.sh for the namespace and the pre-flight):
#
#   . "$(dirname "$0")/lib/suite.sh"
#   net_suite NAME "$@"         ROOT, HERE, MODULE, PHP, PY, WORK; clean-up on exit
#                               (NET_KEEP_WORK=1 beforehand keeps WORK)
#   net_require_module [FUNCTION...]
#                               the module is there, with these functions
#   net_require_tools TOOL...   each is on the PATH
#   net_require_python MOD...   each Python module imports
#   net_require_namespaces      ends the suite with SKIP where none can be entered
#   net_namespace NAME OPTIONS HOSTS
#                               a namespace with its own loopback and resolver
#   net_on_exit COMMAND...      run first on exit (servers that stop themselves)
#   net_finish                  exits with the suite's verdict
#
# A failed pre-flight prints "FAIL setup: ..." and ends the suite.
# shellcheck shell=bash

# Sourced once: a second source (a suite that also takes tests/load/stack.sh)
# keeps what the first one set up.
[ -n "${NET_SUITE_LOADED:-}" ] && return 0
NET_SUITE_LOADED=1
. "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

PATH=$PATH:/usr/sbin:/sbin
PY=${PY:-/usr/bin/python3}
PHP=${PHP:-php}
NGINX=${NGINX:-nginx}
PHP_FPM=${PHP_FPM:-php-fpm$(php-config --version 2>/dev/null | cut -d. -f1,2)}

NET_NAMESPACES=()
NET_ON_EXIT=()
PIDS=()

# net_suite NAME [MODULE]: the suite's variables, its work folder
# (/tmp/velmar-NAME.XXXXXX) and the clean-up that ends everything it started.
net_suite() {
    ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
    HERE=$ROOT/tests/net
    MODULE=${2:-${VELMAR_MODULE:-$ROOT/modules/velmar.so}}
    WORK=$(mktemp -d "/tmp/velmar-$1.XXXXXX")
    NET_KEEP_WORK=${NET_KEEP_WORK:-}
    NET_SUITE_STARTED=1
    trap net_cleanup EXIT
    trap 'exit 1' INT TERM HUP
}

net_on_exit() { NET_ON_EXIT+=("$*"); }

net_cleanup() {
    local cmd pid ns left
    for cmd in "${NET_ON_EXIT[@]}"; do eval "$cmd"; done
    for pid in "${PIDS[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    for ns in "${NET_NAMESPACES[@]}"; do
        # Whatever outlived its parent inside the namespace (a daemon's
        # children) ends with it.
        left=$(ip netns pids "$ns" 2>/dev/null)
        [ -n "$left" ] && kill $left 2>/dev/null && sleep 0.2
        left=$(ip netns pids "$ns" 2>/dev/null)
        [ -n "$left" ] && kill -9 $left 2>/dev/null
        ip netns del "$ns" 2>/dev/null
        rm -rf "/etc/netns/$ns"
    done
    if [ -n "$NET_KEEP_WORK" ]; then
        echo "work folder kept: $WORK" >&2
    elif [ -n "${WORK:-}" ]; then
        rm -rf "$WORK"
    fi
}

# net_require_module [FUNCTION...]
net_require_module() {
    if [ ! -f "$MODULE" ]; then echo "FAIL setup: no module at $MODULE"; exit 1; fi
    [ $# -eq 0 ] && return 0
    local list
    list=$(printf '"%s",' "$@")
    if ! "$PHP" -n -d extension="$MODULE" -r "foreach ([${list%,}] as \$f) if (!function_exists(\$f)) exit(1);"; then
        echo "FAIL setup: the module lacks one of $*"
        exit 1
    fi
}

net_require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "FAIL setup: $tool missing"; exit 1; }
    done
}

net_require_python() {
    local module
    for module in "$@"; do
        "$PY" -c "import $module" 2>/dev/null || { echo "FAIL setup: Python module $module missing"; exit 1; }
    done
}

# "ip netns exec" gives each command its own view of /etc (the namespace's
# resolv.conf and hosts) by remounting from /, which must be a mount point.
# Inside a bare chroot it is not, and no namespace can be entered with its
# own resolver: say so plainly rather than fail on the machine's account.
net_require_namespaces() {
    if ! mountpoint -q /; then
        echo "SKIP all: / is not a mount point here (a chroot); network namespaces cannot be entered"
        exit 0
    fi
}

# net_namespace NAME OPTIONS HOSTS: a namespace with its loopback up, whose
# resolver asks its own 127.0.0.1 (with resolv.conf's "options OPTIONS" when
# OPTIONS is not empty), and whose /etc/hosts is HOSTS alone when HOSTS is
# not empty (the host's otherwise). Removed on exit; returns non-zero when it
# cannot be made.
net_namespace() {
    ip netns add "$1" || return 1
    NET_NAMESPACES+=("$1")
    ip netns exec "$1" ip link set lo up || return 1
    mkdir -p "/etc/netns/$1"
    if [ -n "$2" ]; then
        printf 'nameserver 127.0.0.1\noptions %s\n' "$2" >"/etc/netns/$1/resolv.conf"
    else
        echo "nameserver 127.0.0.1" >"/etc/netns/$1/resolv.conf"
    fi
    if [ -n "$3" ]; then printf '%s\n' "$3" >"/etc/netns/$1/hosts"; fi
    return 0
}

# net_helo: host (this machine's name) and helo, the fully qualified name
# the module sends (the short name under velmar.test when it has no dot),
# for suites whose hosts file names this host and nothing else of it.
net_helo() {
    host=$(hostname)
    if [[ $host == *.* ]]; then helo=$host; else helo=$host.velmar.test; fi
}

net_finish() {
    if [ "$FAILED" -ne 0 ]; then
        echo "$FAILED failed"
        exit 1
    fi
    exit 0
}
