<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Mail;

/**
 * One SMTP connection: whole replies (lines up to one whose fourth byte is
 * no "-") within a time limit, commands sent whole, and STARTTLS.
 */
final class Connection
{
    private const MAX_REPLY_BYTES = 64 * 1024;

    /** @var resource|null */
    private $stream = null;
    private string $held = '';
    private string $tlsVersion = '';
    private string $tlsCipher = '';

    /** Connects within $limit seconds (negative: no limit). */
    public function connect(string $address, int $port, float $limit): bool
    {
        $this->close();
        $stream = stream_socket_client('tcp://' . $address . ':' . $port, $errno, $errstr,
            $limit >= 0 ? $limit : 86400.0 * 365);
        if ($stream === false) {
            return false;
        }
        $this->stream = $stream;
        return true;
    }

    public function close(): void
    {
        if ($this->stream !== null) {
            fclose($this->stream);
        }
        $this->stream = null;
        $this->held = '';
    }

    private static function now(): float
    {
        return hrtime(true) / 1e9;
    }

    private function waitUpTo(float $deadline): bool
    {
        if ($deadline < 0) {
            stream_set_timeout($this->stream, 86400 * 365);
            return true;
        }
        $left = $deadline - self::now();
        if ($left <= 0) {
            return false;
        }
        $whole = (int) $left;
        stream_set_timeout($this->stream, $whole, max(1000, (int) (($left - $whole) * 1e6)));
        return true;
    }

    public function sendAll(string $data, float $limit): bool
    {
        if ($this->stream === null) {
            return false;
        }
        $deadline = $limit >= 0 ? self::now() + $limit : -1.0;
        while ($data !== '') {
            if (!$this->waitUpTo($deadline)) {
                return false;
            }
            $n = fwrite($this->stream, $data);
            if ($n === false || ($n === 0 && stream_get_meta_data($this->stream)['timed_out'])) {
                return false;
            }
            if ($n === 0 && feof($this->stream)) {
                return false;
            }
            $data = (string) substr($data, $n);
        }
        return true;
    }

    /** The end of the first whole reply in $text, or null. */
    private static function replyEnd(string $text): ?int
    {
        $start = 0;
        for (;;) {
            $lf = strpos($text, "\n", $start);
            if ($lf === false) {
                return null;
            }
            if ($lf - $start < 4 || $text[$start + 3] !== '-') {
                return $lf + 1;
            }
            $start = $lf + 1;
        }
    }

    /** One whole reply within $limit seconds; false with what came when none did. */
    public function readReply(float $limit, ?string &$received): bool
    {
        $deadline = $limit >= 0 ? self::now() + $limit : -1.0;
        for (;;) {
            $end = self::replyEnd($this->held);
            if ($end !== null) {
                $received = substr($this->held, 0, $end);
                $this->held = (string) substr($this->held, $end);
                return true;
            }
            if ($this->stream === null || \strlen($this->held) > self::MAX_REPLY_BYTES) {
                break;
            }
            if (!$this->waitUpTo($deadline)) {
                break;
            }
            $chunk = fread($this->stream, 4096);
            if (\is_string($chunk) && $chunk !== '') {
                $this->held .= $chunk;
                continue;
            }
            if (stream_get_meta_data($this->stream)['timed_out']) {
                break;
            }
            if ($chunk === false || feof($this->stream)) {
                $received = $this->held;
                $this->held = '';
                return $received !== '';
            }
        }
        $received = $this->held;
        $this->held = '';
        return false;
    }

    /** The handshake; false with $error set (and the connection closed) when it fails. */
    public function startTls(string $host, bool $verify, string $cafile, float $limit, ?string &$error): bool
    {
        $this->held = '';
        if ($this->stream === null) {
            $error = 'no connection to begin TLS on';
            return false;
        }
        if ($verify && $host === '') {
            $error = 'no server name to check the certificate against';
            $this->close();
            return false;
        }
        if ($verify && $cafile !== '') {
            $fault = self::caFileFault($cafile);
            if ($fault !== null) {
                $error = $fault;
                $this->close();
                return false;
            }
        }
        $options = [
            'verify_peer' => $verify,
            'verify_peer_name' => $verify,
            'allow_self_signed' => !$verify,
            'SNI_enabled' => filter_var($host, FILTER_VALIDATE_IP) === false && $host !== '',
            'peer_name' => $host,
            'capture_peer_cert' => false,
        ];
        if ($verify && $cafile !== '') {
            $options['cafile'] = $cafile;
        }
        if (\function_exists('stream_context_set_options')) {
            stream_context_set_options($this->stream, ['ssl' => $options]);
        } else {
            stream_context_set_option($this->stream, ['ssl' => $options]);
        }
        $this->waitUpTo($limit >= 0 ? self::now() + $limit : -1.0);
        $seen = [];
        set_error_handler(static function (int $type, string $message) use (&$seen): bool {
            $seen[] = $message;
            return true;
        });
        try {
            $done = stream_socket_enable_crypto($this->stream, true,
                STREAM_CRYPTO_METHOD_TLSv1_2_CLIENT | STREAM_CRYPTO_METHOD_TLSv1_3_CLIENT);
        } finally {
            restore_error_handler();
        }
        if ($done !== true) {
            $error = self::tlsError($seen, $host);
            $this->close();
            return false;
        }
        $crypto = stream_get_meta_data($this->stream)['crypto'] ?? [];
        $this->tlsVersion = (string) ($crypto['protocol'] ?? '');
        $this->tlsCipher = (string) ($crypto['cipher_name'] ?? '');
        return true;
    }

    /** Why a CA file cannot serve, or null when it holds a certificate. */
    private static function caFileFault(string $cafile): ?string
    {
        if (str_contains($cafile, "\0") || !file_exists($cafile)) {
            return 'the CA file ' . $cafile . ' cannot be read: No such file or directory';
        }
        if (!is_dir($cafile) && !is_readable($cafile)) {
            return 'the CA file ' . $cafile . ' cannot be read: Permission denied';
        }
        $text = is_dir($cafile) ? '' : (string) file_get_contents($cafile);
        if (\in_array('openssl', get_loaded_extensions(), true)
            && preg_match_all('/-----BEGIN (?:TRUSTED )?CERTIFICATE-----.*?-----END (?:TRUSTED )?CERTIFICATE-----/s', $text, $m)) {
            foreach ($m[0] as $pem) {
                if (openssl_x509_read($pem) !== false) {
                    return null;
                }
            }
        }
        return 'the CA file ' . $cafile . ' holds no usable certificate';
    }

    /** @param list<string> $seen PHP's messages of a failed handshake */
    private static function tlsError(array $seen, string $host): string
    {
        $text = implode(' ', array_map(static fn (string $m): string => preg_replace('/^\w+\(\): /', '', $m), $seen));
        if (str_contains($text, 'did not match expected')) {
            return "the server's certificate does not name " . $host;
        }
        if (preg_match('/certificate verify failed/i', $text)) {
            return 'certificate verify failed';
        }
        $text = trim(preg_replace('/\s+/', ' ', $text));
        return 'TLS handshake failed: ' . ($text === '' ? 'the server closed the connection' : $text);
    }

    public function tlsVersion(): string
    {
        return $this->tlsVersion;
    }

    public function tlsCipher(): string
    {
        return $this->tlsCipher;
    }
}
