# Cross-compiles the Windows build with Debian's MinGW-w64 toolchain.
# The -posix compilers are named explicitly: the win32 thread model lacks
# std::mutex and std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MERVIX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MERVIX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MERVIX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MERVIX_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MERVIX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime, so the executables run (under Wine too) without the
# compiler's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run through Wine when ctest starts them.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
