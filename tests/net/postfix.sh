#!/bin/bash
# Mail delivery against a strict, real Postfix. In a network namespace of its
# own: a test CA and server certificates made here with openssl, dnsmasq
# serving MX, A and DKIM TXT records, and one Postfix instance (its own
# configuration, queue and data folders under the work folder) listening as
#   mx.tls.test        127.0.0.31:25   STARTTLS, certificate from the test CA
#   mx.plain.test      127.0.0.32:25   no TLS
#   mx.wrongname.test  127.0.0.33:25   STARTTLS, certificate for another name
#   relay.velmar.test  127.0.0.34:587  submission: STARTTLS, then SASL (sasldb)
#                      127.0.0.34:465  the same, TLS from the first byte
#   relay-login.velmar.test 127.0.0.35:587  as 587, LOGIN the only mechanism
#   relay-clear.velmar.test 127.0.0.36:587  offers AUTH without any TLS
# every one with strict_rfc821_envelopes, smtpd_forbid_bare_newline = reject,
# strict_7bit_headers and fully qualified HELO names required. Postfix passes
# whatever it accepts on to a sink (postfix_sink.py, 127.0.0.40:2525) that
# stores each message with its envelope; postfix_check.py reads the stored
# copies back (Python's email parser, python3-dkim against the TXT records).
#
# Usage: tests/net/postfix.sh [path/to/velmar.so]   (needs root)
#   VELMAR_POSTFIX_KEEP=1  keeps the work folder (each client's output in out/NAME.out)
#   VELMAR_POSTFIX_CLIENT=python  sends every message with postfix_client.py
#       (Python's smtplib and email package) instead of the module: the
#       same checks against a client known to be right, to tell a fault of
#       this harness from one of the module.
set -u

CLIENT=${VELMAR_POSTFIX_CLIENT:-module}
NET_KEEP_WORK=${VELMAR_POSTFIX_KEEP:-}
. "$(dirname "$0")/lib/suite.sh"
net_suite postfix "$@"
NS=velmar-postfix-$$
PF=$WORK/postfix
STARTED=0

postfix_stop() {
    [ $STARTED -eq 1 ] || return 0
    timeout 20 ip netns exec "$NS" postfix -c "$PF/etc" stop >/dev/null 2>&1
    # Whatever outlived the stop (a hung master, a child left over).
    local pid
    pid=$(cat "$PF/queue/pid/master.pid" 2>/dev/null | tr -d ' ')
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
}
net_on_exit postfix_stop

net_require_tools ip dnsmasq postfix postconf saslpasswd2 openssl "$PHP" "$PY"
net_require_python aiosmtpd dkim nacl dns.resolver
[ "$CLIENT" == module ] && net_require_module mailsource_lib sockmail_lib
net_require_namespaces
# Settings this harness relies on, known to this Postfix (3.7.10 and later
# know smtpd_forbid_bare_newline).
for setting in smtpd_forbid_bare_newline strict_7bit_headers strict_rfc821_envelopes smtpd_tls_wrappermode; do
    if ! postconf -d "$setting" >/dev/null 2>&1 || [ -z "$(postconf -d "$setting" 2>/dev/null)" ]; then
        echo "FAIL setup: this Postfix ($(postconf -d -h mail_version 2>/dev/null)) does not know $setting"
        exit 1
    fi
done
chmod 755 "$WORK"

# --- certificates and keys ---------------------------------------------------

