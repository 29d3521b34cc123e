<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Mail;

use Velmar\Polyfill\Files\Quiet;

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

    public static function find(string $address): string
    {
        $domain = self::domain($address);
        if ($domain === '' || str_contains($domain, "\0")) {
            return $domain;
        }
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
            // An exchanger written as the root name counts as none: the next
            // record takes its place whatever its preference.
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
     * The official name of a host: the first name of the hosts file's line
     * that lists it, else the owner of the address record the resolver
     * finds; null when neither knows it.
     */
    public static function canonicalName(string $host): ?string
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
