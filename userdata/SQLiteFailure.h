// Why the last statement of this thread failed, for callers that are only told "false" and must say
// why to the user (a full disk is the user's to mend, a damaged file is not).
//
// Threads: each thread has its own.
#pragma once

namespace SQLiteFailure {

// The primary SQLite result code of the last statement that failed on this thread since `clear`
// (0 when none has).
int lastOnThisThread();
void clear();
// The last failure was for want of room on the disk (SQLITE_FULL).
bool lastWasDiskFull();
// The last failure was another program's doing: it holds the lock (SQLITE_BUSY or SQLITE_LOCKED), or
// it moved, replaced or deleted the file (opened again at its path, so the next try may succeed).
bool lastWasAnotherProgram();
// A statement failed because the database file is damaged (SQLITE_CORRUPT: malformed; SQLITE_NOTADB:
// no database at all) since the connection last opened a file, on any thread. Trying again does not
// mend it: the user must restore or move the file.
bool databaseDamaged();
// A failure since `clear` was for want of room, whatever failed after it (a full disk makes the
// statements after the first fail in other ways too).
bool diskFullSinceClear();

// Reads and the writes a user makes (a highlight, a bookmark) answer why they failed as a value
// (ReadResult.h, WriteAnswer.h), from the statement to the caller.

}  // namespace SQLiteFailure
