// DOS names: which host names the DOS view shows, case folding, and 8.3 search patterns.
#pragma once

#include <string>
#include <string_view>

// True when the DOS name of a host entry may be shown: at most 12 characters, no control
// character and none of \ / : * ? " < > |, and no dot at the end, since a DOS name that
// ends in a dot names the entry without it: "dot." could be listed but never opened.
// Ambiguity between entries is checked by the directory reader.
bool IsListableName(std::string_view name);

// The DOS name of a host entry. A UTF-8 name whose characters all exist in Windows-1252
// is seen in Windows-1252 ("\xC3\x9Cbung" is the five characters "\xDCbung"); any other
// name, not UTF-8 or with characters Windows-1252 lacks, is seen byte for byte, so that
// every entry keeps a DOS name.
std::string DosNameOf(std::string_view hostName);
// The same, only when it differs from the host name's bytes: true and the Windows-1252
// form in dosName for a UTF-8 name that is not plain ASCII; false, dosName untouched,
// for a name seen byte for byte.
bool DosNameDiffers(std::string_view hostName, std::string& dosName);

// The host name under which the layer makes an entry the programs name: the UTF-8 form
// of the DOS name, except for the bytes of a UTF-8 name with characters Windows-1252
// lacks (which is how such a name is seen), kept as they are. DosNameOf gives the DOS
// name back.
std::string HostNameOf(std::string_view dosName);

// The same test for a name a caller gives; "." and ".." are path steps, not names.
bool IsValidComponent(std::string_view name);

// A search pattern: a component in which * and ? are also allowed.
bool IsValidPattern(std::string_view pattern);

// A DOS name without its final dots: "~A." names the file "~A". "." and ".." stay.
std::string_view WithoutTrailingDots(std::string_view name);

// Upper case of A to Z only; every other byte stays as it is.
std::string FoldCase(std::string_view name);
bool SameName(std::string_view a, std::string_view b);
// Upper case of every letter of Windows-1252 that has one (A to Z, the accented letters, Š,
// Œ, Ž, Ÿ), as drives that fold more than A to Z (FAT, exFAT) see names; other bytes stay.
std::string FoldLetters(std::string_view name);

// Matches the 8.3 way: base and extension (after the last dot) are matched separately;
// * matches the rest of its part, ? one character or the end of the part. "*.*" matches
// every name, "*" only names without an extension.
bool MatchesPattern(std::string_view pattern, std::string_view name);

// Names ending in .EXE, .COM or .BAT are programs and get the execute bit.
bool HasProgramExtension(std::string_view name);
