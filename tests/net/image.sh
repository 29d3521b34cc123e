#!/bin/bash
# imgresize_lib with remote sources from a real nginx, and the whole road of
# a real request: nginx hands a page to php-fpm, the page resizes an image
# that the same nginx serves, and curl reads the response back.
#
# One network namespace with nothing but a loopback: nginx listens on its
# 127.0.0.1:80, php-fpm on a socket in the work folder. Nothing leaves it.
#
# Usage: tests/net/image.sh [path/to/velmar.so]   (needs root)
set -u

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
MODULE=${1:-${VELMAR_MODULE:-$ROOT/modules/velmar.so}}
PHP=${PHP:-php}
PHP_FPM=${PHP_FPM:-php-fpm$(php-config --version | cut -d. -f1,2)}
NGINX=${NGINX:-nginx}
PATH=$PATH:/usr/sbin

NS=velmar-image-$$
WORK=$(mktemp -d /tmp/velmar-image-net.XXXXXX)
PIDS=()
FAILED=0

cleanup() {
    # nginx and php-fpm run behind "ip netns exec" in a subshell: their own
    # pid files name them.
    for pid in $(cat "$WORK/nginx.pid" "$WORK/fpm.pid" 2>/dev/null); do
        kill "$pid" 2>/dev/null
    done
    for pid in "${PIDS[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    ip netns del "$NS" 2>/dev/null
    rm -rf "/etc/netns/$NS" "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

. "$ROOT/tests/net/lib/checks.sh"

if [ ! -f "$MODULE" ]; then echo "FAIL setup: no module at $MODULE"; exit 1; fi
for tool in ip "$PHP" "$PHP_FPM" "$NGINX" curl; do
    if ! command -v "$tool" >/dev/null; then echo "FAIL setup: $tool missing"; exit 1; fi
done
if ! mountpoint -q /; then
    echo "SKIP all: / is not a mount point here (a chroot); network namespaces cannot be entered"
    exit 0
fi

ip netns add "$NS" || { echo "FAIL setup: no namespace"; exit 1; }
ip netns exec "$NS" ip link set lo up
mkdir -p "/etc/netns/$NS"
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' > "/etc/netns/$NS/resolv.conf"
printf '127.0.0.1 localhost images.test\n' > "/etc/netns/$NS/hosts"
in_ns() { ip netns exec "$NS" "$@"; }

# The workers run as www-data: the work folder must be theirs to read.
chmod 755 "$WORK"
mkdir -p "$WORK/www" "$WORK/tmp" "$WORK/out"
chmod 1777 "$WORK/tmp" "$WORK/out"
PHPX=("$PHP" -n -d "extension=$MODULE" -d extension=gd -d display_errors=1 -d html_errors=0 -d log_errors=0
      -d "sys_temp_dir=$WORK/tmp")

# --- the documents ----------------------------------------------------------
"${PHPX[@]}" -r '
$im = imagecreatetruecolor(640, 480);
for ($y = 0; $y < 480; $y += 2) for ($x = 0; $x < 640; $x += 2)
    imagefilledrectangle($im, $x, $y, $x + 1, $y + 1, imagecolorallocate($im, $x % 256, $y % 256, ($x ^ $y) % 256));
imagejpeg($im, $argv[1] . "/photo.jpg", 90);
imagepng($im, $argv[1] . "/photo.png");
// A 12-bit frame header: the sides read well, libjpeg refuses the data.
$jpeg = file_get_contents($argv[1] . "/photo.jpg");
$jpeg[strpos($jpeg, "\xff\xc0") + 4] = "\x0c";
file_put_contents($argv[1] . "/damaged.jpg", $jpeg);
' "$WORK/www"
printf '<html><body><img src="photo.jpg"></body></html>\n' > "$WORK/www/page.html"
cat > "$WORK/www/resize.php" <<'PHP'
<?php
imgresize_lib($_GET['src'], $_GET['type'] ?? '', (int)($_GET['w'] ?? 0), (int)($_GET['h'] ?? 0));
PHP
# The same page for a pool with PHP's gd extension and for one without it.
mkdir -p "$WORK/www/nogd"
cat > "$WORK/www/damaged.php" <<PHP
<?php
var_dump(imgresize_lib('$WORK/www/damaged.jpg', '', 10, 0, '$WORK/out/damaged.jpg'));
PHP
cp "$WORK/www/damaged.php" "$WORK/www/nogd/damaged.php"
chmod -R a+rX "$WORK/www"

# --- nginx and php-fpm ------------------------------------------------------
cat > "$WORK/nginx.conf" <<CONF
daemon off;
master_process off;
pid $WORK/nginx.pid;
error_log $WORK/nginx-error.log;
events { worker_connections 64; }
http {
    access_log off;
    client_body_temp_path $WORK/nginx-body;
    fastcgi_temp_path $WORK/nginx-fastcgi;
    proxy_temp_path $WORK/nginx-proxy;
    uwsgi_temp_path $WORK/nginx-uwsgi;
    scgi_temp_path $WORK/nginx-scgi;
    types { image/jpeg jpg; image/png png; text/html html; }
    server {
        listen 127.0.0.1:80;
        root $WORK/www;
        location ~ ^/nogd/.*\.php\$ {
            fastcgi_pass unix:$WORK/fpm-nogd.sock;
            include /etc/nginx/fastcgi_params;
            fastcgi_param SCRIPT_FILENAME \$document_root\$fastcgi_script_name;
        }
        location ~ \.php\$ {
            fastcgi_pass unix:$WORK/fpm.sock;
            include /etc/nginx/fastcgi_params;
            fastcgi_param SCRIPT_FILENAME \$document_root\$fastcgi_script_name;
        }
    }
}
CONF
cat > "$WORK/fpm.conf" <<CONF
[global]
pid = $WORK/fpm.pid
error_log = $WORK/fpm-error.log
daemonize = no
[www]
user = www-data
group = www-data
listen = $WORK/fpm.sock
listen.owner = www-data
listen.mode = 0666
pm = static
pm.max_children = 2
; What a worker writes to its standard error lands in the log, as on a
; server that keeps it.
catch_workers_output = yes
php_admin_value[extension] = $MODULE
php_admin_value[extension] = gd
php_admin_value[sys_temp_dir] = $WORK/tmp
php_admin_flag[display_errors] = on
php_admin_flag[log_errors] = off
php_admin_value[html_errors] = 0
[nogd]
user = www-data
group = www-data
listen = $WORK/fpm-nogd.sock
listen.owner = www-data
listen.mode = 0666
pm = static
pm.max_children = 1
catch_workers_output = yes
php_admin_value[extension] = $MODULE
php_admin_value[sys_temp_dir] = $WORK/tmp
php_admin_flag[display_errors] = on
php_admin_flag[log_errors] = off
php_admin_value[html_errors] = 0
CONF
in_ns "$NGINX" -c "$WORK/nginx.conf" -p "$WORK" >/dev/null 2>&1 &
PIDS+=($!)
in_ns "$PHP_FPM" -n -y "$WORK/fpm.conf" >/dev/null 2>&1 &
PIDS+=($!)
# Ready when nginx serves a file and php-fpm answers behind it: a script
# that is not there gets php-fpm's own 404, where nginx alone says 502. The
# socket can be there before the pool takes requests. Bounded in time, not
# in tries: a loaded machine takes longer over each try.
ready() {
    in_ns curl -fs --max-time 5 -o /dev/null http://127.0.0.1/page.html &&
        [ "$(in_ns curl -s --max-time 5 -o /dev/null -w '%{http_code}' http://127.0.0.1/ready-probe-none.php)" = 404 ]
}
deadline=$((SECONDS + 60))
until ready; do
    if [ $SECONDS -ge $deadline ]; then
        echo "FAIL setup: nginx and php-fpm did not answer within 60 s"
        cat "$WORK/nginx-error.log" "$WORK/fpm-error.log" 2>/dev/null | tail -20
        exit 1
    fi
    sleep 0.1
done

# --- remote sources in the CLI ----------------------------------------------
# Each call runs in its own process (some end the script); each reports its
# output and the temporary files left.
resize() {  # CODE
    local out
    out=$(in_ns "${PHPX[@]}" -r "$1" 2>&1)
    printf '%s|left %s' "$(printf '%s' "$out" | sed -E 's/ in Command line code on line [0-9]+//' | tr -s '\n ' ' ' | sed 's/^ *//; s/ *$//')" \
        "$(ls -A "$WORK/tmp" | wc -l)"
}

for src in photo.jpg photo.png; do
    for job in "'', 200, 0" "'png', 0, 100" "'JPEG', 31, 17"; do
        resize "var_dump(imgresize_lib('http://127.0.0.1/$src', $job, '$WORK/out/remote'),
                         imgresize_lib('$WORK/www/$src', $job, '$WORK/out/local'));" >"$WORK/result"
        same=$(cmp -s "$WORK/out/remote" "$WORK/out/local" && echo same || echo different)
        check "remote $src ($job): the same bytes as the local file" "bool(true) bool(true)|left 0 same" \
            "$(cat "$WORK/result") $same"
    done
