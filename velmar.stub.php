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

/* Mode 1 writes only the CP949 extension characters as references. */
function ncrencode_lib(mixed $text, mixed $mode = 0): ?string {}

function ncrdecode_lib(mixed $text): ?string {}

function uniencode_lib(mixed $text, mixed $start = "\\u", mixed $end = ""): ?string {}

/* $charset is "euc-kr", "euc_kr" or "cp949". */
function unidecode_lib(mixed $text, mixed $charset, mixed $start = "\\u", mixed $end = ""): ?string {}

/* $charset: "BIG5"/"CHI", "SJIS"/"JPN", anything else CP949. */
function utf8encode_lib(mixed $text, mixed $charset = "CP949"): ?string {}

function utf8decode_lib(mixed $text, mixed $charset): ?string {}

/* Returns the fitting form of the particle: "책" with "를" gives "을". */
function postposition_lib(mixed $word, mixed $particle, mixed $utf8 = 0): ?string {}

/* 1 when the text is not empty and holds a byte a URI string may not hold. */
function check_uristr_lib(mixed $text): ?int {}

/* 1 when the text is not empty and holds a byte a file name may not hold, or "..". */
function check_filename_lib(mixed $text): ?int {}

/* 0 complete or no table, 1 unpaired tag, 2 wrong frame, 3 wrong nesting. */
function check_htmltable_lib(mixed $text): ?int {}

function is_iis_lib(): ?int {}

function is_windows_lib(): ?int {}

/* The text itself when it is an e-mail address, else "". */
function is_email_lib(mixed $text): ?string {}

/* The text itself when it is a web address, else "". */
function is_url_lib(mixed $text): ?string {}

/* 1 when the text begins with a byte of 0xA1-0xFE, else 0. */
function is_hangul_lib(mixed $text): ?int {}

/* false when a pattern limit stopped the linking (with a warning). */
function autolink_lib(mixed $text): string|false|null {}

/* A piece of the text by CP949 byte position that never splits a character; false at or beyond the end. */
function substr_lib(mixed $text, mixed $start, mixed $length = null, mixed $utf8 = 0): string|false|null {}

/* Prints the message and ends the script. */
function perror_lib(mixed $message, mixed $script_flag = 0, mixed $action = "1", mixed $delay = 5): null {}

function pnotice_lib(mixed $message, mixed $script_flag = 0): null {}

/* Prints the redirect and ends the script. */
function movepage_lib(mixed $url, mixed $delay = 0): null {}

/* "1,023 Bytes", "1.50 KB", with the exact count after it when $exact is set. */
function human_fsize_lib(mixed $size, mixed $exact = 0): ?string {}

/* The seconds from $start to $end, two microtime() stamps, with two decimals. */
function get_microtime_lib(mixed $start, mixed $end): string|false|null {}

/* The text after the last dot of a file name. */
function getfiletype_lib(mixed $name): string|false|null {}

/* The file's content, at most $limit bytes when $limit is not 0. */
function getfile_lib(mixed $path, mixed $limit = 0): string|false|null {}

/* Writes $text to the file; $append 1 adds a line feed and $text to a file
   that exists. */
function putfile_lib(mixed $path, mixed $text, mixed $append = 0): ?false {}

/* The names in a directory: "f", "d", "l", "fd", "fl" or "dl" keep only those
   kinds; $pattern, a POSIX pattern, keeps matching names. */
function filelist_lib(mixed $directory, mixed $kind = "", mixed $pattern = ""): array|false|null {}

/* Browser, family, platform, version and language of the client; any
   arguments are ignored. */
function agentinfo_lib(): array {}

/* The client's address as proxies announce it (or $address), or its host
   name when $resolve is set. */
function get_hostname_lib(mixed $resolve, mixed $address = UNKNOWN): string|false|null {}

/* A local file (searched along the include path when $use_include_path is
   set), or the document an "http://" URL names. */
function readfile_lib(mixed $path, mixed $use_include_path = 0): string|false|null {}

/* A resized copy of a JPEG or PNG image ($source a path or an "http://"
   URL), sent to the client with its own headers, or written to $output;
   $type "png" or "gif" (refused) in any letter case, anything else JPEG;
   a side below 1 is not given. */
function imgresize_lib(mixed $source, mixed $type = "jpeg", mixed $width = 0, mixed $height = 0, mixed $output = ""): ?bool {}

/* A complete MIME message: the HTML and a plain text (derived from the HTML
   when $text is empty), and the file at $attachment when one is named.
   Missing or invalid addresses, an empty subject or body and an attachment
   that cannot be read end the script; a DKIM key that cannot be used gives
   false. */
function mailsource_lib(mixed $language, mixed $sender, mixed $recipients, mixed $subject, mixed $html, mixed $text = "", mixed $attachment = ""): string|false|null {}

/* Delivers the message to each recipient's mail exchanger, or to the relay
   of velmar.smtp_relay; 0 when all took it, else the position of the first
   that did not. */
function sockmail_lib(mixed $message, mixed $sender = "", mixed $recipients = "", mixed $debug = 0): ?int {}
