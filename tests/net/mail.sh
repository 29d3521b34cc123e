#!/bin/bash
# sockmail_lib against real peers: in a network namespace of its own,
# dnsmasq serves MX records for test domains, aiosmtpd stores what arrives
# on port 25 of the exchangers' addresses, and scripted servers misbehave
# (a 421 greeting, 250 to QUIT, a close before the QUIT reply, multi-line
# replies in pieces, silence, a server that knows only HELO). One exchanger
# offers STARTTLS with a certificate from a CA made here, for the TLS
# settings. Messages composed by mailsource_lib are delivered, and the
# stored copies are compared byte for byte and read back with Python's
# email parser (mail_check.py).
#
# Usage: tests/net/mail.sh [path/to/velmar.so]   (needs root)
set -u

. "$(dirname "$0")/lib/suite.sh"
net_suite mail "$@"
NS=velmar-mail-$$

net_require_tools ip dnsmasq openssl "$PHP" "$PY"
net_require_python aiosmtpd
net_require_module mailsource_lib sockmail_lib
net_require_namespaces

# --- the namespace and its name server --------------------------------------

net_helo
# This host's fully qualified name, for HELO; nothing else of the host's.
net_namespace "$NS" "timeout:1 attempts:1" "127.0.0.1 localhost
127.0.1.1 $helo $host" || { echo "FAIL setup: cannot create a network namespace"; exit 1; }

# shop.test: two exchangers, the lower preference (mx1) listed second;
# other.test: one; nomx.test and the scripted servers' domains: none, so
# mail goes to the domain's own address. refused.test has nothing on port 25.
ip netns exec "$NS" dnsmasq --keep-in-foreground --no-resolv --no-hosts \
    --listen-address=127.0.0.1 --bind-interfaces --port=53 --local=/test/ \
    --mx-host=shop.test,mx2.shop.test,20 --mx-host=shop.test,mx1.shop.test,10 \
    --mx-host=other.test,mx.other.test,5 --mx-host=tls.test,mx.tls.test,10 \
    --host-record=mx1.shop.test,127.0.0.11 --host-record=mx2.shop.test,127.0.0.12 \
    --host-record=mx.other.test,127.0.0.13 --host-record=nomx.test,127.0.0.14 \
    --host-record=mx.tls.test,127.0.0.15 --host-record=noehlo.test,127.0.0.26 \
    --host-record=refused.test,127.0.0.12 \
    --host-record=greet421.test,127.0.0.21 --host-record=quit250.test,127.0.0.22 \
    --host-record=closequit.test,127.0.0.23 --host-record=multiline.test,127.0.0.24 \
    --host-record=silent.test,127.0.0.25 \
    --pid-file= --log-queries --log-facility="$WORK/dnsmasq.log" 2>"$WORK/dnsmasq.err" &
PIDS+=($!)

# A test CA and the certificate of mx.tls.test that it signs.
mkdir -p "$WORK/store" "$WORK/tls-store" "$WORK/scripted" "$WORK/composed"
if ! { openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=Velmar mail test CA" \
           -keyout "$WORK/ca.key" -out "$WORK/ca.pem" &&
       openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=mx.tls.test" \
           -addext "subjectAltName=DNS:mx.tls.test" -keyout "$WORK/mx.key" -out "$WORK/mx.csr" &&
       openssl x509 -req -in "$WORK/mx.csr" -CA "$WORK/ca.pem" -CAkey "$WORK/ca.key" -CAcreateserial \
           -days 2 -copy_extensions copyall -out "$WORK/mx.pem"; } >"$WORK/openssl.log" 2>&1; then
    echo "FAIL setup: cannot make the test certificates"
    cat "$WORK/openssl.log" >&2
    exit 1
fi
ip netns exec "$NS" "$PY" "$HERE/mail_servers.py" store "$WORK/store" 127.0.0.11 127.0.0.13 127.0.0.14 \
    >"$WORK/store.log" 2>&1 &
