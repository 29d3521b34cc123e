<?php

declare(strict_types=1);

namespace Velmar\Polyfill;

use Velmar\Polyfill\Files\Fetch;
use Velmar\Polyfill\Files\Paths;
use Velmar\Polyfill\Files\Quiet;

/**
 * The image group: JPEG and PNG sources resized by libgd through PHP's gd
 * functions, which run the same library calls, so the bytes are the same.
 * The source's kind and sides are read from its first bytes before libgd
 * allocates anything; the result goes to a file or to the client.
 */
final class Image
{
    private const MAX_SIDE = 16384;
    private const UNKNOWN_KIND = 'Enable original file is type of GIF,JPG,PNG';
    private const NO_GIF = 'NO support GIF format in gd library';

    /** @var list<string> the call's warnings, raised once its work is done */
    private array $warnings = [];

    private function __construct()
    {
    }

    public static function imgresize_lib(mixed ...$args): ?bool
    {
        $count = \count($args);
        if ($count < 1 || $count > 5) {
            return Host::wrongCount('imgresize_lib');
        }
        $source = Host::str($args[0]);
        $type = $count > 1 ? Host::str($args[1]) : 'jpeg';
        $width = $count > 2 ? Host::int($args[2]) : 0;
        $height = $count > 3 ? Host::int($args[3]) : 0;
        $output = $count > 4 ? Host::str($args[4]) : '';

        $outputPath = null;
        if ($output !== '') {
            $outputPath = Paths::resolve('imgresize_lib', $output);
            if ($outputPath === null) {
                return false;
            }
        }
        $remote = \strlen($source) >= 7 && strncasecmp($source, 'http://', 7) === 0;
        $sourcePath = '';
        if (!$remote && $source !== '') {
            $sourcePath = Paths::resolve('imgresize_lib', $source);
            if ($sourcePath === null) {
                return false;
            }
        }
        // libgd is reached only through PHP's gd extension. Asked through the
        // list of loaded extensions: opcache folds extension_loaded() of an
        // extension loaded in php.ini into the cached script, which pools that
        // load other extensions share.
        if (!\in_array('gd', get_loaded_extensions(), true)) {
            Host::warn('imgresize_lib', 'Resizing needs the gd extension, which this PHP has not loaded');
            return false;
        }
        $call = new self();
        $copy = null;
        try {
            $done = $call->resize($source, $remote, $sourcePath, $type, $width, $height, $outputPath, $copy);
        } finally {
            if ($copy !== null && is_file($copy)) {
                unlink($copy);
            }
        }
        foreach ($call->warnings as $warning) {
            Host::warn('imgresize_lib', $warning);
        }
        if (\is_string($done)) {
            Host::fatal('imgresize_lib', $done);
        }
        return $done;
    }

    /** true once delivered, false after a warning, or the text of the fatal error. */
    private function resize(string $source, bool $remote, string $sourcePath, string $type, int $width, int $height,
                            ?string $output, ?string &$copy): bool|string
    {
        $kind = strcasecmp($type, 'gif') === 0 ? 'gif' : (strcasecmp($type, 'png') === 0 ? 'png' : 'jpeg');
        if ($remote) {
            $fetched = $this->fetch($source, $copy);
            if ($fetched !== null) {
                return $fetched;
            }
            $sourcePath = (string) $copy;
        }
        Quiet::on();
        $in = $sourcePath === '' ? false : fopen($sourcePath, 'rb');
        Quiet::off();
        if ($in === false) {
            return "Can't open " . $source . ' in read mode';
        }
        // Reading a directory fails with PHP's notice; the extension's read
        // just comes back empty.
        Quiet::on();
        try {
            $first = (string) fread($in, 3);
            if ($first === '') {
                $this->warnings[] = 'getimagesize: Read error!';
                return false;
            }
            $next = '';
            if ($first === "\x89PN") {
                $next = (string) fread($in, 5);
            }
            if ($first === 'GIF') {
                return self::NO_GIF;
            }
            if ($first === "\xff\xd8\xff") {
                $jpeg = true;
            } elseif ($first === "\x89PN") {
                if ($next !== "G\r\n\x1a\n") {
                    $this->warnings[] = 'PNG file corrupted by ASCII conversion';
                    return false;
                }
                $jpeg = false;
            } else {
                return self::UNKNOWN_KIND;
            }
            rewind($in);
            $declared = $jpeg ? self::jpegSides($in) : self::pngSides($in);
        } finally {
            fclose($in);
            Quiet::off();
        }
        $what = $jpeg ? ' as a JPEG image' : ' as a PNG image';
        if ($declared === null) {
            $this->warnings[] = "Can't decode " . $source . $what;
            return false;
        }
        [$sx, $sy] = $declared;
        [$tw, $th] = self::target($sx, $sy, $width, $height);
        if ($tw > self::MAX_SIDE || $th > self::MAX_SIDE) {
            $this->warnings[] = 'Target size ' . $tw . 'x' . $th . ' is beyond the largest side of ' . self::MAX_SIDE
                . ' pixels';
            return false;
        }
        $limit = Host::memoryLimit();
        if ($limit > 0 && 4 * $sx * $sy + 4 * $tw * $th > $limit) {
            $this->warnings[] = 'Source image of ' . $sx . 'x' . $sy . ' pixels resized to ' . $tw . 'x' . $th
                . ' needs more memory than memory_limit allows';
            return false;
        }

        $image = $this->library(static fn () => $jpeg ? imagecreatefromjpeg($sourcePath) : imagecreatefrompng($sourcePath));
        if (!$image instanceof \GdImage || imagesx($image) !== $sx || imagesy($image) !== $sy) {
            $this->warnings[] = "Can't decode " . $source . $what;
            return false;
        }
        $backdrop = 'plain';
        if (!$jpeg && self::transparent($image, $sourcePath)) {
            $backdrop = $kind === 'png' ? 'alpha' : ($kind === 'jpeg' ? 'white' : 'plain');
        }
        $resized = $this->library(static function () use ($image, $tw, $th, $backdrop) {
            $out = imagecreatetruecolor($tw, $th);
            if ($out === false) {
                return false;
            }
            if ($backdrop === 'alpha') {
                imagealphablending($out, false);
                imagesavealpha($out, true);
            } elseif ($backdrop === 'white') {
                imagefilledrectangle($out, 0, 0, $tw - 1, $th - 1, 0xffffff);
            }
            imagecopyresampled($out, $image, 0, 0, 0, 0, $tw, $th, imagesx($image), imagesy($image));
            return $out;
        });
        unset($image);
        if (!$resized instanceof \GdImage) {
            $this->warnings[] = "Can't allocate an image of " . $tw . 'x' . $th . ' pixels';
            return false;
        }
        if ($kind === 'gif') {
            return self::NO_GIF;
        }
        return $this->deliver($resized, $kind === 'png', $output);
    }

