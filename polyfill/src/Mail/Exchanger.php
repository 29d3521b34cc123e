<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Mail;

use Velmar\Polyfill\Files\Quiet;
use Velmar\Polyfill\Net\Resolver;
use Velmar\Polyfill\Net\Wire;

/**
 * Which host receives the mail of an address: the mail exchanger of its
 * domain with the lowest preference, from the resolver's MX records, or
 * the domain itself when there is none.
 */
final class Exchanger
{
    private function __construct()
    {
    }

    /** The text after the last "@", or the whole address. */
    public static function domain(string $address): string
    {
        $at = strrpos($address, '@');
        return $at === false ? $address : substr($address, $at + 1);
    }

    /**
     * The exchanger for an address, the lookups bounded by $end (a point
     * on hrtime's clock, null for none): the domain itself when the
     * lookup finds no usable MX record.
     */
    public static function find(string $address, ?int $end = null): string
    {
        $domain = self::domain($address);
        // An empty name would ask for the root's exchangers, and the
        // resolver would read a name holding a NUL byte only up to it.
        if ($domain === '' || str_contains($domain, "\0")) {
            return $domain;
        }
        $resolver = Resolver::system();
        if ($resolver === null) {
            return self::findByPhp($domain);
        }
        $reply = $resolver->mx($domain, $end);
        if ($reply === null) {
            return $domain;
        }
        $best = self::best($reply);
        return $best === '' ? $domain : $best;
    }

    /**
     * The exchanger of lowest preference in a reply, as the C library's
     * resolver functions read a reply: the MX records of the answer,
     * authority and additional sections, as many as their counts say and
     * up to the first that does not frame; a record whose names do not
     * expand, or whose exchanger runs past its data, is passed over. An
     * exchanger written as the root name counts as none: the next record
     * takes its place whatever its preference. "" when there is none.
     */
    public static function best(string $reply): string
    {
        $length = \strlen($reply);
        if ($length < Wire::HEADER) {
            return '';
        }
        $pos = Wire::HEADER;
        $questions = Wire::u16($reply, 4);
        for ($i = 0; $i < $questions; ++$i) {
            $name = self::skipName($reply, $pos, $length);
            if ($name < 0 || $length - $pos < $name + 4) {
                return '';
            }
            $pos += $name + 4;
        }
        $first = $pos;
        $counted = Wire::u16($reply, 6) + Wire::u16($reply, 8) + Wire::u16($reply, 10);
        $records = 0;
        for (; $records < $counted; ++$records) {
            $owner = self::skipName($reply, $pos, $length);
            if ($owner < 0 || $length - ($pos + $owner) < 10) {
                break;
            }
            $dataLength = Wire::u16($reply, $pos + $owner + 8);
            if ($length - ($pos + $owner) - 10 < $dataLength) {
                break;
            }
            $pos += $owner + 10 + $dataLength;
        }
        $end = $pos;

        $best = '';
        $bestPreference = 0;
        $pos = $first;
        for ($r = 0; $r < $records; ++$r) {
            $owner = $pos;
            $pos += self::skipName($reply, $pos, $end);
            $type = Wire::u16($reply, $pos);
            $dataLength = Wire::u16($reply, $pos + 8);
            $data = $pos + 10;
            $pos = $data + $dataLength;
            if ($type !== Wire::TYPE_MX || self::expand($reply, $end, $owner, $used) === null || $dataLength < 2) {
                continue;
            }
            $name = self::expand($reply, $end, $data + 2, $used);
            if ($name === null || $used > $dataLength - 2) {
                continue;
            }
            $preference = Wire::u16($reply, $data);
            if ($best === '' || $preference < $bestPreference) {
                $best = $name;
                $bestPreference = $preference;
            }
        }
        return $best;
    }

    /**
     * The length of the name at $pos as the C library skips one: labels up
     * to the root's or a pointer (not followed), -1 for a label of an
     * unknown kind or one that runs past $end.
     */
    private static function skipName(string $m, int $pos, int $end): int
    {
        $at = $pos;
        while ($at < $end) {
            $n = \ord($m[$at++]);
            if ($n === 0) {
                break;
            }
            if (($n & 0xC0) === 0) {
                $at += $n;
                continue;
            }
            if (($n & 0xC0) === 0xC0) {
                ++$at;
                break;
            }
            return -1;
        }
        return $at > $end ? -1 : $at - $pos;
    }

