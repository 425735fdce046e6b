// What a write of the user data answers: it was written, another program holds the database (SQLite
// said busy or locked, or the file was moved or replaced under the connection: a later try may go
// through), or it failed otherwise (the disk, a damaged file, a refusal before any statement ran).
// Nothing of a write that is not written stays in the tables. The answer is a value handed up from the
// statement to the caller that tells the user; it does not turn into a bool, so a caller cannot take
// "another program holds it" for done, nor for a plain failure, by forgetting to ask.
#pragma once

#include <sqlite3.h>

#include "userdata/ReadResult.h"

class [[nodiscard]] WriteAnswer {
public:
    static constexpr WriteAnswer written() { return WriteAnswer(Kind::Written, 0); }
    // `code`: SQLite's result code of what stood in the way (SQLITE_BUSY, SQLITE_LOCKED, or
    // SQLITE_READONLY_DBMOVED for a file moved under the connection).
    static constexpr WriteAnswer anotherProgramHoldsIt(int code) { return WriteAnswer(Kind::AnotherProgram, code); }
    // `code`: the failed statement's SQLite result code; 0 when the write was refused before any
    // statement ran (nothing to write, a record of the wrong kind).
    static constexpr WriteAnswer failed(int code) { return WriteAnswer(Kind::Failed, code); }
    // The answer for a statement that ended with `code` (SQLITE_OK: written).
    static constexpr WriteAnswer ofCode(int code)
    {
        if (code == SQLITE_OK)
            return written();
        if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
            return anotherProgramHoldsIt(code & 0xff);
        if (code == SQLITE_READONLY_DBMOVED)
            return anotherProgramHoldsIt(code);
        return failed(code & 0xff);
    }
    // A read the write depends on could not be read: nothing was written, for the read's reason.
    static constexpr WriteAnswer ofUnread(ReadAnswer read) { return ofCode(read.failureCode()); }
    // What a read the write depends on answered, as the write's answer: written when the row was
    // found, `ifNone` when there is none, the read's reason when it could not read.
    static constexpr WriteAnswer ofRead(ReadAnswer read, WriteAnswer ifNone)
    {
        return read.isFound() ? written() : read.isNone() ? ifNone : ofUnread(read);
    }

    constexpr bool isWritten() const { return m_kind == Kind::Written; }
    constexpr bool anotherProgramHoldsTheDatabase() const { return m_kind == Kind::AnotherProgram; }
    constexpr bool failedOtherwise() const { return m_kind == Kind::Failed; }
    // Failed because the database file is damaged (SQLite said "corrupt" or "not a database"):
    // trying again does not mend it.
    constexpr bool fileDamaged() const
    {
        return m_kind == Kind::Failed && (m_code == SQLITE_CORRUPT || m_code == SQLITE_NOTADB);
    }
    // 0 when written.
    constexpr int failureCode() const { return m_code; }

    constexpr bool operator==(const WriteAnswer&) const = default;

private:
    enum class Kind { Written, AnotherProgram, Failed };
    constexpr WriteAnswer(Kind kind, int code) : m_kind(kind), m_code(code) { }

    Kind m_kind;
    int m_code;
};
