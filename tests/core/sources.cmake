# The sources of the PHP-free core: every subsystem file except the PHP
# handlers (functions.cpp) and the module folder, which is the PHP binding
# itself. Included by CMakeLists.txt; tools/check-sources runs it alone
#   cmake -DROOT=<checkout> -DVELMAR_PRINT_SOURCES=ON -P tests/core/sources.cmake
# to hold config.m4's list against it.
# A build globs with CONFIGURE_DEPENDS (a new file reconfigures it); a
# script cannot.
if(CMAKE_SCRIPT_MODE_FILE)
  file(GLOB CORE_SOURCES ${ROOT}/src/*/*.cpp)
else()
  file(GLOB CORE_SOURCES CONFIGURE_DEPENDS ${ROOT}/src/*/*.cpp)
endif()
list(FILTER CORE_SOURCES EXCLUDE REGEX "/src/module/")
list(FILTER CORE_SOURCES EXCLUDE REGEX "/functions\\.cpp$")
if(VELMAR_PRINT_SOURCES)
  foreach(source IN LISTS CORE_SOURCES)
    file(RELATIVE_PATH relative ${ROOT} ${source})
    message(NOTICE "${relative}")
  endforeach()
endif()
