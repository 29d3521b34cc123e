<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Files;

use Velmar\Polyfill\Net\Resolver;

/**
 * readfile_lib's HTTP client: port 80 of the URL's host part, one request
 * line "GET url" and no headers, and the reply as it comes until the
 * server closes the connection.
 */
final class Fetch
{
    private const CONTROL = "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
        . "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f\x7f";

    private function __construct()
    {
    }

    /**
     * The reply's bytes; null for an empty reply (no warning) or a failure
     * (warned).
     */
    public static function fetch(string $function, string $url): ?string
    {
        $host = self::hostPart($url);
        $timeout = (float) ini_get('default_socket_timeout');
        $warning = null;
        Quiet::on();
        try {
            $reply = self::exchange($url, $host, $timeout, $warning);
        } finally {
            Quiet::off();
        }
        if ($warning !== null) {
            Report::warn($function, $warning);
        }
        return $reply;
    }

    private static function exchange(string $url, string $host, float $timeout, ?string &$warning): ?string
    {
        $stream = self::open($url, $host, $timeout, $warning);
        if ($stream === null) {
            return null;
        }
        $reply = '';
        $whole = self::receive($stream, $url, $warning, static function (string $chunk) use (&$reply): bool {
            $reply .= $chunk;
            return true;
        });
        fclose($stream);
        return $whole && $reply !== '' ? $reply : null;
    }

    /**
     * The reply written to $fileName, opened only once the connection
     * stands; reading stops once more than $bound bytes came (0: no bound).
     * 'whole', 'failed' (warned, or a cut transfer), 'over' (the bound
     * passed, not warned) or 'cannot create' (the file could not be opened).
     */
    public static function toFile(string $url, string $fileName, int $bound, ?string &$warning): string
    {
        $timeout = (float) ini_get('default_socket_timeout');
        Quiet::on();
        try {
            $stream = self::open($url, self::hostPart($url), $timeout, $warning);
            if ($stream === null) {
                return 'failed';
            }
            $out = $fileName === '' || str_contains($fileName, "\0") ? false : fopen($fileName, 'wb');
            if ($out === false) {
                fclose($stream);
                return 'cannot create';
            }
            $written = true;
            $over = false;
            $total = 0;
            $whole = self::receive($stream, $url, $warning,
                static function (string $chunk) use ($out, &$written, &$over, &$total, $bound): bool {
                    $written = fwrite($out, $chunk) === \strlen($chunk);
                    $total += \strlen($chunk);
                    $over = $bound !== 0 && $total > $bound;
                    return $written && !$over;
                });
            fclose($stream);
            $closed = fclose($out);
            if ($whole && (!$written || !$closed)) {
                $warning = 'Error writing to file ' . $fileName;
                return 'failed';
            }
            if (!$whole) {
                return 'failed';
            }
            return $over ? 'over' : 'whole';
        } finally {
            Quiet::off();
        }
    }

    /** @return resource|null the connection with the request sent, or null with $warning set */
    private static function open(string $url, string $host, float $timeout, ?string &$warning)
    {
        if (strcspn($url, self::CONTROL) !== \strlen($url)) {
            $warning = 'URL holds a control character; nothing was fetched';
            return null;
        }
        // The lookup too ends within the time limit, whatever the name servers do.
        $address = self::ipv4($host, Resolver::until($timeout > 0 ? $timeout * 1000 : -1));
        if ($address === null) {
            $warning = 'host name "' . $host . "\" not found\n";
            return null;
        }
        $stream = stream_socket_client('tcp://' . $address . ':80', $errno, $errstr,
            $timeout > 0 ? $timeout : 86400.0 * 365);
        if ($stream === false) {
            $warning = 'Failed connect ' . $url . "\n";
            return null;
        }
        if ($timeout > 0) {
            $whole = (int) $timeout;
            stream_set_timeout($stream, $whole, (int) (($timeout - $whole) * 1e6));
        }
        $line = 'GET ' . $url . "\r\n";
        $sent = fwrite($stream, $line);
        if ($sent !== \strlen($line) && stream_get_meta_data($stream)['timed_out']) {
            $warning = 'Timed out sending the request to ' . $url;
            fclose($stream);
            return null;
        }
        return $stream;
    }

