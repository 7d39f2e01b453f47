# The product's name and look as build settings, so that another team's
# product built on this one carries its own. Today's values are the
# defaults, and a build with the defaults gives the same programs as before
# these were settings, apart from the icon and the version information.
#
# A project that adds this one with add_subdirectory() may set these as
# ordinary variables before it does; they then take the place of the cache.

set(TARNWICK_PRODUCT_NAME "Tarnwick" CACHE STRING
  "Product name: in the invalid-archive message and the programs' version information")
set(TARNWICK_COMPANY_NAME "Tarnwick" CACHE STRING "Company name in the programs' version information")
set(TARNWICK_VERSION "1.0.0.0" CACHE STRING "Version of both programs: one to four numbers, such as 2.4.1")
set(TARNWICK_LOCK_NAME "Tarnwick.Installation" CACHE STRING
  "Name of the machine-wide lock that lets one installation run at a time")
set(TARNWICK_LANGUAGE_KEY "Software\\Tarnwick" CACHE STRING
  "Registry key under HKEY_CURRENT_USER whose value Language holds the user's language (begins with Software\\)")
set(TARNWICK_PREFIX "TW" CACHE STRING
  "Two letters in front of the working folder's number and of the report subject")
get_filename_component(_tw_resources_dir "${CMAKE_CURRENT_LIST_DIR}/../resources" ABSOLUTE)
set(TARNWICK_ICON "${_tw_resources_dir}/tarnwick.ico" CACHE FILEPATH "Icon of both Windows programs (.ico)")
set(TARNWICK_READER_DESCRIPTION "" CACHE STRING "File description of Reader (empty: \"<product name> installer\")")
set(TARNWICK_POST_DESCRIPTION "" CACHE STRING "File description of post (empty: \"<product name> error report\")")

# Texts that go into C string literals and resource scripts: no control
# characters (a line break in a caption or a lock name is a typing error).
string(ASCII 1 first_control)
string(ASCII 31 last_control)
string(ASCII 127 delete)
foreach(setting IN ITEMS TARNWICK_PRODUCT_NAME TARNWICK_COMPANY_NAME TARNWICK_LOCK_NAME TARNWICK_LANGUAGE_KEY
                          TARNWICK_READER_DESCRIPTION TARNWICK_POST_DESCRIPTION TARNWICK_WEBSITE)
  if("${${setting}}" MATCHES "[${first_control}-${last_control}${delete}]")
    message(FATAL_ERROR "${setting} must not hold control characters: '${${setting}}'")
  endif()
endforeach()
if(TARNWICK_PRODUCT_NAME STREQUAL "" OR TARNWICK_LOCK_NAME STREQUAL "")
  message(FATAL_ERROR "TARNWICK_PRODUCT_NAME and TARNWICK_LOCK_NAME must not be empty")
endif()
if(NOT TARNWICK_PREFIX MATCHES "^[A-Za-z][A-Za-z]$")
  message(FATAL_ERROR "TARNWICK_PREFIX must be two letters (A-Z, a-z), not '${TARNWICK_PREFIX}'")
endif()
if(NOT TARNWICK_LANGUAGE_KEY MATCHES "^Software\\\\([^\\\\]+(\\\\[^\\\\]+)*)$")
  message(FATAL_ERROR "TARNWICK_LANGUAGE_KEY must be a key below Software\\, such as Software\\Acme\\Widget, "
                      "not '${TARNWICK_LANGUAGE_KEY}'")
