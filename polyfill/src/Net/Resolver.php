<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Net;

use Velmar\Polyfill\Files\Quiet;

/**
 * Host and mail exchanger lookups that end by a deadline whatever the name
 * servers do, as the extension's are: PHP's gethostbynamel and
 * dns_get_record wait as long as the system resolver's own time-outs say,
 * which default_socket_timeout does not shorten. So the lookups here ask
 * the name servers themselves, over UDP and over TCP for a reply cut short,
 * reading the same files the extension's resolver library reads, as it
 * reads them: /etc/resolv.conf (nameserver, search and domain, options
 * ndots, retrans, retry and rotate; LOCALDOMAIN and RES_OPTIONS before
 * it), /etc/hosts, and the order of the two from resolv.conf's "lookup" or
 * nsswitch.conf's "hosts:" line (files and dns; other sources are not
 * asked, by the extension either).
 *
 * A deadline is a point on hrtime's clock in nanoseconds, null for none.
 */
final class Resolver
{
    private const RESOLV_CONF = '/etc/resolv.conf';
    private const HOSTS = '/etc/hosts';
    private const NSSWITCH = '/etc/nsswitch.conf';
    private const HOST_CONF = '/etc/host.conf';
    // Replies over UDP larger than this are taken as cut short, as the
    // resolver library takes them: it sends no EDNS and asks again over TCP.
    private const UDP_LARGEST = 512;
    // Datagrams read while one try waits: a flood of stray replies ends the
    // try rather than hold the call.
    private const DATAGRAMS_PER_TRY = 64;

    /**
     * @param list<string> $servers host parts for udp:// and tcp:// ("1.2.3.4", "[::1]")
     * @param list<string> $search
     */
    private function __construct(
        private array $servers,
        private array $search,
        private int $ndots,
        private int $timeoutMs,
        private int $attempts,
        private bool $rotate,
        private string $lookups,
        private ?string $hosts,
    ) {
    }

    /**
     * The system's configuration, read afresh (a network namespace's own
     * files are the ones a process in it sees); null where PHP may not read
     * it (open_basedir) or cannot open a socket, and the caller asks PHP's
     * own functions instead.
     */
    public static function system(): ?self
    {
        if (!\function_exists('stream_socket_client') || !\function_exists('stream_socket_recvfrom')) {
            return null;
        }
        $restricted = (string) ini_get('open_basedir') !== '';
        Quiet::on();
        try {
            $conf = @file_get_contents(self::RESOLV_CONF);
            $hosts = @file_get_contents(self::HOSTS);
            $nsswitch = @file_get_contents(self::NSSWITCH);
            $hostConf = $nsswitch === false ? @file_get_contents(self::HOST_CONF) : false;
        } finally {
            Quiet::off();
        }
        if ($restricted && ($conf === false || $hosts === false)) {
            return null;
        }
        return self::configured($conf === false ? '' : $conf, $hosts === false ? null : $hosts,
            $nsswitch === false ? null : $nsswitch, $hostConf === false ? null : $hostConf,
            getenv('LOCALDOMAIN'), getenv('RES_OPTIONS'));
    }

