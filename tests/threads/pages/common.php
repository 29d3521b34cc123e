<?php
// Shared by the thread suite's pages: every result is printed as
// var_export shows it, and each warning a call raises is printed under it
// (and so kept out of the server's error log, which must stay clean).
header('Content-Type: text/plain; charset=UTF-8');

$GLOBALS['raised'] = [];
set_error_handler(function (int $level, string $message): bool {
    $GLOBALS['raised'][] = $message;
    return true;
});

function show(string $label, callable $call): void
{
    $GLOBALS['raised'] = [];
    $value = $call();
    echo $label, ' => ', var_export($value, true), "\n";
    foreach ($GLOBALS['raised'] as $message) echo "  warning: ", $message, "\n";
}

// A folder of this request's own: requests of one process run side by side
// and must never write over each other's files.
function scratch_dir(): string
{
    $dir = sys_get_temp_dir() . '/threads-' . getmypid() . '-' . bin2hex(random_bytes(8));
    mkdir($dir, 0700);
    register_shutdown_function(function () use ($dir) {
        foreach (glob("$dir/*") ?: [] as $f) unlink($f);
        rmdir($dir);
    });
    return $dir;
}

// The pages' inputs in several encodings (the files are UTF-8).
const HANGUL = "가나다 똠방각하 ABC 한글 게시판";
function euckr(string $utf8): string { return mb_convert_encoding($utf8, 'CP949', 'UTF-8'); }
