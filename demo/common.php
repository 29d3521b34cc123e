<?php
// What every demo page shares: the page frame and its style, form values,
// and one way of showing a call: the call as PHP source, with its
// arguments as var_export writes them, and the returned value as var_dump
// shows it. Long values are shortened visibly, with their byte count,
// wherever they are shown (arguments, results, hex dumps).

if (realpath($_SERVER['SCRIPT_FILENAME'] ?? '') === __FILE__) {
    http_response_code(404);  // a part of the pages, not a page
    exit;
}

// Strings longer than this are shown by their beginning and their length
// (a quarter of it for bytes that are not UTF-8, shown as escapes).
const SHOWN_BYTES = 1200;
// Hex dumps show at most this many bytes.
const SHOWN_HEX_BYTES = 96;

function h($s): string
{
    return htmlspecialchars((string) $s, ENT_QUOTES | ENT_SUBSTITUTE, 'UTF-8');
}

// A form value: forms send by POST; a link may give the same names in
// its query.
function param(string $name, string $default = ''): string
{
    $value = $_POST[$name] ?? $_GET[$name] ?? $default;
    return is_string($value) ? $value : $default;
}

function posted(): bool
{
    return ($_SERVER['REQUEST_METHOD'] ?? '') === 'POST';
}

// Korean fonts first: without one, Hangul is drawn as empty boxes. The
// monospace list names Latin fonts first so that its digits and letters
// keep their widths and U+005C is drawn as a backslash (the Korean fonts
// draw it as the won sign); Hangul falls through to the Korean fonts.
// Prose that names a byte or a backslash puts it in code for the same
// reason.
const PAGE_STYLE = <<<'CSS'
body{overflow-wrap:anywhere;font-family:"NanumGothic","Nanum Gothic","NanumBarunGothic","Noto Sans CJK KR","Malgun Gothic","Apple SD Gothic Neo",sans-serif;max-width:60em;margin:2em auto;padding:0 1em;line-height:1.45;color:#222}
code,pre,textarea,.mono,.bytes,kbd,samp{font-family:"DejaVu Sans Mono","Liberation Mono",monospace,"NanumGothicCoding","NanumGothic","Nanum Gothic","Malgun Gothic"}
img{max-width:100%;height:auto}
select{max-width:100%}
input[type=text],input:not([type]){max-width:100%;box-sizing:border-box}
h2{margin-top:1.6em;border-bottom:1px solid #ddd}
td,th{padding:.3em .6em;text-align:left;vertical-align:top}
th{background:#eee}
table.grid{border-collapse:collapse;width:100%;table-layout:fixed}
table.grid td,table.grid th{border:1px solid #ddd;overflow-wrap:anywhere}
textarea{width:100%;box-sizing:border-box}
label.block{display:block;margin:.6em 0 .2em}
code,pre,td,.bytes,.call,.dump{overflow-wrap:anywhere;word-break:break-word}
pre{white-space:pre-wrap}
.call{margin:.6em 0;border-left:4px solid #7a9cc6;background:#f5f8fc;padding:.3em .6em}
.call .line,.call .dump{display:block;white-space:pre-wrap;margin:0}
.call .line{color:#123c69}
.call .dump{color:#2d5a27}
.call .dump::before{content:"var_dump: ";color:#888;font-family:sans-serif;font-size:.85em}
.call .warning{display:block;color:#a00}
.cut{color:#a05a00;font-style:italic;font-family:sans-serif;font-size:.9em}
.esc{color:#8a2be2}
.bytes{background:#f4f4f4;padding:.4em}
.note{color:#555;font-size:.9em}
.refused{color:#a00}
.nav{font-size:.9em}
CSS;

function page_head(string $title, string $lang = 'en', string $style = '', string $head = ''): void
{
    header('Content-Type: text/html; charset=UTF-8');
    echo "<!DOCTYPE html>\n<html lang=\"", h($lang), "\">\n<head><meta charset=\"UTF-8\">", $head,
         "<title>", h($title), "</title>\n",
         // An icon of the page's own, so that no browser asks for /favicon.ico.
         '<link rel="icon" href="data:image/svg+xml,%3Csvg xmlns=%22http://www.w3.org/2000/svg%22 viewBox=%220 0 16 16%22%3E%3Crect width=%2216%22 height=%2216%22 rx=%223%22 fill=%22%23123c69%22/%3E%3C/svg%3E">',
         "\n<style>\n", PAGE_STYLE, "\n", $style, "</style>\n</head>\n<body>\n";
}

function page_foot(): void
{
    echo "</body>\n</html>\n";
}

function nav(string $back = 'index.php', string $label = 'Velmar demo', string $id = 'back'): string
{
    return '<p class="nav"><a id="' . h($id) . '" href="' . h($back) . '">' . h($label) . '</a></p>';
}

// ---- showing bytes -----------------------------------------------------------

// The marker that stands where a value was shortened.
function cut_mark(int $total): string
{
    return '<span class="cut">… (' . number_format($total) . ' bytes in all)</span>';
}

// The beginning of a long string that is shown; null when it is shown whole.
// Bytes that are not UTF-8 show as escapes of four characters each, so a
// quarter as many of them are kept.
function shown_head(string $s, int $keep): ?string
{
    if (!is_utf8($s)) $keep = intdiv($keep, 4);
    if (strlen($s) <= $keep) return null;
    $head = substr($s, 0, $keep);
    // Not in the middle of a UTF-8 character, when the text is UTF-8.
    if (is_utf8($s)) {
        while ($head !== '' && !is_utf8($head)) $head = substr($head, 0, -1);
    }
    return $head;
}

// Byte escapes: the names PHP's double-quoted strings know, else \xNN.
function byte_escape(string $byte): string
{
    return ["\n" => '\n', "\t" => '\t', "\r" => '\r'][$byte] ?? sprintf('\x%02X', ord($byte));
}

// The bytes outside plain text: in UTF-8 text the control bytes but line
// feed and tab; in bytes that are not UTF-8, every byte outside printable
// ASCII.
function escaped_runs(string $s, bool $utf8, bool $newlines = false): array
{
    $pattern = $utf8 ? ($newlines ? '/([\x00-\x1F\x7F]+)/' : '/([\x00-\x08\x0B-\x1F\x7F]+)/')
                     : ($newlines ? '/([^\x20-\x7E]+)/' : '/([^\x20-\x7E\n\t]+)/');
    return preg_split($pattern, $s, -1, PREG_SPLIT_DELIM_CAPTURE);
}

// The bytes as HTML: text as it reads, escaped runs as \xNN (or \n, \t, \r)
// in a colour of their own.
function bytes_html(string $s, bool $utf8): string
{
    $out = '';
    foreach (escaped_runs($s, $utf8) as $i => $part) {
        $out .= $i % 2 ? '<span class="esc">' . h(implode('', array_map('byte_escape', str_split($part)))) . '</span>'
                       : h($part);
    }
    return $out;
}

function is_utf8(string $s): bool
{
    return (bool) preg_match('//u', $s);
}

// A text for reading (UTF-8), shortened as every long value is.
function text_html(string $s): string
{
    $head = shown_head($s, SHOWN_BYTES);
    return $head === null ? h($s) : h($head) . cut_mark(strlen($s));
}

// Hex pairs, at most SHOWN_HEX_BYTES of them.
function hex_html(string $s): string
{
    $head = strlen($s) > SHOWN_HEX_BYTES ? substr($s, 0, SHOWN_HEX_BYTES) : null;
    $pairs = h(trim(chunk_split(bin2hex($head ?? $s), 2, ' ')));
    return $head === null ? $pairs : $pairs . ' ' . cut_mark(strlen($s));
}

// ---- showing values as PHP writes them --------------------------------------

// A string var_export can write as it stands: UTF-8 without control bytes
// other than line feed, carriage return and tab.
function plain_text(string $s): bool
{
    return is_utf8($s) && !preg_match('/[\x00-\x08\x0B\x0C\x0E-\x1F\x7F]/', $s);
}

// The argument as PHP source: var_export's form, or, for bytes that are no
// plain text, a double-quoted literal with escapes that makes the same
// string. A long string shows its beginning and its length.
function literal_html($value): string
{
    if (!is_string($value)) {
        if (is_array($value)) {
            $items = [];
            foreach ($value as $k => $v) $items[] = literal_html($k) . ' => ' . literal_html($v);
            return '[' . implode(', ', $items) . ']';
        }
        return h(var_export($value, true));
    }
    $head = shown_head($value, SHOWN_BYTES);
    $shown = $head ?? $value;
    $cut = $head === null ? '' : cut_mark(strlen($value));
    if (plain_text($value)) {
        return h("'" . strtr($shown, ['\\' => '\\\\', "'" => "\\'"])) . $cut . "'";
    }
    $out = '"';
    foreach (escaped_runs($shown, is_utf8($value), true) as $i => $part) {
        $out .= $i % 2 ? implode('', array_map('byte_escape', str_split($part)))
                       : h(strtr($part, ['\\' => '\\\\', '"' => '\\"', '$' => '\\$']));
    }
    return $out . $cut . '"';
}

// The value as var_dump shows it; bytes that are no UTF-8 text show as
// \xNN (var_dump itself writes them raw, which a UTF-8 page cannot show).
function dump_html($value, int $depth = 0): string
{
    $pad = str_repeat('  ', $depth);
    if (is_string($value)) {
        $head = shown_head($value, SHOWN_BYTES);
        return $pad . 'string(' . strlen($value) . ') "' . bytes_html($head ?? $value, is_utf8($value))
             . ($head === null ? '' : cut_mark(strlen($value))) . '"';
    }
    if (is_array($value)) {
        $out = $pad . 'array(' . count($value) . ") {\n";
        foreach ($value as $k => $v) {
            $out .= $pad . '  [' . (is_int($k) ? $k : '"' . bytes_html($k, is_utf8($k)) . '"') . "]=>\n"
                  . dump_html($v, $depth + 1) . "\n";
        }
        return $out . $pad . '}';
    }
    ob_start();
    var_dump($value);
    return $pad . h(rtrim(ob_get_clean()));
}

// The call as PHP source.
function call_line(string $function, array $args): string
{
    return h($function) . '(' . implode(', ', array_map('literal_html', $args)) . ')';
}

// One call of a library function, made when the object is made, and its
// rendering: the call line, any warnings it raised, and the var_dump. A
// call that throws shows what it threw; a call that ends the script with a
// fatal error is shown by the shutdown function below, from the message
// alone (PHP's own rendering names this file and a line of it, which says
// nothing about the call).
final class ShownCall
{
    public mixed $result = null;
    /** @var string[] */
    public array $warnings = [];
    public ?string $thrown = null;
    public ?string $ending = null;

    /** The call under way, for the shutdown function; null between calls. */
    public static ?ShownCall $running = null;
    private static bool $watching = false;
    public int $level = 0;

    public function __construct(public string $function, public array $args)
    {
        if (!self::$watching) {
            self::$watching = true;
            register_shutdown_function([self::class, 'ended']);
        }
        set_error_handler(function (int $level, string $message): bool {
            $this->warnings[] = $message;
            return true;
        }, E_WARNING | E_NOTICE | E_DEPRECATED | E_USER_WARNING | E_USER_NOTICE);
        // What PHP prints for a fatal error lands in this buffer, and is
        // dropped; what the call prints itself goes on.
        ob_start();
        $this->level = ob_get_level();
        self::$running = $this;
        try {
            $this->result = ($this->function)(...$this->args);
        } catch (\Throwable $e) {
            $this->thrown = (new \ReflectionClass($e))->getShortName() . ': ' . $e->getMessage();
        } finally {
            self::$running = null;
            restore_error_handler();
            if (ob_get_level() >= $this->level) ob_end_flush();
        }
    }

    // At the end of a script that a call ended: the call and why, in place
    // of PHP's message, and the end of the page.
    public static function ended(): void
    {
        $call = self::$running;
        if ($call === null) return;
        self::$running = null;
        $error = error_get_last();
        $fatal = $error !== null && in_array($error['type'], [E_ERROR, E_CORE_ERROR, E_COMPILE_ERROR, E_USER_ERROR], true);
        if (!$fatal) {
            // An exit the call was made for (a redirect, an alert that
            // goes back): what it printed is the page.
            while (ob_get_level() >= $call->level) ob_end_flush();
            return;
        }
        while (ob_get_level() >= $call->level) ob_end_clean();
        $message = rtrim(preg_replace('/ in \/\S+ on line \d+$/', '', $error['message']));
        $call->ending = 'This call ended the script with a fatal error: ' . $message
            . (preg_match('/[.!?]$/', $message) ? '' : '.');
        echo $call->html('ended'), "\n<p class=\"note\" id=\"ended-note\">Nothing after this call on the page was run.</p>\n",
             nav('index.php', 'Velmar demo', 'back-end'), "\n";
        page_foot();
    }

    public function line(): string
    {
        return call_line($this->function, $this->args);
    }

    public function dump(): string
    {
        return dump_html($this->result);
    }

    public function html(string $id = ''): string
    {
        $warnings = '';
        foreach ($this->warnings as $w) $warnings .= '<span class="warning">Warning: ' . h($w) . '</span>';
        if ($this->ending !== null) {
            $value = '<span class="warning ended">' . h($this->ending) . '</span>';
        } elseif ($this->thrown !== null) {
            $value = '<span class="warning thrown">The call threw ' . h($this->thrown) . '; it returned no value.</span>';
        } else {
            $value = '<code class="dump">' . $this->dump() . '</code>';
        }
        return '<div class="call"' . ($id === '' ? '' : ' id="' . h($id) . '"') . '>'
             . '<code class="line">' . $this->line() . ';</code>' . $warnings . $value . '</div>';
    }
}

function call(string $function, ...$args): ShownCall
{
    return new ShownCall($function, $args);
}

// A whole number typed in a form, as the integer the functions are given;
// null for anything else (the page refuses it with a note instead of
// reading a number out of it), and for one PHP's integers cannot hold.
function whole_number(string $typed): ?int
{
    $typed = trim($typed);
    if (!preg_match('/^[+-]?\d+$/', $typed)) return null;
    $n = filter_var($typed, FILTER_VALIDATE_INT);
    return $n === false ? null : $n;
}

// ---- the demo's stored data ----------------------------------------------------

// Everything the demo keeps (uploaded pictures, mail attachments, and the
// test SMTP server's messages) lives under one folder, so that one command
// (tools/demo --clean) removes it and one bound holds it.
const DATA_LIMIT = 64 << 20;

function data_root(): string
{
    $root = getenv('VELMAR_DEMO_DATA');
    return is_string($root) && $root !== '' ? rtrim($root, '/') : sys_get_temp_dir() . '/velmar-demo';
}

function data_dir(string $part): string
{
    $dir = data_root() . '/' . $part;
    // Another request may make it between the test and the mkdir.
    if (!is_dir($dir) && !@mkdir($dir, 0700, true) && !is_dir($dir)) mkdir($dir, 0700, true);
    return $dir;
}

// Removes the oldest files of the data folder until it holds at most
// DATA_LIMIT bytes; $keep, just written, goes last of all.
function bound_data(string $keep = ''): void
{
    $files = [];
    $total = 0;
    foreach (glob(data_root() . '/*/*', GLOB_NOSORT) ?: [] as $path) {
        $stat = @stat($path);
        if ($stat === false || !is_file($path)) continue;
        $files[] = [$path === $keep ? PHP_INT_MAX : $stat['mtime'], $path, $stat['size']];
        $total += $stat['size'];
    }
    if ($total <= DATA_LIMIT) return;
    sort($files);
    foreach ($files as [, $path, $size]) {
        if ($total <= DATA_LIMIT) break;
        if (@unlink($path)) $total -= $size;
    }
}
