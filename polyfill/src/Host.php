<?php

declare(strict_types=1);

namespace Velmar\Polyfill;

/**
 * What the extension's binding does around every function, for the
 * userland functions: the argument count, the conversion of arguments,
 * the warnings and the fatal errors, the settings and the request data.
 *
 * Warnings are raised as E_USER_WARNING with the extension's own text,
 * "name(): message"; userland cannot raise E_WARNING. The extension raises
 * a call's warnings once the call's work is done, so a group whose work has
 * side effects (output, files, mail) should warn after them too: an error
 * handler that throws on the first warning would otherwise stop the work
 * half way.
 */
final class Host
{
    /** The extension's defaults of its php.ini entries. */
    private const SETTINGS = [
        'velmar.helo_name' => '',
        'velmar.smtp_tls' => 'opportunistic',
        'velmar.smtp_cafile' => '',
        'velmar.smtp_relay' => '',
        'velmar.smtp_user' => '',
        'velmar.smtp_password' => '',
        'velmar.dkim_domain' => '',
        'velmar.dkim_selector' => '',
        'velmar.dkim_key' => '',
    ];

    /** @var array{string|false, string|false}|null the settings fatal() muted */
    private static ?array $muted = null;

    /** @var array<string, string> values set at run time through configure() */
    private static array $configured = [];

    private function __construct()
    {
    }

    /**
     * The binding's answer to a call with an argument count the function
     * does not take: a warning, null, and the script goes on.
     */
    public static function wrongCount(string $function): null
    {
        trigger_error('Wrong parameter count for ' . $function . '()', E_USER_WARNING);
        return null;
    }

    /**
     * Whether the call's arguments are between $min and $max in number;
     * warns as wrongCount() when they are not.
     */
    public static function countIs(array $args, int $min, int $max, string $function): bool
    {
        $count = \count($args);
        if ($count >= $min && $count <= $max) {
            return true;
        }
        trigger_error('Wrong parameter count for ' . $function . '()', E_USER_WARNING);
        return false;
    }

    /**
     * A warning of the called function. The extension hands its texts to
     * PHP as C strings, so a text ends at its first NUL byte.
     */
    public static function warn(string $function, string $message): void
    {
        $cut = strpos($message, "\0");
        if ($cut !== false) {
            $message = substr($message, 0, $cut);
        }
        trigger_error($function . '(): ' . $message, E_USER_WARNING);
    }

    public static function notice(string $function, string $message): void
    {
        $cut = strpos($message, "\0");
        if ($cut !== false) {
            $message = substr($message, 0, $cut);
        }
        trigger_error($function . '(): ' . $message, E_USER_NOTICE);
    }

    /**
     * Ends the script as the extension's fatal error does. The extension
     * raises the message as it is (no "name(): " before it), at the line
     * of the script that called the function, so this writes it to the log
     * and the page as PHP writes an E_ERROR. The end itself is PHP's own
     * for a fatal error (E_USER_ERROR, raised with the display and the log
     * muted, its text already out): the status is 255, shutdown functions
     * run, destructors do not, and neither an error handler nor a catch
     * block stops it. afterFatal() gives the settings back to the shutdown
     * functions.
     */
    public static function fatal(string $function, string $message): never
    {
        $cut = strpos($message, "\0");
        if ($cut !== false) {
            $message = substr($message, 0, $cut);
        }
        [$file, $line] = self::callSite($function);
        if (error_reporting() & E_ERROR) {
            self::reportFatal($message, $file, $line, self::fatalTrace($function));
        }
        self::$muted = [ini_get('display_errors'), ini_get('log_errors')];
        ini_set('display_errors', '0');
        ini_set('log_errors', '0');
        // The script's own handler must not see it: PHP's takes it.
        set_error_handler(static fn (): bool => false);
        trigger_error($message, E_USER_ERROR);
        // A PHP that no longer ends the script there.
        exit(255);
    }

    /**
     * Run first among the shutdown functions (the bootstrap registers it):
     * after fatal() the display and log settings are the script's again,
     * and so is its error handler.
     */
    public static function afterFatal(): void
    {
        if (self::$muted === null) {
            return;
        }
        [$display, $log] = self::$muted;
        self::$muted = null;
        ini_set('display_errors', (string) $display);
        ini_set('log_errors', (string) $log);
        restore_error_handler();
    }

