// Acting on single files: the copy (byte for byte or expanding), the backup under the "~"
// name, the deletions, and the one-line description of a file for the dialogs.
#pragma once

#include "sync/engine/enginestate.h"

struct TRunWindow;

// True when the file can be opened for reading and writing; a read-only file counts as
// absent.
bool FileOpens(const char* path);

// Writes the date, time and size of the file into line, as its directory entry gives
// them. A file that no search lists (a hidden one) is opened for them; one that neither
// is listed nor opens gives an empty line.
void FormatFileInfo(const char* path, char (&line)[InfoLineLength + 1]);
// The same line for a file of this packed date and time and size, as a listing gave them.
void FormatFileInfo(uint32_t packed, int64_t size, char (&line)[InfoLineLength + 1]);

// Copies source to destination: byte for byte when the source path ends in "_", else
// expanding a compressed source. The destination gets the source's exact time. On any
// failure (a close that cannot put the new file in place included) the destination keeps
// what it held, the user is told and chooses OK (go on) or Cancel (AbortPair). True when
// the destination holds the new file.
bool CopyOneFile(const char* source, const char* destination, TRunWindow& window);

// The path with its last three characters replaced by "~" and the first two of them.
// False when the path is its own backup name (its third-last character is "~") or when
// those characters reach into the directory part, so that no backup name exists.
bool BackupName(const char* path, char (&backup)[FilePathSize]);

// Renames the file to its backup name, first deleting an older backup that can be
// written; a backup this pair run made (Engine.BackupsMade) is never replaced. A backup
// that cannot be made is reported with "Cannot Back Up File"; the file keeps its name.
void BackUpFile(const char* path, TRunWindow& window);

// Puts the backup of path back under path's name, when that name is free: after a copy
// over a backed-up target failed, the old file stands where it stood. Nothing happens
// when the file still bears its name or has no backup name.
void RestoreBackup(const char* path);

// Asks about and deletes the Dir1 file, then the Dir2 file; a missing one is reported.
void DeletePair(const char* path1, const char* path2, TRunWindow& window);

// Deletes the file without a question; a missing one is reported.
void DeleteOneFile(const char* path, TRunWindow& window);