    /** A resolver of the given files' texts (null: the file is not there). */
    public static function configured(string $conf, ?string $hosts, ?string $nsswitch, ?string $hostConf,
        string|false $localDomain = false, string|false $resOptions = false): self
    {
        $servers = [];
        $search = null;
        $lookups = null;
        $options = ['ndots' => null, 'timeout' => null, 'attempts' => null, 'rotate' => false];
        // The environment's values come first; the file's fill only what
        // they leave unset.
        if ($localDomain !== false && trim($localDomain) !== '') {
            $search = self::words($localDomain);
        }
        if ($resOptions !== false) {
            self::options($resOptions, $options);
        }
        foreach (explode("\n", $conf) as $line) {
            $line = self::uncomment($line);
            $words = self::words($line);
            if ($words === []) {
                continue;
            }
            $rest = \array_slice($words, 1);
            switch ($words[0]) {
                case 'nameserver':
                    if (isset($rest[0])) {
                        $server = self::serverHost($rest[0]);
                        if ($server !== null) {
                            $servers[] = $server;
                        }
                    }
                    break;
                case 'domain':
                    if ($localDomain === false && isset($rest[0])) {
                        $search = [$rest[0]];
                    }
                    break;
                case 'search':
                    if ($localDomain === false) {
                        $search = $rest;
                    }
                    break;
                case 'options':
                    self::options(implode(' ', $rest), $options);
                    break;
                case 'lookup':
                    $lookups ??= self::order($rest, ['bind' => 'b', 'file' => 'f']);
                    break;
            }
        }
        if ($lookups === null && $nsswitch !== null) {
            foreach (explode("\n", $nsswitch) as $line) {
                $words = self::words(self::uncomment($line));
                if (($words[0] ?? '') === 'hosts:') {
                    $lookups = self::order(\array_slice($words, 1), ['dns' => 'b', 'resolve' => 'b', 'files' => 'f']);
                }
            }
        }
        if ($lookups === null && $hostConf !== null) {
            foreach (explode("\n", $hostConf) as $line) {
                $words = self::words(str_replace(',', ' ', self::uncomment($line)));
                if (($words[0] ?? '') === 'order') {
                    $lookups = self::order(\array_slice($words, 1), ['bind' => 'b', 'hosts' => 'f']);
                }
            }
        }
        if ($search === null) {
            // No search list: the domain of this host's own name, if it has one.
            $self = gethostname();
            $dot = \is_string($self) ? strpos($self, '.') : false;
            $search = $dot !== false && $dot + 1 < \strlen($self) ? [substr($self, $dot + 1)] : [];
        }
        return new self($servers === [] ? ['127.0.0.1'] : $servers, $search, $options['ndots'] ?? 1,
            $options['timeout'] ?? 5000, $options['attempts'] ?? 4, $options['rotate'], $lookups ?? 'fb', $hosts);
    }

    /**
     * The end of a limit in milliseconds from now; null for none (negative
     * or not a number). A limit of years is as good as none, and held
     * where the clock's arithmetic cannot overflow.
     */
    public static function until(float $limitMs): ?int
    {
        if (!($limitMs >= 0)) {
            return null;
        }
        return hrtime(true) + (int) round(min($limitMs, 1e12)) * 1000000;
    }

    // ---- what the callers ask --------------------------------------------------------

    /** The first IPv4 address of a host name, dotted; null when none is found by the deadline. */
    public function ipv4(string $host, ?int $end): ?string
    {
        foreach (str_split($this->lookups) as $source) {
            if ($source === 'f') {
                $found = $this->hostsFile($host, false);
                if ($found['addresses'] !== []) {
                    return inet_ntop(self::sorted($found['addresses'])[0]) ?: null;
                }
                if (self::isLocalhost($host)) {
                    return '127.0.0.1';
                }
                continue;
            }
            foreach ($this->candidates($host) as $labels) {
                if ($labels === null) {
                    return null;
                }
                [$status, $reply] = $this->query($labels, Wire::TYPE_A, $end);
                if ($status === 'ok') {
                    $answer = Wire::addressAnswer($reply, Wire::TYPE_A);
                    if ($answer === null) {
                        return null;
                    }
                    if ($answer['addresses'] !== []) {
                        return inet_ntop(self::sorted($answer['addresses'])[0]) ?: null;
                    }
                    if ($answer['any']) {
                        return null;  // an alias and no address: the lookup is over, with none
                    }
                } elseif ($status === 'failed') {
                    return null;
                }
            }
        }
        return null;
    }

