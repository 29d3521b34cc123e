# Minimal Debian roots of a release, for the version suite and the package
# test. Sourced, not run. Every root is made from a pristine debootstrap tree
# kept as a tarball, so only the first use downloads the base system.
#
#   vr_pristine RELEASE [TAR]    the pristine tarball's path (made when missing)
#   vr_open TARBALL RELEASE      a new root from TARBALL, apt pointed at RELEASE,
#                                proc and dev mounted; its path in $vr_root (not
#                                run in $(...): the roots to close are kept here)
#   vr_in ROOT CMD...            runs CMD inside ROOT with a clean environment
#   vr_close ROOT                unmounts and removes ROOT (vr_close_all: every one)
#
# VELMAR_CACHE (default /var/tmp/velmar-cache) holds the tarballs under versions/.

vr_cache=${VELMAR_CACHE:-/var/tmp/velmar-cache}/versions
vr_roots=()

vr_host_sources=/etc/apt/sources.list.d/debian.sources
vr_mirror() {
  local m
  m=$(awk '/^URIs:/ && $2 !~ /security/ {print $2; exit}' "$vr_host_sources" 2>/dev/null)
  echo "${m:-http://deb.debian.org/debian}"
}
vr_security_mirror() {
  local m
  m=$(awk '/^URIs:/ && $2 ~ /security/ {print $2; exit}' "$vr_host_sources" 2>/dev/null)
  echo "${m:-$(vr_mirror)-security}"
}

# What apt reads inside a root of RELEASE: the host's mirror with the suite
# changed. sid has no updates or security suites; its root also takes
# experimental, where only the PHP packages are pinned to come from.
vr_sources_text() {
  local release=$1 keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  case $release in
    sid)
      printf 'Types: deb\nURIs: %s\nSuites: sid experimental\nComponents: main\nSigned-By: %s\n' "$(vr_mirror)" "$keyring"
      ;;
    *)
      printf 'Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\nSigned-By: %s\n\n' \
        "$(vr_mirror)" "$release" "$release" "$keyring"
      printf 'Types: deb\nURIs: %s\nSuites: %s-security\nComponents: main\nSigned-By: %s\n' \
        "$(vr_security_mirror)" "$release" "$keyring"
      ;;
  esac
}
vr_pins_text() {
  [[ $1 == sid ]] || return 0
  printf 'Package: php8.5* php8.6* php8.7*\nPin: release a=experimental\nPin-Priority: 990\n'
}

vr_pristine() {  # release [tarball: default under the cache]
  local release=$1 tar=${2:-$vr_cache/$1-pristine.tar} tmp
  mkdir -p "$vr_cache"
  # Two users of one release (the suite's roots and the package test) wait
  # for one debootstrap instead of racing.
  (
    flock 9
    [[ -f $tar ]] && exit 0
    command -v debootstrap >/dev/null || { echo "roots: debootstrap is not installed" >&2; exit 1; }
    tmp=$(mktemp -d "$vr_cache/debootstrap-$release.XXXXXX")
    if ! timeout 900 debootstrap --variant=minbase "$release" "$tmp" "$(vr_mirror)" >"$vr_cache/$release-debootstrap.log" 2>&1; then
      rm -rf --one-file-system "$tmp"
      echo "roots: debootstrap $release failed (see $vr_cache/$release-debootstrap.log)" >&2
      exit 1
    fi
    tar -C "$tmp" -cf "$tar.part" . && mv "$tar.part" "$tar"
    rm -rf --one-file-system "$tmp"
  ) 9>"$vr_cache/.lock-$release" || return 1
  echo "$tar"
}

vr_open() {  # tarball release
  local tar=$1 release=$2 r
  r=$(mktemp -d "${TMPDIR:-/tmp}/velmar-root-$release.XXXXXX") || return 1
  chmod 755 "$r"  # apt's own user must reach the root's folders
  vr_roots+=("$r")
  vr_root=$r
  tar -C "$r" -xf "$tar" || return 1
  rm -f "$r/etc/apt/sources.list"
  vr_sources_text "$release" >"$r/etc/apt/sources.list.d/debian.sources"
  vr_pins_text "$release" >"$r/etc/apt/preferences.d/velmar-php"
  [[ -s $r/etc/apt/preferences.d/velmar-php ]] || rm -f "$r/etc/apt/preferences.d/velmar-php"
  cp /etc/apt/apt.conf.d/99artifact-registry "$r/etc/apt/apt.conf.d/" 2>/dev/null
  cp /etc/resolv.conf "$r/etc/resolv.conf"
  # debootstrap writes no hosts file; an installed Debian machine has one
  # that names the loopback address.
  [[ -f $r/etc/hosts ]] || printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$r/etc/hosts"
  # Services must not start inside the root.
  printf '#!/bin/sh\nexit 101\n' >"$r/usr/sbin/policy-rc.d"; chmod 755 "$r/usr/sbin/policy-rc.d"
  mount -t proc proc "$r/proc" && mount --rbind /dev "$r/dev" || return 1
  mount --make-rslave "$r/dev"
}

vr_in() {  # root cmd...
  local r=$1; shift
  chroot "$r" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

vr_close() {  # root
  local r=$1 m
  [[ -n $r && -d $r ]] || return 0
  # Every mount under the root, the deepest first.
  for m in $(findmnt -rn -o TARGET | grep "^$r/" | sort -r | uniq); do
    umount -R "$m" 2>/dev/null || umount -lR "$m" 2>/dev/null
  done
  # Never delete through a mount that is still there (it would reach the host's /dev).
  if findmnt -rn -o TARGET | grep -q "^$r/"; then
    echo "roots: mounts remain under $r; left in place" >&2
    return 1
  fi
  rm -rf --one-file-system "$r"
}
vr_close_all() {
  local r
  for r in "${vr_roots[@]}"; do vr_close "$r"; done
  vr_roots=()
}
