# nginx and php-fpm with Velmar loaded, serving a folder inside a network
# namespace of their own: what most sites run, on the namespace's loopback
# only. Sourced by the load test and the benchmarks:
#
#   . tests/load/stack.sh
#   stack_preflight                  # tools there, namespaces possible (else ends)
#   stack_start DOCROOT [WORKERS]    # sets STACK_NS, STACK_DIR, STACK_FPM_LOG
#   stack_exec COMMAND...            # runs a command inside the namespace
#   stack_workers                    # the pids of the pool's workers
#   stack_stop                       # (also on exit)
#
# Everything (configs, pid files, logs, sockets) lives in a temporary folder.
# What a caller may set before stack_start (the load test sets none):
#   STACK_NAME             names the namespace and the folder (default load)
#   STACK_FPM_USER         the pool's user (default root)
#   STACK_EXTENSIONS       PHP extensions for every pool ("" for none)
#   STACK_TMP              the pool's sys_temp_dir (default under STACK_DIR)
#   STACK_RESOLV_OPTIONS   resolv.conf options of the namespace
#   STACK_HOSTS            the namespace's /etc/hosts (default the host's)
# With VELMAR_NET_POLYFILL=1 (as tests/net/lib/suite.sh reads it) the pools
# load no Velmar: the polyfill is prepended to every page instead, with the
# mbstring and iconv it needs.
# and functions that add to the configuration, when defined:
#   stack_pool_extra       printed after the pool's settings (more settings, more pools)
#   stack_nginx_extra      printed inside the server, before its PHP location

STACK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# Check lines, pre-flight and namespaces as the network suites have them.
. "$STACK_ROOT/tests/net/lib/suite.sh"
STACK_MODULE=${VELMAR_MODULE:-$STACK_ROOT/modules/velmar.so}
STACK_PHP_FPM=$PHP_FPM
STACK_NGINX=$NGINX

stack_preflight() {  # ends the script when the stack cannot run here
    net_require_tools ip wrk curl "$STACK_PHP_FPM" "$STACK_NGINX"
    net_require_namespaces
}

