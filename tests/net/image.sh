#!/bin/bash
# imgresize_lib with remote sources from a real nginx, and the whole road of
# a real request: nginx hands a page to php-fpm, the page resizes an image
# that the same nginx serves, and curl reads the response back.
#
# nginx and php-fpm are the load test's stack (tests/load/stack.sh) in a
# network namespace with nothing but a loopback: nginx listens on its
# 127.0.0.1:80, php-fpm on sockets in the stack's folder, in two pools that
# run as www-data, one with PHP's gd extension and one without. Nothing
# leaves the namespace.
#
# Usage: tests/net/image.sh [path/to/velmar.so]   (needs root)
set -u

. "$(dirname "$0")/lib/suite.sh"
net_suite image-net "$@"
net_require_tools ip "$PHP" "$PHP_FPM" "$NGINX" curl
net_require_module
net_require_namespaces

. "$ROOT/tests/load/stack.sh"
STACK_MODULE=$MODULE

# The workers run as www-data: the work folder must be theirs to read.
chmod 755 "$WORK"
mkdir -p "$WORK/www" "$WORK/tmp" "$WORK/out"
chmod 1777 "$WORK/tmp" "$WORK/out"
PHPX=("$PHP" -n "${LOAD[@]}" -d extension=gd -d display_errors=1 -d html_errors=0 -d log_errors=0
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
# The stack's pool takes the pages with gd; a second pool, without it, the
# pages under /nogd/. Both show errors on the page, as plain text; what
# reaches php-fpm's own log is what a worker wrote to its stderr.
stack_pool_extra() {
    cat <<CONF
php_admin_value[extension] = gd
php_admin_flag[display_errors] = on
php_admin_value[html_errors] = 0
[nogd]
user = www-data
listen = $STACK_DIR/fpm-nogd.sock
pm = static
pm.max_children = 1
catch_workers_output = yes
php_admin_value[sys_temp_dir] = $WORK/tmp
php_admin_flag[display_errors] = on
php_admin_flag[log_errors] = off
php_admin_value[html_errors] = 0
CONF
}
stack_nginx_extra() {
    cat <<CONF
        location ~ ^/nogd/.*\.php\$ {
            fastcgi_pass unix:$STACK_DIR/fpm-nogd.sock;
            include /etc/nginx/fastcgi_params;
            fastcgi_param SCRIPT_FILENAME \$document_root\$fastcgi_script_name;
        }
CONF
}
STACK_NAME=image STACK_FPM_USER=www-data STACK_EXTENSIONS= STACK_TMP=$WORK/tmp \
STACK_RESOLV_OPTIONS="timeout:1 attempts:1" STACK_HOSTS="127.0.0.1 localhost images.test" \
    stack_start "$WORK/www" 2 || { echo "FAIL setup: nginx and php-fpm did not answer within 60 s"; exit 1; }
in_ns() { stack_exec "$@"; }
# The pool without gd, bounded in time like the stack's own start.
deadline=$((SECONDS + 60))
until [ "$(in_ns curl -s --max-time 5 -o /dev/null -w '%{http_code}' http://127.0.0.1/nogd/ready-probe-none.php)" = 404 ]; do
    if [ $SECONDS -ge $deadline ]; then
        echo "FAIL setup: the pool without gd did not answer within 60 s"
        tail -20 "$STACK_FPM_LOG" 2>/dev/null
        exit 1
    fi
    sleep 0.1
done

# --- remote sources in the CLI ----------------------------------------------
# Each call runs in its own process (some end the script); each reports its
# output and the temporary files left.
resize() {  # CODE
    local out
    out=$(in_ns "${PHPX[@]}" -r "$PREPEND$1" 2>&1 | net_places)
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
        tail -5 "$STACK_DIR/nginx-error.log" "$STACK_FPM_LOG" 2>/dev/null | sed 's/^/    /'
    fi
    in_ns "${PHPX[@]}" -r "${PREPEND}imgresize_lib('$WORK/www/$(sed -E 's#.*/([^&]*).*#\1#' <<<"$query")', $args, '$WORK/out/fpm-local');"
    check "php-fpm behind nginx ($query): the same bytes as the local job, no temporary file left" \
        "same 0" "$(cmp -s "$WORK/body" "$WORK/out/fpm-local" && echo same || echo different) $(ls -A "$WORK/tmp" | wc -l)"
done

# --- libgd's messages on the page, never in php-fpm's log --------------------
for pool in "with gd|damaged.php" "without gd|nogd/damaged.php"; do
    IFS='|' read -r label page <<<"$pool"
    body=$(in_ns curl -s --max-time 20 "http://127.0.0.1/$page" | sed -E 's# in /[^ ]* on line [0-9]+##' | tr -s '\n' ' ')
    if [ "$label" == "without gd" ] &&
       net_differs "php-fpm $label: libgd's message is the call's warning on the page" \
           "the polyfill reaches libgd only through PHP's gd extension"; then
        # Its own warning instead, though the pool with gd (whose opcache
        # the pools share) compiled the polyfill first.
        check "php-fpm $label: the polyfill's warning that it needs gd, on the page" \
            " Warning: imgresize_lib(): Resizing needs the gd extension, which this PHP has not loaded bool(false) " \
            "$body"
        continue
    fi
    check "php-fpm $label: libgd's message is the call's warning on the page" \
        " Warning: imgresize_lib(): gd-jpeg: JPEG library reports unrecoverable error: Unsupported JPEG data precision 12 Warning: imgresize_lib(): Can't decode $WORK/www/damaged.jpg as a JPEG image bool(false) " \
        "$body"
done
lacks "php-fpm: no libgd message in its log" "gd-jpeg" "$(cat "$STACK_FPM_LOG" 2>/dev/null)"

net_finish