done

check "a remote HTML page is refused by its signature" \
    "Fatal error: Enable original file is type of GIF,JPG,PNG|left 0" \
    "$(resize "imgresize_lib('http://127.0.0.1/page.html', '', 100);")"
check "a page nginx does not have (its error page) is refused by its signature" \
    "Fatal error: Enable original file is type of GIF,JPG,PNG|left 0" \
    "$(resize "imgresize_lib('http://images.test/none.jpg');")"
check "a refused connection: the fetch's warning, then the source cannot be opened" \
    "Warning: imgresize_lib(): Failed connect http://127.0.0.2/photo.jpg Fatal error: Can't open http://127.0.0.2/photo.jpg in read mode|left 0" \
    "$(resize "imgresize_lib('http://127.0.0.2/photo.jpg');")"
check "an unknown host: the fetch's warning, then the source cannot be opened" \
    "Warning: imgresize_lib(): host name \"nowhere.test\" not found Fatal error: Can't open http://nowhere.test/a.jpg in read mode|left 0" \
    "$(resize "imgresize_lib('http://nowhere.test/a.jpg');")"
check "a remote source sent to the client: the resized image follows" \
    "image/jpeg 200 150|left 0" \
    "$(resize "ob_start(); imgresize_lib('HTTP://images.test/photo.jpg', 'x', 200); \$i = getimagesizefromstring(ob_get_clean()); echo \$i['mime'], ' ', \$i[0], ' ', \$i[1];")"

