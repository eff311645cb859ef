// The PC character set of old ID files. Their bytes stay as they are in the files
// and in the screen model; a terminal that takes Unicode shows them as the
// characters the PC showed.
#pragma once

// The Unicode character of a byte of code page 437 from 0x80 up, or 0 where the
// C library has no conversion for it. Below 0x80 the byte itself.
wchar_t cp437Char(unsigned char byte);
