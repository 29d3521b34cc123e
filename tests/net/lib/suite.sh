# What every suite of tests/net sets up the same way, sourced by each of
# them (and by tests/load/stack.sh for the namespace and the pre-flight):
#
#   . "$(dirname "$0")/lib/suite.sh"
#   net_suite NAME "$@"         ROOT, HERE, MODULE, PHP, PY, WORK, LOAD; clean-up on exit
#                               (NET_KEEP_WORK=1 beforehand keeps WORK)
#   net_require_module [FUNCTION...]
#                               the functions' code is there (module or polyfill),
#                               with these functions
#   "$PHP" -n "${LOAD[@]}" ...  a PHP with Velmar's functions (LOAD_ICONV: and
#                               PHP's iconv, for a script of the test's own)
#   "$PHP" ... -r "$PREPEND$CODE"
#                               the same for -r, where PHP prepends no file
#   net_places                  a filter: on the polyfill's pass, the place a
#                               warning names is the -r code's, as the module's is
#   net_load_ini                the same as php.ini lines (php-cgi's scan folder)
#   net_load_pool               the same as a php-fpm pool's settings
#   net_differs NAME WHY        true (after "SKIP NAME: WHY") on the polyfill's
#                               pass, for a check of a documented difference
#   net_known_fault WHY         on the polyfill's pass, the next check is of a
#                               fault of the polyfill known and not yet mended
#                               (lib/checks.sh says how it counts)
#   net_require_tools TOOL...   each is on the PATH
#   net_require_python MOD...   each Python module imports
#   net_require_namespaces      ends the suite with SKIP where none can be entered
#   net_namespace NAME OPTIONS HOSTS
#                               a namespace with its own loopback and resolver
#   net_on_exit COMMAND...      run first on exit (servers that stop themselves)
#   net_finish                  exits with the suite's verdict
#
# A failed pre-flight prints "FAIL setup: ..." and ends the suite.
#
# With VELMAR_NET_POLYFILL=1 a suite runs against the Composer polyfill
# instead of the module: the module is not loaded anywhere, and every PHP
# (CLI, php-cgi, php-fpm, the built-in server) gets the polyfill prepended
# (tests/polyfill/prepend.php) with mbstring and iconv, which it needs.
# tests/net/polyfill.sh runs every suite so.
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

NET_POLYFILL=${VELMAR_NET_POLYFILL:-}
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
    if [ -n "$NET_POLYFILL" ]; then
        LOAD=(-d extension=mbstring -d extension=iconv -d "auto_prepend_file=$ROOT/tests/polyfill/prepend.php")
        LOAD_ICONV=("${LOAD[@]}")
        PREPEND="require '$ROOT/tests/polyfill/prepend.php'; "
    else
        LOAD=(-d "extension=$MODULE")
        LOAD_ICONV=(-d extension=iconv "${LOAD[@]}")
        PREPEND=
    fi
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

# net_require_module [FUNCTION...]: on the polyfill's pass, also that the
# functions are the polyfill's (the module would make a pass of nothing).
net_require_module() {
    local list what=module
    if [ -n "$NET_POLYFILL" ]; then
        what=polyfill
        if [ ! -f "$ROOT/tests/polyfill/prepend.php" ]; then echo "FAIL setup: no tests/polyfill/prepend.php"; exit 1; fi
        set -- get_hostname_lib "$@"
    elif [ ! -f "$MODULE" ]; then
        echo "FAIL setup: no module at $MODULE"
        exit 1
    fi
    [ $# -eq 0 ] && return 0
    list=$(printf '"%s",' "$@")
    if ! "$PHP" -n "${LOAD[@]}" -r "$PREPEND
        foreach ([${list%,}] as \$f) if (!function_exists(\$f)) exit(1);
        if ('$what' === 'polyfill' && (extension_loaded('velmar') || (new ReflectionFunction(\$f))->isInternal())) exit(2);"; then
        echo "FAIL setup: the $what lacks one of $* (or the module is loaded too)"
        exit 1
    fi
}

# A warning the polyfill raises names its own file and line (PHP takes them
# from trigger_error's caller), where the module's names the script's: on
# the polyfill's pass that place reads as the -r code's, line 1, so that
# the rest of the message is held to the module's. Fatal errors are not
# rewritten: the polyfill gives them the caller's place itself.
net_places() {
    if [ -n "$NET_POLYFILL" ]; then
        sed -E 's# in /[^ ]*/polyfill/src/[A-Za-z/]+\.php on line [0-9]+# in Command line code on line 1#g'
    else
        cat
    fi
}

# The PHP settings that give a script the functions, as php.ini lines and
# as a php-fpm pool's (its "extension" loads one library a line).
net_load_ini() {
    if [ -n "$NET_POLYFILL" ]; then
        printf 'extension=mbstring\nextension=iconv\nauto_prepend_file=%s\n' "$ROOT/tests/polyfill/prepend.php"
    else
        printf 'extension=%s\n' "$MODULE"
    fi
}
net_load_pool() {
    if [ -n "$NET_POLYFILL" ]; then
        printf 'php_admin_value[extension] = mbstring\nphp_admin_value[extension] = iconv\n'
        printf 'php_admin_value[auto_prepend_file] = %s\n' "$ROOT/tests/polyfill/prepend.php"
    else
        printf 'php_admin_value[extension] = %s\n' "$MODULE"
    fi
}

# net_differs NAME WHY: on the polyfill's pass a check that cannot pass for
# a difference polyfill/README.md documents is shown as skipped, with the
# difference, and the caller leaves it out:
#   net_differs name "why" || check name ...
net_differs() {
    [ -n "$NET_POLYFILL" ] || return 1
    echo "SKIP $1: $2 (polyfill/README.md)"
    return 0
}

net_known_fault() {
    [ -n "$NET_POLYFILL" ] && NET_FAULT=$1
    return 0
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