# The remote copy stops once it passes what any image within memory_limit
# can need (4 x 2 MB + 1 MB here): a larger file is refused without being
# copied whole; a file just under the bound still reaches the header check.
{ printf '\xff\xd8\xff'; head -c $((10 << 20)) /dev/zero; } >"$WORK/www/huge.jpg"
{ printf '\xff\xd8\xff'; head -c $((8 << 20)) /dev/zero; } >"$WORK/www/large.jpg"
check "a remote file past the bound for memory_limit: a warning, the source cannot be opened, no copy left" \
    "Warning: imgresize_lib(): Remote image http://127.0.0.1/huge.jpg is larger than the 9437184 bytes any image within memory_limit can take; the copy stopped Fatal error: Can't open http://127.0.0.1/huge.jpg in read mode|left 0" \
    "$(resize "ini_set('memory_limit', '2M'); imgresize_lib('http://127.0.0.1/huge.jpg');")"
check "a remote file just under the bound is copied and judged by its header" \
    "Warning: imgresize_lib(): Can't decode http://127.0.0.1/large.jpg as a JPEG image|left 0" \
    "$(resize "ini_set('memory_limit', '2M'); var_dump(imgresize_lib('http://127.0.0.1/large.jpg'));" | sed 's/ bool(false)//')"
rm -f "$WORK/www/huge.jpg" "$WORK/www/large.jpg"

# --- the whole road: nginx, php-fpm, a remote source, curl ------------------
for job in "src=http://127.0.0.1/photo.jpg&w=160|image/jpeg|resize_img.jpg|'', 160, 0" \
           "src=http://images.test/photo.png&type=PNG&h=60|image/png|resize_img.png|'png', 0, 60"; do
    IFS='|' read -r query mime name args <<<"$job"
    in_ns curl -s -D "$WORK/headers" -o "$WORK/body" "http://127.0.0.1/resize.php?$query"
    # nginx writes Content-Length among its own headers, so their order here
    # is nginx's (php-cgi's raw response shows the module's order).
    headers=$(tr -d '\r' <"$WORK/headers" | grep -iE '^(content-type|content-disposition|content-length):' | sort | tr '\n' '|')
    length=$(stat -c %s "$WORK/body")
    check "php-fpm behind nginx ($query): the headers" \
        "Content-Disposition: inline; filename=$name|Content-Length: $length|Content-Type: $mime|" "$headers"
    if ! grep -qi "^content-type: $mime" "$WORK/headers"; then
        # What came instead, and what the servers said about it.
        echo "    status: $(head -1 "$WORK/headers" | tr -d '\r')"
        echo "    body: $(head -c 400 "$WORK/body" | tr -c '[:print:]' ' ')"
        tail -5 "$WORK/nginx-error.log" "$WORK/fpm-error.log" 2>/dev/null | sed 's/^/    /'
    fi
    in_ns "${PHPX[@]}" -r "imgresize_lib('$WORK/www/$(sed -E 's#.*/([^&]*).*#\1#' <<<"$query")', $args, '$WORK/out/fpm-local');"
    check "php-fpm behind nginx ($query): the same bytes as the local job, no temporary file left" \
        "same 0" "$(cmp -s "$WORK/body" "$WORK/out/fpm-local" && echo same || echo different) $(ls -A "$WORK/tmp" | wc -l)"
done

# --- libgd's messages on the page, never in php-fpm's log --------------------
for pool in "with gd|damaged.php" "without gd|nogd/damaged.php"; do
    IFS='|' read -r label page <<<"$pool"
    body=$(in_ns curl -s --max-time 20 "http://127.0.0.1/$page" | sed -E 's# in /[^ ]* on line [0-9]+##' | tr -s '\n' ' ')
    check "php-fpm $label: libgd's message is the call's warning on the page" \
        " Warning: imgresize_lib(): gd-jpeg: JPEG library reports unrecoverable error: Unsupported JPEG data precision 12 Warning: imgresize_lib(): Can't decode $WORK/www/damaged.jpg as a JPEG image bool(false) " \
        "$body"
done
lacks "php-fpm: no libgd message in its log" "gd-jpeg" "$(cat "$WORK/fpm-error.log" 2>/dev/null)"

[ $FAILED -eq 0 ]