    /**
     * The whole reply to a query for a domain's MX records, under the
     * search rules; null when there is none with an answer by the deadline.
     */
    public function mx(string $domain, ?int $end): ?string
    {
        foreach ($this->candidates($domain) as $labels) {
            if ($labels === null) {
                return null;
            }
            [$status, $reply] = $this->query($labels, Wire::TYPE_MX, $end);
            if ($status === 'ok') {
                return $reply;
            }
            if ($status === 'failed') {
                return null;
            }
        }
        return null;
    }

    /**
     * The official name of a host: the name its hosts line starts with,
     * or the last alias the name servers lead it through, or the name that
     * found it; null when it is not found by the deadline.
     */
    public function canonical(string $host, ?int $end): ?string
    {
        foreach (str_split($this->lookups) as $source) {
            if ($source === 'f') {
                $found = $this->hostsFile($host, true);
                if ($found['addresses'] !== []) {
                    return $found['canonical'];
                }
                if (self::isLocalhost($host)) {
                    return $host;
                }
                continue;
            }
            foreach ($this->candidates($host) as $labels) {
                if ($labels === null) {
                    return null;
                }
                $any = false;
                $alias = null;
                foreach ([Wire::TYPE_A, Wire::TYPE_AAAA] as $type) {
                    [$status, $reply] = $this->query($labels, $type, $end);
                    if ($status === 'ok') {
                        $answer = Wire::addressAnswer($reply, $type);
                        if ($answer === null) {
                            return null;
                        }
                        $any = $any || $answer['any'];
                        if ($answer['aliases'] !== []) {
                            $alias = end($answer['aliases']);
                        }
                    } elseif ($status === 'failed') {
                        return null;
                    }
                }
                if ($any) {
                    return Wire::text($alias ?? $labels);
                }
            }
        }
        return null;
    }

    // ---- the files ---------------------------------------------------------------------

    private static function uncomment(string $line): string
    {
        $cut = strcspn($line, '#;');
        return substr($line, 0, $cut);
    }

    /** @return list<string> */
    private static function words(string $text): array
    {
        return preg_split('/[ \t\r\v\f]+/', trim($text, " \t\r\n\v\f"), -1, PREG_SPLIT_NO_EMPTY) ?: [];
    }

    /** @param array{ndots: ?int, timeout: ?int, attempts: ?int, rotate: bool} $options */
    private static function options(string $text, array &$options): void
    {
        foreach (self::words($text) as $word) {
            if ($word === 'rotate') {
                $options['rotate'] = true;
                continue;
            }
            // The resolver library the extension links (c-ares 1.18, as
            // Debian 12 has it) reads the time-out of a try as "retrans:"
            // in milliseconds and the number of tries as "retry:"; it
            // passes over glibc's "timeout:" and "attempts:", and so does
            // this reading, or a late answer the extension takes would be
            // lost here.
            if (preg_match('/^(ndots|retrans|retry):(\d{1,9})/', $word, $m) !== 1) {
                continue;
            }
            $value = (int) $m[2];
            match ($m[1]) {
                'ndots' => $options['ndots'] ??= $value,
                'retrans' => $options['timeout'] ??= $value,
                'retry' => $options['attempts'] ??= max(1, $value),
            };
        }
    }

    /**
     * The order of the sources named, "b" for the name servers and "f" for
     * the hosts file; null when neither is named.
     *
     * @param list<string> $words
     * @param array<string, string> $names
     */
    private static function order(array $words, array $names): ?string
    {
        $order = '';
        foreach ($words as $word) {
            $letter = $names[strtolower($word)] ?? null;
            if ($letter !== null && !str_contains($order, $letter)) {
                $order .= $letter;
            }
        }
        return $order === '' ? null : $order;
    }

    /** A nameserver line's address as a socket address's host part. */
    private static function serverHost(string $text): ?string
    {
        $packed = @inet_pton($text);
        if ($packed === false) {
            return null;
        }
        return \strlen($packed) === 4 ? $text : '[' . $text . ']';
    }

