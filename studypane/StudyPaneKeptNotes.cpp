#include "studypane/StudyPaneKeptNotes.h"

#include "library/EngineStrings.h"
#include "platform/FileSave.h"
#include "userdata/NoteMerge.h"
#include "userdata/cSQLiteDbBase.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

QJsonObject encode(const StudyPaneKeptNotes::Entry& e)
{
    QJsonObject o;
    o.insert(QStringLiteral("key"), double(e.location.key));
    o.insert(QStringLiteral("section"), double(e.location.section));
    if (e.location.source) {
        const SourceTupleID& id = *e.location.source;
        o.insert(QStringLiteral("source"),
            QJsonArray {
                double(id.pubID()), double(id.bookID()), double(id.editionNumber()), double(id.revisionNumber())});
    }
    if (e.location.journalTitle)
        o.insert(QStringLiteral("journalTitle"), *e.location.journalTitle);
    o.insert(QStringLiteral("title"), e.title);
    o.insert(QStringLiteral("text"), e.text);
    o.insert(QStringLiteral("base"), e.base);
    if (e.changedAt.isValid())
        o.insert(QStringLiteral("changedAt"), e.changedAt.toUTC().toString(Qt::ISODateWithMs));
    return o;
}

bool wholeNumber(const QJsonValue& v, double most)
{
    return v.isDouble() && v.toDouble() >= 0 && v.toDouble() <= most && v.toDouble() == double(qint64(v.toDouble()));
}

// An entry of the file, which may have been changed by hand: anything else is passed over.
std::optional<StudyPaneKeptNotes::Entry> decode(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    StudyPaneKeptNotes::Entry e;
    if (!wholeNumber(o.value(QStringLiteral("key")), 0xFFFFFFFFu) ||
        !wholeNumber(o.value(QStringLiteral("section")), 0xFFFFFFFFu) || !o.value(QStringLiteral("text")).isString())
        return std::nullopt;
    e.location.key = quint32(o.value(QStringLiteral("key")).toDouble());
    e.location.section = quint32(o.value(QStringLiteral("section")).toDouble());
    const QJsonValue source = o.value(QStringLiteral("source"));
    if (source.isArray()) {
        const QJsonArray n = source.toArray();
        if (n.size() != 4 || !std::all_of(n.begin(), n.end(), [](const QJsonValue& v) { return wholeNumber(v, 1e9); }))
            return std::nullopt;
        e.location.source = SourceTupleID(
            qint64(n[0].toDouble()), qint64(n[1].toDouble()), qint64(n[2].toDouble()), qint64(n[3].toDouble()));
    }
    if (o.value(QStringLiteral("journalTitle")).isString())
        e.location.journalTitle = o.value(QStringLiteral("journalTitle")).toString();
    if (!e.location.hasSomethingToDisplay())
        return std::nullopt;
    e.title = o.value(QStringLiteral("title")).toString();
    e.text = o.value(QStringLiteral("text")).toString();
    e.base = o.value(QStringLiteral("base")).toString();
    e.changedAt = QDateTime::fromString(o.value(QStringLiteral("changedAt")).toString(), Qt::ISODateWithMs);
    return e;
}

bool write(const QList<StudyPaneKeptNotes::Entry>& entries, QString* why)
{
    const QString path = StudyPaneKeptNotes::filePath();
    if (entries.isEmpty()) {
        if (!QFile::exists(path) || QFile::remove(path))
            return true;
        if (why != nullptr)
            *why = QStringLiteral("it could not be removed");
        return false;
    }
    QJsonArray list;
    for (const StudyPaneKeptNotes::Entry& e : entries)
        list.append(encode(e));
    return FileSave::writeFile(path, QJsonDocument(QJsonObject {{QStringLiteral("notes"), list}}).toJson(), QString(),
        why, FileSave::Reporting::CallerTells);
}

// An HTML file beside the kept file for the words of a note deleted since; its path, or empty.
QString writeAside(const StudyPaneKeptNotes::Entry& e)
{
    QString name = e.title.isEmpty() ? QStringLiteral("Note") : e.title;
    name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]")), QStringLiteral("_"));
    const QDir folder = QFileInfo(StudyPaneKeptNotes::filePath()).dir();
    QString path;
    for (int n = 1; n < 1000; ++n) {
        path = folder.filePath(n == 1 ? QStringLiteral("Unsaved note - %1.html").arg(name)
                                      : QStringLiteral("Unsaved note - %1 (%2).html").arg(name).arg(n));
        if (!QFile::exists(path))
            break;
    }
    const QByteArray bytes = QByteArrayLiteral("<!DOCTYPE html>\n<meta charset=\"utf-8\">\n") + e.text.toUtf8();
    return FileSave::writeFile(path, bytes, QString(), nullptr, FileSave::Reporting::CallerTells) ? path : QString();
}

}  // namespace

