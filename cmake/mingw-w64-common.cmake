# Cross-compiling for Windows with mingw-w64, POSIX thread model (std::thread
# and friends need it), for the target MINGW_TARGET names: included by the
# toolchain file of each processor.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TARGET}-windres)

# Libraries and packages for the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Statically linked: the programs run without the toolchain's DLLs (libstdc++,
# libgcc, winpthread) beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Windows 7 SP1 is the oldest system the programs run on: its headers' view,
# so a call newer than that is a compile error (anything newer is looked up
# at run time), and its version in the PE headers, so an older Windows
# refuses the program with its own message instead of a missing entry point.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")
set(CMAKE_RC_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT
       " -Wl,--major-os-version,6,--minor-os-version,1"
       " -Wl,--major-subsystem-version,6,--minor-subsystem-version,1")
