#!/bin/bash
# The Debian package on a machine like a site owner's: a fresh Debian 12 root
# (debootstrap, minimal) with PHP 8.2's CLI and php-fpm from Debian and no
# compiler. The package installs with apt, loads in both, and is gone from
# both after apt remove.
#
# Usage: tests/package/deb.sh path/to/php8.2-velmar_VERSION_ARCH.deb   (needs root)
set -u
DEB=${1:?package}
CACHE=${VELMAR_DEBIAN_ROOT:-/tmp/velmar-fresh-root.tar}
FAILED=0
pass() { echo "PASS $1"; }
fail() { echo "FAIL $1${2:+: $2}"; FAILED=$((FAILED + 1)); }

[[ -f $DEB ]] || { echo "FAIL setup: no package at $DEB"; exit 1; }
if [[ ! -f $CACHE ]]; then
    mirror=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null)
    mirror=${mirror:-http://deb.debian.org/debian}
    tmp=$(mktemp -d /tmp/velmar-debroot-build.XXXXXX)
    if ! timeout 900 debootstrap --variant=minbase bookworm "$tmp" "$mirror" >/tmp/velmar-debootstrap.log 2>&1; then
        rm -rf --one-file-system "$tmp"
        echo "FAIL setup: debootstrap failed (see /tmp/velmar-debootstrap.log)"; exit 1
    fi
    tar -C "$tmp" -cf "$CACHE.part" . && mv "$CACHE.part" "$CACHE"
    rm -rf --one-file-system "$tmp"
fi

ROOT=$(mktemp -d /tmp/velmar-debroot.XXXXXX)
cleanup() {
    for m in dev proc; do umount -lR "$ROOT/$m" 2>/dev/null; done
    if findmnt -rn -o TARGET | grep -q "^$ROOT/"; then echo "mounts remain under $ROOT; left in place"; return; fi
    rm -rf --one-file-system "$ROOT"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
tar -C "$ROOT" -xf "$CACHE"
cp /etc/apt/sources.list.d/debian.sources "$ROOT/etc/apt/sources.list.d/" 2>/dev/null
cp /etc/apt/apt.conf.d/99artifact-registry "$ROOT/etc/apt/apt.conf.d/" 2>/dev/null
cp /etc/resolv.conf "$ROOT/etc/resolv.conf"
# Services must not start inside the root.
printf '#!/bin/sh\nexit 101\n' >"$ROOT/usr/sbin/policy-rc.d"; chmod 755 "$ROOT/usr/sbin/policy-rc.d"
mount -t proc proc "$ROOT/proc"; mount --rbind /dev "$ROOT/dev"
cp "$DEB" "$ROOT/root/"
in_root() { chroot "$ROOT" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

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
out=$(in_root sh -c 'apt-get install -y -qq --no-install-recommends php8.2-fpm' 2>&1)
[[ $? -eq 0 ]] && pass "php-fpm installed afterwards" || { fail "php-fpm installed afterwards" "$(echo "$out" | tail -5)"; exit 1; }

modules() { in_root sh -c "$1 -m" 2>&1; }
cli=$(modules php); fpm=$(modules php-fpm8.2)
grep -qx velmar <<<"$cli" && pass "the CLI loads it" || fail "the CLI loads it" "$(echo "$cli" | head -3)"
grep -qx velmar <<<"$fpm" && pass "php-fpm loads it" || fail "php-fpm loads it" "$(echo "$fpm" | head -3)"
v=$(in_root php -r 'echo version_lib(), " ", strlen(utf8encode_lib("\xb0\xa1")), "\n";' 2>&1)
[[ $v == "0.0.5 3" ]] && pass "a script calls it" || fail "a script calls it" "$v"
link=$(in_root sh -c 'readlink /etc/php/8.2/fpm/conf.d/20-velmar.ini; readlink /etc/php/8.2/cli/conf.d/20-velmar.ini')
[[ $link == $'/etc/php/8.2/mods-available/velmar.ini\n/etc/php/8.2/mods-available/velmar.ini' ]] \
    && pass "enabled by phpenmod for both" || fail "enabled by phpenmod for both" "$link"

out=$(in_root sh -c 'apt-get remove -y -qq php8.2-velmar 2>&1')
[[ $? -eq 0 ]] && pass "apt remove" || fail "apt remove" "$(echo "$out" | tail -5)"
cli=$(modules php); fpm=$(modules php-fpm8.2)
if grep -qx velmar <<<"$cli$fpm" || grep -qi 'warning' <<<"$cli$fpm"; then
    fail "gone from php -m after removal" "$(echo "$cli$fpm" | grep -i 'velmar\|warning' | head -3)"
else
    pass "gone from php -m after removal"
fi
exit $((FAILED > 0))
