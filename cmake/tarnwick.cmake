# Platform selection and the compile settings shared by every target.
#
# TW_PLATFORM is "win32" or "posix". A module with platform calls keeps them
# in NAME_win32.cpp and NAME_posix.cpp beside its portable code; list NAME
# with tw_platform_sources() and the build picks the matching file.

if(WIN32)
  set(TW_PLATFORM win32)
else()
  set(TW_PLATFORM posix)
endif()

add_library(tw_settings INTERFACE)
target_compile_options(tw_settings INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor)
if(TW_WERROR)
  target_compile_options(tw_settings INTERFACE -Werror)
endif()
if(TW_SANITIZE)
  target_compile_options(tw_settings INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(tw_settings INTERFACE -fsanitize=address,undefined)
endif()
if(WIN32)
  # Use the C99-conforming printf family of the mingw runtime everywhere.
  target_compile_definitions(tw_settings INTERFACE __USE_MINGW_ANSI_STDIO=1)
  target_link_options(tw_settings INTERFACE -static -static-libgcc -static-libstdc++)
  # No link time in the PE header: the same sources give the same program,
  # and so the same installer.
  target_link_options(tw_settings INTERFACE -Wl,--no-insert-timestamp)
endif()

# The Windows programs travel in every download: a Windows Release build
# optimises for size and gives every function and object a section of its own,
# so that the linker drops what nothing uses. It also makes debug information,
# which tw_shipped_program() moves out of the shipped programs into a file
# beside each of them.
option(TW_SMALL_PROGRAMS "Windows Release builds: optimise for size, drop unused code, split off debug information" ON)
set(TW_SMALL_BUILD OFF)
if(WIN32 AND TW_SMALL_PROGRAMS AND CMAKE_BUILD_TYPE STREQUAL "Release")
  set(TW_SMALL_BUILD ON)
  # Placed after CMAKE_CXX_FLAGS_RELEASE, so -Os overrides its -O3.
  target_compile_options(tw_settings INTERFACE -Os -g -ffunction-sections -fdata-sections)
  # The build folder's name stays out of the debug information: the debug
  # link that the program carries holds that file's checksum, and the same
  # sources built in another folder must give the same program.
  target_compile_options(tw_settings INTERFACE -fdebug-prefix-map=${CMAKE_BINARY_DIR}=.)
  target_link_options(tw_settings INTERFACE LINKER:--gc-sections)
endif()

# tw_shipped_program(<target>): a program of the product (or a test build of
# one, so that the tests run what ships). In a small build its file is
# stripped after linking and its debug information kept in <file>.debug
# beside it, named by a debug link in the program (gdb and winedbg find it).
# std::terminate aborts directly instead of going through the verbose
# terminate handler, which writes to a standard error stream that a GUI
# program does not have and pulls in the C++ demangler (about 50 KiB). The
# i686 programs are large-address-aware on every build.
function(tw_shipped_program target)
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    # Large-address-aware: a 32-bit program may use up to 4 GiB of address
    # space on 64-bit Windows instead of 2 GiB.
    target_link_options(${target} PRIVATE LINKER:--large-address-aware)
  endif()
  if(NOT TW_SMALL_BUILD)
    return()
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(c_prefix "_")  # i686 C symbols carry a leading underscore
  else()
    set(c_prefix "")
  endif()
  target_link_options(${target} PRIVATE
    "LINKER:--defsym,${c_prefix}_ZN9__gnu_cxx27__verbose_terminate_handlerEv=${c_prefix}abort")
  # objcopy writes the current time into the PE header of what it writes
  # unless SOURCE_DATE_EPOCH says otherwise; 0 is what the linker writes
  # with --no-insert-timestamp, so the program stays reproducible.
  set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${objcopy} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
    COMMAND ${objcopy} --strip-all --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug
            $<TARGET_FILE:${target}>
    COMMENT "Splitting the debug information off ${target}"
    VERBATIM)
endfunction()

# tw_platform_sources(<target> <name>...): adds <name>_<platform>.cpp for each name.
function(tw_platform_sources target)
  foreach(name IN LISTS ARGN)
    target_sources(${target} PRIVATE ${name}_${TW_PLATFORM}.cpp)
  endforeach()
endfunction()

# tw_gui_program(<target>): a GUI program without console window on Windows
# (WinMain entry point); an ordinary program elsewhere.
function(tw_gui_program target)
  if(WIN32)
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
    target_link_options(${target} PRIVATE -mwindows)
  endif()
endfunction()