    /**
     * Reads until the server closes, handing each chunk to $sink (false
     * from it stops the reading, no warning); false on a time-out, or on a
     * receive error once data began (both warned). A receive error before
     * any data is an empty reply.
     *
     * The socket is read with stream_socket_recvfrom after a wait of its
     * own: fread and feof take a reset connection for an orderly close,
     * and a document cut off by a reset would pass for the whole of it.
     *
     * @param resource $stream
     */
    private static function receive($stream, string $url, ?string &$warning, \Closure $sink): bool
    {
        $limit = (float) ini_get('default_socket_timeout');
        $total = 0;
        for (;;) {
            // Each wait for more has the whole limit: a long document that
            // keeps coming is not cut off.
            $ready = self::waitReadable($stream, $limit);
            if ($ready === false) {
                $warning = 'Timed out waiting for data from ' . $url;
                return false;
            }
            $chunk = $ready ? stream_socket_recvfrom($stream, 65536) : false;
            if ($chunk === '') {
                return true;
            }
            if ($chunk === false) {
                if ($total === 0) {
                    return true;
                }
                $warning = 'Transfer from ' . $url . ' was cut off';
                return false;
            }
            $total += \strlen($chunk);
            if (!$sink($chunk)) {
                return true;
            }
        }
    }

    /**
     * Whether the socket turned readable within $limit seconds (none when
     * not positive); a wait cut short by a signal goes on with the time
     * left. null when the socket cannot be watched at all.
     *
     * @param resource $stream
     */
    private static function waitReadable($stream, float $limit): ?bool
    {
        // A limit of years is as good as none, held where the clock's
        // arithmetic cannot overflow.
        $end = $limit > 0 ? hrtime(true) + (int) round(min($limit, 1e9) * 1e9) : null;
        for ($tries = 0; $tries < 1000; ++$tries) {
            $read = [$stream];
            $write = $except = null;
            if ($end === null) {
                $n = stream_select($read, $write, $except, null);
            } else {
                $left = max(0, $end - hrtime(true));
                $n = stream_select($read, $write, $except, intdiv($left, 1000000000), intdiv($left % 1000000000, 1000));
            }
            if ($n !== false) {
                return $n > 0;
            }
            if ($end !== null && hrtime(true) >= $end) {
                return false;
            }
        }
        return null;
    }

    /** The text after "http://" up to the first "/", a colon and port included. */
    public static function hostPart(string $url): string
    {
        $rest = \strlen($url) > 7 ? substr($url, 7) : '';
        $slash = strpos($rest, '/');
        return $slash === false ? $rest : substr($rest, 0, $slash);
    }

    /**
     * The first IPv4 address of a host name as dotted text, or of an
     * address in any form the C library's inet_aton reads ("127.1",
     * "0x7f.0.0.1", "2130706433"); null when there is none by $end (a
     * point on hrtime's clock, null for none).
     */
    public static function ipv4(string $host, ?int $end = null): ?string
    {
        if ($host === '' || str_contains($host, "\0")) {
            return null;
        }
        if (strpbrk($host, " \t\r\n\v\f") === false) {
            $dotted = self::inetAton($host);
            if ($dotted !== null) {
                return $dotted;
            }
        }
        $resolver = Resolver::system();
        if ($resolver !== null) {
            return $resolver->ipv4($host, $end);
        }
        // Where the polyfill may not read the resolver's files itself,
        // PHP's own lookup, which the system resolver's time-outs bound.
        if (\strlen($host) > 255) {
            return null;
        }
        $found = gethostbynamel($host);
        return \is_array($found) && $found !== [] ? $found[0] : null;
    }

    /** inet_aton's reading of an address: one to four parts, each decimal, octal or hexadecimal. */
    public static function inetAton(string $text): ?string
    {
        // inet_aton stops at the first blank and takes what comes before it.
        $parts = explode('.', $text);
        if (\count($parts) > 4) {
            return null;
        }
        $values = [];
        foreach ($parts as $part) {
            if (preg_match('/^(?:0[xX]([0-9a-fA-F]+)|(0[0-7]*)|([1-9][0-9]*))$/D', $part, $m) !== 1) {
                return null;
            }
            if (isset($m[3]) && $m[3] !== '') {
                $digits = $m[3];
                if (\strlen($digits) > 10) {
                    return null;
                }
                $v = (int) $digits;
            } elseif (isset($m[2]) && $m[2] !== '') {
                if (\strlen(ltrim($m[2], '0')) > 11) {
                    return null;
                }
                $v = octdec($m[2]);
            } else {
                $hex = ltrim($m[1], '0');
                if (\strlen($hex) > 8) {
                    return null;
                }
                $v = $hex === '' ? 0 : hexdec($hex);
            }
            $values[] = (int) $v;
        }
        $last = array_pop($values);
        $count = \count($values);
        foreach ($values as $v) {
            if ($v > 255) {
                return null;
            }
        }
        if ($last >= 1 << (8 * (4 - $count))) {
            return null;
        }
        $number = $last;
        foreach ($values as $i => $v) {
            $number |= $v << (8 * (3 - $i));
        }
        return long2ip($number);
    }
}