PIDS+=($!)
ip netns exec "$NS" "$PY" "$HERE/mail_servers.py" store "$WORK/tls-store" --tls "$WORK/mx.pem" "$WORK/mx.key" 127.0.0.15 \
    >"$WORK/tls-store.log" 2>&1 &
PIDS+=($!)
ip netns exec "$NS" "$PY" "$HERE/mail_servers.py" scripted "$WORK/scripted" >"$WORK/scripted.log" 2>&1 &
PIDS+=($!)

# Bounded by the clock, not by a count of tries: on a loaded machine each
# try takes longer.
ready=0
deadline=$((SECONDS + 60))
while [ $SECONDS -lt $deadline ]; do
    if [ -f "$WORK/store/ready" ] && [ -f "$WORK/tls-store/ready" ] && [ -f "$WORK/scripted/ready" ] &&
       ip netns exec "$NS" getent hosts nomx.test >/dev/null 2>&1; then
        ready=1
        break
    fi
    sleep 0.2
done
if [ $ready -ne 1 ]; then
    echo "FAIL setup: the servers did not start"
    cat "$WORK/dnsmasq.err" "$WORK/store.log" "$WORK/tls-store.log" "$WORK/scripted.log" >&2
    exit 1
fi

# probe ARGS...: the PHP side inside the namespace.
probe() {
    timeout 60 ip netns exec "$NS" env -i PATH="$PATH" \
        "$PHP" -n "${LOAD_ICONV[@]}" -d default_socket_timeout=5 \
        "$HERE/mail_probe.php" "$@" 2>&1
}
# raw NAME MESSAGE SENDER RECIPIENTS DEBUG [PHP-ARGS...]: the transcript,
# with the result line last.
raw() {
    local file=$WORK/$1.eml message=$2 sender=$3 recipients=$4 debug=$5
    shift 5
    printf '%s' "$message" > "$file"
    timeout 60 ip netns exec "$NS" env -i PATH="$PATH" \
        "$PHP" -n "${LOAD[@]}" -d default_socket_timeout="${TIMEOUT:-5}" "$@" "$HERE/mail_probe.php" \
        raw "$file" "$sender" "$recipients" "$debug" 2>&1
}
result_of() { sed -n 's/^result \([^ ]*\) .*/\1/p' <<<"$1"; }
seconds_of() { sed -n 's/^result [^ ]* \(.*\)/\1/p' <<<"$1"; }
stored_count() { ls "$WORK/store"/*.eml 2>/dev/null | wc -l; }

# --- composed messages through real exchangers -------------------------------

out=$(probe compose "$WORK/composed")
check composed_messages_delivered "0 0
1 0" "$out"
"$PY" "$HERE/mail_check.py" "$WORK/composed" "$WORK/store" "$helo" || FAILED=$((FAILED + 1))
if grep -q 'query\[MX\] shop.test' "$WORK/dnsmasq.log" && grep -q 'query\[MX\] nomx.test' "$WORK/dnsmasq.log"; then
    pass mx_queries_reached_the_server
else
    fail mx_queries_reached_the_server "no MX queries in the dnsmasq log"
fi

# --- the message as given, and the envelope from the arguments ---------------

msg=$'From: Shop <shop@shop.test>\r\nTo: nobody@nowhere.test\r\nSubject: dots\r\n\r\n.\r\n.leading dot\r\n..two\r\nlast line'
before=$(stored_count)
out=$(raw dots "$msg" "Other <other@shop.test>" "Desk <desk@nomx.test>" 0)
check arguments_override_the_header 0 "$(result_of "$out")"
newest=$(ls -t "$WORK/store"/*.json 2>/dev/null | head -1)
check arguments_envelope '{"address": "127.0.0.14", "helo": "'"$helo"'", "mail_from": "other@shop.test", "rcpt_tos": ["desk@nomx.test"]}' \
    "$(cat "$newest" 2>/dev/null)"
if cmp -s "${newest%.json}.eml" <(printf '%s\r\n' "$msg"); then
    pass dot_lines_arrive_unchanged
else
    fail dot_lines_arrive_unchanged "stored: $(od -c "${newest%.json}.eml" | head -5)"
fi

# --- scripted servers --------------------------------------------------------

plain=$'From: shop@shop.test\r\nTo: a@nomx.test\r\nSubject: s\r\n\r\nhello\r\n'

out=$(raw greet421 "$plain" "" "x@greet421.test" 2)
check greeting_421_fails 1 "$(result_of "$out")"
log=$(cat "$WORK/scripted/127.0.0.21.log" 2>/dev/null)
# 421 is the server closing: no HELO after the refused EHLO.
check greeting_421_nothing_after_ehlo "LINE $(( ${#helo} + 7 )) EHLO $helo"$'\r\n\nCLOSED' "$log"

out=$(raw quit250 "$plain" "" "x@quit250.test" 2)
check quit_answered_250_counts_as_delivered 0 "$(result_of "$out")"

out=$(raw closequit "$plain" "" "x@closequit.test" 2)
check close_before_quit_reply_fails 1 "$(result_of "$out")"
contains close_before_quit_reply_after_the_data "DATA " "$(cat "$WORK/scripted/127.0.0.23.log" 2>/dev/null)"

out=$(raw multiline "$plain" "" "x@multiline.test" 1)
check multi_line_replies_delivered 0 "$(result_of "$out")"
contains multi_line_greeting_whole $'DEBUG: 220-mx.velmar.test ESMTP\r\n220-this greeting has\r\n220 three lines\r\n' "$out"
contains multi_line_ehlo_reply_whole $'DEBUG: 250-hello\r\n250-two pieces\r\n250 end\r\nDEBUG: MAIL FROM:<shop@shop.test>\r\nDEBUG: 250 ok' "$out"

out=$(TIMEOUT=2 raw silent "$plain" "" "x@silent.test" 0)
check silent_server_fails 1 "$(result_of "$out")"
secs=$(seconds_of "$out")
if [ -n "$secs" ] && [ "$(echo "$secs < 4" | bc)" -eq 1 ]; then
    pass silent_server_bounded_by_default_socket_timeout
else
    fail silent_server_bounded_by_default_socket_timeout "took ${secs:-?} s with default_socket_timeout=2"
fi

out=$(raw refused "$plain" "" "x@refused.test" 1)
check refused_connection_fails 1 "$(result_of "$out")"
contains refused_connection_warns "Warning: sockmail_lib(): Failed connect refused.test" "$out"

out=$(raw unknown "$plain" "" "x@nowhere.test" 1)
check unknown_domain_fails 1 "$(result_of "$out")"
contains unknown_domain_warns 'Warning: sockmail_lib(): host name "nowhere.test" not found' "$out"

before=$(stored_count)
out=$(raw second "$plain" "" "a@nomx.test, b@greet421.test, c@nomx.test" 0)
check second_of_three_fails 2 "$(result_of "$out")"
check second_of_three_first_delivered_third_not_tried $((before + 1)) "$(stored_count)"

out=$(raw noehlo "$plain" "" "x@noehlo.test" 2)
check helo_after_refused_ehlo_delivered 0 "$(result_of "$out")"
contains helo_after_refused_ehlo_same_connection $'DEBUG: 500 5.5.1 command unrecognized\r\nDEBUG: HELO '"$helo" "$out"
log=$(cat "$WORK/scripted/127.0.0.26.log" 2>/dev/null)
check helo_after_refused_ehlo_one_connection 1 "$(grep -c CLOSED <<<"$log")"

# --- TLS to the exchanger, and the settings ---------------------------------

# newest_meta STORE: the envelope of the message stored last.
newest_meta() { cat "$(ls -t "$1"/*.json 2>/dev/null | head -1)" 2>/dev/null; }
tls_count() { ls "$WORK/tls-store"/*.eml 2>/dev/null | wc -l; }

out=$(raw tls_opportunistic "$plain" "" "x@tls.test" 2)
check opportunistic_tls_delivered 0 "$(result_of "$out")"
contains opportunistic_tls_line_in_the_transcript $'DEBUG: 220 Ready to start TLS\r\nDEBUG: TLS TLSv1.3 TLS_' "$out"
contains opportunistic_tls_ehlo_again $'DEBUG: EHLO '"$helo" "$(sed -n '/DEBUG: TLS TLSv/,$p' <<<"$out")"
check opportunistic_tls_stored_under_tls '"TLSv1.3"' "$(newest_meta "$WORK/tls-store" | sed -n 's/.*"tls": \([^,}]*\).*/\1/p')"

out=$(raw tls_required "$plain" "" "x@tls.test" 0 -d velmar.smtp_tls=required -d velmar.smtp_cafile="$WORK/ca.pem" \
      -d velmar.helo_name=shop.example.com)
check required_tls_verified_delivered 0 "$(result_of "$out")"
meta=$(newest_meta "$WORK/tls-store")
contains required_tls_stored_under_tls '"tls": "TLSv1.3"' "$meta"
contains helo_name_setting_sent '"helo": "shop.example.com"' "$meta"

before=$(tls_count)
out=$(raw tls_required_unknown_ca "$plain" "" "x@tls.test" 0 -d velmar.smtp_tls=required)
check required_tls_unknown_ca_fails 1 "$(result_of "$out")"
contains required_tls_unknown_ca_warns \
    'Warning: sockmail_lib(): TLS required (velmar.smtp_tls) for mx.tls.test: TLS failed: certificate verify failed' "$out"
check required_tls_unknown_ca_nothing_stored "$before" "$(tls_count)"

out=$(raw tls_required_plain_server "$plain" "" "x@nomx.test" 0 -d velmar.smtp_tls=required)
check required_tls_without_starttls_fails 1 "$(result_of "$out")"
contains required_tls_without_starttls_warns \
    'Warning: sockmail_lib(): TLS required (velmar.smtp_tls) for nomx.test: the exchanger offers no STARTTLS' "$out"

# A bare off on the command line (as in php.ini) reaches the module as "".
out=$(raw tls_off "$plain" "" "x@tls.test" 2 -d velmar.smtp_tls=off)
check tls_off_delivered 0 "$(result_of "$out")"
contains tls_off_speaks_helo "DEBUG: HELO $helo" "$out"
contains tls_off_stored_in_the_clear '"tls": null' "$(newest_meta "$WORK/tls-store")"

out=$(raw tls_bad_setting "$plain" "" "x@tls.test" 0 -d velmar.smtp_tls=always)
check bad_tls_setting_still_delivered 0 "$(result_of "$out")"
contains bad_tls_setting_warns 'Warning: sockmail_lib(): velmar.smtp_tls is "always", which is none of opportunistic, required and off; using opportunistic' "$out"

# --- memory_limit reached while the transcript fills an output buffer -------

big=$WORK/big.php
cat > "$big" <<'PHP'
<?php
register_shutdown_function(function () { fwrite(STDERR, "shutdown\n"); });
$message = "From: shop@shop.test\r\nTo: a@nomx.test\r\n\r\n" . str_repeat(str_repeat('x', 76) . "\r\n", 40000);
ini_set('memory_limit', (string)(memory_get_usage(true) + 2 * 1024 * 1024));
ob_start();
sockmail_lib($message, '', '', 2);
ob_end_clean();
echo "returned\n";
PHP
out=$(timeout 60 ip netns exec "$NS" "$PHP" -n "${LOAD[@]}" -d display_errors=stderr "$big" 2>&1)
rc=$?
if [ $rc -eq 255 ] && [[ $out == *"Allowed memory size"* ]] && [[ $out == *shutdown* ]] && [[ $out != *returned* ]]; then
    pass memory_limit_in_the_transcript_ends_the_script
else
    fail memory_limit_in_the_transcript_ends_the_script "exit $rc: ${out:0:300}"
fi

net_finish
