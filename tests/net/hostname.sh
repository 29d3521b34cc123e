#!/bin/bash
# Reverse lookups of get_hostname_lib against a real DNS server, and the
# proxy variables as php-cgi and PHP's built-in server present them.
#
# Two network namespaces with nothing but a loopback: in one, dnsmasq
# answers PTR queries for a few test addresses; in the other, a listener
# takes DNS queries and never answers. /etc/netns/NAME/resolv.conf points
# each namespace's resolver at its own 127.0.0.1, so no query leaves them.
#
# Usage: tests/net/hostname.sh [path/to/velmar.so]   (needs root)
set -u

. "$(dirname "$0")/lib/suite.sh"
net_suite hostname "$@"
PROBE=$HERE/hostname_probe.php
PHP_CGI=${PHP_CGI:-php-cgi}
NS_DNS=velmar-dns-$$
NS_SILENT=velmar-silent-$$

net_require_tools ip dnsmasq "$PHP" "$PHP_CGI" "$PHP_FPM" "$NGINX" curl "$PY"
net_require_module
net_require_namespaces

# --- the namespaces ---------------------------------------------------------

# Only the names this test gives; the host's /etc/hosts stays out.
if ! net_namespace "$NS_DNS" "timeout:1 attempts:1" "127.0.0.1 localhost" ||
   ! net_namespace "$NS_SILENT" "timeout:1 attempts:1" "127.0.0.1 localhost"; then
    echo "FAIL setup: cannot create network namespaces"
    exit 1
fi

ip netns exec "$NS_DNS" dnsmasq --keep-in-foreground --no-resolv --no-hosts \
    --listen-address=127.0.0.1 --bind-interfaces --port=53 \
    --local=/2.0.192.in-addr.arpa/ --local=/100.51.198.in-addr.arpa/ \
    --ptr-record=7.2.0.192.in-addr.arpa,known.velmar.test \
    --ptr-record=23.100.51.198.in-addr.arpa,proxy-client.velmar.test \
    --pid-file= --log-queries --log-facility="$WORK/dnsmasq.log" \
    2>"$WORK/dnsmasq.err" &
PIDS+=($!)

# Reads queries and never answers; stops by itself after a minute.
ip netns exec "$NS_SILENT" "$PY" -c '
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 53))
s.settimeout(1)
deadline = time.time() + 60
count = 0
while time.time() < deadline:
    try:
        s.recvfrom(4096)
    except socket.timeout:
        continue
    count += 1
    with open(sys.argv[1], "w") as f:
        f.write(str(count))
' "$WORK/silent.count" &
PIDS+=($!)

# Both servers are up once they answer (or swallow) a query.
# Bounded by the clock, not by a count of tries: on a loaded machine each
# try takes longer.
ready=0
deadline=$((SECONDS + 60))
while [ $SECONDS -lt $deadline ]; do
    if ip netns exec "$NS_DNS" getent hosts 192.0.2.7 >/dev/null 2>&1 &&
       ip netns exec "$NS_SILENT" ss -uln 2>/dev/null | grep -q '127.0.0.1:53 '; then
        ready=1
        break
    fi
    sleep 0.2
done
if [ $ready -ne 1 ]; then
    echo "FAIL setup: DNS servers did not start"
    cat "$WORK/dnsmasq.err" >&2
    exit 1
fi

# --- runners ----------------------------------------------------------------

# cli NAMESPACE MODE [ENV...]: the probe under the CLI.
cli() {
    local ns=$1 mode=$2
    shift 2
    timeout 20 ip netns exec "$ns" env -i PATH="$PATH" "$@" \
        "$PHP" -n "${LOAD[@]}" "$PROBE" "$mode" 2>&1
}

mkdir -p "$WORK/ini"
net_load_ini > "$WORK/ini/velmar.ini"

