// The LZEXPAND services: files read expanded when compressed, and copied with their stamp.
#pragma once

#include <cstdint>

constexpr int LZERROR_BADINHANDLE = -1;
constexpr int LZERROR_BADOUTHANDLE = -2;
constexpr int LZERROR_READ = -3;
constexpr int LZERROR_WRITE = -4;
constexpr int LZERROR_GLOBALLOC = -5;
constexpr int LZERROR_BADVALUE = -6;
constexpr int LZERROR_UNKNOWNALG = -7;

constexpr uint16_t OF_READ = 0x0000;
constexpr uint16_t OF_CREATE = 0x1000;

// What LZOpenFile reports about the file it opened or failed to open.
struct OFSTRUCT {
  uint8_t cBytes = 0;      // size of this structure
  uint16_t nErrCode = 0;   // the DOS error of a failed open, 0 otherwise
  char szPathName[128] = {};
};

// LZ handles are numbers of our own, from LzFirstHandle up, wrapping a file of the file
// services; they are only good for the calls of this unit, never for the file services.
constexpr int LzFirstHandle = 400;
constexpr int LzMaxHandles = 16;

// Begins a series of copies: the copy buffers are made once here and kept until LZDone.
// 1 on success, LZERROR_GLOBALLOC when memory is short. CopyLZFile also works without.
int LZStart();
void LZDone();

// OF_READ opens a file whose data is read expanded when it carries the compressed
// header and unchanged otherwise. OF_CREATE creates the file, or empties an existing
// one, through the all-or-nothing writes of the file services: the name keeps its old
// content until LZClose puts the new file in place. Failures give a negative number:
// LZERROR_BADINHANDLE (-1) when the file services fail (their DOS error in
// of->nErrCode), LZERROR_GLOBALLOC when every handle is in use, LZERROR_BADVALUE for
// another style or a null argument.
int LZOpenFile(const char* path, OFSTRUCT* of, uint16_t style);

// Copies the whole of source (expanded when compressed) to the end of dest and gives
// dest the source's exact last-write time. Gives the number of bytes written, or a
// negative LZERROR_ value: -1 source not a reading handle, -2 dest not a created handle
// or one whose earlier copy failed, -3 the source cannot be read or its compressed data
// ends before the length its header states, or the file changed while it was read or was
// not read to its end (FileReadWhole), -4 a write or the time stamp failed, -5 no
// memory, -7 the header's mode is not one we know. After a failure dest is marked
// failed: LZClose then abandons it, so a partial copy never replaces the old file.
// Sizes are 64-bit: plain files may be larger than 32 bits can count.
int64_t CopyLZFile(int source, int dest);

// The number of bytes CopyLZFile writes from the reading handle: the length its
// compressed header states, or the file's size when it is not compressed. LZERROR_BADINHANDLE
// for a handle not open for reading, LZERROR_READ when the size cannot be read,
// LZERROR_UNKNOWNALG when the header's mode is not one we know.
int64_t LZExpandedSize(int handle);

// Closes the handle. A created handle is put in place unless a copy into it failed, in
// which case it is abandoned and the name keeps what it held. Created and closed without
// any copy, the file is put in place empty. Unknown handles are ignored.
void LZClose(int handle);
// LZClose that says how a created handle ended, for callers that must not count a file as
// written when it was not: 0 when it was put in place (and for a reading handle),
// LZERROR_WRITE when a copy into it had failed or the file services could not put it in
// place (the name keeps what it held), LZERROR_BADINHANDLE for an unknown handle.
int LZCloseFile(int handle);