    /** "localhost" is the loopback address where the hosts file does not name it: the name exactly, as written. */
    private static function isLocalhost(string $host): bool
    {
        return $host === 'localhost';
    }

    /**
     * The hosts file's addresses for a name (IPv4 only, or of both
     * families), in the file's order, and the official name: that of the
     * last line that lists the name as an alias, else the name as asked.
     *
     * @return array{addresses: list<string>, canonical: string}
     */
    private function hostsFile(string $host, bool $anyFamily): array
    {
        $found = ['addresses' => [], 'canonical' => $host];
        if ($this->hosts === null) {
            return $found;
        }
        foreach (explode("\n", $this->hosts) as $line) {
            $fields = self::words(substr($line, 0, strcspn($line, '#')));
            if (\count($fields) < 2) {
                continue;
            }
            $packed = @inet_pton($fields[0]);
            if ($packed === false || (!$anyFamily && \strlen($packed) !== 4)) {
                continue;
            }
            foreach (\array_slice($fields, 1) as $i => $name) {
                if (strcasecmp($name, $host) === 0) {
                    $found['addresses'][] = $packed;
                    if ($i > 0) {
                        $found['canonical'] = $fields[1];
                    }
                    break;
                }
            }
        }
        return $found;
    }

    /**
     * The names to ask, in order, under the search rules: a name with a
     * dot at its end alone; one with at least ndots dots first as it is,
     * then with each search domain; one with fewer the other way round.
     * null in the list for a name no query can carry.
     *
     * @return list<list<string>|null>
     */
    private function candidates(string $name): array
    {
        if (str_ends_with($name, '.')) {
            return [Wire::labels($name)];
        }
        $withDomains = [];
        foreach ($this->search as $domain) {
            $withDomains[] = Wire::labels($name . '.' . $domain);
        }
        if ($withDomains === []) {
            return [Wire::labels($name)];
        }
        return substr_count($name, '.') >= $this->ndots
            ? [Wire::labels($name), ...$withDomains]
            : [...$withDomains, Wire::labels($name)];
    }

    // ---- the exchange -------------------------------------------------------------------

    /**
     * One question to the name servers: each try waits the configured
     * time-out, doubled for each round through the servers, and no try
     * outlives the deadline. A server that says it cannot answer (server
     * failure, not implemented, refused) is not asked again where there
     * are others; a reply cut
     * short is asked again over TCP, of the same server. Replies that are
     * not for this question (another id, another question, no header) are
     * dropped, and the wait goes on.
     *
     * @param list<string> $labels
     * @return array{0: 'ok'|'nodata'|'notfound'|'failed', 1: string}
     */
    private function query(array $labels, int $type, ?int $end): array
    {
        $id = random_int(0, 0xFFFF);
        $question = Wire::query($id, $labels, $type);
        $count = \count($this->servers);
        $first = $this->rotate ? random_int(0, $count - 1) : 0;
        $skipped = [];
        /** @var array<int, resource> $udp */
        $udp = [];
        $tcp = false;
        Quiet::on();
        try {
            for ($try = 0; $try < $count * $this->attempts; ++$try) {
                $server = ($first + $try) % $count;
                if (isset($skipped[$server])) {
                    continue;
                }
                $shift = intdiv($try, $count);
                $wait = $shift < 20 ? $this->timeoutMs << $shift : $this->timeoutMs << 20;
                $tryEnd = hrtime(true) + $wait * 1000000;
                if ($end !== null && $end < $tryEnd) {
                    $tryEnd = $end;
                }
                if ($end !== null && hrtime(true) >= $end) {
                    return ['failed', ''];
                }
                if (!$tcp) {
                    if (!isset($udp[$server])) {
                        $socket = stream_socket_client('udp://' . $this->servers[$server] . ':53', $errno, $errstr, 1);
                        if ($socket === false) {
                            continue;
                        }
                        $udp[$server] = $socket;
                    }
                    if (fwrite($udp[$server], $question) !== \strlen($question)) {
                        fclose($udp[$server]);
                        unset($udp[$server]);
                        continue;
                    }
                    $reply = $this->awaitDatagram($udp, $server, $id, $labels, $type, $tryEnd, $skipped);
                    if ($reply === 'tcp') {
                        $tcp = true;
                        $reply = $this->overTcp($server, $question, $id, $labels, $type, $tryEnd, $skipped);
                    }
                } else {
                    $reply = $this->overTcp($server, $question, $id, $labels, $type, $tryEnd, $skipped);
                }
                if ($reply !== null && $reply !== 'tcp') {
                    return [self::status($reply), $reply];
                }
            }
            return ['failed', ''];
        } finally {
            foreach ($udp as $socket) {
                fclose($socket);
            }
            Quiet::off();
        }
    }