T=$WORK/tls
mkdir -p "$T"
tls_log=$WORK/openssl.log
# cert NAME SAN...: a P-256 server certificate signed by the test CA.
cert() {
    local name=$1 san="" d
    shift
    for d in "$@"; do san+="${san:+,}DNS:$d"; done
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$T/$name.key" \
        -out "$T/$name.csr" -subj "/CN=$1" >>"$tls_log" 2>&1 &&
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n' \
        "$san" > "$T/$name.ext" &&
    openssl x509 -req -in "$T/$name.csr" -CA "$T/ca.pem" -CAkey "$T/ca.key" -CAcreateserial \
        -days 2 -sha256 -extfile "$T/$name.ext" -out "$T/$name.pem" >>"$tls_log" 2>&1
}
if ! { openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -sha256 \
           -keyout "$T/ca.key" -out "$T/ca.pem" -subj "/CN=Velmar Test CA" \
           -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign >>"$tls_log" 2>&1 &&
       cert mx mx.tls.test &&
       cert elsewhere mx.elsewhere.test &&
       cert relay relay.velmar.test relay-login.velmar.test relay-clear.velmar.test &&
       openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$T/dkim-rsa.pem" >>"$tls_log" 2>&1 &&
       openssl genpkey -algorithm ED25519 -out "$T/dkim-ed.pem" >>"$tls_log" 2>&1; }; then
    echo "FAIL setup: openssl could not make the test certificates and keys"
    cat "$tls_log" >&2
    exit 1
