/*
 * Shares the module entry and the build strings that its functions report.
 */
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
#define phpext_velmar_ptr &velmar_module_entry
