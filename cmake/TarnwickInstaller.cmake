# tarnwick_add_installer: the shipped installer as a target of the build.
#
#   tarnwick_add_installer(<name>
#       MANIFEST <file>            the installer's manifest (see chunkpack --help)
#       [OUTPUT <file>]            default: <build>/bin/<name><executable suffix>
#       [DEPENDS <target|file>...] what the manifest names that the build makes
#       [SIGN_CERT <file> SIGN_KEY <file> [SIGN_PASSWORD_FILE <file>]
#        [SIGN_CA <file>]])        sign the result (default: the cache variables
#                                  TARNWICK_SIGN_CERT, TARNWICK_SIGN_KEY, ...)
#
# The manifest may name built programs with generator expressions, for
# example  stub "$<TARGET_FILE:Reader>" Reader.exe ; it is expanded into the
# build folder, and its relative paths stay relative to the manifest's own
# folder. <name> is a target built by default; the installer is rebuilt when
# the manifest, any file it names or any DEPENDS target changes (chunkpack
# writes a dependency file that names every input).
#
# With a certificate, the unsigned installer is <output name>-unsigned<ext>
# beside OUTPUT, and scripts/sign-installer signs it with osslsigncode into
# OUTPUT, then checks the result with osslsigncode verify and chunkpack verify.
#
# chunkpack runs on the build host: TARNWICK_CHUNKPACK names one; unset, the
# chunkpack target of a native build is used, and a cross build (Windows)
# builds chunkpack for the host in <build>/host-tools first, so that packing
# needs neither Wine nor a host that can run the target's programs.

include_guard(GLOBAL)

