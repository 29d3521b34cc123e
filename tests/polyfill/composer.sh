#!/usr/bin/env bash
# The polyfill as a Composer user gets it: Debian's composer installs it from
# a path repository into a fresh project with no network (Packagist off),
# the project's autoloader defines the 34 functions where the extension is
# not loaded and leaves the extension's in place where it is.
#
#   tests/polyfill/composer.sh MODULE WORKDIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
module=$(realpath "${1:?module}")
work=${2:?work folder}
rm -rf "$work"
mkdir -p "$work"
failed=0
pass() { echo "PASS composer $1"; }
fail() { echo "FAIL composer $1: $2"; failed=1; }

if ! command -v composer >/dev/null; then
  echo "SKIP composer: no composer here (tools/setup installs Debian's)"
  exit 0
fi
export COMPOSER_HOME=$work/home COMPOSER_CACHE_DIR=$work/cache COMPOSER_DISABLE_NETWORK=1 \
  COMPOSER_ALLOW_SUPERUSER=1 COMPOSER_NO_INTERACTION=1

# A copy of the package, as a user's checkout or an unpacked release would be.
mkdir -p "$work/package"
cp -r "$root/polyfill/." "$work/package/"

if out=$(cd "$work/package" && composer validate --no-check-publish 2>&1) && grep -q 'is valid' <<<"$out"; then
  pass "polyfill/composer.json is valid"
else
  fail "polyfill/composer.json is valid" "$(tr '\n' ' ' <<<"$out")"
fi

project() {  # dir require-json: a fresh project that knows only the package's path
  mkdir -p "$1"
  cat >"$1/composer.json" <<JSON
{
    "name": "test/site",
    "type": "project",
    "repositories": [
        {"type": "path", "url": "$work/package", "options": {"symlink": false}},
        {"packagist.org": false}
    ],
    "require": $2
}
JSON
}

project "$work/site" '{"velmar/polyfill": "*@dev", "ext-velmar": "*"}'
if out=$(cd "$work/site" && composer install --no-progress 2>&1) && [[ -f $work/site/vendor/velmar/polyfill/bootstrap.php ]]; then
  pass "installs from a path repository offline, standing for ext-velmar"
else
  fail "installs from a path repository offline, standing for ext-velmar" "$(tail -5 <<<"$out" | tr '\n' ' ')"
fi

# Without the polyfill, the same requirement is refused here: what let the
# install above through is the package's "provide".
project "$work/bare" '{"ext-velmar": "*"}'
if (cd "$work/bare" && composer install --no-progress >"$work/bare.log" 2>&1); then
  fail "ext-velmar is refused without the polyfill" "composer installed a project that requires ext-velmar on a PHP without it"
else
  pass "ext-velmar is refused without the polyfill"
fi

script=$work/site/check.php
cat >"$script" <<'PHP'
<?php
require __DIR__ . '/vendor/autoload.php';
$names = array_keys(Velmar\Polyfill\Signatures::PARAMETERS);
$kinds = [];
foreach ($names as $f) {
    $kinds[] = function_exists($f) ? ((new ReflectionFunction($f))->isInternal() ? 'extension' : 'polyfill') : 'missing';
}
echo count($names), ' ', implode(',', array_unique($kinds)), ' ', version_lib(), ' ', buildno_lib(), "\n";
PHP
mods=(-d extension=mbstring -d extension=iconv -d extension=gd)
got=$(cd "$work/site" && php -n "${mods[@]}" check.php 2>&1)
want="34 polyfill $(php -n -d extension="$module" -r 'echo version_lib(), " ", buildno_lib();')"
if [[ $got == "$want" ]]; then
  pass "the autoloader defines the 34 functions without the extension"
else
  fail "the autoloader defines the 34 functions without the extension" "got '$got', want '$want'"
fi
got=$(cd "$work/site" && php -n "${mods[@]}" -d extension="$module" check.php 2>&1)
want="34 extension $(php -n -d extension="$module" -r 'echo version_lib(), " ", buildno_lib();')"
if [[ $got == "$want" ]]; then
  pass "the extension's functions stay where it is loaded"
else
  fail "the extension's functions stay where it is loaded" "got '$got', want '$want'"
fi
exit $failed
