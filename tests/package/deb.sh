#!/bin/bash
# The Debian package on a machine like a site owner's: a fresh root of the
# package's Debian release (debootstrap, minimal) with that PHP's CLI and
# php-fpm from Debian and no compiler. The package installs with apt, loads
# in both, and is gone from both after apt remove.
#
# Usage: tests/package/deb.sh path/to/phpX.Y-velmar_VERSION_ARCH.deb   (needs root)
#   The PHP version is the package's (php8.4-velmar: 8.4); the release is the
#   one that ships that PHP (8.2 Debian 12, 8.4 Debian 13, later ones sid with
#   experimental), or VELMAR_DEBIAN_RELEASE. VELMAR_DEBIAN_ROOT names the
#   pristine root's tarball (default: Debian 12's that ../shared/tools/fresh-machine
#   keeps, other releases' under the version suite's cache).
set -u
DEB=${1:?package}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../versions/roots.sh"
FAILED=0
pass() { echo "PASS $1"; }
fail() { echo "FAIL $1${2:+: $2}"; FAILED=$((FAILED + 1)); }

[[ -f $DEB ]] || { echo "FAIL setup: no package at $DEB"; exit 1; }
PACKAGE=$(dpkg-deb -f "$DEB" Package 2>/dev/null)
V=$(sed -n 's/^php\([0-9]*\.[0-9]*\)-velmar$/\1/p' <<<"$PACKAGE")
[[ -n $V ]] || { echo "FAIL setup: $DEB is not a phpX.Y-velmar package ('$PACKAGE')"; exit 1; }
case $V in 8.2) release=bookworm ;; 8.4) release=trixie ;; *) release=sid ;; esac
release=${VELMAR_DEBIAN_RELEASE:-$release}
if [[ $release == bookworm ]]; then CACHE=${VELMAR_DEBIAN_ROOT:-/tmp/velmar-fresh-root.tar}; else CACHE=${VELMAR_DEBIAN_ROOT:-}; fi
# (A path given is where others look too: fresh-machine reads Debian 12's there.)
CACHE=$(vr_pristine "$release" ${CACHE:+"$CACHE"}) || { echo "FAIL setup: debootstrap $release failed"; exit 1; }
echo "package $PACKAGE on $release ($CACHE)"

trap 'vr_close_all' EXIT
trap 'exit 1' INT TERM HUP
vr_open "$CACHE" "$release" || { echo "FAIL setup: the root did not open"; exit 1; }
ROOT=$vr_root
cp "$DEB" "$ROOT/root/"
in_root() { vr_in "$ROOT" "$@"; }

name=$(basename "$DEB")
# A machine with no PHP yet: the package brings the CLI along.
out=$(in_root sh -c "apt-get update -qq && cd /root && apt-get install -y -qq --no-install-recommends ./$name" 2>&1)
[[ $? -eq 0 ]] && pass "apt install ./$name" || { fail "apt install ./$name" "$(echo "$out" | tail -5)"; exit 1; }
if in_root sh -c 'command -v cc || command -v gcc || command -v g++ || command -v c++'; then
    fail "the root has no compiler"
else
    pass "the root has no compiler"
fi
# php-fpm installed afterwards finds it enabled too.
out=$(in_root sh -c "apt-get install -y -qq --no-install-recommends php$V-fpm" 2>&1)
[[ $? -eq 0 ]] && pass "php-fpm installed afterwards" || { fail "php-fpm installed afterwards" "$(echo "$out" | tail -5)"; exit 1; }

modules() { in_root sh -c "$1 -m" 2>&1; }
cli=$(modules php$V); fpm=$(modules php-fpm$V)
grep -qx velmar <<<"$cli" && pass "the CLI loads it" || fail "the CLI loads it" "$(echo "$cli" | head -3)"
grep -qx velmar <<<"$fpm" && pass "php-fpm loads it" || fail "php-fpm loads it" "$(echo "$fpm" | head -3)"
v=$(in_root php$V -r 'echo version_lib(), " ", strlen(utf8encode_lib("\xb0\xa1")), "\n";' 2>&1)
[[ $v == "0.0.5 3" ]] && pass "a script calls it" || fail "a script calls it" "$v"
link=$(in_root sh -c "readlink /etc/php/$V/fpm/conf.d/20-velmar.ini; readlink /etc/php/$V/cli/conf.d/20-velmar.ini")
[[ $link == "/etc/php/$V/mods-available/velmar.ini"$'\n'"/etc/php/$V/mods-available/velmar.ini" ]] \
    && pass "enabled by phpenmod for both" || fail "enabled by phpenmod for both" "$link"

out=$(in_root sh -c "apt-get remove -y -qq $PACKAGE 2>&1")
[[ $? -eq 0 ]] && pass "apt remove" || fail "apt remove" "$(echo "$out" | tail -5)"
cli=$(modules php$V); fpm=$(modules php-fpm$V)
if grep -qx velmar <<<"$cli$fpm" || grep -qi 'warning' <<<"$cli$fpm"; then
    fail "gone from php -m after removal" "$(echo "$cli$fpm" | grep -i 'velmar\|warning' | head -3)"
else
    pass "gone from php -m after removal"
fi
exit $((FAILED > 0))
