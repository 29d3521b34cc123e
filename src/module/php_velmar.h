#pragma once

#ifdef HAVE_CONFIG_H
#include "config.h"
#endif

extern "C" {
#include "php.h"
}

#define PHP_VELMAR_VERSION "0.0.5"
#define PHP_VELMAR_BUILDNO "200303020505"

extern zend_module_entry velmar_module_entry;

// The php.ini entries velmar.*, each the text of its setting (the mail
// group's transport and signing); read through velmar::module::setting().
ZEND_BEGIN_MODULE_GLOBALS(velmar)
char* helo_name;
char* smtp_tls;
char* smtp_cafile;
char* smtp_relay;
char* smtp_user;
char* smtp_password;
char* dkim_domain;
char* dkim_selector;
char* dkim_key;
ZEND_END_MODULE_GLOBALS(velmar)

ZEND_EXTERN_MODULE_GLOBALS(velmar)
#define VELMAR_G(v) ZEND_MODULE_GLOBALS_ACCESSOR(velmar, v)
#define phpext_velmar_ptr &velmar_module_entry
