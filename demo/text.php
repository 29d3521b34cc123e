<?php
header('Content-Type: text/html; charset=UTF-8');
$h = fn($s) => htmlspecialchars((string)$s, ENT_QUOTES, 'UTF-8');

// ---- the cut ----------------------------------------------------------------
// The page is UTF-8. In EUC-KR mode the text is first brought to what an
// EUC-KR board stores: CP949 bytes with the extension syllables written as
// numeric references, which is what substr_lib is then given.
$text = $_GET['text'] ?? '똠방각하의 [공지] 게시판 제목을 자릅니다 abc';
$mode = ($_GET['mode'] ?? 'euc') === 'utf8' ? 'utf8' : 'euc';
$start = (int)($_GET['start'] ?? 1);
$length_given = ($_GET['length'] ?? '5') !== '';
$length = (int)($_GET['length'] ?? 5);

$input = $mode === 'utf8' ? $text : utf8decode_lib($text, 'EUC-KR');
// The bytes the cut counts: the text's plain CP949 form.
$work = $mode === 'utf8' ? utf8decode_lib($text, 'CP949') : ncrdecode_lib($input);
if ($work === null) $work = '';
$n = strlen($work);
$piece = $length_given ? substr_lib($input, $start, $length, $mode === 'utf8' ? 1 : 0)
                       : substr_lib($input, $start, null, $mode === 'utf8' ? 1 : 0);

// Where the cut was asked for, by PHP's substring rules ...
$asked_start = $start < 0 ? max(0, $start + $n) : $start;
$asked_length = $length_given ? $length : $n;
if ($asked_length < 0) $asked_length = max(0, $asked_length + $n - $asked_start);
$asked_end = min($n, $asked_start + $asked_length);
// ... and where it was made: the start moves by one byte at most, and the
// piece is that many CP949 bytes from there.
$cut_start = $cut_end = null;
if ($piece !== false) {
    $piece_cp949 = $mode === 'utf8' ? utf8decode_lib($piece, 'CP949') : ncrdecode_lib($piece);
    if ($piece === '') $piece_cp949 = '';
    $k = strlen($piece_cp949);
    $cut_start = substr($work, $asked_start, $k) === $piece_cp949 ? $asked_start : $asked_start + 1;
    $cut_end = $cut_start + $k;
}
$shown = function (string $cp949) {
    return utf8encode_lib($cp949, 'CP949') ?? '';
};