    private function deliver(\GdImage $image, bool $png, ?string $output): bool
    {
        Quiet::on();
        $file = $output !== null ? fopen($output, 'wb') : fopen('php://temp/maxmemory:' . (8 << 20), 'w+b');
        Quiet::off();
        if ($file === false) {
            $this->warnings[] = 'imgresize_lib: unable to open temporary file';
            return false;
        }
        $this->library(static fn () => $png ? imagepng($image, $file) : imagejpeg($image, $file, 80));
        Quiet::on();
        $written = fflush($file);
        Quiet::off();
        if ($output !== null) {
            Quiet::on();
            $closed = fclose($file);
            Quiet::off();
            if (!$closed || !$written) {
                $this->warnings[] = 'Error writing the resized image to ' . $output;
                return false;
            }
            return true;
        }
        $size = fstat($file)['size'] ?? 0;
        header($png ? 'Content-type: image/png' : 'Content-type: image/jpeg');
        header($png ? 'Content-Disposition: inline; filename=resize_img.png'
            : 'Content-Disposition: inline; filename=resize_img.jpg');
        header('Content-Length: ' . $size);
        rewind($file);
        while (!feof($file)) {
            $block = fread($file, 4096);
            if ($block === false || $block === '') {
                break;
            }
            echo $block;
        }
        fclose($file);
        return true;
    }

    /**
     * Runs libgd's work with its messages taken as the call's warnings,
     * without the lines PHP's gd functions add of their own.
     */
    private function library(\Closure $work): mixed
    {
        set_error_handler(function (int $type, string $message): bool {
            $cut = strpos($message, '(): ');
            $text = rtrim($cut === false ? $message : substr($message, $cut + 4), "\r\n");
            if (!preg_match('/^".*" is not a valid (JPEG|PNG) file$/s', $text)) {
                $this->warnings[] = $text;
            }
            return true;
        });
        try {
            return $work();
        } finally {
            restore_error_handler();
        }
    }

    /** The target for a source of $sx x $sy, as the extension sizes it. */
    private static function target(int $sx, int $sy, int $width, int $height): array
    {
        $hasWidth = $width >= 1;
        $hasHeight = $height >= 1;
        if (!$hasWidth && !$hasHeight) {
            $size = [50, 50];
        } elseif (!$hasWidth) {
            $size = [self::proportional($sx, $height, $sy), $height];
        } elseif (!$hasHeight) {
            $size = [$width, self::proportional($sy, $width, $sx)];
        } else {
            $size = [$width, $height];
        }
        return [max(1, $size[0]), max(1, $size[1])];
    }

    /**
     * $side * $other / $by truncated, held at the largest integer. $by is
     * a side a header declares (below 2^31), so every remainder product
     * below fits in 64 bits.
     */
    private static function proportional(int $side, int $other, int $by): int
    {
        $q1 = intdiv($side, $by);
        $r1 = $side % $by;
        if ($q1 > 0 && $other > intdiv(PHP_INT_MAX, $q1)) {
            return PHP_INT_MAX;
        }
        $whole = $q1 * $other;
        $part = $r1 * intdiv($other, $by) + intdiv($r1 * ($other % $by), $by);
        return $whole > PHP_INT_MAX - $part ? PHP_INT_MAX : $whole + $part;
    }

