<?php
require __DIR__ . '/common.php';

// One form for the whole page, so that every section keeps what was typed.
$text = param('text', '똠방각하의 [공지] 게시판 제목을 자릅니다 abc');
$mode = param('mode', 'euc') === 'utf8' ? 'utf8' : 'euc';
$start = (int) param('start', '1');
$length_text = trim(param('length', '5'));
$length_given = $length_text !== '';
$length = (int) $length_text;
$hangul_text = param('hangul', '가나다');
$words_text = param('words', "사과\n책\n물\n바나나\nPHP 8\n2");

// ---- the cut ----------------------------------------------------------------
// The page is UTF-8. In EUC-KR mode the text is first brought to what an
// EUC-KR board stores: CP949 bytes with the extension syllables written as
// numeric references, which is what substr_lib is then given.
$prepared = $mode === 'utf8' ? null : call('utf8decode_lib', $text, 'EUC-KR');
$input = $prepared === null ? $text : (string) $prepared->result;
$flag = $mode === 'utf8' ? 1 : 0;
$cut = call('substr_lib', ...($length_given ? [$input, $start, $length, $flag] : [$input, $start, null, $flag]));
$piece = $cut->result;

// The bytes the cut counts: the text's plain CP949 form.
$work = ($mode === 'utf8' ? utf8decode_lib($text, 'CP949') : ncrdecode_lib($input)) ?? '';
$n = strlen($work);

// Where the cut was asked for, by PHP's substring rules ...
$asked_start = $start < 0 ? max(0, $start + $n) : $start;
$asked_length = $length_given ? $length : $n;
if ($asked_length < 0) $asked_length = max(0, $asked_length + $n - $asked_start);
$asked_end = min($n, $asked_start + $asked_length);
// ... and where it was made: the start moves by one byte at most, and the
// piece is that many CP949 bytes from there.
$cut_start = $cut_end = null;
if (is_string($piece)) {
    $piece_cp949 = $piece === '' ? '' : (($mode === 'utf8' ? utf8decode_lib($piece, 'CP949') : ncrdecode_lib($piece)) ?? '');
    $k = strlen($piece_cp949);
    $cut_start = substr($work, $asked_start, $k) === $piece_cp949 ? $asked_start : $asked_start + 1;
    $cut_end = $cut_start + $k;
}
$readable = fn(string $cp949) => $cp949 === '' ? '' : (utf8encode_lib($cp949, 'CP949') ?? '');

// The byte cells shown: all of a short text; around the cut points of a
// long one.
const CELL_MARGIN = 16;
if ($n <= 12 * CELL_MARGIN) {
    $windows = [[0, $n]];
} else {
    $windows = [];
    foreach ([$asked_start, $asked_end] as $at) {
        $from = max(0, min($n, $at) - CELL_MARGIN);
        $to = min($n, $at + CELL_MARGIN + 1);
        if ($windows && $from <= end($windows)[1]) $windows[count($windows) - 1][1] = max($to, end($windows)[1]);
        else $windows[] = [$from, $to];
    }
}

// ---- the Hangul test --------------------------------------------------------
$hangul_euc = call('utf8decode_lib', $hangul_text, 'EUC-KR');
$hangul_samples = ['' => '', 'EUC-KR 가' => "\xB0\xA1", 'A, then EUC-KR 가' => "A\xB0\xA1",
    'CP949 똠 (lead byte 0x8C)' => "\x8C\x63", 'the byte 0xFE' => "\xFE", 'UTF-8 가' => '가', 'UTF-8 é' => 'é'];

// ---- the sentence builder -----------------------------------------------------
$words = array_slice(array_values(array_filter(array_map('trim', preg_split('/\R/u', $words_text) ?: []), 'strlen')), 0, 40);
$forms = ['이' => '이/가', '은' => '은/는', '을' => '을/를', '과' => '과/와', '아' => '아/야', '으로' => '으로/로'];

