<?php
// Writes the files the thread suite's pages read into DOCROOT/data: texts,
// a folder to list (a file with an EUC-KR name, a folder, links), and the
// pictures to resize, drawn with gd so they are the same on every run.
$data = $argv[1] . '/data';
@mkdir("$data/inc", 0755, true);
@mkdir("$data/list/sub", 0755, true);
file_put_contents("$data/hello.txt", "안녕하세요, hello\n\0after a NUL\n");
file_put_contents("$data/inc/inc.txt", "found along the include path\n");
file_put_contents("$data/empty.jpg", "");
file_put_contents("$data/doc.txt", "문서 served over http\r\nsecond line\n");
foreach (["a.txt", "b2.txt", "readme", mb_convert_encoding("한글.txt", "CP949", "UTF-8")] as $name) {
    file_put_contents("$data/list/$name", "$name\n");
}
@symlink("a.txt", "$data/list/link");
@symlink("sub", "$data/list/dirlink");
$im = imagecreatetruecolor(320, 200);
for ($y = 0; $y < 200; $y += 4) {
    for ($x = 0; $x < 320; $x += 4) {
        $c = imagecolorallocate($im, (int)(128 + 120 * sin($x / 30)), (int)(128 + 120 * cos($y / 25)), ($x * 3 + $y) % 256);
        imagefilledrectangle($im, $x, $y, $x + 3, $y + 3, $c);
    }
}
imagefilledellipse($im, 160, 100, 120, 120, imagecolorallocate($im, 250, 250, 250));
imagejpeg($im, "$data/photo.jpg", 90);
imagepng($im, "$data/photo.png");
echo "fixtures written\n";
