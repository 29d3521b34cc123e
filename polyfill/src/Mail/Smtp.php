<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Mail;

use Velmar\Polyfill\Files\Fetch;
use Velmar\Polyfill\Net\Resolver;

/**
 * Delivery of a finished message over SMTP: straight to each recipient's
 * mail exchanger (one connection and dialogue per recipient, in list
 * order, stopping at the first that fails), or through a relay in one
 * transaction. STARTTLS where the server offers it, a login only once TLS
 * is up. The transcript goes to the page as the dialogue runs; warnings
 * wait in $warnings for the end of the call.
 */
final class Smtp
{
    private const HYPHEN_LINE = "----------------------------------------------------------------\r\n\r\n";
    private const BLANKS = " \t\n\x0b\x0c\r";

    /** @var list<string> */
    public array $warnings = [];

    private float $limit;
    private string $helo = '';
    private string $mode = 'opportunistic';
    private string $tlsLine = '';
    private string $failure = '';
    private int $port = 25;

    /** @param array<string, string> $settings velmar.* names without the prefix */
    public function __construct(private int $debug, private array $settings, float $timeout)
    {
        $this->limit = $timeout;
    }

    /** 0 when every recipient took the message (or there was none), else the position of the first that did not. */
    public function send(string $message, string $senderArgument, string $recipientsArgument): int
    {
        $tls = strtolower(trim($this->settings['smtp_tls'], self::BLANKS));
        $mode = match ($tls) {
            'opportunistic' => 'opportunistic',
            'required' => 'required',
            '', 'off' => 'off',
            default => null,
        };
        if ($mode === null) {
            $this->warnings[] = 'velmar.smtp_tls is "' . $this->settings['smtp_tls']
                . '", which is none of opportunistic, required and off; using opportunistic';
            $mode = 'opportunistic';
        }
        $this->mode = $mode;
        $relay = null;
        $relayMalformed = false;
        if (trim($this->settings['smtp_relay'], self::BLANKS) !== '') {
            $relay = self::relayAddress($this->settings['smtp_relay']);
            if ($relay === null) {
                $this->warnings[] = 'velmar.smtp_relay is "' . $this->settings['smtp_relay']
                    . '", which is not host:port (such as smtp.example.com:587); nothing is sent';
                $relayMalformed = true;
            }
        }
        $helo = trim($this->settings['helo_name'], self::BLANKS);
        if ($helo !== '' && !self::isHeloName($helo)) {
            $this->warnings[] = 'velmar.helo_name is "' . $this->settings['helo_name']
                . '", which is not a host name; this host\'s own name is used';
            $helo = '';
        }
        $this->helo = $helo;

        $sender = '';
        if ($senderArgument !== '') {
            $sender = self::senderAddress($senderArgument);
        } else {
            $from = self::headerValue($message, 'From');
            if ($from !== null) {
                $sender = self::senderAddress($from);
            }
        }
        if ($recipientsArgument !== '') {
            $list = $recipientsArgument;
        } else {
            $list = self::headerValue($message, 'To');
            if ($list === null) {
                $this->warnings[] = "no recipients: the recipients argument is empty and the message's header has no To: line";
                return 0;
            }
        }
        $items = self::listItems($list);
        if ($items === []) {
            return 0;
        }
        if ($sender === '') {
            $this->warnings[] = "no sender address: the sender argument is empty and the message's header has no From: address";
            return 1;
        }
        if ($relayMalformed) {
            return 1;
        }
        if ($relay !== null) {
            $recipients = array_map([self::class, 'cleanRecipient'], $items);
            $this->failure = '';
            $result = $this->relayed($relay, $sender, $recipients, $message);
            if ($result !== 0) {
                $this->showFailure();
            }
            return $result;
        }
        foreach ($items as $i => $item) {
            if ($this->deliverOne($sender, self::cleanRecipient($item), $message) !== 0) {
                return $i + 1;
            }
        }
        return 0;
    }

    // ---- the dialogue ----------------------------------------------------------------

    private function deliverOne(string $sender, string $recipient, string $message): int
    {
        // The lookups before a connection share one limit: a name server
        // that never answers holds the call for default_socket_timeout, not
        // for that once per lookup.
        $lookups = $this->lookupDeadline();
        $host = Exchanger::find($recipient, $lookups);
        $address = Fetch::ipv4($host, $lookups);
        if ($address === null) {
            if ($this->debug === 1) {
                $this->warnings[] = 'host name "' . $host . "\" not found\n";
            }
            return 1;
        }
        $this->nameThisHost($lookups);
        $this->failure = '';
        $step = $this->direct($host, $address, $sender, $recipient, $message, false);
        if ($step === 'retry') {
            $step = $this->direct($host, $address, $sender, $recipient, $message, true);
        }
        if ($step === 'ok') {
            return 0;
        }
        $this->showFailure();
        return 1;
    }

