<?php
// Character-set converter: runs one of the six charset functions on text
// typed into the form (or given as hex bytes) and shows the result and its
// bytes.
require __DIR__ . '/common.php';

// What each function reads and writes, so that typed (UTF-8) text can be
// brought to its input form and its result shown readably.
$functions = [
    'utf8encode_lib' => ['in' => 'charset', 'out' => 'utf-8', 'help' => 'text in the chosen charset to UTF-8'],
    'utf8decode_lib' => ['in' => 'utf-8', 'out' => 'charset', 'help' => 'UTF-8 to the chosen charset ("EUC-KR" writes extension characters as references)'],
    'ncrencode_lib' => ['in' => 'cp949', 'out' => 'cp949', 'help' => 'CP949 characters to "&#%d;" references (mode 1: extension characters only)'],
    'ncrdecode_lib' => ['in' => 'cp949', 'out' => 'cp949', 'help' => 'five-character references back to CP949'],
    'uniencode_lib' => ['in' => 'cp949', 'out' => 'cp949', 'help' => 'CP949 characters to start + hexadecimal value + end'],
    'unidecode_lib' => ['in' => 'cp949', 'out' => 'cp949', 'help' => 'escapes back to CP949 ("euc-kr" writes extension characters as references)'],
];
$charsets = ['EUC-KR', 'cp949', 'euc_kr', 'BIG5', 'CHI', 'SJIS', 'JPN'];

$f = param('function', 'utf8encode_lib');
if (!isset($functions[$f])) $f = 'utf8encode_lib';
$input_as = param('input_as', 'text') === 'hex' ? 'hex' : 'text';
$text = param('text', '가나다 똠방각하 ABC');
$charset = param('charset', 'EUC-KR');
$mode = param('mode', '0');
$start = param('start', '\\u');
$end = param('end', '');

// The byte string the function is given.
function input_bytes(string $text, string $input_as, string $form, string $charset): string
{
    if ($input_as === 'hex') {
        // Spaces and line breaks may separate the pairs; anything else is
        // refused by the caller (hex_problem), never dropped.
        return (string) hex2bin(preg_replace('/\s+/', '', $text));
    }
    if ($form === 'utf-8') return $text;
    // Typed text arrives as UTF-8: bring it to the function's own charset.
    $name = $form === 'charset' ? $charset : 'cp949';
    return utf8decode_lib($text, in_array(strtoupper($name), ['BIG5', 'CHI', 'SJIS', 'JPN'], true) ? $name : 'cp949');
}

// Why typed hex cannot be used, or null when it can: hex digits in pairs,
// with spaces or line breaks between them if one likes.
function hex_problem(string $text): ?string
{
    if (preg_match('/[^0-9a-fA-F\s]/u', $text, $m, PREG_OFFSET_CAPTURE)) {
        return 'the hex bytes hold ' . ($m[0][0] === '\\' ? 'a backslash' : '"' . $m[0][0] . '"')
             . ', which is no hex digit (0-9, a-f, A-F; spaces and line breaks may separate the pairs)';
    }
    if (strlen(preg_replace('/\s+/', '', $text)) % 2) return 'the hex digits do not make whole bytes: their count is odd';
    return null;
}

// A readable rendering of bytes in the given form.
function readable(string $bytes, string $form, string $charset): string
{
    if ($bytes === '') return '';
    if ($form === 'utf-8') return $bytes;
    $name = $form === 'charset' ? $charset : 'cp949';
    return utf8encode_lib($bytes, $name);
}