endif()
# The part below Software\ names the program's settings (varrow::system::read_user_value).
set(TW_LANGUAGE_PROGRAM "${CMAKE_MATCH_1}")
if(NOT TARNWICK_VERSION MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
  message(FATAL_ERROR "TARNWICK_VERSION must be one to four numbers separated by dots, not '${TARNWICK_VERSION}'")
endif()
string(REPLACE "." ";" TW_VERSION_NUMBERS "${TARNWICK_VERSION}")
foreach(number IN LISTS TW_VERSION_NUMBERS)
  if(number GREATER 65535)
    message(FATAL_ERROR "TARNWICK_VERSION: each number is at most 65535, not ${number}")
  endif()
endforeach()
list(LENGTH TW_VERSION_NUMBERS count)
while(count LESS 4)
  list(APPEND TW_VERSION_NUMBERS 0)
  math(EXPR count "${count} + 1")
endwhile()
if(NOT EXISTS "${TARNWICK_ICON}")
  message(FATAL_ERROR "TARNWICK_ICON names no file: '${TARNWICK_ICON}'")
endif()

if(WIN32)
  enable_language(RC)
endif()

# tw_c_text(<var> <text>): <text> as the inside of a C string literal.
function(tw_c_text var text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

tw_c_text(TW_C_PRODUCT_NAME "${TARNWICK_PRODUCT_NAME}")
tw_c_text(TW_C_LANGUAGE_PROGRAM "${TW_LANGUAGE_PROGRAM}")

# tw_program_resources(<target> DESCRIPTION <text> FILE_NAME <name> [MANIFEST <template>]):
# a Windows program's icon and version information from the settings, and
# its application manifest made from <template>. Nothing elsewhere.
function(tw_program_resources target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DESCRIPTION;FILE_NAME;MANIFEST" "" ${ARGN})
  set(description "${ARG_DESCRIPTION}")
  # Resource-script strings: a quote is doubled, a backslash escapes.
  foreach(name IN ITEMS DESCRIPTION FILE_NAME)
    string(REPLACE "\\" "\\\\" ARG_${name} "${ARG_${name}}")
    string(REPLACE "\"" "\"\"" ARG_${name} "${ARG_${name}}")
  endforeach()
  set(RC_DESCRIPTION "${ARG_DESCRIPTION}")
  set(RC_FILE_NAME "${ARG_FILE_NAME}")
  get_filename_component(internal_name "${ARG_FILE_NAME}" NAME_WLE)
  set(RC_INTERNAL_NAME "${internal_name}")
  foreach(name IN ITEMS PRODUCT_NAME COMPANY_NAME VERSION ICON)
    string(REPLACE "\\" "\\\\" value "${TARNWICK_${name}}")
    string(REPLACE "\"" "\"\"" value "${value}")
    set(RC_${name} "${value}")
  endforeach()
  string(REPLACE ";" "," RC_VERSION_NUMBERS "${TW_VERSION_NUMBERS}")
  set(RC_MANIFEST "")
  if(ARG_MANIFEST)
    # The manifest's identity takes the product name without what an
    # assembly name may not hold; its description is XML text.
    string(REGEX REPLACE "[^A-Za-z0-9.]" "" MANIFEST_NAME "${TARNWICK_PRODUCT_NAME}")
    if(MANIFEST_NAME STREQUAL "")
      set(MANIFEST_NAME "Product")
    endif()
    set(MANIFEST_DESCRIPTION "${description}")
    foreach(pair IN ITEMS "&;&amp;" "<;&lt;" ">;&gt;")
      list(GET pair 0 from)
      list(GET pair 1 to)
      string(REPLACE "${from}" "${to}" MANIFEST_DESCRIPTION "${MANIFEST_DESCRIPTION}")
    endforeach()
    list(JOIN TW_VERSION_NUMBERS "." MANIFEST_VERSION)
    set(manifest "${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest")
    configure_file("${ARG_MANIFEST}" "${manifest}" @ONLY)
    set(RC_MANIFEST "1 24 \"${manifest}\"")
  endif()
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
  configure_file("${_tw_resources_dir}/program.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
  set_property(SOURCE "${rc}" APPEND PROPERTY OBJECT_DEPENDS "${TARNWICK_ICON}")
  if(manifest)
    set_property(SOURCE "${rc}" APPEND PROPERTY OBJECT_DEPENDS "${manifest}")
  endif()
endfunction()