fi
chmod 644 "$T"/*
# The DKIM public keys as the TXT records publish them: RSA as the DER
# SubjectPublicKeyInfo, Ed25519 as the bare 32-byte key (RFC 8463).
rsa_p=$(openssl pkey -in "$T/dkim-rsa.pem" -pubout -outform DER 2>/dev/null | base64 -w0)
ed_p=$(openssl pkey -in "$T/dkim-ed.pem" -pubout -outform DER 2>/dev/null | tail -c 32 | base64 -w0)
# txt_arg NAME VALUE: a dnsmasq --txt-record option, the value cut into
# strings of 255 bytes at most (one TXT record of several strings). Commas
# separate the strings; dnsmasq keeps quotes given on its command line as
# part of the text, and these values hold no comma to protect.
txt_arg() {
    local value=$2 arg="--txt-record=$1"
    while [ -n "$value" ]; do
        arg+=",${value:0:255}"
        value=${value:255}
    done
    printf '%s' "$arg"
}

# --- the namespace and its name server --------------------------------------

net_helo
# This host's fully qualified name, for the default HELO; nothing else of the host's.
net_namespace "$NS" "timeout:1 attempts:2" "127.0.0.1 localhost
127.0.1.1 $helo $host" || { echo "FAIL setup: cannot create a network namespace"; exit 1; }

ip netns exec "$NS" dnsmasq --keep-in-foreground --no-resolv --no-hosts \
    --listen-address=127.0.0.1 --bind-interfaces --port=53 --local=/test/ \
    --mx-host=tls.test,mx.tls.test,10 --mx-host=plain.test,mx.plain.test,10 \
    --mx-host=wrongname.test,mx.wrongname.test,10 \
    --host-record=mx.tls.test,127.0.0.31 --host-record=mx.plain.test,127.0.0.32 \
    --host-record=mx.wrongname.test,127.0.0.33 --host-record=relay.velmar.test,127.0.0.34 \
    --host-record=relay-login.velmar.test,127.0.0.35 --host-record=relay-clear.velmar.test,127.0.0.36 \
    "$(txt_arg rsa._domainkey.sign.test "v=DKIM1; k=rsa; p=$rsa_p")" \
    "$(txt_arg ed._domainkey.sign.test "v=DKIM1; k=ed25519; p=$ed_p")" \
    --pid-file= --log-queries --log-facility="$WORK/dnsmasq.log" 2>"$WORK/dnsmasq.err" &
PIDS+=($!)

mkdir -p "$WORK/sink"
ip netns exec "$NS" "$PY" "$HERE/postfix_sink.py" "$WORK/sink" 127.0.0.40 2525 >"$WORK/sink.log" 2>&1 &
PIDS+=($!)

# --- Postfix -------------------------------------------------------------------

# Debian's Postfix reads the SASL application file from $config_directory/sasl
# whatever cyrus_sasl_config_path says.
SASL=$PF/etc/sasl
mkdir -p "$PF/etc" "$PF/queue" "$PF/data" "$SASL"
chown postfix "$PF/data"
USER_NAME=mailer@velmar.test
USER_PASS='Pw-7rq!x9 z'
# Cyrus keys sasldb entries by user and realm: "mailer" in "velmar.test".
printf '%s' "$USER_PASS" | saslpasswd2 -p -c -f "$SASL/sasldb2" -u velmar.test mailer 2>"$WORK/sasl.err" ||
    { echo "FAIL setup: saslpasswd2: $(cat "$WORK/sasl.err")"; exit 1; }
chown postfix "$SASL/sasldb2"
chmod 600 "$SASL/sasldb2"
for conf in smtpd:"PLAIN LOGIN" smtpd-login:LOGIN; do
    printf 'pwcheck_method: auxprop\nauxprop_plugin: sasldb\nsasldb_path: %s\nmech_list: %s\n' \
        "$SASL/sasldb2" "${conf#*:}" > "$SASL/${conf%%:*}.conf"
done
chmod 755 "$SASL"
chmod 644 "$SASL"/*.conf

cat > "$PF/etc/main.cf" <<CONF
compatibility_level = 3.6
queue_directory = $PF/queue
data_directory = $PF/data
mail_owner = postfix
setgid_group = postdrop
maillog_file = $PF/maillog
maillog_file_prefixes = $PF
myhostname = mx.velmar.test
mydomain = velmar.test
myorigin = \$myhostname
mydestination =
local_recipient_maps =
local_transport = error:5.1.1 no local delivery here
alias_maps =
alias_database =
# Loopback is not a trusted network here: every client is a stranger, and
# the bare newline rule spares nobody.
mynetworks = 192.0.2.1/32
smtpd_forbid_bare_newline_exclusions =
local_header_rewrite_clients =
inet_interfaces = all
inet_protocols = ipv4
relay_domains = tls.test plain.test wrongname.test
relayhost = [127.0.0.40]:2525
smtp_tls_security_level = none
smtpd_peername_lookup = no
smtpd_error_sleep_time = 0
smtpd_soft_error_limit = 100
queue_run_delay = 1s
minimal_backoff_time = 1s
maximal_backoff_time = 2s
biff = no

strict_rfc821_envelopes = yes
smtpd_forbid_bare_newline = reject
strict_7bit_headers = yes
smtpd_helo_required = yes
smtpd_helo_restrictions = reject_invalid_helo_hostname, reject_non_fqdn_helo_hostname
smtpd_relay_restrictions = permit_sasl_authenticated, reject_unauth_destination

smtpd_tls_security_level = may
smtpd_tls_cert_file = $T/mx.pem
smtpd_tls_key_file = $T/mx.key
smtpd_tls_received_header = yes
smtpd_tls_loglevel = 1
smtpd_tls_auth_only = yes
smtpd_sasl_auth_enable = no
smtpd_sasl_type = cyrus
smtpd_sasl_path = smtpd
cyrus_sasl_config_path = $SASL
CONF

relay_opts="-o smtpd_sasl_auth_enable=yes -o smtpd_tls_cert_file=$T/relay.pem -o smtpd_tls_key_file=$T/relay.key"
cat > "$PF/etc/master.cf" <<CONF
127.0.0.31:25 inet n - n - - smtpd -o myhostname=mx.tls.test
127.0.0.32:25 inet n - n - - smtpd -o myhostname=mx.plain.test -o smtpd_tls_security_level=none
127.0.0.33:25 inet n - n - - smtpd -o myhostname=mx.wrongname.test -o smtpd_tls_cert_file=$T/elsewhere.pem -o smtpd_tls_key_file=$T/elsewhere.key
127.0.0.34:587 inet n - n - - smtpd -o myhostname=relay.velmar.test $relay_opts
127.0.0.34:465 inet n - n - - smtpd -o myhostname=relay.velmar.test -o smtpd_tls_wrappermode=yes $relay_opts
127.0.0.35:587 inet n - n - - smtpd -o myhostname=relay-login.velmar.test -o smtpd_sasl_path=smtpd-login $relay_opts
127.0.0.36:587 inet n - n - - smtpd -o myhostname=relay-clear.velmar.test -o smtpd_tls_security_level=none -o smtpd_tls_auth_only=no $relay_opts
pickup    unix  n       -       n       60      1       pickup
cleanup   unix  n       -       n       -       0       cleanup
qmgr      unix  n       -       n       300     1       qmgr
tlsmgr    unix  -       -       n       1000?   1       tlsmgr
rewrite   unix  -       -       n       -       -       trivial-rewrite
bounce    unix  -       -       n       -       0       bounce
defer     unix  -       -       n       -       0       bounce
trace     unix  -       -       n       -       0       bounce
verify    unix  -       -       n       -       1       verify
flush     unix  n       -       n       1000?   0       flush
proxymap  unix  -       -       n       -       -       proxymap
proxywrite unix -       -       n       -       1       proxymap
smtp      unix  -       -       n       -       -       smtp
relay     unix  -       -       n       -       -       smtp
showq     unix  n       -       n       -       -       showq
error     unix  -       -       n       -       -       error
retry     unix  -       -       n       -       -       error
discard   unix  -       -       n       -       -       discard
anvil     unix  -       -       n       -       1       anvil
scache    unix  -       -       n       -       1       scache
postlog   unix-dgram n  -       n       -       1       postlogd
CONF

pf_out=$(ip netns exec "$NS" postfix -c "$PF/etc" check 2>&1)
if [ $? -ne 0 ]; then echo "FAIL setup: postfix check: ${pf_out:0:600}"; exit 1; fi
if [ -n "$pf_out" ]; then echo "FAIL setup: postfix check warns: $(tr '\n' ' ' <<<"${pf_out:0:600}")"; exit 1; fi
STARTED=1
pf_out=$(timeout 30 ip netns exec "$NS" postfix -c "$PF/etc" start 2>&1)
if [ $? -ne 0 ]; then echo "FAIL setup: postfix start: ${pf_out:0:600}"; exit 1; fi

# Bounded by the clock, not by a count of tries: on a loaded machine each
# try takes longer.
port_open() { ip netns exec "$NS" "$PY" -c "import socket,sys; socket.create_connection(('$1', $2), 1).close()" 2>/dev/null; }
ready=0
deadline=$((SECONDS + 60))
while [ $SECONDS -lt $deadline ]; do
    if [ -f "$WORK/sink/ready" ] && ip netns exec "$NS" getent hosts mx.tls.test >/dev/null 2>&1 &&
       port_open 127.0.0.31 25 && port_open 127.0.0.36 587; then
        ready=1
        break
    fi
    sleep 0.2
done
if [ $ready -ne 1 ]; then
    echo "FAIL setup: the servers did not start"
    cat "$WORK/dnsmasq.err" "$WORK/sink.log" "$PF/maillog" 2>/dev/null | tail -30 >&2
    exit 1
fi

# --- the client ------------------------------------------------------------------

OUT=$WORK/out
mkdir -p "$OUT"
# send NAME [velmar.SETTING=VALUE...] -- LANGUAGE SENDER RECIPIENTS SUBJECT HTML TEXT ATTACHMENT DEBUG:
# composes and delivers one message from inside the namespace; prints the
# transcript and warnings, then "result R".
send() {
    local name=$1 sets=() s
    shift
    while [ "$1" != -- ]; do sets+=("$1"); shift; done
    shift
    if [ "$CLIENT" == python ]; then
        timeout 60 ip netns exec "$NS" env -i PATH="$PATH" "$PY" "$HERE/postfix_client.py" \
            "${sets[@]}" "$OUT" "$name" "$@" 2>&1
    else
        local d=()
        # Quoted as php.ini wants a value with blanks or "!" in it.
        for s in "${sets[@]}"; do d+=(-d "${s%%=*}=\"${s#*=}\""); done
        timeout 60 ip netns exec "$NS" env -i PATH="$PATH" "$PHP" -n "${LOAD_ICONV[@]}" \
            -d default_socket_timeout=10 "${d[@]}" "$HERE/postfix_probe.php" "$OUT" "$name" "$@" 2>&1
    fi | tee "$OUT/$name.out"
}
result_of() { sed -n 's/^result \(.*\)$/\1/p' <<<"$1" | tail -1; }
warned() {  # NAME OUTPUT: a warning says why the delivery failed
    if grep -q 'Warning: ' <<<"$2"; then pass "$1"; else fail "$1" "no warning in [$(tr '\r\n' '  ' <<<"${2:0:400}")]"; fi
}
flush() { timeout 20 ip netns exec "$NS" postqueue -c "$PF/etc" -f >/dev/null 2>&1; }
# stored RCPT: the sink's copy of the message for RCPT (path of the .eml),
# waiting for Postfix to pass it on; fails after 30 s. Once one wait ran
# out the way to the sink is broken for all: the others wait 5 s. (A file
# remembers it: the callers run this in a subshell.)
stored() {
    local wait=30 f
    [ -f "$WORK/sink-timed-out" ] && wait=5
    local deadline=$((SECONDS + wait)) flushed=$((SECONDS + 3))
    while [ $SECONDS -lt $deadline ]; do
        f=$(grep -l "\"$1\"" "$WORK"/sink/*.json 2>/dev/null | head -1)
        if [ -n "$f" ]; then echo "${f%.json}.eml"; return 0; fi
        if [ $SECONDS -ge $flushed ]; then flush; flushed=$((SECONDS + 3)); fi
        sleep 0.1
    done
    touch "$WORK/sink-timed-out"
    return 1
}
received() { "$PY" "$HERE/postfix_check.py" header "$1" Received; }
# envelope FILE: "SENDER RECIPIENT..." of the stored copy, recipients sorted
# (Postfix hands them on in an order of its own).
envelope() {
    "$PY" -c 'import json, sys; d = json.load(open(sys.argv[1])); print(d["mail_from"], *sorted(d["rcpt_tos"]))' \
        "${1%.eml}.json"
}
REFUSED=()   # recipients that must never reach the sink
SHOP='Shop <shop@shop.test>'
HTML='<p>Hello</p>'

# delivered NAME RCPT OUTPUT [RECEIVED-NEEDLE...]: result 0, the message
# reached the sink, and its newest Received header holds each needle.
delivered() {
    local name=$1 rcpt=$2 output=$3 file r
    shift 3
    check "${name}_delivered" 0 "$(result_of "$output")"
    if ! file=$(stored "$rcpt"); then
        fail "${name}_reached_the_sink" "nothing for $rcpt in time; maillog: $(grep -c . "$PF/maillog") lines, last: $(tail -3 "$PF/maillog" | tr '\n' ' ')"
        return
    fi
    pass "${name}_reached_the_sink"
    r=$(received "$file")
    local needle
    for needle in "$@"; do contains "${name}_received_says_${needle// /_}" "$needle" "$r"; done
}
# refused NAME RCPT OUTPUT: result 1 with a warning; RCPT is checked at the end.
refused() {
    check "${1}_fails" 1 "$(result_of "$3")"
    warned "${1}_warns" "$3"
    REFUSED+=("$2")
}

# --- the harness itself: Postfix is as strict as it is meant to be -----------

# raw HOST PORT HELO MESSAGE-BYTES(printf format): the last reply Postfix gives.
raw() {
    printf "$4" > "$WORK/raw.eml"
    timeout 30 ip netns exec "$NS" "$PY" - "$1" "$2" "$3" "$WORK/raw.eml" <<'PY' 2>&1
import socket, sys
host, port, helo, path = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
s = socket.create_connection((host, port), 10)
f = s.makefile("rb")
def reply():
    while True:
        line = f.readline()
        if not line or line[3:4] != b"-":
            return line.decode("latin-1").strip()
reply()
last = ""
for command in [b"EHLO " + helo.encode(), b"MAIL FROM:<control@shop.test>", b"RCPT TO:<control@plain.test>", b"DATA"]:
    s.sendall(command + b"\r\n")
    last = reply()
    if not last.startswith(("2", "3")):
        break
else:
    s.sendall(open(path, "rb").read() + b"\r\n.\r\n")
    last = reply()
print(last)
PY
}
out=$(raw 127.0.0.32 25 client.velmar.test 'From: control@shop.test\r\nSubject: \xc7\xd1\xb1\xdb\r\n\r\nbody')
contains control_8bit_header_refused "improper use of 8-bit data in message header" "$out"
out=$(raw 127.0.0.32 25 client.velmar.test 'From: control@shop.test\r\nSubject: x\r\n\r\nbare\nnewline')
contains control_bare_newline_refused "bare <LF> received" "$out"
out=$(raw 127.0.0.32 25 bareword 'From: control@shop.test\r\nSubject: x\r\n\r\nbody')
contains control_bare_helo_refused "need fully-qualified hostname" "$out"
REFUSED+=(control@plain.test)

# --- direct delivery to the exchangers ----------------------------------------

CA=velmar.smtp_cafile=$T/ca.pem
out=$(send opportunistic -- en "$SHOP" "Buyer <opportunistic@tls.test>" "Opportunistic" "$HTML" "" "" 2)
delivered tls_opportunistic opportunistic@tls.test "$out" "with ESMTPS" "(using TLSv1." "from $helo ("
contains tls_opportunistic_transcript_has_ehlo "EHLO $helo" "$out"
if grep -Eq 'TLSv1\.[23]' <<<"$out"; then pass tls_opportunistic_transcript_shows_tls
else fail tls_opportunistic_transcript_shows_tls "no TLS version in [$(tr '\r\n' '  ' <<<"${out:0:600}")]"; fi

out=$(send opportunistic-plain -- en "$SHOP" "opportunistic-plain@plain.test" "No TLS offered" "$HTML" "" "" 1)
delivered tls_opportunistic_without_starttls opportunistic-plain@plain.test "$out" "with ESMTP id"

out=$(send required velmar.smtp_tls=required "$CA" -- en "$SHOP" "required@tls.test" "Required" "$HTML" "" "" 2)
delivered tls_required_with_test_ca required@tls.test "$out" "with ESMTPS"

out=$(send required-wrongname velmar.smtp_tls=required "$CA" -- en "$SHOP" "required@wrongname.test" "Wrong name" "$HTML" "" "" 1)
refused tls_required_certificate_for_another_name required@wrongname.test "$out"
out=$(send required-systemstore velmar.smtp_tls=required -- en "$SHOP" "required-system@tls.test" "Unknown CA" "$HTML" "" "" 1)
refused tls_required_ca_not_in_system_store required-system@tls.test "$out"
out=$(send required-plain velmar.smtp_tls=required "$CA" -- en "$SHOP" "required@plain.test" "No TLS" "$HTML" "" "" 1)
refused tls_required_without_starttls required@plain.test "$out"

# Opportunistic TLS takes whatever certificate the exchanger shows.
out=$(send opportunistic-wrongname -- en "$SHOP" "opportunistic@wrongname.test" "Any certificate" "$HTML" "" "" 1)
delivered tls_opportunistic_any_certificate opportunistic@wrongname.test "$out" "with ESMTPS"

out=$(send off velmar.smtp_tls=off -- en "$SHOP" "off@tls.test" "Off" "$HTML" "" "" 2)
delivered tls_off off@tls.test "$out" "with SMTP id"
contains tls_off_says_helo "HELO $helo" "$out"
lacks tls_off_no_ehlo "EHLO" "$out"
lacks tls_off_no_starttls "STARTTLS" "$out"

out=$(send helo-bare velmar.helo_name=bareword -- en "$SHOP" "helo-bare@plain.test" "Bare HELO" "$HTML" "" "" 1)
# A refused command is no warning (only failed connections and TLS are):
# the transcript tells why.
check helo_bare_word_fails 1 "$(result_of "$out")"
REFUSED+=(helo-bare@plain.test)
contains helo_bare_word_transcript_quotes_server "need fully-qualified hostname" "$out"
out=$(send helo-dotted velmar.helo_name=client.velmar.test -- en "$SHOP" "helo-dotted@plain.test" "Dotted HELO" "$HTML" "" "" 1)
delivered helo_dotted helo-dotted@plain.test "$out" "from client.velmar.test ("

# --- through the relay, with a login ---------------------------------------------

# No secret may show in a transcript: neither the password, nor the
# Base64 forms AUTH PLAIN and AUTH LOGIN send.
secrets=("$USER_PASS" "$(printf '\0%s\0%s' "$USER_NAME" "$USER_PASS" | base64 -w0)"
         "$(printf '%s' "$USER_PASS" | base64 -w0)")
no_secret() {  # NAME OUTPUT
    local s
    for s in "${secrets[@]}"; do
        if [[ $2 == *"$s"* ]]; then fail "$1" "the transcript holds [$s]"; return; fi
    done
    pass "$1"
}
login=(velmar.smtp_user="$USER_NAME" velmar.smtp_password="$USER_PASS" "$CA")
sasl_method() {  # SERVICE-NAME: the mechanisms Postfix logged for that listener, one a line
    sed -n "s/.* $1 postfix\/smtpd.*sasl_method=\([A-Z]*\).*/\1/p" "$PF/maillog" | sort -u | tr '\n' ' '
}