    /** What a reply's code says of the name. */
    private static function status(string $reply): string
    {
        $code = \ord($reply[3]) & 0x0F;
        return match ($code) {
            0 => Wire::u16($reply, 6) > 0 ? 'ok' : 'nodata',
            3 => 'notfound',
            1, 2, 4, 5 => 'failed',
            default => 'ok',
        };
    }

    /** A reply's code that says the server cannot answer, rather than anything of the name. */
    private static function serverCannot(string $reply): bool
    {
        return \in_array(\ord($reply[3]) & 0x0F, [2, 4, 5], true);
    }

    /**
     * Waits for a reply to the question on any server's socket until
     * $tryEnd: the reply, "tcp" for one cut short, or null when the try
     * is over without one (time, an error on the current server's socket,
     * or that server saying it cannot answer).
     *
     * @param array<int, resource> $udp
     * @param array<int, true> $skipped
     */
    private function awaitDatagram(array &$udp, int $server, int $id, array $labels, int $type, int $tryEnd,
        array &$skipped): ?string
    {
        for ($n = 0; $n < self::DATAGRAMS_PER_TRY && $udp !== []; ++$n) {
            $left = $tryEnd - hrtime(true);
            if ($left <= 0) {
                return null;
            }
            $read = $udp;
            $write = $except = null;
            $ready = stream_select($read, $write, $except, intdiv($left, 1000000000), intdiv($left % 1000000000, 1000));
            if ($ready === false) {
                continue;  // a signal: wait again for the time left
            }
            if ($ready === 0) {
                return null;
            }
            foreach ($read as $socket) {
                $from = array_search($socket, $udp, true);
                $reply = stream_socket_recvfrom($socket, 65536);
                if ($reply === false) {
                    // The server is not there (an ICMP refusal): the try
                    // moves on if it was this one's.
                    fclose($socket);
                    unset($udp[$from]);
                    if ($from === $server) {
                        return null;
                    }
                    continue;
                }
                if (\strlen($reply) < Wire::HEADER || Wire::u16($reply, 0) !== $id
                    || !Wire::answers($reply, $labels, $type)) {
                    continue;
                }
                if ((\ord($reply[2]) & 0x02) !== 0 || \strlen($reply) > self::UDP_LARGEST) {
                    return 'tcp';
                }
                if (self::serverCannot($reply)) {
                    // With one server there is no other to ask: it is
                    // asked again, as the tries allow.
                    if (\count($this->servers) > 1) {
                        $skipped[$from] = true;
                    }
                    if ($from === $server) {
                        return null;
                    }
                    continue;
                }
                return $reply;
            }
        }
        return null;
    }

