<?php

// Written by tools/gen-polyfill-bootstrap from velmar.stub.php: edit the
// stub or the generator, not this file.

declare(strict_types=1);

namespace Velmar\Polyfill;

/**
 * The parameters of the extension's functions, for named arguments: PHP
 * places a named argument of a module function at its parameter's
 * position and gives a skipped optional parameter its default, so the
 * function sees positional arguments only.
 */
final class Signatures
{
    /** name => list of [parameter, 0 required | 1 default | 2 default not known, default] */
    public const PARAMETERS = [
        'buildno_lib' => [],
        'version_lib' => [],
        'ncrencode_lib' => [['text', 0, null], ['mode', 1, 0]],
        'ncrdecode_lib' => [['text', 0, null]],
        'uniencode_lib' => [['text', 0, null], ['start', 1, "\\u"], ['end', 1, ""]],
        'unidecode_lib' => [['text', 0, null], ['charset', 0, null], ['start', 1, "\\u"], ['end', 1, ""]],
        'utf8encode_lib' => [['text', 0, null], ['charset', 1, "CP949"]],
        'utf8decode_lib' => [['text', 0, null], ['charset', 0, null]],
        'postposition_lib' => [['word', 0, null], ['particle', 0, null], ['utf8', 1, 0]],
        'check_uristr_lib' => [['text', 0, null]],
        'check_filename_lib' => [['text', 0, null]],
        'check_htmltable_lib' => [['text', 0, null]],
        'is_iis_lib' => [],
        'is_windows_lib' => [],
        'is_email_lib' => [['text', 0, null]],
        'is_url_lib' => [['text', 0, null]],
        'is_hangul_lib' => [['text', 0, null]],
        'autolink_lib' => [['text', 0, null]],
        'substr_lib' => [['text', 0, null], ['start', 0, null], ['length', 1, null], ['utf8', 1, 0]],
        'perror_lib' => [['message', 0, null], ['script_flag', 1, 0], ['action', 1, "1"], ['delay', 1, 5]],
        'pnotice_lib' => [['message', 0, null], ['script_flag', 1, 0]],
        'movepage_lib' => [['url', 0, null], ['delay', 1, 0]],
        'human_fsize_lib' => [['size', 0, null], ['exact', 1, 0]],
        'get_microtime_lib' => [['start', 0, null], ['end', 0, null]],
        'getfiletype_lib' => [['name', 0, null]],
        'getfile_lib' => [['path', 0, null], ['limit', 1, 0]],
        'putfile_lib' => [['path', 0, null], ['text', 0, null], ['append', 1, 0]],
        'filelist_lib' => [['directory', 0, null], ['kind', 1, ""], ['pattern', 1, ""]],
        'agentinfo_lib' => [],
        'get_hostname_lib' => [['resolve', 0, null], ['address', 2, null]],
        'readfile_lib' => [['path', 0, null], ['use_include_path', 1, 0]],
        'imgresize_lib' => [['source', 0, null], ['type', 1, "jpeg"], ['width', 1, 0], ['height', 1, 0], ['output', 1, ""]],
        'mailsource_lib' => [['language', 0, null], ['sender', 0, null], ['recipients', 0, null], ['subject', 0, null], ['html', 0, null], ['text', 1, ""], ['attachment', 1, ""]],
        'sockmail_lib' => [['message', 0, null], ['sender', 1, ""], ['recipients', 1, ""], ['debug', 1, 0]],
    ];

    private function __construct()
    {
    }

    /**
     * The arguments of a call with named ones, as the engine hands them
     * to a module function: in parameter order, gaps filled with the
     * defaults; the engine's own errors for a name that is no parameter,
     * a parameter given twice and a required one left out.
     *
     * @param array<int|string, mixed> $args
     * @return list<mixed>
     */
    public static function positional(string $function, array $args): array
    {
        $parameters = self::PARAMETERS[$function] ?? [];
        $positions = [];
        foreach ($parameters as $i => [$name]) {
            $positions[$name] = $i;
        }
        $out = [];
        $last = -1;
        foreach ($args as $key => $value) {
            if (\is_int($key)) {
                $out[$key] = $value;
                $last = max($last, $key);
                continue;
            }
            if (!isset($positions[$key])) {
                throw new \Error('Unknown named parameter $' . $key);
            }
            $i = $positions[$key];
            if (\array_key_exists($i, $out)) {
                throw new \Error('Named parameter $' . $key . ' overwrites previous argument');
            }
            $out[$i] = $value;
            $last = max($last, $i);
        }
        for ($i = 0; $i <= $last; ++$i) {
            if (!\array_key_exists($i, $out)) {
                [, $known, $default] = $parameters[$i];
                if ($known !== 1) {
                    self::notPassed($function, $i);
                }
                $out[$i] = $default;
            }
        }
        ksort($out);
        return $out;
    }

    /**
     * For a wrapper that takes its parameters one by one, called with
     * $count arguments: the engine's error for the first parameter
     * before the last one given that holds the mark of an omitted
     * argument (one a named argument passed over). Marks at or after
     * the last one given are a short call, which the group answers.
     */
    public static function omitted(string $function, int $count, mixed ...$values): void
    {
        for ($i = 0; $i < $count - 1 && $i < \count($values); ++$i) {
            if ($values[$i] instanceof Omitted) {
                self::notPassed($function, $i);
            }
        }
    }

    /** The engine's error for parameter $i of $function left out of a call with named arguments. */
    private static function notPassed(string $function, int $i): never
    {
        [$name, $known] = self::PARAMETERS[$function][$i];
        if ($known === 0) {
            throw new \ArgumentCountError($function . '(): Argument #' . ($i + 1) . ' ($' . $name . ') not passed');
        }
        throw new \ArgumentCountError($function . '(): Argument #' . ($i + 1) . ' ($' . $name
            . ') must be passed explicitly, because the default value is not known');
    }
}
