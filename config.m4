dnl Velmar: phpize build of the extension.
PHP_ARG_ENABLE([velmar],
  [whether to enable Velmar],
  [AS_HELP_STRING([--enable-velmar], [Enable Velmar, the Korean web site function library])],
  [yes])

if test "$PHP_VELMAR" != "no"; then
  PHP_REQUIRE_CXX()

  AC_MSG_CHECKING([for libpcre2-8])
  if pkg-config --exists libpcre2-8; then
    PCRE2_CFLAGS=`pkg-config --cflags libpcre2-8`
    PCRE2_LIBS=`pkg-config --libs libpcre2-8`
    AC_MSG_RESULT([yes])
  else
    AC_MSG_ERROR([libpcre2-8 not found; install libpcre2-dev])
  fi
  PHP_EVAL_LIBLINE([$PCRE2_LIBS], VELMAR_SHARED_LIBADD)

  AC_MSG_CHECKING([for gdlib])
  if pkg-config --exists gdlib; then
    GD_CFLAGS=`pkg-config --cflags gdlib`
    GD_LIBS=`pkg-config --libs gdlib`
    AC_MSG_RESULT([yes])
  else
    AC_MSG_ERROR([gdlib not found; install libgd-dev])
  fi
  PHP_EVAL_LIBLINE([$GD_LIBS], VELMAR_SHARED_LIBADD)

  AC_MSG_CHECKING([for openssl])
  if pkg-config --atleast-version=3.0 openssl; then
    OPENSSL_CFLAGS=`pkg-config --cflags openssl`
    OPENSSL_LIBS=`pkg-config --libs openssl`
    AC_MSG_RESULT([yes])
  else
    AC_MSG_ERROR([OpenSSL 3 not found; install libssl-dev])
  fi
  PHP_EVAL_LIBLINE([$OPENSSL_LIBS], VELMAR_SHARED_LIBADD)

  AC_MSG_CHECKING([for libcares])
  if pkg-config --exists libcares; then
    CARES_CFLAGS=`pkg-config --cflags libcares`
    CARES_LIBS=`pkg-config --libs libcares`
    AC_MSG_RESULT([yes])
  else
    AC_MSG_ERROR([libcares not found; install libc-ares-dev])
  fi
  PHP_EVAL_LIBLINE([$CARES_LIBS], VELMAR_SHARED_LIBADD)

  PHP_ADD_LIBRARY(stdc++, 1, VELMAR_SHARED_LIBADD)
  PHP_SUBST(VELMAR_SHARED_LIBADD)

  dnl One block per subsystem; every source is listed.
  VELMAR_MODULE_SOURCES="
    src/module/module.cpp
    src/module/binding.cpp
    src/module/request.cpp
  "
  VELMAR_COMMON_SOURCES="
    src/common/cpu.cpp
    src/common/patterns.cpp
    src/common/posix.cpp
    src/common/strings.cpp
    src/common/base64.cpp
    src/common/base64_fast.cpp
    src/common/numbers.cpp
  "
  VELMAR_CHARSET_SOURCES="
    src/charset/tables.cpp
    src/charset/tables_runtime.cpp
    src/charset/engine.cpp
    src/charset/engine_avx512.cpp
    src/charset/functions.cpp
  "
  VELMAR_CHECKS_SOURCES="
    src/checks/checks.cpp
    src/checks/htmltable.cpp
    src/checks/functions.cpp
  "
  VELMAR_HTML_SOURCES="
    src/html/notice.cpp
    src/html/autolink.cpp
    src/html/autolink_quick.cpp
    src/html/functions.cpp
  "
  VELMAR_TEXT_SOURCES="
    src/text/substr_plain.cpp
    src/text/substr_quick.cpp
    src/text/substr_chars.cpp
    src/text/substr_mask.cpp
    src/text/postposition.cpp
    src/text/postposition_quick.cpp
    src/text/functions.cpp
  "

  VELMAR_CLIENT_SOURCES="
    src/client/agent.cpp
    src/client/address.cpp
    src/client/microtime.cpp
    src/client/functions.cpp
  "
  dnl The one socket layer (connect, send, receive, TLS through OpenSSL) and
  dnl host lookups bounded in time (c-ares), for the fetch and mail delivery.
  VELMAR_NET_SOURCES="
    src/net/stream.cpp
    src/net/lookup.cpp
  "
  VELMAR_FILES_SOURCES="
    src/files/sizes.cpp
    src/files/fetch.cpp
    src/files/whole.cpp
    src/files/readfile.cpp
    src/files/functions.cpp
  "
  VELMAR_IMAGE_SOURCES="
    src/image/rules.cpp
    src/image/resize.cpp
    src/image/functions.cpp
  "

  VELMAR_MAIL_SOURCES="
    src/mail/mime_table.cpp
    src/mail/zone.cpp
    src/mail/compose.cpp
    src/mail/dkim.cpp
    src/mail/functions.cpp
  "

  dnl Mail delivery: SMTP to each recipient's exchanger, found through the
  dnl lookups above (libresolv reads their answers), or to a relay (its
  dnl handler is in src/mail/functions.cpp, listed above).
  VELMAR_MAIL_DELIVERY_SOURCES="
    src/mail/exchanger.cpp
    src/mail/connection.cpp
    src/mail/smtp.cpp
  "
  PHP_ADD_LIBRARY(resolv, 1, VELMAR_SHARED_LIBADD)

  VELMAR_SOURCES="$VELMAR_MODULE_SOURCES $VELMAR_COMMON_SOURCES $VELMAR_CHARSET_SOURCES $VELMAR_TEXT_SOURCES $VELMAR_CHECKS_SOURCES $VELMAR_HTML_SOURCES $VELMAR_CLIENT_SOURCES $VELMAR_NET_SOURCES $VELMAR_FILES_SOURCES $VELMAR_IMAGE_SOURCES"
  VELMAR_SOURCES="$VELMAR_SOURCES $VELMAR_MAIL_SOURCES"
  VELMAR_SOURCES="$VELMAR_SOURCES $VELMAR_MAIL_DELIVERY_SOURCES"

  dnl PHP's headers are the host's: named again as system headers (a
  dnl directory given both ways is searched as a system one), their own
  dnl warnings under -Wextra, such as unused parameters in newer releases'
  dnl inline functions, are not ours. src/ stays -I, so ours stay ours.
  VELMAR_PHP_INCLUDES=`echo " $INCLUDES" | sed -e 's/ -I/ -isystem /g'`

  dnl The thread-safe PHP's per-thread globals through a cached pointer of
  dnl the module's own (set on each request's thread, module.cpp).
  VELMAR_CXXFLAGS="-std=c++17 -Wall -Wextra -DZEND_ENABLE_STATIC_TSRMLS_CACHE=1"

  PHP_NEW_EXTENSION(velmar, $VELMAR_SOURCES, $ext_shared,, [$VELMAR_CXXFLAGS $PCRE2_CFLAGS $GD_CFLAGS $OPENSSL_CFLAGS $CARES_CFLAGS -I@ext_srcdir@/src -I@ext_srcdir@ $VELMAR_PHP_INCLUDES], cxx)
fi
