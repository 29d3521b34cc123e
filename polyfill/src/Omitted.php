<?php

declare(strict_types=1);

namespace Velmar\Polyfill;

/**
 * The default of a wrapper's parameter that has no default of its own: a
 * value no caller holds, so that an argument a named call passed over is
 * told from any argument given.
 */
enum Omitted
{
    case Argument;
}
