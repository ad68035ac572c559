# What both Windows toolchain files share: Debian's mingw-w64 cross compiler
# for KESTRO_TRIPLE in its posix-threads variant (std::thread and the C++
# runtime's locks need it), its headers and libraries under /usr/<triple>, and
# wine to run the built programs here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${KESTRO_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTRO_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTRO_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KESTRO_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(KESTRO_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRO_EMULATOR})
endif()