    /**
     * The file and line of the script's call of $function: the frame of
     * the global function, or the nearest frame above it with a file when
     * it was called from inside PHP (call_user_func, array_map).
     *
     * @return array{string, int}
     */
    public static function callSite(string $function): array
    {
        $frames = debug_backtrace(DEBUG_BACKTRACE_IGNORE_ARGS);
        $count = \count($frames);
        for ($i = 0; $i < $count; ++$i) {
            $frame = $frames[$i];
            if (isset($frame['class']) || strcasecmp($frame['function'] ?? '', $function) !== 0) {
                continue;
            }
            for ($j = $i; $j < $count; ++$j) {
                if (isset($frames[$j]['file'])) {
                    return [$frames[$j]['file'], (int) ($frames[$j]['line'] ?? 0)];
                }
            }
            break;
        }
        // Called some other way: the first frame outside the polyfill.
        $here = \dirname(__DIR__);
        foreach ($frames as $frame) {
            if (isset($frame['file']) && !str_starts_with($frame['file'], $here . DIRECTORY_SEPARATOR)) {
                return [$frame['file'], (int) ($frame['line'] ?? 0)];
            }
        }
        $last = end($frames);
        return [(string) ($last['file'] ?? 'Unknown'), (int) ($last['line'] ?? 0)];
    }

    /**
     * The stack PHP 8.5 and later show after a fatal error
     * (fatal_error_backtraces): the script's frames from its call of
     * $function out, as PHP writes a trace; "" where PHP shows none.
     */
    private static function fatalTrace(string $function): string
    {
        if (\PHP_VERSION_ID < 80500 || !filter_var(ini_get('fatal_error_backtraces'), FILTER_VALIDATE_BOOL)) {
            return '';
        }
        $probe = new \Exception();
        $frames = $probe->getTrace();
        $lines = explode("\n", $probe->getTraceAsString());
        foreach ($frames as $i => $frame) {
            if (!isset($frame['class']) && strcasecmp($frame['function'], $function) === 0) {
                // One line a frame, then "{main}": the polyfill's own
                // frames go, the script's are numbered from 0.
                $kept = \array_slice($lines, $i);
                // Named arguments reach a module function in their places,
                // skipped ones as their defaults; PHP writes them so.
                $args = $frame['args'] ?? null;
                if (\is_array($args) && !array_is_list($args) && class_exists(Signatures::class)) {
                    try {
                        $placed = Signatures::positional($function, $args);
                        $shown = (static fn (mixed ...$a): \Exception => new \Exception())(...$placed)->getTraceAsString();
                        $open = strpos($shown, '}(');
                        $close = strpos($shown, "\n");
                        $call = strpos($kept[0], $frame['function'] . '(');
                        if ($open !== false && $close !== false && $call !== false) {
                            $kept[0] = substr($kept[0], 0, $call) . $frame['function'] . substr($shown, $open + 1, $close - $open - 1);
                        }
                    } catch (\Throwable) {
                        // The call's own arguments were refused before any work.
                    }
                }
                foreach ($kept as $n => $text) {
                    $kept[$n] = preg_replace('/^#\d+ /', '#' . $n . ' ', $text);
                }
                return "\nStack trace:\n" . implode("\n", $kept);
            }
        }
        return '';
    }

    /** The log line and the page text of PHP's error display, for an E_ERROR. */
    private static function reportFatal(string $message, string $file, int $line, string $trace): void
    {
        if (filter_var(ini_get('log_errors'), FILTER_VALIDATE_BOOL)) {
            error_log('PHP Fatal error:  ' . $message . ' in ' . $file . ' on line ' . $line . $trace);
        }
        $display = self::displayMode();
        if ($display === 0) {
            return;
        }
        $prepend = (string) ini_get('error_prepend_string');
        $append = (string) ini_get('error_append_string');
        if (filter_var(ini_get('html_errors'), FILTER_VALIDATE_BOOL)) {
            $text = $prepend . "<br />\n<b>Fatal error</b>:  "
                . htmlspecialchars($message, ENT_COMPAT | ENT_SUBSTITUTE | ENT_HTML401, null)
                . ' in <b>' . $file . '</b> on line <b>' . $line . "</b><br />\n" . $append;
            echo $text;
            return;
        }
        if ($display === 2 && \in_array(PHP_SAPI, ['cli', 'cgi', 'phpdbg'], true)) {
            fwrite(STDERR, 'Fatal error: ' . $message . ' in ' . $file . ' on line ' . $line . $trace . "\n");
            fflush(STDERR);
            return;
        }
        echo $prepend, "\nFatal error: ", $message, ' in ', $file, ' on line ', $line, $trace, "\n", $append;
    }

