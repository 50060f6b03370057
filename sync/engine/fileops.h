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
// written; a backup this pair run made (Engine.BackupsMade) is never replaced. True when
// the file now stands under its backup name, noted in Engine.BackupsMade. A backup that
// cannot be made is reported with "Cannot Back Up File"; the file keeps its name.
bool BackUpFile(const char* path, TRunWindow& window);

// Where the file of path stands now: under its backup name while this run's backup has
// it away, else at path.
const char* WhereFileStands(const char* path);

// A copy put a new file at path: the backup that took the old one away stays a backup.
void NoteFileReplaced(const char* path);

// Puts the file this run's backup took away from path back under its name, when that name
// is free: after a copy over it failed, the old file stands where it stood. A rename never
// replaces, so a name taken meanwhile keeps its file and the backup stays. Nothing happens
// when this run made no backup of path: a backup of an earlier run is never touched.
void RestoreBackup(const char* path);

// Before something is written to or deleted at path: when path is the backup name of a
// file this run took away, that file takes its own name back first (when that is free), so
// that what comes to path does not take its place.
void FreeBackupName(const char* path);

// Every file this run took away to its backup name and did not replace takes its name
// back, where that name is free; the backups of replaced files stay.
void PutBackFilesNotReplaced();

// Asks about and deletes the Dir1 file, then the Dir2 file; a missing one is reported.
void DeletePair(const char* path1, const char* path2, TRunWindow& window);

// Deletes the file without a question; a missing one is reported.
void DeleteOneFile(const char* path, TRunWindow& window);
