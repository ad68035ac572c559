# What every target's toolchain file shares: Debian's cross compiler for
# KESTRO_TRIPLE, its libraries and headers under /usr/<triple>, and the
# qemu-user emulator that runs the target's programs here (the unit tests).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${KESTRO_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${KESTRO_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(KESTRO_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRO_EMULATOR})
endif()