    /**
     * The name at $pos as text, as the C library expands one: pointers to
     * anywhere before $end, a loop of them ended by counting the bytes
     * looked at against the message's size; no more than 255 bytes of
     * labels; a dot, a backslash and the characters zone files reserve
     * escaped with a backslash, other bytes outside printable ASCII as
     * "\DDD"; the root as "". $used: the bytes the name takes where it
     * stands. null where it does not expand.
     */
    private static function expand(string $m, int $end, int $pos, ?int &$used): ?string
    {
        $used = -1;
        if ($pos < 0 || $pos >= $end) {
            return null;
        }
        $labels = [];
        $size = 0;
        $checked = 0;
        $at = $pos;
        for (;;) {
            if ($at >= $end) {
                return null;
            }
            $n = \ord($m[$at++]);
            if ($n === 0) {
                break;
            }
            if (($n & 0xC0) === 0) {
                if ($n >= 255 - $size || $n >= $end - $at) {
                    return null;
                }
                $checked += $n + 1;
                $labels[] = substr($m, $at, $n);
                $size += $n + 1;
                $at += $n;
                continue;
            }
            if (($n & 0xC0) !== 0xC0 || $at >= $end) {
                return null;
            }
            if ($used < 0) {
                $used = $at - $pos + 1;
            }
            $target = (($n & 0x3F) << 8) | \ord($m[$at]);
            if ($target >= $end) {
                return null;
            }
            $at = $target;
            $checked += 2;
            if ($checked >= $end) {
                return null;
            }
        }
        if ($used < 0) {
            $used = $at - $pos;
        }
        $text = [];
        foreach ($labels as $label) {
            $out = '';
            $bytes = \strlen($label);
            for ($i = 0; $i < $bytes; ++$i) {
                $c = \ord($label[$i]);
                if (str_contains('".;\\()@$', $label[$i])) {
                    $out .= '\\' . $label[$i];
                } elseif ($c > 0x20 && $c < 0x7F) {
                    $out .= $label[$i];
                } else {
                    $out .= \sprintf('\\%03d', $c);
                }
            }
            $text[] = $out;
        }
        return implode('.', $text);
    }

    /** Where the polyfill cannot ask the name servers itself: PHP's own lookup. */
    private static function findByPhp(string $domain): string
    {
        Quiet::on();
        $records = \strlen($domain) <= 255 ? dns_get_record($domain, DNS_MX) : false;
        Quiet::off();
        if (!\is_array($records)) {
            return $domain;
        }
        $best = '';
        $bestPreference = 0;
        foreach ($records as $record) {
            if (($record['type'] ?? '') !== 'MX') {
                continue;
            }
            $name = rtrim((string) ($record['target'] ?? ''), '.');
            $preference = (int) ($record['pri'] ?? 0);
            if ($best === '' || $preference < $bestPreference) {
                $best = $name;
                $bestPreference = $preference;
            }
        }
        return $best === '' ? $domain : $best;
    }

    /**
     * The official name of a host, as the resolver gives it: the name its
     * hosts line starts with, or the last alias the name servers lead it
     * through, or the name that found it; null when it is not found by the
     * deadline.
     */
    public static function canonicalName(string $host, ?int $end = null): ?string
    {
        if ($host === '' || str_contains($host, "\0")) {
            return null;
        }
        $resolver = Resolver::system();
        return $resolver !== null ? $resolver->canonical($host, $end) : self::canonicalByPhp($host);
    }

    /**
     * Where the polyfill cannot ask the name servers itself: the first
     * name of the hosts file's line that lists the host, else the owner of
     * the address record PHP's lookup finds.
     */
    private static function canonicalByPhp(string $host): ?string
    {
        Quiet::on();
        $hosts = is_readable('/etc/hosts') ? file('/etc/hosts', FILE_IGNORE_NEW_LINES) : false;
        Quiet::off();
        foreach (\is_array($hosts) ? $hosts : [] as $line) {
            $cut = strpos($line, '#');
            if ($cut !== false) {
                $line = substr($line, 0, $cut);
            }
            $fields = preg_split('/[ \t]+/', trim($line), -1, PREG_SPLIT_NO_EMPTY) ?: [];
            if (\count($fields) < 2 || filter_var($fields[0], FILTER_VALIDATE_IP, FILTER_FLAG_IPV4) === false) {
                continue;
            }
            $names = \array_slice($fields, 1);
            foreach ($names as $name) {
                if (strcasecmp($name, $host) === 0) {
                    return $names[0];
                }
            }
        }
        Quiet::on();
        $records = dns_get_record($host, DNS_A);
        Quiet::off();
        if (!\is_array($records)) {
            return null;
        }
        $found = null;
        foreach ($records as $record) {
            if (($record['type'] ?? '') === 'A' && isset($record['host'])) {
                $found = (string) $record['host'];
            }
        }
        return $found;
    }
}
