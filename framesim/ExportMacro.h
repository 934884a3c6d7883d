#pragma once
// Marks the library's entry points for export. The compiler tells us which
// object format we are building for, so this needs no platform test of our
// own: PE/COFF wants dllexport (the link step adds --kill-at so that names
// stay undecorated), ELF wants default visibility.

#if defined(__MINGW32__) || defined(_MSC_VER)
#define VEXITRA_SIM_EXPORT __declspec(dllexport)
#else
#define VEXITRA_SIM_EXPORT __attribute__((visibility("default")))
#endif