    /** 'ok', 'failed' or 'retry' (the handshake failed under opportunistic TLS). */
    private function direct(string $host, string $address, string $sender, string $recipient, string $message,
                            bool $plainOnly): string
    {
        $c = new Connection();
        if (!$c->connect($address, $this->port, $this->limit)) {
            $c->close();
            if ($this->debug === 1) {
                $this->warnings[] = 'Failed connect ' . $host . "\n";
            }
            return 'failed';
        }
        try {
            if (!$this->greet($c, $host)) {
                return 'failed';
            }
            $reply = '';
            if ($this->mode === 'off') {
                if (!$this->command($c, 'helo', $this->helo, $reply) || !self::accepted($reply)) {
                    return 'failed';
                }
            } else {
                $extensions = [];
                if (!$this->hello($c, $extensions, $reply)) {
                    return 'failed';
                }
                $required = 'TLS required (velmar.smtp_tls) for ' . $host;
                if (!$plainOnly && self::offers($extensions, 'STARTTLS')) {
                    if (!$this->command($c, 'starttls', '', $reply)) {
                        return 'failed';
                    }
                    if (self::code($reply) === '220') {
                        if (!$this->startTls($c, $host, $this->mode === 'required',
                            $this->mode === 'required' ? $required : '')) {
                            return $this->mode === 'required' ? 'failed' : 'retry';
                        }
                        if (!$this->command($c, 'ehlo', $this->helo, $reply) || self::code($reply) !== '250') {
                            return 'failed';
                        }
                    } elseif ($this->mode === 'required') {
                        $this->warnings[] = $required . ': STARTTLS refused: ' . self::lastLine($reply);
                        return 'failed';
                    }
                } elseif ($this->mode === 'required') {
                    $this->warnings[] = $required . ': the exchanger offers no STARTTLS';
                    return 'failed';
                }
            }
            foreach ([['mail', $sender], ['rcpt', $recipient], ['data', 'data'], ['body', $message]] as [$kind, $text]) {
                if (!$this->command($c, $kind, $text, $reply) || !self::accepted($reply)) {
                    return 'failed';
                }
            }
            return $this->command($c, 'quit', 'quit', $reply) && self::accepted($reply) ? 'ok' : 'failed';
        } finally {
            $c->close();
        }
    }

    /** @param array{string, int} $relay @param list<string> $recipients */
    private function relayed(array $relay, string $sender, array $recipients, string $message): int
    {
        [$host, $port] = $relay;
        $who = 'relay ' . $host . ':' . $port . ' (velmar.smtp_relay)';
        $lookups = $this->lookupDeadline();
        $address = Fetch::ipv4($host, $lookups);
        if ($address === null) {
            $this->warnings[] = $who . ': host name "' . $host . '" not found';
            return 1;
        }
        $this->nameThisHost($lookups);
        $c = new Connection();
        if (!$c->connect($address, $port, $this->limit)) {
            $this->warnings[] = $who . ': cannot connect';
            return 1;
        }
        try {
            $wrapped = $port === 465;
            if ($wrapped && !$this->startTls($c, $host, true, $who, true)) {
                return 1;
            }
            if (!$this->greet($c, $host)) {
                $this->warnings[] = $who . ': no greeting';
                return 1;
            }
            $extensions = [];
            $reply = '';
            if (!$this->hello($c, $extensions, $reply)) {
                $this->warnings[] = $who . ' refused EHLO: ' . self::lastLine($reply);
                return 1;
            }
            if (!$wrapped) {
                if (!self::offers($extensions, 'STARTTLS')) {
                    $this->warnings[] = $who . ' offers no STARTTLS'
                        . (self::offers($extensions, 'AUTH') ? ': the login is never sent in the clear' : '');
                    return 1;
                }
                if (!$this->command($c, 'starttls', '', $reply) || self::code($reply) !== '220') {
                    $this->warnings[] = $who . ' refused STARTTLS: ' . self::lastLine($reply);
                    return 1;
                }
                if (!$this->startTls($c, $host, true, $who)) {
                    return 1;
                }
                if (!$this->command($c, 'ehlo', $this->helo, $reply) || self::code($reply) !== '250') {
                    $this->warnings[] = $who . ' refused EHLO after STARTTLS: ' . self::lastLine($reply);
                    return 1;
                }
                $extensions = self::extensions($reply);
            }
            if ($this->settings['smtp_user'] !== '' && !$this->logIn($c, $extensions, $who)) {
                return 1;
            }
            if (!$this->command($c, 'mail', $sender, $reply) || !self::accepted($reply)) {
                $this->warnings[] = $who . ' refused the sender <' . $sender . '>: ' . self::lastLine($reply);
                return 1;
            }
            $refused = 0;
            foreach ($recipients as $i => $recipient) {
                if (!$this->command($c, 'rcpt', $recipient, $reply) || !self::accepted($reply)) {
                    $refused = $i + 1;
                    break;
                }
            }
            if ($refused === 1) {
                return 1;
            }
            foreach ([['data', 'data'], ['body', $message], ['quit', 'quit']] as [$kind, $text]) {
                if (!$this->command($c, $kind, $text, $reply) || !self::accepted($reply)) {
                    return 1;
                }
            }
            return $refused;
        } finally {
            $c->close();
        }
    }

