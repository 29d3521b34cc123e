<?php
// The polyfill's reading of DNS replies on hostile bytes: replies of the
// scripted server's kinds cut at every length, with bytes changed at
// random, and replies built to make a reader loop (pointers to themselves,
// chains of labels that lead back to their start, a 64 KB reply of such a
// chain). Every read must end quickly with a result or null and without
// any PHP warning (an offset past the end of a string is one). Prints one
// line per group of cases. Run with the polyfill loaded (its prepend file).
declare(strict_types=1);

use Velmar\Polyfill\Mail\Exchanger;
use Velmar\Polyfill\Net\Wire;

set_error_handler(static function (int $no, string $text, string $file, int $line): bool {
    throw new ErrorException($text, 0, $no, $file, $line);
});

function name_wire(string $name): string
{
    $out = '';
    foreach (explode('.', $name) as $label) {
        $out .= chr(strlen($label)) . $label;
    }
    return $out . "\0";
}

function rr(string $owner, int $type, string $data): string
{
    return $owner . pack('nnNn', $type, 1, 60, strlen($data)) . $data;
}

function reply(string $qname, int $qtype, int $an, string $records): string
{
    return pack('nnnnnn', 0x1234, 0x8180, 1, $an, 0, 0) . name_wire($qname) . pack('nn', $qtype, 1) . $records;
}

$q = "\xc0\x0c";
$seeds = [
    'A' => reply('a.lookup.test', 1, 1, rr($q, 1, "\x7f\0\0\3")),
    'CNAME chain' => (static function () use ($q): string {
        // Each alias's owner a pointer to the target of the one before.
        $start = strlen(reply('alias.lookup.test', 1, 3, ''));
        $first = rr($q, 5, "\x03hop\xc0\x12");
        $second = rr(pack('n', 0xC000 | ($start + 12)), 5, "\x03end\xc0\x12");
        $third = rr(pack('n', 0xC000 | ($start + strlen($first) + 12)), 1, "\x7f\0\0\5");
        return reply('alias.lookup.test', 1, 3, $first . $second . $third);
    })(),
    'MX' => reply('multi.test', 15, 3, rr($q, 15, "\0\x1e\x04mx30\xc0\x0c") . rr($q, 15, "\0\x0a\x04mx10\xc0\x0c")
        . rr($q, 15, "\0\x14\x04mx20\xc0\x0c")),
];

$failures = 0;
$report = static function (string $name, ?string $fault) use (&$failures): void {
    if ($fault === null) {
        echo "PASS $name\n";
    } else {
        echo "FAIL $name: $fault\n";
        ++$failures;
    }
};

// read(reply): every reader on one reply; the fault, or null.
$read = static function (string $reply): ?string {
    try {
        foreach ([Wire::TYPE_A, Wire::TYPE_AAAA] as $type) {
            $answer = Wire::addressAnswer($reply, $type);
            if ($answer !== null && !is_array($answer['addresses'])) {
                return 'an answer without its list of addresses';
            }
        }
        Wire::answers($reply, ['a', 'lookup', 'test'], Wire::TYPE_A);
        Wire::name($reply, Wire::HEADER);
        $best = Exchanger::best($reply);
        if (!is_string($best)) {
            return 'the exchanger is no text';
        }
    } catch (Throwable $e) {
        return get_class($e) . ': ' . $e->getMessage() . ' on ' . bin2hex(substr($reply, 0, 80));
    }
    return null;
};

// The seeds read as the scripted server's replies are read.
$answer = Wire::addressAnswer($seeds['CNAME chain'], Wire::TYPE_A);
$report('CNAME chain seed reads as two aliases and the address',
    $answer !== null && count($answer['aliases']) === 2 && $answer['addresses'] === ["\x7f\0\0\5"] ? null
        : 'read as ' . json_encode($answer === null ? null : array_map('bin2hex', $answer['addresses'])));
$report('MX seed: the lowest preference', Exchanger::best($seeds['MX']) === 'mx10.multi.test' ? null
    : 'got ' . Exchanger::best($seeds['MX']));

foreach ($seeds as $label => $seed) {
    $fault = null;
    for ($cut = 0; $cut <= strlen($seed) && $fault === null; ++$cut) {
        $fault = $read(substr($seed, 0, $cut));
    }
    $report("$label reply cut at every length", $fault);
}

mt_srand(20270103);
$started = hrtime(true);
$fault = null;
$cases = 0;
// Bounded by count and by time: a slow machine reads fewer, never longer.
for ($i = 0; $i < 20000 && $fault === null && hrtime(true) - $started < 20e9; ++$i) {
    $reply = $seeds[array_rand($seeds)];
    for ($k = mt_rand(1, 6); $k > 0; --$k) {
        $at = mt_rand(0, strlen($reply) - 1);
        $reply[$at] = chr(mt_rand(0, 3) === 0 ? 0xC0 | mt_rand(0, 1) : mt_rand(0, 255));
    }
    $fault = $read($reply);
    ++$cases;
}
$report("seeds with bytes changed at random ($cases replies)", $fault);

// Loops: a name that points at itself, a chain of labels whose end points
// back to its start, and the same filling a reply of 64 KB (a reader that
// follows each pointer anew through the labels would take minutes).
$header = pack('nnnnnn', 0x1234, 0x8180, 1, 1, 0, 0) . name_wire('a.lookup.test') . pack('nn', 1, 1);
$at = strlen($header);
$loops = [
    'owner pointing at itself' => $header . pack('n', 0xC000 | $at) . pack('nnNn', 1, 1, 60, 4) . "\x7f\0\0\1",
    'labels leading back to their start' => $header . "\x01a\x01b" . pack('n', 0xC000 | $at) . pack('nnNn', 1, 1, 60, 4) . "\x7f\0\0\1",
    '64 KB of labels leading back to their start' =>
        $header . str_repeat("\x01a", intdiv(65000 - $at, 2)) . pack('n', 0xC000 | $at) . pack('nnNn', 15, 1, 60, 4) . "\0\1\xc0\x0c",
];
foreach ($loops as $label => $reply) {
    $t = hrtime(true);
    $fault = $read($reply);
    $ms = (hrtime(true) - $t) / 1e6;
    if ($fault === null && $ms > 1000) {
        $fault = sprintf('took %.0f ms', $ms);
    }
    if ($fault === null && Wire::addressAnswer($reply, Wire::TYPE_A) !== null) {
        $fault = 'the looping reply was read as an answer';
    }
    $report("pointer loop, $label: a failure, at once", $fault);
}
exit($failures === 0 ? 0 : 1);
