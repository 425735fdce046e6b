// The settings file on disk: its text made from the settings' own values, written so that a failed
// write never costs the file already there, and read so that a file that does not read whole is told
// from one that does.
//
// The text is the INI form QSettings reads (and wrote in earlier versions): every key under
// "[General]", one "key=value" line each, keys and values escaped as QSettings escapes them, lists
// as comma-separated items, other kinds as "@Variant(...)", "@ByteArray(...)" or "@DateTime(...)".
// A comment line opens the file and another closes it, written last. Files written by earlier
// versions (without those lines) read as before, and files written here read in earlier versions.
//
// A write goes to a new file beside the target, is written, flushed and synced, read back, and only
// then takes the target's name; the file under that name is read back once more. Each write is judged
// by its own result: the answer names the step that failed and the system's reason, and says whether
// the disk ran out of space (the only failure blamed on the disk).
//
// The reading is done here, in memory, and gives for each value what QSettings gives. Every line that
// is not blank must be a section header, a comment or one "key=value" whole: in UTF-8, without raw
// control characters, its quotation marks closed (QSettings would read on into the lines after an
// unclosed one). A byte-order mark before the first line, and a carriage return before a line break,
// are no part of the text. A line that does not read is left out and named. A file that opens with
// the opening line and lacks the closing one was cut short, at a line's end or inside one; in a file of
// an earlier version a last line without a line break is taken as cut. Either way the values come
// from the lines before the cut only: a value cut in the middle is never taken for the setting.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace SettingsFile {

// The text of the file holding `values` (keyed by their names in the file).
QByteArray text(const QVariantMap& values);

// The steps of a write, and the reading of a file (Read).
enum class Step { Open, Write, Sync, ReadBack, Rename, Read };

struct WriteResult {
    bool written = false;
    Step step = Step::Open;
    // errno of the failed call; 0 when the file did not read back as written.
    int error = 0;
    // The reason in a sentence, for the user.
    QString reason;
    // The write failed for want of space (ENOSPC or a full quota).
    bool outOfSpace = false;
};

// Writes `bytes` as the file at `path` (the file a link in its place names, when the caller resolved
// it). On failure the file there is as it was.
WriteResult write(const QString& path, const QByteArray& bytes);

struct ReadResult {
    // A file is there (a link in its place counts).
    bool exists = false;
    // It is there but could not be read: the system's reason. Nothing is known of what it holds.
    QString failure;
    // Its bytes, as they are on disk.
    QByteArray bytes;
    // It holds no text at all (nothing, or blanks only).
    bool empty = false;
    // It ends before its end: the values come from the lines before the cut.
    bool cut = false;
    // The lines (counted from 1) that do not read, and what is wrong with the first of them.
    QList<qsizetype> unreadLines;
    QString unreadWhy;
    // It holds text, but no setting reads from it.
    bool unreadable = false;
    QVariantMap values;

    // Read, and every line of it read: nothing in it was left out.
    bool whole() const { return exists && failure.isEmpty() && !cut && unreadLines.isEmpty(); }
    // What was left out, in a sentence or two for the user; empty when the file read whole.
    QString problem() const;
};

// Reads the settings at `path`. Without `decodeValues` the file is only checked: the keys come back
// without their values (for a static destructor, where the values' types may be gone).
ReadResult read(const QString& path, bool decodeValues = true);
// Reads bytes held in memory (a file read before) as `read` reads a file.
ReadResult parse(const QByteArray& bytes, bool decodeValues = true);

// Tests: the errno each step meets (0: the step runs as usual). A fault at ReadBack makes the file
// read back cut short; one at Read makes a file that is there fail to read. Null: no faults.
void setFaultForTests(std::function<int(Step)> fault);

}  // namespace SettingsFile
