# 32-bit Windows (PE32), the kind of program a Windows BBS starts as a door.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KESTRO_TRIPLE i686-w64-mingw32)
set(KESTRO_EMULATOR wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-cross.cmake)