# cgi MODE [ENV...]: the probe as a CGI request in the DNS namespace; the
# environment is what a web server hands a CGI program, request headers
# included. The response headers are cut off.
cgi() {
    local mode=$1
    shift
    timeout 20 ip netns exec "$NS_DNS" env -i PATH="$PATH" \
        PHPRC="$WORK/none" PHP_INI_SCAN_DIR="$WORK/ini" \
        GATEWAY_INTERFACE=CGI/1.1 REQUEST_METHOD=GET REDIRECT_STATUS=200 \
        SCRIPT_FILENAME="$PROBE" SCRIPT_NAME=/probe.php SERVER_SOFTWARE=velmar-test \
        SERVER_NAME=localhost SERVER_PORT=80 SERVER_PROTOCOL=HTTP/1.1 \
        PROBE_MODE="$mode" "$@" \
        "$PHP_CGI" 2>&1 | tr -d '\r' | sed '1,/^$/d'
}

# value KEY OUTPUT: the probe's line for KEY, "<missing>" when it printed none.
value() {
    local line
    line=$(grep -m 1 "^$1=" <<<"$2") || { echo "<missing>"; return; }
    echo "${line#*=}"
}

# --- reverse lookups through dnsmasq ----------------------------------------

out=$(cli "$NS_DNS" lookup PROBE_ADDRESS=192.0.2.7)
check lookup_known_address known.velmar.test "$(value name "$out")"

out=$(cli "$NS_DNS" lookup PROBE_ADDRESS=192.0.519)
check lookup_short_form_address known.velmar.test "$(value name "$out")"

out=$(cli "$NS_DNS" lookup PROBE_ADDRESS=192.0.2.8)
check lookup_address_without_ptr 192.0.2.8 "$(value name "$out")"

out=$(cli "$NS_DNS" lookup PROBE_ADDRESS=known.velmar.test)
check lookup_host_name_unchanged known.velmar.test "$(value name "$out")"

if grep -q 'query\[PTR\] 7.2.0.192.in-addr.arpa' "$WORK/dnsmasq.log" &&
   grep -q 'query\[PTR\] 8.2.0.192.in-addr.arpa' "$WORK/dnsmasq.log"; then
    pass lookups_reached_the_server
else
    fail lookups_reached_the_server "no PTR queries in the dnsmasq log"
fi

# --- a server that does not answer ------------------------------------------

start=$(date +%s.%N)
out=$(cli "$NS_SILENT" lookup PROBE_ADDRESS=192.0.2.7)
rc=$?
elapsed=$(echo "$(date +%s.%N) - $start" | bc)
check silent_server_gives_the_address 192.0.2.7 "$(value name "$out")"
if [ $rc -eq 0 ] && [ "$(echo "$elapsed < 6" | bc)" -eq 1 ]; then
    pass silent_server_returns_within_the_timeout
else
    fail silent_server_returns_within_the_timeout "rc $rc after ${elapsed}s"
fi
if [ -s "$WORK/silent.count" ] && [ "$(cat "$WORK/silent.count")" -ge 1 ]; then
    pass silent_server_was_asked
else
    fail silent_server_was_asked "the silent server saw no query"
fi

# --- proxy variables under CGI ----------------------------------------------

# What each server kind runs: the module, or on the polyfill's pass the
# polyfill alone.
code=module
[ -n "$NET_POLYFILL" ] && code=polyfill

out=$(cgi client REMOTE_ADDR=192.0.2.7)
check "cgi_functions_of_the_$code" "$code" "$(value code "$out")"
check cgi_direct_connection 192.0.2.7 "$(value address "$out")"
check cgi_direct_connection_name known.velmar.test "$(value name "$out")"

out=$(cgi client REMOTE_ADDR=192.0.2.8 HTTP_X_FORWARDED_FOR="198.51.100.23, 192.0.2.8")
check cgi_forwarded_for_list 198.51.100.23 "$(value address "$out")"
check cgi_forwarded_for_list_name proxy-client.velmar.test "$(value name "$out")"

out=$(cgi client REMOTE_ADDR=192.0.2.8 HTTP_X_FORWARDED_FOR="unknown, 198.51.100.23")
check cgi_forwarded_for_unknown_first 198.51.100.23 "$(value address "$out")"