// ---- the sentence builder -----------------------------------------------------
$words_text = $_GET['words'] ?? "사과\n책\n물\n바나나\nPHP 8\n2";
$words = array_values(array_filter(array_map('trim', preg_split('/\R/u', $words_text)), 'strlen'));
$forms = ['이' => '이/가', '은' => '은/는', '을' => '을/를', '과' => '과/와', '아' => '아/야'];
?>
<!DOCTYPE html>
<html lang="ko">
<head><meta charset="UTF-8"><title>Velmar: Korean text</title>
<style>
body{font-family:sans-serif;max-width:60em;margin:2em auto}
td,th{padding:.3em .6em;text-align:left;vertical-align:top}
th{background:#eee}
code,.bytes{font-family:monospace}
.cells{border-collapse:collapse;margin:.5em 0}
.cells td{border:1px solid #ccc;padding:.15em .3em;text-align:center;font-family:monospace;font-size:.85em}
.cells td.asked{background:#fff3b0}
.cells td.piece{background:#b8e6b8}
.cells td.asked.piece{background:#7fcf7f}
.note{color:#555;font-size:.9em}
</style>
</head>
<body>
<p><a href="index.php">Velmar demo</a></p>
<h1>Korean text</h1>

<h2>substr_lib: a cut that never splits a syllable</h2>
<form method="get" id="cut">
<p><label>Text<br><textarea name="text" id="text" rows="2" cols="70"><?= $h($text) ?></textarea></label></p>
<p>
<label><input type="radio" name="mode" id="mode-euc" value="euc"<?= $mode === 'euc' ? ' checked' : '' ?>> EUC-KR with numeric references</label>
<label><input type="radio" name="mode" id="mode-utf8" value="utf8"<?= $mode === 'utf8' ? ' checked' : '' ?>> UTF-8 (flag 1)</label>
</p>
<p><label>start <input name="start" id="start" value="<?= $h($start) ?>" size="5"></label>
<label>length <input name="length" id="length" value="<?= $h($length_given ? $length : '') ?>" size="5"></label>
<span class="note">(empty: to the end; negative values count from the end)</span>
<button type="submit" id="cut-submit">Cut</button></p>
</form>

<p>The function is given <?= $mode === 'utf8' ? 'UTF-8' : 'EUC-KR' ?> text:
<code id="input"><?= $h($mode === 'utf8' ? $input : $shown($input)) ?></code>
(<?= strlen($input) ?> bytes). It counts the <?= $n ?> bytes of its CP949 form:</p>

<table class="cells" id="work"><tr>
<?php for ($i = 0; $i < $n; ++$i):
    $classes = [];
    if ($i >= $asked_start && $i < $asked_end) $classes[] = 'asked';
    if ($cut_start !== null && $i >= $cut_start && $i < $cut_end) $classes[] = 'piece';
?>
<td class="<?= implode(' ', $classes) ?>" title="byte <?= $i ?>"><?= sprintf('%02X', ord($work[$i])) ?></td>
<?php endfor ?>
</tr></table>
<p class="note">Yellow: the bytes asked for; green: the piece cut; both: asked and cut.</p>

<table>
<tr><th>asked</th><td id="asked">bytes <?= $asked_start ?> to <?= $asked_end ?></td></tr>
<?php if ($piece === false): ?>
<tr><th>result</th><td id="result"><code>false</code>: the start lies at or beyond the end</td></tr>
<?php else: ?>
<tr><th>cut</th><td id="made">bytes <?= $cut_start ?> to <?= $cut_end ?>
<?php if ($cut_start !== $asked_start): ?> (the start moved forward off a second byte)<?php endif ?>
<?php if ($cut_end !== $asked_end): ?> (the end moved to take the whole character)<?php endif ?></td></tr>
<tr><th>result</th><td><code id="result"><?= $h($mode === 'utf8' ? $piece : $shown($piece)) ?></code>
<?php if ($mode === 'euc'): ?><span class="note">(EUC-KR shown in UTF-8; references as they stand)</span><?php endif ?></td></tr>
<tr><th>reads as</th><td id="reads"><?= $h($mode === 'utf8' ? $piece : $shown(ncrdecode_lib($piece) ?? '')) ?></td></tr>
<tr><th>bytes</th><td class="bytes"><?= $h(trim(chunk_split(bin2hex($piece), 2, ' '))) ?></td></tr>
<?php endif ?>
</table>

<h2>postposition_lib: a sentence builder</h2>
<form method="get" id="sentence">
<p><label>Words, one a line<br><textarea name="words" id="words" rows="6" cols="30"><?= $h($words_text) ?></textarea></label></p>
<p><button type="submit" id="build">Build</button></p>
</form>

<?php if ($words): ?>
<table id="particles">
<tr><th>word</th><?php foreach ($forms as $pair): ?><th><?= $h($pair) ?></th><?php endforeach ?></tr>
<?php foreach ($words as $word): ?>
<tr><td><?= $h($word) ?></td>
<?php foreach ($forms as $particle => $pair): ?>
<td><?= $h($word . postposition_lib($word, $particle, 1)) ?></td>
<?php endforeach ?>
</tr>
<?php endforeach ?>
</table>

<?php
// "A와 B과 C를 샀습니다.": 과/와 between the words, 을/를 after the last.
$parts = [];
foreach ($words as $i => $word) {
    $last = $i === count($words) - 1;
    $parts[] = $word . postposition_lib($word, $last ? '을' : '과', 1);
}
$sentence = implode(' ', $parts) . ' 샀습니다.';
// "A은 B이 있습니다." for the first word.
$first = $words[0] . postposition_lib($words[0], '은', 1) . ' 여기에 있습니다.';
?>
<p>Sentences: <strong id="sentence-list"><?= $h($sentence) ?></strong>
<br><strong id="sentence-topic"><?= $h($first) ?></strong></p>
<?php else: ?>
<p>No words given.</p>
<?php endif ?>
<p class="note">Numbers are read as they are said (2 이, 4 사, 5 오, 9 구 end in a vowel), single letters by
their names (m, n, r, l end in a consonant); an ending that is no Hangul syllable of the table, such as a
hanja, takes the form after a consonant.</p>
</body>
</html>
