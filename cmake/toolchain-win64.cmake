# 64-bit Windows (PE32+).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KESTRO_TRIPLE x86_64-w64-mingw32)
set(KESTRO_EMULATOR wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-cross.cmake)
