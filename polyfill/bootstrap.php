<?php

// Written by tools/gen-polyfill-bootstrap from velmar.stub.php: edit the
// stub or the generator, not this file.
//
// The functions of the Velmar extension, in plain PHP, where the extension
// is not loaded. Each takes any arguments, as the extension's do, and
// checks their count itself: a wrong count is a warning and null, never an
// ArgumentCountError.

declare(strict_types=1);

if (extension_loaded('velmar')) {
    return;
}

// A fatal error of the polyfill mutes PHP's display and log while PHP
// ends the script; the shutdown functions registered after this one see
// them as the script had them.
register_shutdown_function(static function (): void {
    if (class_exists(\Velmar\Polyfill\Host::class, false)) {
        \Velmar\Polyfill\Host::afterFatal();
    }
});

// The mark of an omitted argument is a wrapper's default, which PHP
// evaluates when the wrapper runs: loaded here, it needs no autoloader.
require_once __DIR__ . '/src/Omitted.php';

if (!function_exists('buildno_lib')) {
    function buildno_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('buildno_lib', $args);
        }
        return \Velmar\Polyfill\Module::buildno_lib(...$args);
    }
}

if (!function_exists('version_lib')) {
    function version_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('version_lib', $args);
        }
        return \Velmar\Polyfill\Module::version_lib(...$args);
    }
}

if (!function_exists('ncrencode_lib')) {
    function ncrencode_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('ncrencode_lib', $args);
        }
        return \Velmar\Polyfill\Charset::ncrencode_lib(...$args);
    }
}

if (!function_exists('ncrdecode_lib')) {
    function ncrdecode_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('ncrdecode_lib', $args);
        }
        return \Velmar\Polyfill\Charset::ncrdecode_lib(...$args);
    }
}

if (!function_exists('uniencode_lib')) {
    function uniencode_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('uniencode_lib', $args);
        }
        return \Velmar\Polyfill\Charset::uniencode_lib(...$args);
    }
}

if (!function_exists('unidecode_lib')) {
    function unidecode_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('unidecode_lib', $args);
        }
        return \Velmar\Polyfill\Charset::unidecode_lib(...$args);
    }
}

if (!function_exists('utf8encode_lib')) {
    function utf8encode_lib(mixed $text = \Velmar\Polyfill\Omitted::Argument, mixed $charset = "CP949"): mixed
    {
        $count = \func_num_args();
        if ($count > 1 && ($text instanceof \Velmar\Polyfill\Omitted)) {
            \Velmar\Polyfill\Signatures::omitted('utf8encode_lib', $count, $text, $charset);
        }
        return \Velmar\Polyfill\Charset::utf8encode_lib($count, $text, $charset);
    }
}

if (!function_exists('utf8decode_lib')) {
    function utf8decode_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('utf8decode_lib', $args);
        }
        return \Velmar\Polyfill\Charset::utf8decode_lib(...$args);
    }
}

if (!function_exists('postposition_lib')) {
    function postposition_lib(mixed $word = \Velmar\Polyfill\Omitted::Argument, mixed $particle = \Velmar\Polyfill\Omitted::Argument, mixed $utf8 = 0): mixed
    {
        $count = \func_num_args();
        if ($count > 1 && ($word instanceof \Velmar\Polyfill\Omitted || $particle instanceof \Velmar\Polyfill\Omitted)) {
            \Velmar\Polyfill\Signatures::omitted('postposition_lib', $count, $word, $particle, $utf8);
        }
        return \Velmar\Polyfill\Text::postposition_lib($count, $word, $particle, $utf8);
    }
}

if (!function_exists('check_uristr_lib')) {
    function check_uristr_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('check_uristr_lib', $args);
        }
        return \Velmar\Polyfill\Checks::check_uristr_lib(...$args);
    }
}

if (!function_exists('check_filename_lib')) {
    function check_filename_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('check_filename_lib', $args);
        }
        return \Velmar\Polyfill\Checks::check_filename_lib(...$args);
    }
}

if (!function_exists('check_htmltable_lib')) {
    function check_htmltable_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('check_htmltable_lib', $args);
        }
        return \Velmar\Polyfill\Checks::check_htmltable_lib(...$args);
    }
}

if (!function_exists('is_iis_lib')) {
    function is_iis_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('is_iis_lib', $args);
        }
        return \Velmar\Polyfill\Checks::is_iis_lib(...$args);
    }
}

if (!function_exists('is_windows_lib')) {
    function is_windows_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('is_windows_lib', $args);
        }
        return \Velmar\Polyfill\Checks::is_windows_lib(...$args);
    }
}

if (!function_exists('is_email_lib')) {
    function is_email_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('is_email_lib', $args);
        }
        return \Velmar\Polyfill\Checks::is_email_lib(...$args);
    }
}

if (!function_exists('is_url_lib')) {
    function is_url_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('is_url_lib', $args);
        }
        return \Velmar\Polyfill\Checks::is_url_lib(...$args);
    }
}

if (!function_exists('is_hangul_lib')) {
    function is_hangul_lib(mixed $text = \Velmar\Polyfill\Omitted::Argument): mixed
    {
        $count = \func_num_args();
        if ($count > 1 && ($text instanceof \Velmar\Polyfill\Omitted)) {
            \Velmar\Polyfill\Signatures::omitted('is_hangul_lib', $count, $text);
        }
        return \Velmar\Polyfill\Text::is_hangul_lib($count, $text);
    }
}