page_head('Velmar: Korean text', 'ko', <<<'CSS'
.cells{border-collapse:collapse;margin:.5em 0;display:block}
.cells tbody,.cells tr{display:flex;flex-wrap:wrap}
.cells td{white-space:nowrap;border:1px solid #ccc;padding:.15em .3em;text-align:center;font-family:monospace;font-size:.85em}
.cells td.asked{background:#fff3b0}
.cells td.piece{background:#b8e6b8}
.cells td.asked.piece{background:#7fcf7f}
.cells td.gap{border:none;color:#a05a00;font-style:italic}
#particles td{font-size:.9em}
#particles .form{font-size:1.2em}
CSS);
?>
<?= nav() ?>
<h1>Korean text</h1>
<form method="post" action="text.php" id="page-form">

<h2 id="cut">substr_lib: a cut that never splits a syllable</h2>
<p><label>Text<br><textarea name="text" id="text" rows="3"><?= h($text) ?></textarea></label></p>
<p>
<label><input type="radio" name="mode" id="mode-euc" value="euc"<?= $mode === 'euc' ? ' checked' : '' ?>> EUC-KR with numeric references</label>
<label><input type="radio" name="mode" id="mode-utf8" value="utf8"<?= $mode === 'utf8' ? ' checked' : '' ?>> UTF-8 (flag 1)</label>
</p>
<p><label>start (a whole number of bytes; negative counts from the end) <input name="start" id="start" value="<?= h($start) ?>" size="7"></label>
<label>length (bytes; negative leaves that many off the end; empty runs to the end) <input name="length" id="length" value="<?= h($length_given ? $length : '') ?>" size="7"></label>
<span class="note">(empty: to the end; negative values count from the end)</span>
<button type="submit" id="cut-submit">Cut</button></p>

<?php if ($prepared !== null): ?>
<p>The typed text is brought to EUC-KR first:</p>
<?= $prepared->html('prepare-call') ?>
<?php endif ?>
<?= $cut->html('cut-call') ?>

<p>The function counts the <span id="byte-count"><?= number_format($n) ?></span> bytes of the text's CP949 form<?= count($windows) > 1 || $windows[0] != [0, $n] ? ', shown here around the cut points' : '' ?>:</p>
<table class="cells" id="work"><tr>
<?php $shown_to = 0;
foreach ($windows as [$from, $to]):
    if ($from > $shown_to): ?><td class="gap"><?= number_format($from - $shown_to) ?> bytes</td><?php endif;
    for ($i = $from; $i < $to; ++$i):
        $classes = [];
        if ($i >= $asked_start && $i < $asked_end) $classes[] = 'asked';
        if ($cut_start !== null && $i >= $cut_start && $i < $cut_end) $classes[] = 'piece';
?><td class="<?= implode(' ', $classes) ?>" title="byte <?= $i ?>"><?= sprintf('%02X', ord($work[$i])) ?></td><?php
    endfor;
    $shown_to = $to;
endforeach;
if ($shown_to < $n): ?><td class="gap"><?= number_format($n - $shown_to) ?> bytes</td><?php endif ?>
</tr></table>
<p class="note">Yellow: the bytes asked for; green: the piece cut; both: asked and cut.</p>

<table>
<tr><th>asked</th><td id="asked">bytes <?= $asked_start ?> to <?= $asked_end ?></td></tr>
<?php if (!is_string($piece)): ?>
<tr><th>result</th><td id="result"><code>false</code>: the start lies at or beyond the end</td></tr>
<?php else: ?>
<tr><th>cut</th><td id="made">bytes <?= $cut_start ?> to <?= $cut_end ?>
<?php if ($cut_start !== $asked_start): ?> (the start moved forward off a second byte)<?php endif ?>
<?php if ($cut_end !== $asked_end): ?> (the end moved to take the whole character)<?php endif ?></td></tr>
<tr><th>result</th><td><code id="result"><?= text_html($mode === 'utf8' ? $piece : $readable($piece)) ?></code>
<?php if ($mode === 'euc'): ?><span class="note">(EUC-KR shown in UTF-8; references as they stand)</span><?php endif ?></td></tr>
<tr><th>reads as</th><td id="reads"><?= text_html($mode === 'utf8' ? $piece : $readable(ncrdecode_lib($piece) ?? '')) ?></td></tr>
<tr><th>bytes</th><td class="bytes" id="piece-hex"><?= hex_html($piece) ?></td></tr>
<?php endif ?>
</table>

<h2 id="hangul-test">is_hangul_lib: does the text begin with a double-byte character?</h2>
<p><label>Text (any text; only its first byte is looked at) <input name="hangul" id="hangul" value="<?= h($hangul_text) ?>" size="40"></label>
<button type="submit" id="hangul-submit">Test</button></p>
<p>The answer is the integer 1 when the first byte lies in 0xA1 to 0xFE, else 0; only that byte is looked at.
The typed text in EUC-KR, then as typed (UTF-8):</p>
<?= $hangul_euc->html('hangul-prepare') ?>
<?= call('is_hangul_lib', (string) $hangul_euc->result)->html('hangul-euc') ?>
<?= call('is_hangul_lib', $hangul_text)->html('hangul-utf8') ?>
<table class="grid" id="hangul-samples">
<tr><th style="width:14em">text</th><th>call</th></tr>
<?php foreach ($hangul_samples as $label => $sample): ?>
<tr><td><?= $label === '' ? 'empty' : h($label) ?></td><td><?= call('is_hangul_lib', $sample)->html() ?></td></tr>
<?php endforeach ?>
</table>
<p class="note">A CP949 extension syllable such as 똠 begins with a byte below 0xA1, so it gives 0; the
first byte of a UTF-8 Hangul syllable (0xEA to 0xED) lies in the range, so UTF-8 text gives 1 as well,
and so does any other UTF-8 letter of two or more bytes.</p>

<h2 id="postposition">postposition_lib: a sentence builder</h2>
<p><label>Words, one a line (40 at most)<br><textarea name="words" id="words" rows="6"><?= h($words_text) ?></textarea></label></p>
<p><button type="submit" id="build">Build</button></p>
</form>

<?php if ($words): ?>
<table class="grid" id="particles">
<tr><th>word</th><?php foreach ($forms as $pair): ?><th><?= h($pair) ?></th><?php endforeach ?></tr>
<?php foreach ($words as $word): ?>
<tr><td class="form"><?= h($word) ?></td>
<?php foreach ($forms as $particle => $pair): $c = call('postposition_lib', $word, $particle, 1); ?>
<td><span class="form"><?= h($word) ?><strong><?= h((string) $c->result) ?></strong></span><?= $c->html() ?></td>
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
// "A은 여기에 있습니다." for the first word.
$first = $words[0] . postposition_lib($words[0], '은', 1) . ' 여기에 있습니다.';
// "A으로 만들었습니다." (으로/로 answers with the whole form).
$made = $words[0] . postposition_lib($words[0], '으로', 1) . ' 만들었습니다.';
?>
<p>Sentences: <strong id="sentence-list"><?= h($sentence) ?></strong>
<br><strong id="sentence-topic"><?= h($first) ?></strong>
<br><strong id="sentence-means"><?= h($made) ?></strong></p>
<?php else: ?>
<p>No words given.</p>
<?php endif ?>
<p class="note">Numbers are read as they are said (2 이, 4 사, 5 오, 9 구 end in a vowel), single letters by
their names (m, n, r, l end in a consonant). For 으로/로 the answer is the whole form, and a word that
ends in ㄹ takes 로 as one that ends in a vowel does (서울로, 1로, 8로); an ending that is no Hangul syllable of the table, such as a
hanja, takes the form after a consonant.</p>
<?php page_foot();
