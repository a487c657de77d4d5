# Cross-build for 64-bit Windows with Debian's MinGW-w64 (posix thread model: the win32 model has
# no std::thread or std::mutex in GCC 12). The programs link statically: one exe, no DLL beside it.
# ZENTAVO_WINDOWS_PREFIX names the folder holding the Windows builds of libjpeg-turbo and
# GoogleTest (scripts/build-windows-deps.sh); pkg-config and find_package look only there and in
# the MinGW sysroot, never at the Linux libraries. Tests run under Wine (scripts/wine-run.sh).
set(CMAKE_SYSTEM_NAME Windows)
# AMD64, as on Windows itself: libjpeg-turbo picks its x86-64 SIMD from this name.
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-gcc-ranlib-posix CACHE FILEPATH "")

# try_compile projects read this file again: hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZENTAVO_WINDOWS_PREFIX ZENTAVO_WINEPREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(ZENTAVO_WINDOWS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${ZENTAVO_WINDOWS_PREFIX})
  set(ENV{PKG_CONFIG_LIBDIR} ${ZENTAVO_WINDOWS_PREFIX}/lib/pkgconfig)
else()
  set(ENV{PKG_CONFIG_LIBDIR} /nonexistent)
endif()
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static C and C++ runtimes and winpthread: without -static, libwinpthread-1.dll and the
# libstdc++/libgcc DLLs would have to ship beside every exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest runs the Windows programs under Wine, in a Wine prefix of the build folder's own.
if(NOT ZENTAVO_WINEPREFIX)
  set(ZENTAVO_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh --prefix ${ZENTAVO_WINEPREFIX})