    /** display_errors as PHP reads it: 0 off, 1 the page, 2 stderr. */
    private static function displayMode(): int
    {
        $value = strtolower(trim((string) ini_get('display_errors')));
        return match ($value) {
            'on', 'yes', 'true', 'stdout' => 1,
            'stderr' => 2,
            default => (int) $value === 0 ? 0 : 1,
        };
    }

    /**
     * An argument as the binding reads a text: a string as it is, anything
     * else as PHP converts it (an array to "Array" with PHP's warning, an
     * object through __toString, or PHP's Error when it has none). The
     * binding refuses no value of its own, so the result is never null;
     * the type leaves room for a group to refuse one.
     */
    public static function str(mixed $v, string $function = '', int $arg = 0): ?string
    {
        return \is_string($v) ? $v : (string) $v;
    }

    /** An argument as the binding reads an integer: PHP's (int) conversion. */
    public static function int(mixed $v, string $function = '', int $arg = 0): ?int
    {
        return \is_int($v) ? $v : (int) $v;
    }

    /** An argument as the binding reads a number: PHP's (float) conversion. */
    public static function float(mixed $v, string $function = '', int $arg = 0): float
    {
        return \is_float($v) ? $v : (float) $v;
    }

    /** A flag the binding reads as an integer that is not 0. */
    public static function bool(mixed $v, string $function = '', int $arg = 0): bool
    {
        return (\is_int($v) ? $v : (int) $v) !== 0;
    }

    /**
     * The text of a velmar.* setting, "" for a name that is no setting.
     * A userland library cannot register php.ini entries, so ini_get and
     * ini_set know none of these: the value is the one configure() set,
     * else php.ini's (and -d's), else the extension's default.
     */
    public static function setting(string $name): string
    {
        if (!\array_key_exists($name, self::SETTINGS)) {
            return '';
        }
        if (isset(self::$configured[$name])) {
            return self::$configured[$name];
        }
        $value = get_cfg_var($name);
        if (\is_string($value)) {
            return $value;
        }
        return self::SETTINGS[$name];
    }

    /**
     * Sets a velmar.* setting for the rest of the request, as a script with
     * the extension would with ini_set (which knows no velmar.* entry
     * without it). Returns the value before, or false for a name that is
     * no setting.
     */
    public static function configure(string $name, string|int|float|bool|null $value): string|false
    {
        if (!\array_key_exists($name, self::SETTINGS)) {
            return false;
        }
        $before = self::setting($name);
        self::$configured[$name] = (string) $value;
        return $before;
    }

    /** Gives a setting back its php.ini value, as ini_restore would. */
    public static function restore(string $name): void
    {
        unset(self::$configured[$name]);
    }

    /**
     * A request variable where every request function of the extension
     * looks for it: the web server interface's, then the process
     * environment (PHP's getenv() reads both in this order), then
     * $_SERVER with the name in any letter case; "" when none has it.
     * An existing empty variable ends the search.
     */
    public static function requestValue(string $name): ?string
    {
        if (!str_contains($name, "\0")) {
            $value = getenv($name);
            if (\is_string($value)) {
                return $value;
            }
        }
        return self::serverValue($name);
    }

    /** $_SERVER's entry of that name in any letter case, as text; "" when none. */
    public static function serverValue(string $name): string
    {
        if (!isset($_SERVER) || !\is_array($_SERVER)) {
            return '';
        }
        // The first entry in $_SERVER's order whose name matches in any
        // letter case, as the extension walks it.
        foreach ($_SERVER as $key => $found) {
            if (\is_string($key) && \strlen($key) === \strlen($name) && strcasecmp($key, $name) === 0) {
                return \is_string($found) ? $found : (string) $found;
            }
        }
        return '';
    }

    /** memory_limit in bytes, or 0 when there is none. */
    public static function memoryLimit(): int
    {
        $limit = (string) ini_get('memory_limit');
        $bytes = $limit === '' ? 0 : @ini_parse_quantity($limit);
        return $bytes > 0 ? $bytes : 0;
    }
}