if (!function_exists('autolink_lib')) {
    function autolink_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('autolink_lib', $args);
        }
        return \Velmar\Polyfill\Html::autolink_lib(...$args);
    }
}

if (!function_exists('substr_lib')) {
    function substr_lib(mixed $text = \Velmar\Polyfill\Omitted::Argument, mixed $start = \Velmar\Polyfill\Omitted::Argument, mixed $length = null, mixed $utf8 = 0): mixed
    {
        if ($start === 0) {
            if (\is_int($length)) {
                if ($utf8 === 0) {
                    if (\is_string($text)) {
                        if ($length > 0) {
                            if ($text !== '') {
                                if (\func_num_args() < 5) {
                                    if (preg_match('/[\x80-\xA0]|[^\x20\x80-\xFF](?<=[\x80-\xFF].)|&#/', $text) === 0) {
                                        // Within the length the whole text; else the byte at the end tells.
                                        if (\ord($text[$length] ?? "\0") < 0x80) {
                                            return substr($text, 0, $length);
                                        }
                                        $space = strpos($text, ' ', $length);
                                        return substr($text, 0, ((($space === false ? \strlen($text) : $space) - $length) & 1) + $length);
                                    }
                                }
                            }
                        }
                    }
                } elseif ($utf8 === 1) {
                    if (\is_string($text)) {
                        if ($length > 0) {
                            if ($length < 256) {
                                if (\func_num_args() === 4) {
                                    static $cuts = [];
                                    if (preg_match($cuts[$length] ??= '/\A(?=(?:[\x20-\x7E]++|(?:\xEA[\xB0-\xBF][\x80-\xBF]|[\xEB\xEC][\x80-\xBF][\x80-\xBF]|\xED[\x80-\x9D][\x80-\xBF]|\xED\x9E[\x80-\xA3])++(?![\x21-\x7E]))++\z)'
                                        . '(?:[\x00-\x7F]|[\xC0-\xFF][\x80-\xBF]|[\x80-\xBF]){0,' . $length . '}[\x80-\xBF]?/', $text, $cut) === 1) {
                                        return $cut[0];
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
        $count = \func_num_args();
        if ($count > 1 && ($text instanceof \Velmar\Polyfill\Omitted || $start instanceof \Velmar\Polyfill\Omitted)) {
            \Velmar\Polyfill\Signatures::omitted('substr_lib', $count, $text, $start, $length, $utf8);
        }
        return \Velmar\Polyfill\Text::substr_lib($count, $text, $start, $length, $utf8);
    }
}

if (!function_exists('perror_lib')) {
    function perror_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('perror_lib', $args);
        }
        return \Velmar\Polyfill\Html::perror_lib(...$args);
    }
}

if (!function_exists('pnotice_lib')) {
    function pnotice_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('pnotice_lib', $args);
        }
        return \Velmar\Polyfill\Html::pnotice_lib(...$args);
    }
}

if (!function_exists('movepage_lib')) {
    function movepage_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('movepage_lib', $args);
        }
        return \Velmar\Polyfill\Html::movepage_lib(...$args);
    }
}

if (!function_exists('human_fsize_lib')) {
    function human_fsize_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('human_fsize_lib', $args);
        }
        return \Velmar\Polyfill\Files::human_fsize_lib(...$args);
    }
}

if (!function_exists('get_microtime_lib')) {
    function get_microtime_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('get_microtime_lib', $args);
        }
        return \Velmar\Polyfill\Client::get_microtime_lib(...$args);
    }
}

if (!function_exists('getfiletype_lib')) {
    function getfiletype_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('getfiletype_lib', $args);
        }
        return \Velmar\Polyfill\Files::getfiletype_lib(...$args);
    }
}

if (!function_exists('getfile_lib')) {
    function getfile_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('getfile_lib', $args);
        }
        return \Velmar\Polyfill\Files::getfile_lib(...$args);
    }
}

if (!function_exists('putfile_lib')) {
    function putfile_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('putfile_lib', $args);
        }
        return \Velmar\Polyfill\Files::putfile_lib(...$args);
    }
}

if (!function_exists('filelist_lib')) {
    function filelist_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('filelist_lib', $args);
        }
        return \Velmar\Polyfill\Files::filelist_lib(...$args);
    }
}

if (!function_exists('agentinfo_lib')) {
    function agentinfo_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('agentinfo_lib', $args);
        }
        return \Velmar\Polyfill\Client::agentinfo_lib(...$args);
    }
}

if (!function_exists('get_hostname_lib')) {
    function get_hostname_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('get_hostname_lib', $args);
        }
        return \Velmar\Polyfill\Client::get_hostname_lib(...$args);
    }
}

if (!function_exists('readfile_lib')) {
    function readfile_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('readfile_lib', $args);
        }
        return \Velmar\Polyfill\Files::readfile_lib(...$args);
    }
}

if (!function_exists('imgresize_lib')) {
    function imgresize_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('imgresize_lib', $args);
        }
        return \Velmar\Polyfill\Image::imgresize_lib(...$args);
    }
}

if (!function_exists('mailsource_lib')) {
    function mailsource_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('mailsource_lib', $args);
        }
        return \Velmar\Polyfill\Mail::mailsource_lib(...$args);
    }
}

if (!function_exists('sockmail_lib')) {
    function sockmail_lib(mixed ...$args): mixed
    {
        if ($args && !array_is_list($args)) {
            $args = \Velmar\Polyfill\Signatures::positional('sockmail_lib', $args);
        }
        return \Velmar\Polyfill\Mail::sockmail_lib(...$args);
    }
}