out=$(send relay velmar.smtp_relay=relay.velmar.test:587 "${login[@]}" -- en "$SHOP" \
      "One <relay-1@far.test>, relay-2@far.test,relay-3@elsewhere.test" "Relay" "$HTML" "" "" 2)
delivered relay_587 relay-1@far.test "$out" "with ESMTPSA"
file=$(stored relay-1@far.test)
check relay_587_one_transaction_for_all_recipients \
    "shop@shop.test relay-1@far.test relay-2@far.test relay-3@elsewhere.test" \
    "$(envelope "$file" 2>/dev/null)"
check relay_587_logged_in_with_plain "PLAIN " "$(sasl_method relay)"
no_secret relay_587_transcript_hides_the_login "$out"
contains relay_587_transcript_shows_the_masked_login "AUTH PLAIN ****" "$out"
if grep -Eq 'TLSv1\.[23]' <<<"$out"; then pass relay_587_transcript_shows_tls
else fail relay_587_transcript_shows_tls "no TLS version in [$(tr '\r\n' '  ' <<<"${out:0:600}")]"; fi

out=$(send relay-badpass velmar.smtp_relay=relay.velmar.test:587 velmar.smtp_user="$USER_NAME" \
      velmar.smtp_password=wrong "$CA" -- en "$SHOP" "relay-bad-1@far.test, relay-bad-2@far.test" "Bad" "$HTML" "" "" 2)
