#pragma once
// The version, stated once: the sign-on line, the status row, and the name of
// the release archive, which the Makefile reads from here.
#define KESTRO_VERSION "1.0"

inline constexpr const char* VersionLine =
    "KESTRO - ver " KESTRO_VERSION " - compiled February, 1997";