    /** Whether a decoded PNG has a pixel that is not fully opaque. */
    private static function transparent(\GdImage $image, string $path): bool
    {
        // A PNG without an alpha channel and without a tRNS chunk decodes
        // opaque: no pixel needs asking.
        $head = (string) file_get_contents($path, false, null, 0, 1 << 16);
        $colourType = \strlen($head) > 25 ? \ord($head[25]) : 6;
        if ($colourType !== 4 && $colourType !== 6 && !str_contains($head, 'tRNS')
            && !str_contains((string) file_get_contents($path), 'tRNS')) {
            return false;
        }
        $w = imagesx($image);
        $h = imagesy($image);
        if (imageistruecolor($image)) {
            for ($y = 0; $y < $h; ++$y) {
                for ($x = 0; $x < $w; ++$x) {
                    if ((imagecolorat($image, $x, $y) >> 24) & 0x7f) {
                        return true;
                    }
                }
            }
            return false;
        }
        $transparent = imagecolortransparent($image);
        $alpha = [];
        for ($y = 0; $y < $h; ++$y) {
            for ($x = 0; $x < $w; ++$x) {
                $p = imagecolorat($image, $x, $y);
                if ($p === $transparent) {
                    return true;
                }
                $alpha[$p] ??= imagecolorsforindex($image, $p)['alpha'];
                if ($alpha[$p] !== 0) {
                    return true;
                }
            }
        }
        return false;
    }

    /** @param resource $in @return array{int, int}|null */
    private static function jpegSides($in): ?array
    {
        if (fread($in, 2) !== "\xff\xd8") {
            return null;
        }
        for (;;) {
            $c = fgetc($in);
            while ($c !== false && $c !== "\xff") {
                $c = fgetc($in);
            }
            while ($c === "\xff") {
                $c = fgetc($in);
            }
            if ($c === false) {
                return null;
            }
            $marker = \ord($c);
            if ($marker === 0x00 || ($marker >= 0xd0 && $marker <= 0xd7) || $marker === 0x01) {
                continue;
            }
            if ($marker === 0xd8 || $marker === 0xd9 || $marker === 0xda) {
                return null;
            }
            $lengthBytes = fread($in, 2);
            if (!\is_string($lengthBytes) || \strlen($lengthBytes) !== 2) {
                return null;
            }
            $length = unpack('n', $lengthBytes)[1];
            if ($length < 2) {
                return null;
            }
            if ($marker >= 0xc0 && $marker <= 0xcf && $marker !== 0xc4 && $marker !== 0xc8 && $marker !== 0xcc) {
                $frame = $length >= 7 ? fread($in, 5) : false;
                if (!\is_string($frame) || \strlen($frame) !== 5) {
                    return null;
                }
                $sides = unpack('Cp/nh/nw', $frame);
                if ($sides['w'] === 0 || $sides['h'] === 0) {
                    return null;
                }
                return [$sides['w'], $sides['h']];
            }
            if (fseek($in, $length - 2, SEEK_CUR) !== 0) {
                return null;
            }
        }
    }

    /** @param resource $in @return array{int, int}|null */
    private static function pngSides($in): ?array
    {
        $head = fread($in, 24);
        if (!\is_string($head) || \strlen($head) !== 24 || substr($head, 0, 8) !== "\x89PNG\r\n\x1a\n") {
            return null;
        }
        $v = unpack('Nlength/a4type/Nw/Nh', $head, 8);
        if ($v['length'] !== 13 || $v['type'] !== 'IHDR') {
            return null;
        }
        if ($v['w'] === 0 || $v['h'] === 0 || $v['w'] > 0x7fffffff || $v['h'] > 0x7fffffff) {
            return null;
        }
        return [$v['w'], $v['h']];
    }

    /**
     * A remote source copied into a private file of the temporary folder;
     * null when the copy is whole, else the text of the fatal error.
     */
    private function fetch(string $url, ?string &$copy): ?string
    {
        $dir = sys_get_temp_dir();
        $template = ($dir === '' ? '/tmp' : rtrim($dir, '/')) . '/imgresize-XXXXXX';
        Quiet::on();
        $name = tempnam($dir === '' ? '/tmp' : $dir, 'imgresize-');
        Quiet::off();
        if ($name === false || !str_starts_with($name, ($dir === '' ? '/tmp' : rtrim($dir, '/')) . '/')) {
            if (\is_string($name)) {
                unlink($name);
            }
            return "Can't create temp file " . $template . ' of remote file';
        }
        $copy = $name;
        $limit = Host::memoryLimit();
        $bound = $limit > 0 ? 4 * $limit + (1 << 20) : 0;
        $warning = null;
        $result = Fetch::toFile($url, $name, $bound, $warning);
        if ($warning !== null) {
            $this->warnings[] = $warning;
        }
        if ($result === 'over') {
            unlink($name);
            $this->warnings[] = 'Remote image ' . $url . ' is larger than the ' . $bound
                . ' bytes any image within memory_limit can take; the copy stopped';
            return "Can't open " . $url . ' in read mode';
        }
        if ($result === 'cannot create') {
            return "Can't create temp file " . $name . ' of remote file';
        }
        return $result === 'whole' ? null : "Can't open " . $url . ' in read mode';
    }
}