refused relay_wrong_password relay-bad-1@far.test "$out"
REFUSED+=(relay-bad-2@far.test)
contains relay_wrong_password_warning_quotes_server "authentication failed" "$(grep 'Warning: ' <<<"$out")"

out=$(send relay-465 velmar.smtp_relay=relay.velmar.test:465 "${login[@]}" -- en "$SHOP" \
      "relay-465@far.test" "Relay 465" "$HTML" "" "" 2)
delivered relay_465_wrapper_mode relay-465@far.test "$out" "with ESMTPSA"
no_secret relay_465_transcript_hides_the_login "$out"

out=$(send relay-login velmar.smtp_relay=relay-login.velmar.test:587 "${login[@]}" -- en "$SHOP" \
      "relay-login@far.test" "Relay LOGIN" "$HTML" "" "" 2)
delivered relay_login_only relay-login@far.test "$out" "with ESMTPSA"
check relay_login_only_logged_in_with_login "LOGIN " "$(sasl_method relay-login)"
no_secret relay_login_only_transcript_hides_the_login "$out"

out=$(send relay-unreachable velmar.smtp_relay=relay.velmar.test:2626 "${login[@]}" -- en "$SHOP" \
      "relay-unreachable@far.test" "No relay" "$HTML" "" "" 0)
