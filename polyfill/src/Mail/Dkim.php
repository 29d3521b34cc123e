<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Mail;

use Velmar\Polyfill\Files\Quiet;

/**
 * DKIM signatures of composed messages: relaxed/relaxed, rsa-sha256 through
 * ext-openssl, and ed25519-sha256 (the SHA-256 of the header data signed
 * by pure Ed25519) through ext-sodium. Both are deterministic, so the
 * signature is the extension's to the byte.
 */
final class Dkim
{
    private const SIGNED_FIELDS = ['from', 'to', 'subject', 'date', 'message-id', 'mime-version', 'content-type'];
    private const MAX_KEY_FILE = 64 * 1024;
    /** The fixed start of an Ed25519 private key in PKCS #8 DER, before its 32-byte seed. */
    private const ED25519_PREFIX = "\x30\x2e\x02\x01\x00\x30\x05\x06\x03\x2b\x65\x70\x04\x22\x04\x20";

    private function __construct()
    {
    }

    public static function validName(string $name): bool
    {
        if ($name === '' || \strlen($name) > 253) {
            return false;
        }
        foreach (explode('.', $name) as $label) {
            if ($label === '' || \strlen($label) > 63 || $label[0] === '-' || $label[\strlen($label) - 1] === '-'
                || strspn($label, 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_') !== \strlen($label)) {
                return false;
            }
        }
        return true;
    }

    /**
     * The key of the PEM file: ['rsa', resource] or ['ed25519', secret key],
     * or null with $error saying why.
     *
     * @return array{string, mixed}|null
     */
    public static function loadKey(string $path, ?string &$error): ?array
    {
        $where = $path;
        Quiet::on();
        try {
            if (!file_exists($path)) {
                $error = "DKIM key '" . $where . "' cannot be opened: No such file or directory";
                return null;
            }
            if (!is_readable($path)) {
                $error = "DKIM key '" . $where . "' cannot be opened: Permission denied";
                return null;
            }
            if (!is_file($path)) {
                $error = "DKIM key '" . $where . "' is not a regular file";
                return null;
            }
            clearstatcache(false, $path);
            if ((int) filesize($path) > self::MAX_KEY_FILE) {
                $error = "DKIM key '" . $where . "' is too large for a key file";
                return null;
            }
            $pem = file_get_contents($path);
            if ($pem === false) {
                $error = "DKIM key '" . $where . "' cannot be read: Input/output error";
                return null;
            }
            $unreadable = "DKIM key '" . $where . "' holds no PEM private key that can be read without a passphrase";
            $seed = self::ed25519Seed($pem);
            if ($seed !== null) {
                if (!\in_array('sodium', get_loaded_extensions(), true)) {
                    $error = "DKIM key '" . $where . "' is an Ed25519 key, which needs PHP's sodium extension";
                    return null;
                }
                return ['ed25519', sodium_crypto_sign_secretkey(sodium_crypto_sign_seed_keypair($seed))];
            }
            if (!\in_array('openssl', get_loaded_extensions(), true)) {
                $error = "DKIM key '" . $where . "' needs PHP's openssl extension";
                return null;
            }
            $key = openssl_pkey_get_private($pem, '');
            if ($key === false) {
                $error = $unreadable;
                return null;
            }
            $details = openssl_pkey_get_details($key);
            $type = \is_array($details) ? $details['type'] : -1;
            if ($type !== OPENSSL_KEYTYPE_RSA) {
                $name = match ($type) {
                    OPENSSL_KEYTYPE_DSA => 'DSA',
                    OPENSSL_KEYTYPE_DH => 'DH',
                    OPENSSL_KEYTYPE_EC => 'EC',
                    default => 'another kind of',
                };
                $error = "DKIM key '" . $where . "' is " . $name . ', not an RSA or Ed25519 key';
                return null;
            }
            if ($details['bits'] < 1024) {
                $error = "DKIM key '" . $where . "' has " . $details['bits']
                    . ' bits; RSA keys for DKIM need 1024 at least (2048 is usual)';
                return null;
            }
            return ['rsa', $key];
        } finally {
            Quiet::off();
        }
    }

    /** The 32-byte seed of an unencrypted Ed25519 PKCS #8 PEM key, or null for any other. */
    private static function ed25519Seed(string $pem): ?string
    {
        if (!preg_match('/-----BEGIN PRIVATE KEY-----\s*([A-Za-z0-9+\/=\s]+?)\s*-----END PRIVATE KEY-----/', $pem, $m)) {
            return null;
        }
        $der = base64_decode(preg_replace('/\s+/', '', $m[1]), true);
        if (!\is_string($der) || \strlen($der) < 48 || !str_starts_with($der, self::ED25519_PREFIX)) {
            return null;
        }
        return substr($der, 16, 32);
    }

    public static function relaxedBody(string $body): string
    {
        $out = preg_replace('/[ \t]+/', ' ', $body);
        $out = str_replace(" \r\n", "\r\n", $out);
        $out = preg_replace('/(?:\r\n)+$/D', '', $out);
        if (str_ends_with($out, ' ')) {
            $out = substr($out, 0, -1);
        }
        return $out === '' ? '' : $out . "\r\n";
    }

    public static function relaxedHeader(string $name, string $value): string
    {
        $name = strtolower(rtrim($name, " \t"));
        $value = trim(preg_replace('/[ \t]+/', ' ', str_replace(["\r", "\n"], '', $value)), ' ');
        return $name . ':' . $value . "\r\n";
    }

    /** @return list<array{string, string}> the header section's fields as name and value */
    private static function fields(string $header): array
    {
        $fields = [];
        $i = 0;
        $n = \strlen($header);
        while ($i < $n) {
            $end = $i;
            for (;;) {
                $crlf = strpos($header, "\r\n", $end);
                if ($crlf === false) {
                    $end = $n;
                    break;
                }
                $end = $crlf + 2;
                if ($end >= $n || ($header[$end] !== ' ' && $header[$end] !== "\t")) {
                    break;
                }
            }
            $field = substr($header, $i, $end - $i);
            $colon = strpos($field, ':');
            if ($colon !== false) {
                $value = substr($field, $colon + 1);
                if (str_ends_with($value, "\r\n")) {
                    $value = substr($value, 0, -2);
                }
                $fields[] = [substr($field, 0, $colon), $value];
            }
            $i = $end;
        }
        return $fields;
    }

    /**
     * The "DKIM-Signature: ..." field for the whole message, signed at $t;
     * "" with $error set when signing fails.
     *
     * @param array{string, mixed} $key
     */
    public static function field(string $message, string $domain, string $selector, array $key, int $t,
                                 ?string &$error): string
    {
        $end = strpos($message, "\r\n\r\n");
        $header = $end === false ? $message : substr($message, 0, $end + 2);
        $body = $end === false ? '' : substr($message, $end + 4);
        $bh = base64_encode(hash('sha256', self::relaxedBody($body), true));
        $fields = self::fields($header);
        $names = [];
        $data = '';
        foreach (self::SIGNED_FIELDS as $wanted) {
            $found = null;
            foreach ($fields as $f) {
                if (strcasecmp($f[0], $wanted) === 0) {
                    $found = $f;
                }
            }
            if ($found === null) {
                continue;
            }
            $names[] = $wanted;
            $data .= self::relaxedHeader($found[0], $found[1]);
        }
        $ed25519 = $key[0] === 'ed25519';
        $tags = ['v=1;', 'a=' . ($ed25519 ? 'ed25519-sha256' : 'rsa-sha256') . ';', 'c=relaxed/relaxed;',
            'd=' . $domain . ';', 's=' . $selector . ';', 't=' . $t . ';', 'bh=' . $bh . ';',
            'h=' . implode(':', $names) . ';', 'b='];
        $field = 'DKIM-Signature:';
        $column = \strlen($field);
        foreach ($tags as $tag) {
            if ($column + 1 + \strlen($tag) > 78) {
                $field .= "\r\n ";
                $column = 1;
            } else {
                $field .= ' ';
                ++$column;
            }
            $field .= $tag;
            $column += \strlen($tag);
        }
        $data .= substr(self::relaxedHeader('DKIM-Signature', substr($field, strpos($field, ':') + 1)), 0, -2);
        if ($ed25519) {
            $signature = sodium_crypto_sign_detached(hash('sha256', $data, true), $key[1]);
        } else {
            $signature = '';
            if (!openssl_sign($data, $signature, $key[1], OPENSSL_ALGO_SHA256) || $signature === '') {
                $error = 'DKIM signing failed in the crypto library';
                return '';
            }
        }
        $b = base64_encode($signature);
        $at = 0;
        $n = \strlen($b);
        while ($at < $n) {
            if ($column >= 78) {
                $field .= "\r\n ";
                $column = 1;
            }
            $take = min(78 - $column, $n - $at);
            $field .= substr($b, $at, $take);
            $column += $take;
            $at += $take;
        }
        return $field . "\r\n";
    }
}
