<?php

declare(strict_types=1);

namespace Velmar\Polyfill;

use Velmar\Polyfill\Client\Address;
use Velmar\Polyfill\Client\Agent;
use Velmar\Polyfill\Client\Microtime;
use Velmar\Polyfill\Html\Arguments;
use Velmar\Polyfill\Html\Patterns;

/**
 * Client information: browser, platform and language, the client's
 * address behind proxies and its host name, elapsed time.
 */
final class Client
{
    private function __construct()
    {
    }

    /** Arguments are accepted and ignored. */
    public static function agentinfo_lib(mixed ...$args): array
    {
        $agent = (string) Host::requestValue('HTTP_USER_AGENT');
        $patterns = Patterns::enter();
        try {
            return Agent::info($agent);
        } finally {
            Patterns::leave($patterns);
        }
    }

    public static function get_hostname_lib(mixed ...$args): string|false|null
    {
        $count = \count($args);
        if ($count < 1 || $count > 2) {
            return Host::wrongCount('get_hostname_lib');
        }
        // The address is read before the flag, as the extension reads them.
        $address = null;
        if (\is_int($args[0]) && ($count === 1 || \is_string($args[1]))) {
            $resolve = $args[0] !== 0;
            $address = $args[1] ?? null;
        } else {
            $converted = new Arguments($count === 1 ? [$args[0]] : [$args[1], $args[0]], $count === 1 ? 'i' : 'si');
            if ($count === 1) {
                [$flag] = $converted->values;
            } else {
                [$address, $flag] = $converted->values;
            }
            $resolve = $flag !== 0;
        }
        if ($address !== null) {
            if ($address === '') {
                Host::warn('get_hostname_lib', 'address is null value');
                return false;
            }
            $text = $address;
        } else {
            $text = Address::client();
        }
        if (!$resolve || $text === '') {
            return $text;
        }
        $bytes = Address::parseIpv4($text);
        if ($bytes === null) {
            return $text;
        }
        return Address::reverseLookup($bytes) ?? $text;
    }

    public static function get_microtime_lib(mixed ...$args): string|false|null
    {
        if (\count($args) !== 2) {
            return Host::wrongCount('get_microtime_lib');
        }
        if (\is_string($args[0]) && \is_string($args[1])) {
            [$start, $end] = $args;
        } else {
            $converted = new Arguments($args, 'ss');
            [$start, $end] = $converted->values;
        }
        return Microtime::elapsed($start, $end) ?? false;
    }
}