$result = null;
$refused = null;
$in = '';
$shown = null;
$hex_refused = posted() && $input_as === 'hex' ? hex_problem($text) : null;
if (posted() && $hex_refused === null) {
    $io = $functions[$f];
    $in = input_bytes($text, $input_as, $io['in'], $charset);
    $first_nul = strpos($in, "\0");
    $visible = $first_nul === false ? $in : substr($in, 0, $first_nul);
    // The naked-Unicode functions end the script on these inputs; the page
    // says so instead of stopping half-way.
    if ($f === 'uniencode_lib' || $f === 'unidecode_lib') {
        if ($visible === '' || ($f === 'unidecode_lib' && $charset === '')) {
            $refused = "Can't use null value of argument 1";
        } elseif ($f === 'unidecode_lib' && !in_array(strtolower($charset), ['euc-kr', 'euc_kr', 'cp949'], true)) {
            $refused = "Unknown encoding \"$charset\"";
        } elseif (strlen($start) > 10 || strlen($end) > 10) {
            $refused = "Can't use string over 10 charactors <br />\non unicode start string or end string";
        }
    }
    $args = match ($f) {
        'utf8encode_lib', 'utf8decode_lib' => [$in, $charset],
        'ncrencode_lib' => [$in, $mode === '1' ? 1 : 0],
        'ncrdecode_lib' => [$in],
        'uniencode_lib' => [$in, $start, $end],
        'unidecode_lib' => [$in, $charset, $start, $end],
    };
    if ($refused === null) {
        $shown = new ShownCall($f, $args);
        $result = (string) $shown->result;
    }
}
page_head('Velmar: character sets', 'ko', <<<'CSS'
label{display:block;margin:.6em 0 .2em}
label.inline{display:inline}
textarea{height:6em}
.out{font-size:1.3em;background:#eef6ee;padding:.4em;white-space:pre-wrap;overflow-wrap:anywhere}
CSS);
?>
<?= nav() ?>
<h1>Character-set converter</h1>
<form method="post" action="charset.php" id="converter">
  <label for="function">Function</label>
  <select name="function" id="function">
<?php foreach ($functions as $name => $io): ?>
    <option value="<?= h($name) ?>"<?= $name === $f ? ' selected' : '' ?>><?= h($name) ?>: <?= h($io['help']) ?></option>
<?php endforeach ?>
  </select>

  <label for="text">Text</label>
  <textarea name="text" id="text"><?= h($text) ?></textarea>
  <label><input type="radio" name="input_as" value="text"<?= $input_as === 'text' ? ' checked' : '' ?>> typed text (converted to the function's input charset first)</label>
  <label><input type="radio" name="input_as" value="hex"<?= $input_as === 'hex' ? ' checked' : '' ?>> hex bytes such as <code>b0a1 b3aa</code>, given to the function as they are (only hex digits, spaces and line breaks)</label>

  <label for="charset">Charset name (utf8encode_lib, utf8decode_lib, unidecode_lib)</label>
  <input name="charset" id="charset" list="charsets" value="<?= h($charset) ?>">
  <datalist id="charsets"><?php foreach ($charsets as $c): ?><option value="<?= h($c) ?>"><?php endforeach ?></datalist>

  <label for="mode">Mode (ncrencode_lib)</label>
  <select name="mode" id="mode">
    <option value="0"<?= $mode !== '1' ? ' selected' : '' ?>>0: every Korean character</option>
    <option value="1"<?= $mode === '1' ? ' selected' : '' ?>>1: extension characters only</option>
  </select>

  <label for="start">Start and end strings (uniencode_lib, unidecode_lib; at most 10 bytes each)</label>
  <input name="start" id="start" value="<?= h($start) ?>" size="12">
  <input name="end" id="end" value="<?= h($end) ?>" size="12">

  <p><button type="submit" id="convert">Convert</button></p>
</form>

<?php if ($hex_refused !== null): ?>
<h2><?= h($f) ?></h2>
<p class="refused" id="hex-refused">Not converted: <?= h($hex_refused) ?>.</p>
<?php elseif (posted()): ?>
<h2><?= h($f) ?></h2>
<p>Input bytes (<?= number_format(strlen($in)) ?>):</p>
<div class="bytes" id="input-hex"><?= hex_html($in) ?></div>
<?php if ($refused !== null): ?>
<div class="call" id="call"><code class="line"><?= call_line($f, $args) ?>;</code></div>
<p class="refused" id="refused">This call would end the script with the fatal error: <?= h($refused) ?></p>
<?php else: ?>
<?= $shown->html('call') ?>
<p>Result (<?= number_format(strlen($result)) ?> bytes<?= $functions[$f]['out'] === 'utf-8' ? ', UTF-8' : ', shown converted to UTF-8' ?>):</p>
<div class="out" id="result"><?= text_html(readable($result, $functions[$f]['out'], $charset)) ?></div>
<p>Result bytes:</p>
<div class="bytes" id="result-hex"><?= hex_html($result) ?></div>
<?php endif ?>
<?php endif ?>
<?php page_foot();