set(TARNWICK_CHUNKPACK "" CACHE FILEPATH "chunkpack program of the build host (empty: the chunkpack target of this build)")
set(TARNWICK_SIGN_CERT "" CACHE FILEPATH "Certificate (PEM or DER, or a PKCS#12 file) to sign installers with; empty: no signing")
set(TARNWICK_SIGN_KEY "" CACHE FILEPATH "Private key for TARNWICK_SIGN_CERT (empty for a PKCS#12 file)")
set(TARNWICK_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File holding the password of the key, if any")
set(TARNWICK_SIGN_CA "" CACHE FILEPATH "CA certificates to check the signature against (default: the certificate itself)")
set(TARNWICK_SIGN_TIMESTAMP_URL "" CACHE STRING "Time-stamping server for signatures (empty: none, keeps signing offline)")

# Kept globally: the functions are called from any folder of any project,
# also from one that added this project with add_subdirectory().
set_property(GLOBAL PROPERTY TARNWICK_INSTALLER_DIR "${CMAKE_CURRENT_LIST_DIR}")

# A chunkpack for the build host, built from this source tree with the
# host's compiler; its path goes to <out_var>.
function(_tarnwick_host_chunkpack out_var)
  set(dir "${CMAKE_BINARY_DIR}/host-tools")
  get_property(installer_dir GLOBAL PROPERTY TARNWICK_INSTALLER_DIR)
  if(NOT TARGET tarnwick_host_chunkpack)
    include(ExternalProject)
    ExternalProject_Add(tarnwick_host_chunkpack
      SOURCE_DIR "${installer_dir}/.."
      BINARY_DIR "${dir}"
      CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DTW_BUILD_TESTS=OFF -DTW_BUILD_EXAMPLES=OFF
      BUILD_COMMAND ${CMAKE_COMMAND} --build "${dir}" --target chunkpack
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS "${dir}/bin/chunkpack"
      USES_TERMINAL_BUILD OFF)
  endif()
  set(${out_var} "${dir}/bin/chunkpack" PARENT_SCOPE)
endfunction()

function(tarnwick_add_installer name)
  cmake_parse_arguments(ARG "" "MANIFEST;OUTPUT;SIGN_CERT;SIGN_KEY;SIGN_PASSWORD_FILE;SIGN_CA" "DEPENDS" ${ARGN})
  if(NOT ARG_MANIFEST)
    message(FATAL_ERROR "tarnwick_add_installer(${name}): MANIFEST is required")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarnwick_add_installer(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(manifest "${ARG_MANIFEST}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(manifest_folder "${manifest}" DIRECTORY)
  if(NOT ARG_OUTPUT)
    set(ARG_OUTPUT "${CMAKE_BINARY_DIR}/bin/${name}${CMAKE_EXECUTABLE_SUFFIX}")
  endif()
  get_filename_component(output "${ARG_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  foreach(option SIGN_CERT SIGN_KEY SIGN_PASSWORD_FILE SIGN_CA)
    if(NOT ARG_${option})
      set(ARG_${option} "${TARNWICK_${option}}")
    endif()
  endforeach()

  if(TARNWICK_CHUNKPACK)
    set(chunkpack "${TARNWICK_CHUNKPACK}")
    set(chunkpack_depends "${TARNWICK_CHUNKPACK}")
  elseif(CMAKE_CROSSCOMPILING)
    _tarnwick_host_chunkpack(chunkpack)
    set(chunkpack_depends tarnwick_host_chunkpack "${chunkpack}")
  else()
    set(chunkpack $<TARGET_FILE:chunkpack>)
    set(chunkpack_depends chunkpack)
  endif()

  # The manifest with its generator expressions expanded; a change of the
  # manifest makes CMake generate it again.
  set(work "${CMAKE_CURRENT_BINARY_DIR}/${name}.installer")
  set(expanded "${work}/manifest")
  file(GENERATE OUTPUT "${expanded}" INPUT "${manifest}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${manifest}")

  set(packed "${output}")
  if(ARG_SIGN_CERT)
    get_filename_component(out_dir "${output}" DIRECTORY)
    get_filename_component(out_stem "${output}" NAME_WLE)
    get_filename_component(out_ext "${output}" LAST_EXT)
    set(packed "${out_dir}/${out_stem}-unsigned${out_ext}")
  endif()

  add_custom_command(OUTPUT "${packed}"
    COMMAND ${chunkpack} create "${packed}" --manifest "${expanded}" --base-folder "${manifest_folder}"
            --depfile "${work}/depfile"
    DEPENDS "${expanded}" "${manifest}" ${chunkpack_depends} ${ARG_DEPENDS}
    DEPFILE "${work}/depfile"
    COMMENT "Packing installer ${name}"
    VERBATIM)
  set(products "${packed}")

  if(ARG_SIGN_CERT)
    get_property(installer_dir GLOBAL PROPERTY TARNWICK_INSTALLER_DIR)
    set(sign "${installer_dir}/../scripts/sign-installer" --cert "${ARG_SIGN_CERT}")
    if(ARG_SIGN_KEY)
      list(APPEND sign --key "${ARG_SIGN_KEY}")
    endif()
    if(ARG_SIGN_PASSWORD_FILE)
      list(APPEND sign --password-file "${ARG_SIGN_PASSWORD_FILE}")
    endif()
    if(ARG_SIGN_CA)
      list(APPEND sign --ca "${ARG_SIGN_CA}")
    endif()
    if(TARNWICK_SIGN_TIMESTAMP_URL)
      list(APPEND sign --timestamp "${TARNWICK_SIGN_TIMESTAMP_URL}")
    endif()
    add_custom_command(OUTPUT "${output}"
      COMMAND ${sign} --chunkpack "${chunkpack}" "${packed}" "${output}"
      DEPENDS "${packed}" ${ARG_SIGN_CERT} ${ARG_SIGN_KEY} ${ARG_SIGN_PASSWORD_FILE} ${ARG_SIGN_CA}
              ${chunkpack_depends}
      COMMENT "Signing installer ${name}"
      VERBATIM)
    list(APPEND products "${output}")
  endif()

  add_custom_target(${name} ALL DEPENDS ${products})
  set_target_properties(${name} PROPERTIES TARNWICK_INSTALLER "${output}")
endfunction()