out=$(cgi client REMOTE_ADDR=192.0.2.7 HTTP_X_FORWARDED_FOR="unknown,")
check cgi_forwarded_for_unknown_alone_comma 192.0.2.7 "$(value address "$out")"
check cgi_forwarded_for_unknown_alone_comma_name known.velmar.test "$(value name "$out")"

out=$(cgi client REMOTE_ADDR=192.0.2.7 HTTP_X_FORWARDED_FOR="unknown")
check cgi_forwarded_for_unknown_no_comma unknown "$(value address "$out")"
check cgi_forwarded_for_unknown_no_comma_name unknown "$(value name "$out")"

out=$(cgi client REMOTE_ADDR=192.0.2.8 HTTP_X_FORWARDED_FOR="198.51.100.23" \
      HTTP_CLIENT_IP="192.0.2.7")
check cgi_client_ip_wins 192.0.2.7 "$(value address "$out")"

out=$(cgi client REMOTE_ADDR=192.0.2.8 HTTP_CLIENT_IP="(null)" HTTP_X_FORWARDED_FOR="198.51.100.23")
check cgi_null_text_is_absent 198.51.100.23 "$(value address "$out")"

out=$(cgi client REMOTE_ADDR=192.0.2.8 HTTP_CLIENT_IP="" HTTP_X_FORWARDED_FOR="198.51.100.23")
check cgi_empty_proxy_value_is_chosen "" "$(value address "$out")"
check cgi_empty_proxy_value_name "" "$(value name "$out")"

out=$(cgi client REMOTE_ADDR=192.0.2.8 HTTP_FORWARDED="for=192.0.2.60;proto=http;by=203.0.113.43")
check cgi_forwarded_header_whole "for=192.0.2.60;proto=http;by=203.0.113.43" "$(value name "$out")"

out=$(cgi client REMOTE_ADDR=192.0.2.8 HTTP_X_COMING_FROM="198.51.100.23" HTTP_SP_HOST="192.0.2.7")
check cgi_later_proxy_variables 198.51.100.23 "$(value address "$out")"

# PHP itself never hands out HTTP_PROXY (a client's "Proxy:" header) from
# the web server interface, so that header cannot be chosen.
out=$(cgi client REMOTE_ADDR=192.0.2.7 HTTP_PROXY="198.51.100.23")
check cgi_proxy_header_not_offered 192.0.2.7 "$(value address "$out")"

long=$(printf '198.51.100.23%.0s' $(seq 1 400))
out=$(cgi client REMOTE_ADDR=192.0.2.7 HTTP_X_FORWARDED_FOR="unknown, $long")
check cgi_long_value_whole "$long" "$(value address "$out")"

out=$(cgi agent REMOTE_ADDR=192.0.2.7 \
      HTTP_USER_AGENT="Mozilla/5.0 (Windows; U; Windows NT 5.1; ko-KR; rv:1.7.5) Gecko/20041108")
check cgi_agent_from_request "br=MOZL co=mozilla os=NT vr=1.7.5 ln=ko" "$(tr '\n' ' ' <<<"$out" | sed 's/ $//')"

# --- the built-in server: headers are no request variables there ------------

port=18089
ip netns exec "$NS_DNS" "$PHP" -n "${LOAD[@]}" -S 127.0.0.1:$port \
    -t "$ROOT/tests/net" >"$WORK/server.log" 2>&1 &
server_pid=$!
PIDS+=($server_pid)
fetch() {
    timeout 10 ip netns exec "$NS_DNS" curl -s --max-time 5 -H "X-Forwarded-For: 198.51.100.23" \
        "http://127.0.0.1:$port/hostname_probe.php?x" 2>/dev/null
}
out=""
deadline=$((SECONDS + 60))
while [ $SECONDS -lt $deadline ]; do
    out=$(fetch) && [ -n "$out" ] && break
    sleep 0.2
