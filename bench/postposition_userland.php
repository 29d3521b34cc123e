<?php
// The same job in PHP: the particle's pair by its first characters, then the
// word's last character: a Hangul syllable by its final consonant, a digit
// as it is read, a doubled or single letter by m/n/r/l, otherwise a vowel
// letter. 으로/로 takes 로 after ㄹ as well as after a vowel.
function postposition_mb(string $word, string $particle): string
{
    static $pairs = [
        '이' => ['이', '가'], '가' => ['이', '가'], '은' => ['은', '는'], '는' => ['은', '는'],
        '을' => ['을', '를'], '를' => ['을', '를'], '과' => ['과', '와'], '와' => ['과', '와'],
        '아' => ['아', '야'], '야' => ['아', '야'], '으로' => ['으로', '로'], '로' => ['으로', '로'],
    ];
    $first = mb_substr($particle, 0, 1, 'UTF-8');
    if ($first === '으' && mb_substr($particle, 1, 1, 'UTF-8') === '로') $first = '으로';
    if (!isset($pairs[$first])) throw new ValueError("$particle is not korean postposition");
    if ($word === '') throw new ValueError("String is too short");
    $last = mb_substr($word, -1, 1, 'UTF-8');
    $code = mb_ord($last, 'UTF-8');
    $rieul = false;
    if ($code >= 0xAC00 && $code <= 0xD7A3) {
        $vowel = ($code - 0xAC00) % 28 == 0;
        $rieul = ($code - 0xAC00) % 28 == 8;
    } elseif ($code >= 0x80) {
        $vowel = false;
    } elseif ($code >= 0x30 && $code <= 0x39) {
        $vowel = strpos('2459', $last) !== false;
        $rieul = strpos('178', $last) !== false;
    } else {
        $c2 = strtolower($last);
        $c1 = strlen($word) >= 2 ? strtolower($word[strlen($word) - 2]) : $c2;
        $vowel = $c1 === $c2 ? strpos('mnrl', $c2) === false : strpos('aeiouwy', $c2) !== false;
        $rieul = $c2 === 'l' || $c2 === 'r';
    }
    if ($rieul && $pairs[$first][1] === '로') $vowel = true;
    return $pairs[$first][$vowel ? 1 : 0];
}