    private function print(string $text): void
    {
        echo $text;
    }

    private function showFailure(): void
    {
        if ($this->debug === 1 && $this->failure !== '') {
            $this->print('DEBUG: failed: ' . $this->failure . "\r\n");
        }
    }

    private function nameThisHost(?int $lookups): void
    {
        if ($this->helo === '') {
            $this->helo = self::thisHostName($lookups);
        }
    }

    /** The end of default_socket_timeout from now (none when negative or not a number). */
    private function lookupDeadline(): ?int
    {
        return Resolver::until($this->limit * 1000);
    }

    private function greet(Connection $c, string $host): bool
    {
        $greeting = '';
        $greeted = $c->readReply($this->limit, $greeting);
        if ($this->debug === 1) {
            $this->print("\r\nConnect " . $host . " Start\r\n");
            $this->print(self::HYPHEN_LINE);
            if ($this->tlsLine !== '') {
                $this->print($this->tlsLine);
            }
            $this->print('DEBUG: ' . trim((string) $greeting, self::BLANKS) . "\r\n");
        } elseif ($this->debug !== 0 && $this->tlsLine !== '') {
            $this->print($this->tlsLine);
        }
        $this->tlsLine = '';
        return $greeted;
    }

    /** @param list<string> $extensions */
    private function hello(Connection $c, array &$extensions, string &$reply): bool
    {
        $extensions = [];
        if (!$this->command($c, 'ehlo', $this->helo, $reply)) {
            return false;
        }
        $code = self::code($reply);
        if ($code === '250') {
            $extensions = self::extensions($reply);
            return true;
        }
        if ($code === '' || $code[0] !== '5') {
            return false;
        }
        return $this->command($c, 'helo', $this->helo, $reply) && self::accepted($reply);
    }

    private function startTls(Connection $c, string $host, bool $verify, string $warning, bool $beforeGreeting = false): bool
    {
        $error = null;
        if (!$c->startTls($host, $verify, $verify ? $this->settings['smtp_cafile'] : '', $this->limit, $error)) {
            $this->failure = 'TLS failed: ' . $error;
            if ($this->debug !== 0) {
                $this->print('DEBUG: TLS failed: ' . $error . "\r\n");
            }
            if ($warning !== '') {
                $this->warnings[] = $warning . ': TLS failed: ' . $error;
            }
            return false;
        }
        $line = 'DEBUG: TLS ' . $c->tlsVersion() . ' ' . $c->tlsCipher() . "\r\n";
        if ($this->debug !== 0) {
            if ($beforeGreeting) {
                $this->tlsLine = $line;
            } else {
                $this->print($line);
            }
        }
        return true;
    }

    /** @param list<string> $extensions */
    private function logIn(Connection $c, array $extensions, string $who): bool
    {
        $user = $this->settings['smtp_user'];
        $password = $this->settings['smtp_password'];
        $reply = '';
        if (self::offersAuth($extensions, 'PLAIN')) {
            if ($this->command($c, 'auth', 'AUTH PLAIN ' . base64_encode("\0" . $user . "\0" . $password), $reply)
                && self::code($reply) === '235') {
                return true;
            }
        } elseif (self::offersAuth($extensions, 'LOGIN')) {
            if ($this->command($c, 'auth', 'AUTH LOGIN', $reply) && self::code($reply) === '334'
                && $this->command($c, 'secret', base64_encode($user), $reply) && self::code($reply) === '334'
                && $this->command($c, 'secret', base64_encode($password), $reply) && self::code($reply) === '235') {
                return true;
            }
        } else {
            $this->warnings[] = $who . ' offers no AUTH PLAIN or LOGIN over TLS (velmar.smtp_user is set)';
            return false;
        }
        $this->warnings[] = $who . ' refused the login of "' . $user . '": ' . self::lastLine($reply);
        return false;
    }