done
check "builtin_server_functions_of_the_$code" "$code" "$(value code "$out")"
check builtin_server_uses_the_connection 127.0.0.1 "$(value address "$out")"
check builtin_server_connection_name localhost "$(value name "$out")"

# --- nginx and php-fpm: headers as a real HTTP request carries them ---------

cat > "$WORK/fpm.conf" <<CONF
[global]
error_log = $WORK/fpm.log
pid = $WORK/fpm.pid
daemonize = no
[probe]
user = root
group = root
listen = $WORK/fpm.sock
pm = static
pm.max_children = 2
clear_env = yes
$(net_load_pool)
CONF
ip netns exec "$NS_DNS" "$PHP_FPM" -n -R -F -y "$WORK/fpm.conf" >"$WORK/fpm.out" 2>&1 &
PIDS+=($!)

mkdir -p "$WORK/nginx"
cat > "$WORK/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $WORK/nginx.pid;
error_log $WORK/nginx-error.log;
events { worker_connections 64; }
http {
    access_log off;
    client_body_temp_path $WORK/nginx/body;
    fastcgi_temp_path $WORK/nginx/fastcgi;
    proxy_temp_path $WORK/nginx/proxy;
    uwsgi_temp_path $WORK/nginx/uwsgi;
    scgi_temp_path $WORK/nginx/scgi;
    large_client_header_buffers 4 16k;
    server {
        listen 127.0.0.1:18090;
        root $ROOT/tests/net;
        location = /hostname_probe.php {
            include /etc/nginx/fastcgi_params;
            fastcgi_param SCRIPT_FILENAME \$document_root\$fastcgi_script_name;
            fastcgi_pass unix:$WORK/fpm.sock;
        }
    }
}
CONF
ip netns exec "$NS_DNS" "$NGINX" -e "$WORK/nginx-error.log" -c "$WORK/nginx.conf" >"$WORK/nginx.out" 2>&1 &
PIDS+=($!)

# web MODE CURL-ARGS...: the probe through nginx and php-fpm.
web() {
    local mode=$1
    shift
    timeout 15 ip netns exec "$NS_DNS" curl -s --max-time 10 "$@" \
        "http://127.0.0.1:18090/hostname_probe.php?mode=$mode" 2>/dev/null
}

out=""
deadline=$((SECONDS + 60))
while [ $SECONDS -lt $deadline ]; do
    out=$(web client) && grep -q '^address=' <<<"$out" && break
    sleep 0.2
done
check "fpm_functions_of_the_$code" "$code" "$(value code "$out")"
check fpm_direct_connection 127.0.0.1 "$(value address "$out")"
check fpm_direct_connection_name localhost "$(value name "$out")"

out=$(web client -H "X-Forwarded-For: unknown, 198.51.100.23")
check fpm_forwarded_for_unknown_first 198.51.100.23 "$(value address "$out")"
check fpm_forwarded_for_name proxy-client.velmar.test "$(value name "$out")"

out=$(web client -H "X-Forwarded-For: 198.51.100.23" -H "Client-IP: 192.0.2.7")
check fpm_client_ip_wins_whatever_the_header_order 192.0.2.7 "$(value address "$out")"
check fpm_client_ip_name known.velmar.test "$(value name "$out")"

out=$(web client -H "Forwarded: for=192.0.2.43, for=198.51.100.17")
check fpm_forwarded_header_list for=192.0.2.43 "$(value address "$out")"

out=$(web client -H "Proxy: 198.51.100.23")
check fpm_proxy_header_not_offered 127.0.0.1 "$(value address "$out")"

out=$(web client -H "X-Forwarded-For: unknown, $long")
check fpm_long_value_whole "$long" "$(value address "$out")"

out=$(web agent -A "Lynx/2.8.9rel.1 libwww-FM/2.14 SSL-MM/1.4.1 GNUTLS/3.7.9")
check fpm_agent_from_request "br=LYNX co=TextBR vr=2.8.9rel.1" "$(tr '\n' ' ' <<<"$out" | sed 's/ $//')"

net_finish