stack_start() {  # docroot [workers]
    local docroot=$1 workers=${2:-4}
    STACK_NS=velmar-${STACK_NAME:-load}-$$
    STACK_DIR=$(mktemp -d "/tmp/velmar-${STACK_NAME:-load}.XXXXXX")
    STACK_FPM_LOG=$STACK_DIR/php-fpm.log
    local tmp=${STACK_TMP:-$STACK_DIR/tmp}
    # Inside a network suite its clean-up ends the stack too.
    if [[ -n ${NET_SUITE_STARTED:-} ]]; then net_on_exit stack_stop; else trap stack_stop EXIT; fi
    # The namespace's resolver asks its own loopback, so no query leaves it.
    net_namespace "$STACK_NS" "${STACK_RESOLV_OPTIONS:-}" "${STACK_HOSTS:-}" || return 1
    mkdir -p "$STACK_DIR/nginx" "$tmp"
    # A pool that is not root reaches its error log through the folder, and
    # cannot make the file there.
    if [[ ${STACK_FPM_USER:-root} != root ]]; then
        chmod 711 "$STACK_DIR"
        install -m 644 -o "$STACK_FPM_USER" /dev/null "$STACK_DIR/php-errors.log"
    fi
    # A fixed number of workers that live for the whole run, so that each
    # one's memory can be followed from start to end.
    cat >"$STACK_DIR/php-fpm.conf" <<CONF
[global]
pid = $STACK_DIR/php-fpm.pid
error_log = $STACK_FPM_LOG
log_level = notice
daemonize = no

[load]
user = ${STACK_FPM_USER:-root}
listen = $STACK_DIR/php-fpm.sock
pm = static
pm.max_children = $workers
pm.max_requests = 0
catch_workers_output = yes
php_admin_value[error_log] = $STACK_DIR/php-errors.log
php_admin_flag[log_errors] = on
php_admin_value[memory_limit] = 128M
php_admin_value[default_socket_timeout] = ${STACK_SOCKET_TIMEOUT:-5}
php_admin_value[sys_temp_dir] = $tmp
php_admin_value[upload_tmp_dir] = $tmp
CONF
    if declare -F stack_pool_extra >/dev/null; then stack_pool_extra >>"$STACK_DIR/php-fpm.conf"; fi
    cat >"$STACK_DIR/nginx.conf" <<CONF
# Root, like the pool: the checkout may sit in a folder only root can read.
user root root;
worker_processes 2;
pid $STACK_DIR/nginx.pid;
error_log $STACK_DIR/nginx-error.log warn;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $STACK_DIR/nginx/body;
    fastcgi_temp_path $STACK_DIR/nginx/fastcgi;
    proxy_temp_path $STACK_DIR/nginx/proxy;
    uwsgi_temp_path $STACK_DIR/nginx/uwsgi;
    scgi_temp_path $STACK_DIR/nginx/scgi;
    types { text/html html; image/jpeg jpg; image/png png; text/plain txt; }
    server {
        listen 127.0.0.1:80;
        root $docroot;
        index index.php;
$(declare -F stack_nginx_extra >/dev/null && stack_nginx_extra)
        location ~ \.php\$ {
            fastcgi_pass unix:$STACK_DIR/php-fpm.sock;
            fastcgi_param SCRIPT_FILENAME \$document_root\$fastcgi_script_name;
            fastcgi_param SCRIPT_NAME \$fastcgi_script_name;
            fastcgi_param QUERY_STRING \$query_string;
            fastcgi_param REQUEST_METHOD \$request_method;
            fastcgi_param CONTENT_TYPE \$content_type;
            fastcgi_param CONTENT_LENGTH \$content_length;
            fastcgi_param REQUEST_URI \$request_uri;
            fastcgi_param SERVER_PROTOCOL \$server_protocol;
            fastcgi_param REMOTE_ADDR \$remote_addr;
            fastcgi_param REMOTE_PORT \$remote_port;
            fastcgi_param SERVER_ADDR \$server_addr;
            fastcgi_param SERVER_PORT \$server_port;
            fastcgi_param SERVER_NAME \$server_name;
            fastcgi_param HTTP_HOST \$host;
            fastcgi_param REDIRECT_STATUS 200;
        }
    }
}
CONF
    # No system ini (a Velmar installed there would load twice): Velmar, opcache,
    # and the extensions the pages and their userland rivals use.
    local ext extdir loads=() velmar=(-d "extension=$STACK_MODULE") wanted=${STACK_EXTENSIONS-ctype iconv mbstring gd}
    if [[ -n ${NET_POLYFILL:-} ]]; then
        velmar=(-d "auto_prepend_file=$STACK_ROOT/tests/polyfill/prepend.php")
        [[ " $wanted " == *" mbstring "* ]] || wanted+=" mbstring"
        [[ " $wanted " == *" iconv "* ]] || wanted+=" iconv"
    fi
    extdir=$(php-config --extension-dir 2>/dev/null || echo /usr/lib/php/20220829)
    for ext in $wanted; do
        [[ -f $extdir/$ext.so ]] && loads+=(-d "extension=$ext")
    done
    stack_exec "$STACK_PHP_FPM" -R -n -y "$STACK_DIR/php-fpm.conf" "${loads[@]}" \
        "${velmar[@]}" -d "zend_extension=opcache" -d opcache.enable=1 \
        >"$STACK_DIR/php-fpm.out" 2>&1 &
    STACK_FPM_PID=$!
    stack_exec "$STACK_NGINX" -c "$STACK_DIR/nginx.conf" -g 'daemon off;' >"$STACK_DIR/nginx.out" 2>&1 &
    STACK_NGINX_PID=$!
    # Bounded by the clock, not by a count of tries: on a loaded machine
    # each try takes longer.
    local deadline=$((SECONDS + 60))
    while [[ $SECONDS -lt $deadline ]]; do
        # A script that is not there: php-fpm itself answers 404 once it
        # listens; nginx alone would say 502.
        [[ -S $STACK_DIR/php-fpm.sock ]] &&
            [[ $(stack_exec curl -s --max-time 5 -o /dev/null -w '%{http_code}' http://127.0.0.1/stack-probe-none.php 2>/dev/null) == 404 ]] &&
            return 0
        sleep 0.1
    done
    echo "stack: nginx and php-fpm did not come up" >&2
    cat "$STACK_DIR/php-fpm.out" "$STACK_FPM_LOG" "$STACK_DIR/nginx.out" "$STACK_DIR/nginx-error.log" 2>/dev/null | tail -20 >&2
    return 1
}

stack_exec() { ip netns exec "$STACK_NS" "$@"; }

stack_workers() { pgrep -P "$(cat "$STACK_DIR/php-fpm.pid" 2>/dev/null)" 2>/dev/null; }

stack_stop() {  # safe under set -e: a server's exit status is of no interest here
    local pid
    # The servers run behind "ip netns exec" in a subshell: their own pid
    # files name them.
    for pid in $(cat "$STACK_DIR/nginx.pid" "$STACK_DIR/php-fpm.pid" 2>/dev/null); do
        kill "$pid" 2>/dev/null || true
    done
    for pid in ${STACK_NGINX_PID:-} ${STACK_FPM_PID:-}; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    STACK_NGINX_PID= STACK_FPM_PID=
    if [[ -n ${STACK_NS:-} ]]; then
        ip netns del "$STACK_NS" 2>/dev/null || true
        rm -rf "/etc/netns/$STACK_NS"
    fi
    if [[ -n ${STACK_DIR:-} && -d $STACK_DIR && ${STACK_KEEP:-0} != 1 ]]; then rm -rf "$STACK_DIR"; fi
    STACK_NS= STACK_DIR=
}