    /**
     * The question over TCP to one server: the reply, or null when the try
     * is over without one.
     *
     * @param array<int, true> $skipped
     */
    private function overTcp(int $server, string $question, int $id, array $labels, int $type, int $tryEnd,
        array &$skipped): ?string
    {
        $left = ($tryEnd - hrtime(true)) / 1e9;
        if ($left <= 0) {
            return null;
        }
        $socket = stream_socket_client('tcp://' . $this->servers[$server] . ':53', $errno, $errstr, $left);
        if ($socket === false) {
            return null;
        }
        try {
            $framed = pack('n', \strlen($question)) . $question;
            if (fwrite($socket, $framed) !== \strlen($framed)) {
                return null;
            }
            // Replies to other questions on the connection are passed over;
            // a few at most before the try gives up.
            for ($n = 0; $n < 8; ++$n) {
                $size = $this->readExactly($socket, 2, $tryEnd);
                if ($size === null) {
                    return null;
                }
                $reply = $this->readExactly($socket, Wire::u16($size, 0), $tryEnd);
                if ($reply === null) {
                    return null;
                }
                if (\strlen($reply) < Wire::HEADER || Wire::u16($reply, 0) !== $id
                    || !Wire::answers($reply, $labels, $type)) {
                    continue;
                }
                if (self::serverCannot($reply)) {
                    if (\count($this->servers) > 1) {
                        $skipped[$server] = true;
                    }
                    return null;
                }
                return $reply;
            }
            return null;
        } finally {
            fclose($socket);
        }
    }

    /** @param resource $socket */
    private function readExactly($socket, int $length, int $tryEnd): ?string
    {
        $data = '';
        // Each pass takes at least one byte or ends the read, but for a
        // wait cut short by a signal: bounded by the length asked for, and
        // those by a count of their own.
        for ($interrupted = 0; \strlen($data) < $length && $interrupted < 1000;) {
            $left = $tryEnd - hrtime(true);
            if ($left <= 0) {
                return null;
            }
            $read = [$socket];
            $write = $except = null;
            $ready = stream_select($read, $write, $except, intdiv($left, 1000000000), intdiv($left % 1000000000, 1000));
            if ($ready === false) {
                ++$interrupted;
                continue;
            }
            if ($ready === 0) {
                return null;
            }
            $chunk = stream_socket_recvfrom($socket, $length - \strlen($data));
            if ($chunk === false || $chunk === '') {
                return null;
            }
            $data .= $chunk;
        }
        return \strlen($data) === $length ? $data : null;
    }

    // ---- the order of several addresses -----------------------------------------------------

    /**
     * IPv4 addresses in the order the resolver library gives them
     * (RFC 6724 as it applies to IPv4): those this host can reach before
     * those it cannot, then those whose scope is that of the source address
     * that would be used, then the smaller scope (loopback and link-local
     * before global), and otherwise as they came.
     *
     * @param list<string> $packed
     * @return list<string>
     */
    private static function sorted(array $packed): array
    {
        if (\count($packed) < 2) {
            return $packed;
        }
        $keys = [];
        foreach ($packed as $i => $address) {
            $dotted = (string) inet_ntop($address);
            $source = null;
            Quiet::on();
            try {
                $probe = stream_socket_client('udp://' . $dotted . ':53', $errno, $errstr, 1);
                if ($probe !== false) {
                    $name = stream_socket_get_name($probe, false);
                    fclose($probe);
                    if (\is_string($name)) {
                        $source = substr($name, 0, (int) strrpos($name, ':'));
                    }
                }
            } finally {
                Quiet::off();
            }
            $scope = self::scope($dotted);
            $keys[$i] = [
                $source === null ? 1 : 0,
                $source !== null && self::scope($source) === $scope ? 0 : 1,
                $scope,
                $i,
            ];
        }
        uksort($keys, static fn (int $a, int $b): int => $keys[$a] <=> $keys[$b]);
        $out = [];
        foreach (array_keys($keys) as $i) {
            $out[] = $packed[$i];
        }
        return $out;
    }

    private static function scope(string $dotted): int
    {
        return str_starts_with($dotted, '127.') || str_starts_with($dotted, '169.254.') ? 2 : 14;
    }
}
