<?php

/**
 * The script functions of Velmar, in the order of the module's function
 * table. Every parameter is mixed: each function converts its arguments
 * itself, as old scripts expect (a mode of "1" or true counts as 1).
 * Every function returns null after a wrong parameter count.
 *
 * @generate-function-entries
 */

/* Both ignore any arguments they are given. */
function buildno_lib(): string {}

function version_lib(): string {}