QString StudyPaneKeptNotes::filePath()
{
    return QDir(EngineStrings::fromUtf16(cSQLiteDbBase::engineDataFolder()))
        .filePath(QStringLiteral("Unsaved Notes.json"));
}

QList<StudyPaneKeptNotes::Entry> StudyPaneKeptNotes::kept()
{
    QList<Entry> out;
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return out;
    const QJsonArray list =
        QJsonDocument::fromJson(file.read(kMaxFileBytes)).object().value(QStringLiteral("notes")).toArray();
    for (const QJsonValue& v : list) {
        if (out.size() >= kMaxEntries)
            break;
        if (const std::optional<Entry> e = decode(v))
            out.append(*e);
    }
    return out;
}

bool StudyPaneKeptNotes::keep(const Entry& entry, QString* why)
{
    QList<Entry> entries = kept();
    entries.removeIf([&](const Entry& e) { return e.location == entry.location && e.text == entry.text; });
    entries.append(entry);
    // Words whose time of typing is not known are at least as old as the quit, not as the next start.
    if (!entries.last().changedAt.isValid())
        entries.last().changedAt = QDateTime::currentDateTimeUtc();
    while (entries.size() > kMaxEntries)
        entries.removeFirst();
    return write(entries, why);
}

void StudyPaneKeptNotes::forget(const Entry& entry)
{
    QList<Entry> entries = kept();
    if (entries.removeIf([&](const Entry& e) { return e.location == entry.location && e.text == entry.text; }) > 0)
        write(entries, nullptr);
}

StudyPaneKeptNotes::Outcome StudyPaneKeptNotes::storeKept(cNoteDoc* notes)
{
    Outcome outcome;
    const QList<Entry> entries = kept();
    if (entries.isEmpty())
        return outcome;
    QList<Entry> waiting;
    const NoteStore store(notes);
    for (const Entry& e : entries) {
        const QString name = e.title.isEmpty() ? QStringLiteral("a note") : e.title;
        const StoredNote now = store.read(e.location);
        if (now.unreadable || store.openDocument() == nullptr) {
            waiting.append(e);
            outcome.waiting.append(name);
            continue;
        }
        if (!now.found && !e.base.isEmpty()) {
            // Deleted since the words were typed: not brought back, but kept in a file.
            const QString path = writeAside(e);
            if (path.isEmpty()) {
                waiting.append(e);
                outcome.waiting.append(name);
            } else {
                outcome.files.append(path);
            }
            continue;
        }
        const QString text = QString::fromStdU16String(NoteMerge::merge(e.base.toStdU16String(),
            e.text.toStdU16String(), now.found ? now.text.toStdU16String() : std::u16string()));
        NoteStore::Save how;
        how.changedAt = e.changedAt;
        if (text == now.text || store.save(e.location, text, how).isWritten()) {
            if (text != now.text)
                outcome.stored.append(name);
        } else {
            waiting.append(e);
            outcome.waiting.append(name);
        }
    }
    if (waiting.size() != entries.size())
        write(waiting, nullptr);
    return outcome;
}

QString StudyPaneKeptNotes::report(const Outcome& outcome)
{
    QStringList lines;
    if (!outcome.stored.isEmpty())
        lines.append(QStringLiteral("Words that could not be saved when Quillstead last quit are now saved in: %1.")
                         .arg(outcome.stored.join(QStringLiteral(", "))));
    for (const QString& path : outcome.files)
        lines.append(QStringLiteral("A note deleted since Quillstead last quit had words that could not be saved "
                                    "then; they are in the file %1.")
                         .arg(QDir::toNativeSeparators(path)));
    if (!outcome.waiting.isEmpty())
        lines.append(QStringLiteral("Words kept from when Quillstead last quit could not be saved yet (%1): they stay "
                                    "kept in %2 and are saved once the notes database can be written.")
                         .arg(outcome.waiting.join(QStringLiteral(", ")), QDir::toNativeSeparators(filePath())));
    return lines.join(QStringLiteral("\n\n"));
}
