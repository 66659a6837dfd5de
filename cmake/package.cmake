# --- the Debian package (cpack -G DEB) -----------------------------------------
# Installs under /usr with the example settings file as the conffile
# /etc/autorate/autorate.ini; the library dependencies are computed by
# dpkg-shlibdeps (package dpkg-dev). The install runs with DESTDIR, so that
# the file under /etc lands in the package and not on the build machine.
#
# debian/ holds the same package as a source package for dpkg-buildpackage.
# Its control file is the one place for the package's maintainer, section,
# priority, suggestions and description, and its changelog the one
# changelog: both packages take them from there, so that they cannot drift
# apart (scripts/check-package.sh compares the two packages).
#
# A package built twice from one tree is the same to the byte: every time
# stamp in it is SOURCE_DATE_EPOCH, which is taken when cpack runs from the
# environment, or else from the last commit, or else from the changelog.

# --- the build flags every build gets --------------------------------------------
# CMake takes CXXFLAGS and LDFLAGS from the environment at the first
# configure but never CPPFLAGS, where dpkg-buildflags puts _FORTIFY_SOURCE;
# they are taken here the same way, once, into the cache. Flags already in
# CMAKE_CXX_FLAGS (debhelper adds CPPFLAGS to CXXFLAGS itself) are not
# given twice. They go to every compile through the toolkit, which every
# program and test links.
set(AUTORATE_CPPFLAGS "$ENV{CPPFLAGS}" CACHE STRING
  "Preprocessor flags for every compile (taken from CPPFLAGS at the first configure)")
separate_arguments(_autorate_cppflags UNIX_COMMAND "${AUTORATE_CPPFLAGS}")
set(_autorate_new_cppflags)
foreach(_flag IN LISTS _autorate_cppflags)
  string(FIND " ${CMAKE_CXX_FLAGS} " " ${_flag} " _at)
  if(_at EQUAL -1)
    list(APPEND _autorate_new_cppflags ${_flag})
  endif()
endforeach()
if(_autorate_new_cppflags)
  target_compile_options(toolkit PUBLIC ${_autorate_new_cppflags})
endif()

# The programs are linked with read-only relocations resolved at start
# (relro, bindnow), as Debian's hardening asks, whatever flags the builder
# gives.
include(CheckLinkerFlag)
check_linker_flag(CXX "LINKER:-z,relro,-z,now" AUTORATE_LINKER_HAS_BINDNOW)
if(AUTORATE_LINKER_HAS_BINDNOW)
  target_link_options(toolkit INTERFACE "LINKER:-z,relro,-z,now")
endif()

# --- the copyright file and the changelog ---------------------------------------
# Installed with the programs wherever they go: the licence asks that its
# text go with every copy. The changelog is compressed without name or
# time stamp (gzip -n), so that it is the same in every build.
set(AUTORATE_DEBIAN_DIR ${CMAKE_SOURCE_DIR}/debian)
set(_autorate_changelog ${AUTORATE_DEBIAN_DIR}/changelog)
if(GZIP_PROGRAM)
  set(_autorate_changelog ${CMAKE_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${_autorate_changelog}
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${AUTORATE_DEBIAN_DIR}/changelog > ${_autorate_changelog}
    DEPENDS ${AUTORATE_DEBIAN_DIR}/changelog VERBATIM)
  add_custom_target(changelog ALL DEPENDS ${_autorate_changelog})
endif()
install(FILES ${AUTORATE_DEBIAN_DIR}/copyright ${_autorate_changelog}
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# --- the package's fields, from debian/control -------------------------------------
file(READ ${AUTORATE_DEBIAN_DIR}/control _autorate_control)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${AUTORATE_DEBIAN_DIR}/control)
function(autorate_control_field field out)
  if(NOT _autorate_control MATCHES "\n${field}: ([^\n]*)")
    message(FATAL_ERROR "debian/control has no ${field} field")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
autorate_control_field(Maintainer _autorate_maintainer)
autorate_control_field(Section _autorate_section)
autorate_control_field(Priority _autorate_priority)
autorate_control_field(Suggests _autorate_suggests)
# The description: the summary on the field's line, then the lines that
# begin with a blank, where " ." stands for an empty line.
if(NOT _autorate_control MATCHES "\nDescription: ([^\n]*)((\n [^\n]*)*)")
  message(FATAL_ERROR "debian/control has no Description field")
endif()
set(_autorate_summary "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n \\.(\n|$)" "\n\n" _autorate_long "${CMAKE_MATCH_2}")
string(REGEX REPLACE "\n " "\n" _autorate_long "${_autorate_long}")
string(REGEX REPLACE "^\n" "" _autorate_long "${_autorate_long}")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "autorate")
set(CPACK_PACKAGE_VENDOR "The autorate developers")
set(CPACK_PACKAGE_CONTACT "${_autorate_maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${_autorate_summary}")
set(CPACK_PACKAGE_DESCRIPTION "${_autorate_long}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_INSTALL_PREFIX "/usr")
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "${_autorate_section}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "${_autorate_priority}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "${_autorate_suggests}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles "/etc/autorate/autorate.ini\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/conffiles)

# --- SOURCE_DATE_EPOCH, when cpack runs ----------------------------------------------
# cpack reads this file before it builds; the time is taken then, so that a
# commit made after the configure counts. The last commit counts only when
# the source tree is a git work tree of its own, not a copy inside another.
find_package(Git QUIET)
find_program(DPKG_PARSECHANGELOG_PROGRAM dpkg-parsechangelog)
file(REAL_PATH ${CMAKE_SOURCE_DIR} AUTORATE_SOURCE_REAL_DIR)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake @ONLY CONTENT [[
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(_epoch "")
  if(EXISTS "@GIT_EXECUTABLE@")
    execute_process(COMMAND "@GIT_EXECUTABLE@" -C "@CMAKE_SOURCE_DIR@" rev-parse --show-toplevel
      OUTPUT_VARIABLE _top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _failed)
    if(NOT _failed AND _top STREQUAL "@AUTORATE_SOURCE_REAL_DIR@")
      execute_process(COMMAND "@GIT_EXECUTABLE@" -C "@CMAKE_SOURCE_DIR@" log -1 --format=%ct
        OUTPUT_VARIABLE _epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
  endif()
  if(NOT _epoch MATCHES "^[0-9]+$" AND EXISTS "@DPKG_PARSECHANGELOG_PROGRAM@")
    execute_process(COMMAND "@DPKG_PARSECHANGELOG_PROGRAM@" -l "@AUTORATE_DEBIAN_DIR@/changelog" -STimestamp
      OUTPUT_VARIABLE _epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT _epoch MATCHES "^[0-9]+$")
    file(TIMESTAMP "@AUTORATE_DEBIAN_DIR@/changelog" _epoch "%s" UTC)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${_epoch}")
endif()
]])
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake)

# cpack strips the programs of their symbols only; the compiler's notes go
# too, as dh_strip takes them, so that the two packages' programs agree.
if(CMAKE_STRIP)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/CPackStrip.cmake @ONLY CONTENT [[
file(GLOB_RECURSE _programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(_program IN LISTS _programs)
  execute_process(COMMAND "@CMAKE_STRIP@" --remove-section=.comment --remove-section=.note "${_program}"
    RESULT_VARIABLE _failed)
  if(_failed)
    message(FATAL_ERROR "strip failed on ${_program}")
  endif()
endforeach()
]])
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/CPackStrip.cmake)
endif()
include(CPack)
