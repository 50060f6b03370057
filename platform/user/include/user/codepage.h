// Conversion between the programs' 8-bit Windows-1252 text and Qt's strings.
#pragma once

#include <string>

class QString;

// Bytes 0x80 to 0x9F take their Windows-1252 meaning; the five bytes that code page leaves
// undefined map to the control characters of the same value, so every byte round-trips.
QString ToQString(const char* text);
QString ToQString(const std::string& text);
// Characters that Windows-1252 cannot hold become '?'.
std::string ToAnsi(const QString& text);
