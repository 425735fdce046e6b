// The settings file on disk: its text made from the settings' own values, written so that a failed
// write never costs the file already there, and read so that a file cut short is told from a whole one.
//
// The text is the INI form QSettings reads (and wrote in earlier versions): every key under
// "[General]", one "key=value" line each, keys and values escaped as QSettings escapes them, lists
// as comma-separated items, other kinds as "@Variant(...)", "@ByteArray(...)" or "@DateTime(...)".
// Files written by earlier versions read as before, and files written here read in earlier versions.
//
// A write goes to a new file beside the target, is written, flushed and synced, read back, and only
// then takes the target's name; the file under that name is read back once more. Each write is judged
// by its own result: the answer names the step that failed and the system's reason, and says whether
// the disk ran out of space (the only failure blamed on the disk).
//
// A file whose last line is cut short (it does not end with a line break) is read as its whole lines
// only: a value cut in the middle is never taken for the setting.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace SettingsFile {

// The text of the file holding `values` (keyed by their names in the file).
QByteArray text(const QVariantMap& values);

enum class Step { Open, Write, Sync, ReadBack, Rename };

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
    // The file exists and could be opened.
    bool exists = false;
    // Its bytes, as they are on disk.
    QByteArray bytes;
    // The last line is cut short: the values come from the lines before it.
    bool cut = false;
    // No settings could be read from it (QSettings' format error).
    bool unreadable = false;
    QVariantMap values;
};

// Reads the settings at `path`. Uses QSettings, so not from static destructors.
ReadResult read(const QString& path);
// Reads bytes held in memory (a file read before) as `read` reads a file.
ReadResult parse(const QByteArray& bytes);

// Tests: the errno each step meets (0: the step runs as usual). A fault at ReadBack makes the file
// read back cut short. Null: no faults.
void setFaultForTests(std::function<int(Step)> fault);

}  // namespace SettingsFile
