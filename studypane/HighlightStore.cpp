#include "studypane/HighlightStore.h"

#include "engine/references/cBibleRef.h"
#include "library/EngineStrings.h"
#include "render/cHTMLColor.h"
#include "userdata/UserDataJournal.h"
#include "userdata/cHighlightColorNameStg.h"
#include "userdata/cVerseHighlightDoc.h"

WriteAnswer HighlightStore::highlightVerses(const QList<quint32>& keys, quint16 color)
{
    cVerseHighlightDoc* doc = m_highlights;
    if (doc == nullptr || keys.isEmpty())
        return WriteAnswer::failed(0);
    WriteAnswer answer = WriteAnswer::written();
    const UserDataJournal::Attribution byThisStore(this);
    {
        // The verses change together or not at all: a selection half highlighted would be a change the
        // user did not make. What follows a write (the search caches, the sync) waits for the end.
        const cVerseHighlightStg::HighlightLock operation;
        answer = doc->writeInTransaction(
            [&] {
                for (quint32 key : keys) {
                    const cBibleRef reference(key);
                    const WriteAnswer verse =
                        color != 0 ? doc->applyHighlight(reference, 0, color) : doc->dropHighlight(reference);
                    if (!verse.isWritten())
                        return verse;
                }
                return WriteAnswer::written();
            },
            true);
    }
    return answer;
}

WriteAnswer HighlightStore::removeHighlightsWithColor(quint16 color)
{
    cVerseHighlightDoc* doc = m_highlights;
    const UserDataJournal::Attribution byThisStore(this);
    return doc != nullptr ? doc->deleteHighlightsWithColor(color != 0 ? std::int32_t(color) : -1, false)
                          : WriteAnswer::failed(0);
}

QString HighlightStore::defaultNameForStyle(quint32 value)
{
    const quint32 difference = value - 0x8002u;
    const quint32 index = (difference >> 1) | (difference << 31);
    switch (index) {
    case 0:
        return QStringLiteral("Bold");
    case 1:
        return QStringLiteral("Italic");
    case 3:
        return QStringLiteral("Underline");
    case 7:
        return QStringLiteral("Dotted Underline");
    case 11:
        return QStringLiteral("Dashed Underline");
    default:
        return QString();
    }
}

QHash<quint16, QString> HighlightStore::namesForColorValues(const QList<quint16>& values) const
{
    QHash<quint16, QString> custom;
    cHighlightColorNameStg store;
    std::vector<cHighlightColorNameRecord> records;
    if (store.liveColorNames(records)) {
        for (const cHighlightColorNameRecord& record : records) {
            if (!custom.contains(record.colornum))
                custom.insert(record.colornum, EngineStrings::fromUtf16(record.name));
        }
    }
    QHash<quint16, QString> names;
    for (quint16 value : values)
        names.insert(value, custom.contains(value) ? custom.value(value) : nameForColorValue(value, true));
    return names;
}

QString HighlightStore::nameForColorValue(quint16 value, bool noCustomNames) const
{
    if (!noCustomNames) {
        cHighlightColorNameStg store;
        cHighlightColorNameRecord record;
        if (store.findColorName(value, false, record))
            return EngineStrings::fromUtf16(record.name);
    }
    if ((value & 0x8000) != 0)
        return defaultNameForStyle(value);
    if (value < kHighlightColorRowCount)
        return QString::fromUtf8(highlightColorTable()[value].name);
    return QString();
}

void HighlightStore::renameColor(quint16 value, const QString& currentName, const QString& newName)
{
    cHighlightColorNameStg store;
    cHighlightColorNameRecord record;
    const bool hasRow = store.findColorName(value, false, record);
    const QString current = hasRow ? EngineStrings::fromUtf16(record.name) : currentName;
    if (current == newName)
        return;
    // Blanks and control characters go from both ends.
    qsizetype from = 0;
    qsizetype to = newName.size();
    auto blank = [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; };
    while (from < to && blank(newName[from]))
        ++from;
    while (to > from && blank(newName[to - 1]))
        --to;
    const QString trimmed = newName.mid(from, to - from);
    if (current == trimmed)
        return;
    record.colornum = value;
    record.name = EngineStrings::utf16(trimmed);
    const UserDataJournal::Attribution byThisStore(this);
    if (hasRow) {
        record.serverid = 0;
        store.writeColorName(record, false, false);
    } else {
        record.clear();
        record.colornum = value;
        record.name = EngineStrings::utf16(trimmed);
        store.addColorName(record, false, false, false);
    }
}

void HighlightStore::deleteColorName(quint16 value)
{
    cHighlightColorNameStg store;
    cHighlightColorNameRecord record;
    const UserDataJournal::Attribution byThisStore(this);
    if (store.findColorName(value, false, record))
        store.markColorNameDeleted(record, false, false, false);
}