    private function command(Connection $c, string $kind, string $text, string &$reply): bool
    {
        $line = match ($kind) {
            'helo' => 'HELO ' . $text . "\r\n",
            'ehlo' => 'EHLO ' . $text . "\r\n",
            'starttls' => "STARTTLS\r\n",
            'auth', 'secret' => $text . "\r\n",
            'mail' => 'MAIL FROM:<' . $text . ">\r\n",
            'rcpt' => 'RCPT TO:<' . $text . ">\r\n",
            'data' => "data\r\n",
            'body' => self::dataBlock($text),
            'quit' => "quit\r\n",
        };
        $shown = $line;
        if ($kind === 'secret') {
            $shown = "****\r\n";
        } elseif ($kind === 'auth') {
            $blank = strpos($line, ' ', 5);
            if ($blank !== false) {
                $shown = substr($line, 0, $blank) . " ****\r\n";
            }
        }
        if ($this->debug !== 0) {
            $this->print('DEBUG: ' . $shown);
        }
        $reply = '';
        $received = '';
        $replied = $c->sendAll($line, $this->limit) && $c->readReply($this->limit, $received);
        $reply = (string) $received;
        if ($this->debug !== 0) {
            $this->print('DEBUG: ' . $reply);
            if ($reply === '' || $reply[\strlen($reply) - 1] !== "\n") {
                $this->print("\r\n");
            }
            if ($kind === 'quit') {
                $this->print("\r\n");
            }
        }
        $what = $kind === 'body' ? 'the message' : ($kind === 'secret' ? 'the login' : substr($shown, 0, -2));
        $code = self::code($reply);
        if (!$replied) {
            $this->failure = 'no reply to ' . $what;
        } elseif (!self::accepted($reply) && $code !== '235' && $code !== '334') {
            $this->failure = self::lastLine($reply) . ' to ' . $what;
        }
        return $replied;
    }

    // ---- the rules, each on its own ------------------------------------------------

    public static function isHeloName(string $name): bool
    {
        return $name !== '' && \strlen($name) <= 255 && preg_match('/^[\x21-\x7e]+$/D', $name) === 1;
    }

    /** @return array{string, int}|null */
    public static function relayAddress(string $text): ?array
    {
        $trimmed = trim($text, self::BLANKS);
        $colon = strrpos($trimmed, ':');
        if ($colon === false || $colon === 0 || $colon + 1 === \strlen($trimmed)) {
            return null;
        }
        $host = substr($trimmed, 0, $colon);
        if (preg_match('/^[\x21-\x39\x3b-\x7e]+$/D', $host) !== 1) {
            return null;
        }
        $digits = substr($trimmed, $colon + 1);
        if (\strlen($digits) > 5 || preg_match('/^[0-9]+$/D', $digits) !== 1) {
            return null;
        }
        $port = (int) $digits;
        return $port === 0 || $port > 65535 ? null : [$host, $port];
    }

    /** @return list<string> */
    public static function extensions(string $reply): array
    {
        $out = [];
        $lines = explode("\n", $reply);
        if (str_ends_with($reply, "\n")) {
            array_pop($lines);
        }
        array_shift($lines);
        foreach ($lines as $line) {
            if (str_ends_with($line, "\r")) {
                $line = substr($line, 0, -1);
            }
            if (\strlen($line) < 5) {
                continue;
            }
            $extension = trim(substr($line, 4), self::BLANKS);
            if ($extension !== '') {
                $out[] = $extension;
            }
        }
        return $out;
    }

    /** @return list<string> */
    private static function words(string $line): array
    {
        return preg_split('/[ \t\n\x0b\x0c\r]+/', $line, -1, PREG_SPLIT_NO_EMPTY) ?: [];
    }

    /** @param list<string> $extensions */
    public static function offers(array $extensions, string $keyword): bool
    {
        foreach ($extensions as $extension) {
            $w = self::words($extension);
            if ($w !== [] && strcasecmp($w[0], $keyword) === 0) {
                return true;
            }
        }
        return false;
    }

    /** @param list<string> $extensions */
    public static function offersAuth(array $extensions, string $mechanism): bool
    {
        foreach ($extensions as $extension) {
            $w = self::words($extension);
            if ($w === [] || strcasecmp($w[0], 'AUTH') !== 0) {
                continue;
            }
            for ($i = 1, $n = \count($w); $i < $n; ++$i) {
                if (strcasecmp($w[$i], $mechanism) === 0) {
                    return true;
                }
            }
        }
        return false;
    }

