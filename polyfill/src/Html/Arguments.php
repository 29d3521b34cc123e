<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Html;

use Velmar\Polyfill\Host;

/**
 * The arguments of a call converted the way the extension converts them:
 * one after the other, in the order its handler reads them. A conversion
 * that throws (an object without __toString, a __toString that throws, an
 * error handler that throws on "Array to string conversion") ends the call
 * there, as it ends a call of PHP's own functions: the later arguments are
 * not converted and the call does none of its work.
 *
 * The common call, whose arguments are strings and integers already, never
 * comes here.
 */
final class Arguments
{
    /** @var list<string|int> the converted arguments */
    public array $values = [];

    /**
     * @param list<mixed> $args
     * @param string $kinds one letter per argument to convert: "s" a text, "i" an integer
     */
    public function __construct(array $args, string $kinds)
    {
        $count = \strlen($kinds);
        for ($i = 0; $i < $count; ++$i) {
            $v = $args[$i];
            if ($kinds[$i] === 's') {
                $this->values[] = \is_string($v) ? $v : (string) Host::str($v);
            } else {
                $this->values[] = \is_int($v) ? $v : (int) Host::int($v);
            }
        }
    }
}