refused relay_unreachable relay-unreachable@far.test "$out"

# A relay that offers AUTH on a connection without TLS gets no login at all.
out=$(send relay-clear velmar.smtp_relay=relay-clear.velmar.test:587 "${login[@]}" -- en "$SHOP" \
      "relay-clear@far.test" "Relay in the clear" "$HTML" "" "" 2)
refused relay_without_tls relay-clear@far.test "$out"
clear_auth=$(grep ' relay-clear postfix/smtpd.* disconnect from' "$PF/maillog" | grep -o 'auth=[0-9/]*' | tr '\n' ' ')
check relay_without_tls_sends_no_login "" "$clear_auth"

# --- composed messages that strict receivers accept ---------------------------

out=$(send korean -- ko "상점 <shop@shop.test>" "김철수 <korean@tls.test>" "주문 확인" \
      "<p>주문해 주셔서 감사합니다.</p>" "주문해 주셔서 감사합니다. 합계 12,000원" "영수증 사본.txt" 0)
delivered korean_attachment_name korean@tls.test "$out"
parse_args=(korean "$OUT/korean.eml" "주문 확인" "합계 12,000원" "영수증 사본.txt")

long_name="똠방각하 햏 아주 긴 첨부 파일 이름은 여러 줄로 나뉘어 갑니다 — 2027년 1월 견적서.pdf"
out=$(send utf8 -- " UTF-8 " "똠 가게 <shop@shop.test>" "햏 <utf8@tls.test>" "똠과 햏: 주문 확인 (UTF-8)" \
      "<p>똠 햏 — 주문해 주셔서 감사합니다.</p>" "똠 햏 — 주문해 주셔서 감사합니다." "$long_name" 0)
