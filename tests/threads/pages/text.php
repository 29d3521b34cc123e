<?php
require __DIR__ . '/common.php';
// Hangul tests, cuts that never split a character, and particles.
$k = euckr(HANGUL);
foreach ([$k, "ABC", "", "\xA1", "\xFE\xFE", "\x80"] as $i => $t) {
    show("is_hangul_lib($i)", fn() => is_hangul_lib($t));
}
foreach ([[0, 5], [1, 3], [3, null], [-4, 2], [100, 1], [2, -3], [0, 0]] as [$start, $len]) {
    $l = var_export($len, true);
    show("substr_lib($start, $l)", fn() => $len === null ? bin2hex((string)substr_lib($k, $start)) : bin2hex((string)substr_lib($k, $start, $len)));
    show("substr_lib(utf8, $start, $l)", fn() => $len === null ? substr_lib(HANGUL, $start, null, 1) : substr_lib(HANGUL, $start, $len, 1));
}
$words = ["사과", "책", "서울", "물", "20", "12", "x", "Bill", "Java", "한자漢", "학교"];
$particles = ["를", "은", "이다", "와", "야", "을", "는", "가", "과", "아"];
$case = (int)($_GET['case'] ?? 0);
foreach ($words as $w) {
    foreach (array_slice($particles, $case % 2 * 5, 5) as $p) {
        show("postposition_lib($w, $p, 1)", fn() => postposition_lib($w, $p, 1));
        show("postposition_lib($w, $p)", fn() => bin2hex((string)postposition_lib(euckr($w), euckr($p))));
    }
}
show("substr_lib()", fn() => substr_lib());