    /** The first header field of that name in the header section, unfolded; null when there is none. */
    public static function headerValue(string $message, string $name): ?string
    {
        $pos = 0;
        $size = \strlen($message);
        $n = \strlen($name);
        while ($pos < $size) {
            $lf = strpos($message, "\n", $pos);
            if ($lf === false) {
                $lf = $size;
            }
            $line = substr($message, $pos, $lf - $pos);
            if (str_ends_with($line, "\r")) {
                $line = substr($line, 0, -1);
            }
            if ($line === '') {
                return null;
            }
            if (\strlen($line) > $n && $line[$n] === ':' && strncasecmp($line, $name, $n) === 0) {
                $value = substr($line, $n + 1);
                $next = $lf + 1;
                while ($next < $size && ($message[$next] === ' ' || $message[$next] === "\t")) {
                    $end = strpos($message, "\n", $next);
                    if ($end === false) {
                        $end = $size;
                    }
                    $more = substr($message, $next, $end - $next);
                    if (str_ends_with($more, "\r")) {
                        $more = substr($more, 0, -1);
                    }
                    $value .= $more;
                    $next = $end + 1;
                }
                return $value;
            }
            $pos = $lf + 1;
        }
        return null;
    }

    public static function senderAddress(string $text): string
    {
        $open = null;
        $close = null;
        $nextGt = null;
        for ($i = \strlen($text) - 1; $i >= 0; --$i) {
            if ($text[$i] === '>') {
                $nextGt = $i;
            } elseif ($text[$i] === '<' && $nextGt !== null && $nextGt > $i + 1) {
                $open = $i;
                $close = $nextGt;
                break;
            }
        }
        $address = $close !== null ? substr($text, $open + 1, $close - $open - 1) . substr($text, $close + 1) : $text;
        return trim(str_replace(["\r", "\n"], '', $address), self::BLANKS);
    }

    /** @return list<string> */
    public static function listItems(string $list): array
    {
        $out = [];
        foreach (explode(',', $list) as $item) {
            if (strspn($item, self::BLANKS) !== \strlen($item)) {
                $out[] = $item;
            }
        }
        return $out;
    }

    public static function cleanRecipient(string $item): string
    {
        $lt = strrpos($item, '<');
        if ($lt !== false) {
            $item = substr($item, $lt + 1);
        }
        $out = '';
        $dropping = false;
        $n = \strlen($item);
        for ($i = 0; $i < $n; ++$i) {
            $c = $item[$i];
            if ($c === "\n") {
                $dropping = false;
            } elseif ($c === '>') {
                $dropping = true;
            }
            if (!$dropping && strpos(self::BLANKS, $c) === false) {
                $out .= $c;
            }
        }
        return $out;
    }

    public static function dataBlock(string $message): string
    {
        $out = $message !== '' && $message[0] === '.' ? '.' . $message : $message;
        $out = str_replace("\n.", "\n..", $out);
        if (!str_ends_with($out, "\r\n")) {
            $out .= "\r\n";
        }
        return $out . ".\r\n";
    }

    private static function lastLineOf(string $reply): string
    {
        if (\strlen($reply) >= 2 && $reply[\strlen($reply) - 1] === "\n") {
            $before = strrpos($reply, "\n", -2);
            if ($before !== false) {
                $reply = substr($reply, $before + 1);
            }
        }
        return $reply;
    }

    public static function accepted(string $reply): bool
    {
        return \in_array(substr(self::lastLineOf($reply), 0, 3), ['220', '221', '250', '251', '354'], true);
    }

    public static function code(string $reply): string
    {
        $last = self::lastLineOf($reply);
        return preg_match('/^[0-9]{3}/', $last, $m) === 1 ? $m[0] : '';
    }

    private static function lastLine(string $reply): string
    {
        $reply = rtrim($reply, "\r\n");
        $lf = strrpos($reply, "\n");
        if ($lf !== false) {
            $reply = substr($reply, $lf + 1);
        }
        $line = str_replace(["\r", "\0"], ' ', substr($reply, 0, 300));
        return $line === '' ? 'no reply' : '"' . $line . '"';
    }

    /**
     * This host's fully qualified name: gethostname, or the name the hosts
     * file or the resolver gives it; "localhost" when there is none.
     */
    public static function thisHostName(?int $lookups = null): string
    {
        $host = gethostname();
        if (!\is_string($host) || $host === '') {
            return 'localhost';
        }
        if (str_contains($host, '.')) {
            return $host;
        }
        $canonical = Exchanger::canonicalName($host, $lookups);
        return $canonical !== null && str_contains($canonical, '.') ? $canonical : $host;
    }
}