delivered utf8_message utf8@tls.test "$out"
parse_args+=(utf8 "$OUT/utf8.eml" "똠과 햏: 주문 확인 (UTF-8)" "똠 햏 — 주문해 주셔서 감사합니다." "$long_name")

# --- DKIM, verified after Postfix passed the message on ------------------------

for key in rsa:rsa-sha256 ed:ed25519-sha256; do
    sel=${key%%:*}
    out=$(send "dkim-$sel" velmar.dkim_domain=sign.test velmar.dkim_selector="$sel" velmar.dkim_key="$T/dkim-$sel.pem" -- \
          utf-8 "똠 가게 <shop@sign.test>" "dkim-$sel@tls.test" "서명된 메일 $sel" "<p>똠 햏</p>" "" "첨부.bin" 0)
    delivered "dkim_$sel" "dkim-$sel@tls.test" "$out"
    if file=$(stored "dkim-$sel@tls.test"); then
        ip netns exec "$NS" "$PY" "$HERE/postfix_check.py" dkim "dkim_$sel" "$file" "${key#*:}" || FAILED=$((FAILED + 1))
    fi
done
# The records and the verifier themselves, with signatures of python3-dkim's own.
ip netns exec "$NS" "$PY" "$HERE/postfix_check.py" control control_dkim_rsa "$T/dkim-rsa.pem" rsa rsa-sha256 ||
    FAILED=$((FAILED + 1))
ip netns exec "$NS" "$PY" "$HERE/postfix_check.py" control control_dkim_ed "$T/dkim-ed.pem" ed ed25519-sha256 ||
    FAILED=$((FAILED + 1))

# --- every message as composed and as stored reads back without defect -----------

i=0
while [ $i -lt ${#parse_args[@]} ]; do
    "$PY" "$HERE/postfix_check.py" parse "composed_${parse_args[i]}" "${parse_args[@]:i+1:4}" || FAILED=$((FAILED + 1))
    i=$((i + 5))
done
for f in "$WORK"/sink/*.eml; do
    [ -f "$f" ] || continue
    rcpt=$(sed 's/.*"rcpt_tos": \["\([^"@]*\).*/\1/' "${f%.eml}.json")
    "$PY" "$HERE/postfix_check.py" parse "stored_${rcpt//-/_}" "$f" || FAILED=$((FAILED + 1))
done

# --- the queue drained; nothing refused got through ------------------------------

flush
deadline=$((SECONDS + 20))
while [ $SECONDS -lt $deadline ]; do
    queue=$(timeout 10 ip netns exec "$NS" postqueue -c "$PF/etc" -p 2>&1)
    [[ $queue == *"Mail queue is empty"* ]] && break
    sleep 0.2
done
contains queue_drained "Mail queue is empty" "$queue"
leaked=""
for r in "${REFUSED[@]}"; do
    grep -l "\"$r\"" "$WORK"/sink/*.json >/dev/null 2>&1 && leaked+="$r "
done
check refused_recipients_never_delivered "" "$leaked"

net_finish
