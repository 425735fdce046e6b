#include "studypane/StudyPaneNoteEditor.h"

#include "engine/foundation/cMsgBox.h"
#include "engine/references/BibleRef.h"
#include "library/EngineStrings.h"
#include "library/SourceManager.h"
#include "library/SourceTupleArray.h"
#include "panes/layout/PaneNotifications.h"
#include "platform/Alerts.h"
#include "platform/FileSave.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/SaveFailureAlerts.h"
#include "platform/ui/ContentTextDocument.h"
#include "studypane/StudyPaneNoteViewEditViewController.h"
#include "userdata/SQLiteFailure.h"
#include "userdata/UserDataJournal.h"
#include "userdata/cNoteDoc.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMimeData>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QToolButton>
#include <QWebEnginePage>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// Pieces of one push or paste the page may send (at 60,000 characters each).
constexpr int kMaxPieces = 256;
constexpr qsizetype kMaxPasteChars = 16 * 1024 * 1024;
// Editor pages whose late pushes are still taken.
constexpr std::size_t kKeptPages = 8;
// Why a save to a damaged database failed, before the database's own words.
const QLatin1StringView kDamagedWords("The notes database is damaged, so Quillstead cannot save to it; trying again "
                                      "does not mend it, and Quillstead writes nothing over it.");

// A note's place in the notes database, as a note document reads and writes it. What a write
// stored and why the database refused it are handed to the caller.
class LocationStore : public NoteDocument::Store {
public:
    LocationStore(cNoteDoc* notes, const NoteLocation& location, NoteStore::Save& how, QString& reason)
        : m_notes(notes), m_location(location), m_how(how), m_reason(reason)
    {
    }
    NoteDocument::Stored read() override
    {
        const StoredNote now = NoteStore(m_notes).read(m_location);
        if (now.unreadable)
            return NoteDocument::Stored::unreadable();
        return now.found ? NoteDocument::Stored::found(now.text.toStdU16String()) : NoteDocument::Stored::none();
    }
    WriteAnswer write(const std::u16string& text) override
    {
        // The user hears of this failure from the note sub-pane, with the database's reason: one message.
        cDatabaseErrorCapture capture;
        const WriteAnswer answer = NoteStore(m_notes).save(m_location, QString::fromStdU16String(text), m_how);
        if (capture.captured())
            m_reason = EngineStrings::fromUtf16(capture.text());
        return answer;
    }
    std::uint64_t fileOpening() override { return NoteStore::fileOpening(); }

private:
    cNoteDoc* m_notes;
    const NoteLocation& m_location;
    NoteStore::Save& m_how;
    QString& m_reason;
};

}  // namespace

QString StudyPaneNoteEditor::Page::base() const
{
    return document != nullptr ? QString::fromStdU16String(document->held(view)) : QString();
}

QString StudyPaneNoteEditor::Page::storedBase() const
{
    return document != nullptr && document->unsaved() ? QString::fromStdU16String(document->base()) : base();
}

void StudyPaneNoteEditor::Page::shows(const QString& text) const
{
    if (document != nullptr)
        document->shows(view, text.toStdU16String());
}

StudyPaneNoteEditor::StudyPaneNoteEditor(StudyPaneEnvironment env, const void* sender, QObject* parent)
    : QObject(parent), m_env(std::move(env)), m_sender(sender)
{
}

StudyPaneNoteEditor::~StudyPaneNoteEditor()
{
    registerAsFormatTarget(false);
    for (auto& [serial, page] : m_pages)
        if (page.document != nullptr)
            page.document->detach(page.view);
}

QString StudyPaneNoteEditor::scriptString(const QString& text)
{
    // A JSON string is a script string literal; "</" stays out of it as well.
    QString s = QString::fromUtf8(QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact));
    s = s.mid(1, s.size() - 2);
    s.replace(QStringLiteral("</"), QStringLiteral("<\\/"));
    return s;
}

void StudyPaneNoteEditor::setViews(NoteWebView* richEditor, NoteWebView* textEditor)
{
    m_richEditor = richEditor;
    m_textEditor = textEditor;
}

QLayout* StudyPaneNoteEditor::makeStyleButtons(QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    static const char* const kStyleLabels[] = {"B", "I", "U", "1.", "\u2022", "H1", "H2", "H3", "P"};
    static const char* const kStyleTips[] = {"Bold", "Italic", "Underline", "Numbered List", "Bulleted List",
        "Heading 1", "Heading 2", "Heading 3", "Paragraph"};
    for (int tag = 0; tag < int(m_styleButtons.size()); ++tag) {
        auto* b = new QToolButton(parent);
        b->setText(QString::fromUtf8(kStyleLabels[tag]));
        b->setToolTip(QString::fromUtf8(kStyleTips[tag]));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        QFont f = b->font();
        f.setBold(tag == kBold);
        f.setItalic(tag == kItalic);
        f.setUnderline(tag == kUnderline);
        b->setFont(f);
        connect(b, &QToolButton::clicked, this, [this, b, tag] {
            // The buttons show the selection's styles; a click applies, the page then reports back.
            b->setChecked(!b->isChecked());
            onTagBar(tag);
        });
        m_styleButtons[size_t(tag)] = b;
        row->addWidget(b);
        if (tag == kUnderline || tag == kUnorderedList)
            row->addSpacing(6);
    }
    row->addStretch(1);
    return row;
}

void StudyPaneNoteEditor::enableStyleButtons(bool enabled)
{
    for (const QPointer<QToolButton>& b : m_styleButtons) {
        if (b == nullptr)
            continue;
        b->setEnabled(enabled);
        if (!enabled)
            b->setChecked(false);
    }
}

void StudyPaneNoteEditor::registerAsFormatTarget(bool on)
{
    if (m_env.formatRegistry == nullptr)
        return;
    if (on)
        m_env.formatRegistry->setCurrent(this);
    else
        m_env.formatRegistry->clear(this);
    m_registered = on;
}

// --- pages and pushes ---

void StudyPaneNoteEditor::addPage(
    quint64 serial, const NoteLocation& location, NoteHtml::Source source, bool live, const QString& base)
{
    Page page;
    page.location = location;
    page.source = source;
    page.live = live;
    page.document = documentOf(location, base);
    page.view = page.document->attach(base.toStdU16String());
    // The document may have been opened by another view from an older stored text: it takes what is
    // stored now before the page's pushes change it.
    lookAtStored(page);
    if (const auto old = m_pages.find(serial); old != m_pages.end() && old->second.document != nullptr)
        old->second.document->detach(old->second.view);
    m_pages[serial] = std::move(page);
    prunePages();
}

std::shared_ptr<NoteDocument> StudyPaneNoteEditor::documentOf(const NoteLocation& location, const QString& shown)
{
    const NoteDocument::Stored stored =
        shown.isEmpty() ? NoteDocument::Stored::none() : NoteDocument::Stored::found(shown.toStdU16String());
    NoteDocuments* open = NoteStore(m_env.notes).openNotes();
    // Without a note document nothing is stored: the page's document is its own.
    if (open == nullptr)
        return std::make_shared<NoteDocument>(stored, NoteStore::fileOpening());
    return open->open(location.documentKey().toStdU16String(), stored, NoteStore::fileOpening());
}

StudyPaneNoteEditor::Page* StudyPaneNoteEditor::page(quint64 serial)
{
    const auto it = m_pages.find(serial);
    return it != m_pages.end() ? &it->second : nullptr;
}

// Forgets the oldest editor pages beyond the few kept, never a page an editor still shows: its
// pushes may still come.
void StudyPaneNoteEditor::prunePages()
{
    auto shown = [this](quint64 serial) {
        return (m_richEditor != nullptr && m_richEditor->serial() == serial) ||
            (m_textEditor != nullptr && m_textEditor->serial() == serial);
    };
    for (auto it = m_pages.begin(); m_pages.size() > kKeptPages && it != m_pages.end();) {
        if (shown(it->first)) {
            ++it;
            continue;
        }
        if (it->second.document != nullptr)
            it->second.document->detach(it->second.view);
        it = m_pages.erase(it);
    }
}

const StudyPaneNoteEditor::Page* StudyPaneNoteEditor::pageShownBy(const NoteWebView* view) const
{
    if (view == nullptr)
        return nullptr;
    const auto it = m_pages.find(view->serial());
    return it != m_pages.end() ? &it->second : nullptr;
}

StudyPaneNoteEditor::Page* StudyPaneNoteEditor::pageShownBy(const NoteWebView* view)
{
    return const_cast<Page*>(std::as_const(*this).pageShownBy(view));
}

const StudyPaneNoteEditor::Page* StudyPaneNoteEditor::livePage(const NoteWebView* view) const
{
    const Page* page = pageShownBy(view);
    return page != nullptr && page->live ? page : nullptr;
}

StudyPaneNoteEditor::Page* StudyPaneNoteEditor::livePage(const NoteWebView* view)
{
    return const_cast<Page*>(std::as_const(*this).livePage(view));
}

NoteDocument::Outcome StudyPaneNoteEditor::lookAtStored(Page& page)
{
    NoteStore::Save how;
    QString reason;
    LocationStore place(m_env.notes, page.location, how, reason);
    return page.document != nullptr ? page.document->look(place) : NoteDocument::Outcome::Unchanged;
}

bool StudyPaneNoteEditor::takeStored(Page& page, const QString& shown)
{
    NoteStore::Save how;
    QString reason;
    LocationStore place(m_env.notes, page.location, how, reason);
    if (page.document == nullptr || !page.document->letGo(place))
        return false;
    page.shows(shown);
    return true;
}

void StudyPaneNoteEditor::retireLivePages()
{
    for (auto& [serial, page] : m_pages) {
        if (page.live) {
            page.live = false;
            page.savedChange = std::max(page.savedChange, page.latestChange);
        }
    }
}

void StudyPaneNoteEditor::renameJournalPages(const QString& from, const QString& to)
{
    if (NoteDocuments* open = NoteStore(m_env.notes).openNotes())
        open->rename(NoteLocation::journal(from).documentKey().toStdU16String(),
            NoteLocation::journal(to).documentKey().toStdU16String());
    for (auto& [serial, p] : m_pages)
        if (p.location.hasJournalNote() && p.location.journalTitle == std::optional<QString>(from))
            p.location.journalTitle = to;
}

void StudyPaneNoteEditor::forgetPagesOf(const NoteLocation& location)
{
    std::erase_if(m_pages, [&location](auto& entry) {
        if (!(entry.second.location == location))
            return false;
        if (entry.second.document != nullptr)
            entry.second.document->detach(entry.second.view);
        return true;
    });
}

void StudyPaneNoteEditor::contentChanged(NoteWebView* view, const QJsonArray& args)
{
    QS_ASSERT_MAIN_THREAD();
    if ((args.size() != 5 && args.size() != 8) || !NoteWebView::isWholeNumber(args[0]) ||
        !NoteWebView::isWholeNumber(args[1]) || !NoteWebView::isWholeNumber(args[2], kMaxPieces) ||
        !NoteWebView::isWholeNumber(args[3], kMaxPieces) || !args[4].isString())
        return;
    const quint64 serial = quint64(args[0].toDouble());
    const quint64 change = quint64(args[1].toDouble());
    const int index = int(args[2].toDouble());
    const int count = int(args[3].toDouble());
    auto it = m_pages.find(serial);
    if (it == m_pages.end() || count < 1 || index >= count ||
        view != (it->second.source == NoteHtml::Source::RichEdit ? m_richEditor.data() : m_textEditor.data()))
        return;
    Page& page = it->second;
    if (change <= page.latestChange)
        return;  // an older push
    if (page.pendingChange != change || page.pieces.size() != count) {
        page.pendingChange = change;
        page.pieces = QStringList();
        page.pieces.resize(count);
    }
    page.pieces[index] = args[4].toString();
    if (index != count - 1)
        return;
    page.latest = page.pieces.join(QString());
    page.latestChange = change;
    page.latestAt = QDateTime::currentDateTimeUtc();
    page.pieces.clear();
    page.pendingChange = 0;
    if (page.live)
        emit liveContentChanged();
    else
        saveLatePush(serial, page);
}

void StudyPaneNoteEditor::takeLastPush(NoteWebView* v, int waitMs)
{
    if (v == nullptr || !v->isPageReady())
        return;
    m_flushedSerial = 0;
    QWidget* target = v->focusProxy() != nullptr ? v->focusProxy() : v;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F24, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F24, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
    const quint64 serial = v->serial();
    QElapsedTimer t;
    t.start();
    while (m_flushedSerial != serial && t.elapsed() < waitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (m_flushedSerial == serial)
        return;
    // No answer to the key: ask the page's script directly for what it holds.
    // The answer may come after the wait has given up: it marks a flag it shares, not this frame.
    const auto answered = std::make_shared<bool>(false);
    QPointer<StudyPaneNoteEditor> self(this);
    QPointer<NoteWebView> view(v);
    v->page()->runJavaScript(QStringLiteral("qsFlush()"), [self, view, answered](const QVariant& result) {
        *answered = true;
        if (!self || !view)
            return;
        const QJsonArray a = QJsonArray::fromVariantList(result.toList());
        if (a.size() == 3 && a[2].isString())
            self->contentChanged(view, {a[0], a[1], 0, 1, a[2]});
    });
    while (!*answered && t.elapsed() < 2 * waitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!*answered)
        qCWarning(lcNoteEditor) << "the editor did not answer before quitting";
}

void StudyPaneNoteEditor::saveLatePush(quint64 serial, Page& page)
{
    if (page.latestChange <= page.savedChange || !page.location.hasSomethingToDisplay())
        return;
    const quint64 saved = page.savedChange;
    page.savedChange = page.latestChange;
    const QString text = NoteHtml::savedText(page.latest, page.source, NoteHtml::SaveKind::Final);
    const QString base = page.base();
    if (!base.isEmpty()) {
        // The page was filled from a stored note that is gone now: it was deleted (in another layout,
        // by a sync or another program) after these keys were typed, and they do not bring it back
        // unasked. Words it already held when it was filled are no words of the reader's.
        const StoredNote now = NoteStore(m_env.notes).read(page.location);
        if (!now.unreadable && !now.found) {
            if (!text.isEmpty() && text != base)
                emit lateWordsForDeletedNote(serial, page.location, text);
            return;
        }
    }
    if (!store(page.location, text, nullptr, NoteLocation(), page.latestAt, nullptr, &base, nullptr, &page))
        page.savedChange = saved;
}

bool StudyPaneNoteEditor::store(const NoteLocation& l, const QString& typed, QString* journalTitleOut,
    const NoteLocation& replaced, const QDateTime& changedAt, bool* written, const QString* basedOn, QString* storedOut,
    Page* page, bool again)
{
    // The save and the removal of the note's former title are one change, told the views (with what
    // it did) as this ends: the journal's notice, never one posted here.
    UserDataJournal::Transaction told;
    told.committed();
    NoteStore::Save how;
    how.changedAt = changedAt;
    QString reason;
    if (written != nullptr)
        *written = false;
    // The text is an edit of the note's document, which every view of the note shares: the document
    // is saved, over what the note holds now. A writer without an editor page (words offered after
    // their page was left) edits it through a view of its own, holding what its text was made from.
    const bool ownView = page == nullptr || page->document == nullptr;
    const std::shared_ptr<NoteDocument> document =
        ownView ? documentOf(l, basedOn != nullptr ? *basedOn : QString()) : page->document;
    const NoteDocument::ViewID view = !ownView ? page->view
        : basedOn != nullptr                   ? document->attach(basedOn->toStdU16String())
                                               : document->attach();
    const auto detach = qScopeGuard([&] {
        if (ownView)
            document->detach(view);
    });
    LocationStore place(m_env.notes, l, how, reason);
    if (again) {
        // Typed into a note deleted elsewhere: the text is stored whole, a note of its own.
        if (!document->letGo(place)) {
            storeFailedUnread(l);
            return false;
        }
        document->shows(view, std::u16string());
    }
    document->edit(view, typed.toStdU16String());
    // A text made from no stored text (a journal note under a new title) is stored as it is.
    NoteDocument::Outcome outcome = again || basedOn == nullptr ? document->storeAgain(place) : document->save(place);
    // Deleted elsewhere after these words were typed: they store it again (the caller decided they may).
    if (outcome == NoteDocument::Outcome::OfferDeleted)
        outcome = document->storeAgain(place);
    bool saved = false;
    WriteAnswer answer = WriteAnswer::written();
    switch (outcome) {
    case NoteDocument::Outcome::Unreadable:
        storeFailedUnread(l);
        return false;
    case NoteDocument::Outcome::Deleted:
        // Deleted since, and nothing typed into it: it stays deleted.
        if (storedOut != nullptr)
            storedOut->clear();
        return true;
    case NoteDocument::Outcome::Refused:
        answer = document->lastAnswer();
        break;
    default:
        saved = true;
        break;
    }
    const QString text = QString::fromStdU16String(document->text());
    if (storedOut != nullptr)
        *storedOut = text;
    const bool created = how.newNote;
    if (!saved) {
        qCWarning(lcNoteEditor) << "the note could not be stored" << reason;
        storeFailed(l, reason, answer);
        return false;
    }
    clearSaveFailure();
    if (written != nullptr)
        *written = how.written;
    emit storeFinished(true);
    // The note under its former title goes only now that it is saved under the new one.
    if (replaced.hasSomethingToDisplay())
        NoteStore(m_env.notes).remove(replaced);
    else if (!how.written)
        return true;  // nothing changed
    // An empty text deleted the note: the pages drop its link at once, as they do for the Delete
    // button's deletion.
    const bool deleted = text.isEmpty() && !created;
    if (l.kind() == NoteLocation::Kind::Journal && journalTitleOut != nullptr)
        *journalTitleOut = l.journalTitle.value_or(QString());
    if (l.hasSomethingToDisplay())
        told.sayAs(m_sender, l.notice(deleted, created && !text.isEmpty()));
    return true;
}

void StudyPaneNoteEditor::storeFailedUnread(const NoteLocation& location)
{
    // A read fails for a damaged file or for another program's lock; the file's damage is known to
    // the connection once a statement met it.
    const int code = SQLiteFailure::databaseDamaged() ? SQLITE_CORRUPT : SQLITE_BUSY;
    QString reason;
    {
        cDatabaseErrorCapture capture;
        if (m_env.notes != nullptr)
            m_env.notes->bibleNoteStore().reportError(code);
        if (capture.captured())
            reason = EngineStrings::fromUtf16(capture.text());
    }
    storeFailed(location, reason, WriteAnswer::ofCode(code));
}

void StudyPaneNoteEditor::storeFailed(const NoteLocation& location, const QString& reason, WriteAnswer answer)
{
    const bool firstFailure = !m_saveFailed;
    m_saveFailed = true;
    m_saveFailure = answer;
    m_saveFailureReason = reason.isEmpty() ? QStringLiteral("The notes database could not be written.") : reason;
    if (answer.fileDamaged())
        m_saveFailureReason = QString(kDamagedWords) + QLatin1Char(' ') + m_saveFailureReason;
    emit storeFinished(false);
    // Said once until a save succeeds again: the autosave's retries do not repeat it. Said with the
    // other failed saves, never in an alert: the autosave fails while the user is typing.
    if (!firstFailure)
        return;
    m_saveFailureWhat = noteWords(location);
    // Another program holding or replacing the database is no matter of the disk.
    const bool busy = answer.anotherProgramHoldsTheDatabase();
    SaveFailureAlerts::reportFailure(m_saveFailureWhat, QString(), m_saveFailureReason.simplified(), false,
        answer.fileDamaged()
            ? QStringLiteral("Its text stays in the editor: save it to a file or copy it before you quit.")
            : QStringLiteral("Its text stays in the editor. Quillstead tries again every few seconds and saves it as "
                             "soon as the notes database can be written again."),
        !busy && !answer.fileDamaged());
}

void StudyPaneNoteEditor::clearSaveFailure()
{
    // The next failure is said again, as it is once a save succeeds.
    if (!m_saveFailureWhat.isEmpty())
        SaveFailureAlerts::reportSuccess(m_saveFailureWhat);
    m_saveFailureWhat.clear();
    m_saveFailed = false;
    m_saveFailure = WriteAnswer::written();
    m_saveFailureReason.clear();
}

QString StudyPaneNoteEditor::noteWords(const NoteLocation& location) const
{
    switch (location.kind()) {
    case NoteLocation::Kind::Bible: {
        BibleRef ref;
        ref.setBibleKey(location.key);
        return QStringLiteral("your note on %1").arg(ref.fullSpelling());
    }
    case NoteLocation::Kind::Book: {
        const SourceTuple::Ptr book =
            m_env.library != nullptr ? m_env.library->allSources()->tupleForSourceTupleID(*location.source) : nullptr;
        if (book == nullptr)
            return QStringLiteral("your note in a book");
        const QString section = book->words().plainTextSearchResultTitleForSection(location.section);
        return section.isEmpty() ? QStringLiteral("your note in %1").arg(book->record().name)
                                 : QStringLiteral("your note on \"%1\" in %2").arg(section, book->record().name);
    }
    case NoteLocation::Kind::Journal: {
        const QString title = location.journalTitle.value_or(QString()).trimmed();
        return title.isEmpty() ? QStringLiteral("your new journal note")
                               : QStringLiteral("your journal note \"%1\"").arg(title);
    }
    case NoteLocation::Kind::None:
        break;
    }
    return QStringLiteral("your note");
}

bool StudyPaneNoteEditor::offerUnsavedText(const QString& text, const QString& title, const QString& keptIn,
    const std::function<bool()>& tryAgain, Unsaved unsaved)
{
    if (text.trimmed().isEmpty())
        return false;
    const bool deleted = unsaved != Unsaved::Refused;
    const bool storedAgain =
        unsaved == Unsaved::StoredAgainElsewhere || unsaved == Unsaved::StoredAgainElsewhereLeaving;
    const bool leaving = unsaved == Unsaved::DeletedElsewhereLeaving || unsaved == Unsaved::StoredAgainElsewhereLeaving;
    Alert alert;
    alert.style = AlertStyle::Critical;
    QString advice;
    if (storedAgain) {
        alert.messageText = QStringLiteral(
            "The note \"%1\" was deleted elsewhere and has been stored again since, without what you typed in it "
            "here.")
                                .arg(title);
        advice = QStringLiteral(
            "It was deleted in another layout or window, or by a sync, after you typed in it here, and then stored "
            "again from another device, layout or window. What you typed here before the deletion was not saved.\n\n"
            "Save Again saves what you typed over the stored note. Save to File... writes what you typed to a file "
            "you choose, and Copy puts it on the clipboard, which keeps it after Quillstead quits only where a "
            "clipboard manager runs; the stored note stays as it is. ");
        advice += leaving
            ? QStringLiteral("Discard lets what you typed go and keeps the stored note.")
            : QStringLiteral("Quit ends Quillstead now and keeps the stored note; what you typed is lost.");
    } else if (deleted) {
        alert.messageText =
            QStringLiteral("The note \"%1\" was deleted elsewhere, and what you typed in it here was not saved.")
                .arg(title);
        advice = QStringLiteral(
            "It was deleted in another layout or window, or by a sync, after you typed in it here. It stays deleted "
            "unless you choose Save Again.\n\nSave Again saves the note again with what you typed. Save to File... "
            "writes it to a file you choose. Copy puts it on the clipboard, which keeps it after Quillstead quits "
            "only where a clipboard manager runs. ");
        advice += leaving ? QStringLiteral("Discard lets what you typed go, and the note stays deleted.")
                          : QStringLiteral("Quit ends Quillstead now, and what you typed is lost.");
    } else {
        alert.messageText = QStringLiteral("The note \"%1\" could not be saved.").arg(title);
        const QString kept = !keptIn.isEmpty()
            ? QStringLiteral("What you typed since the last save is kept in the file \"%1\" and saved to the note "
                             "when Quillstead next starts, whichever you choose.")
                  .arg(QDir::toNativeSeparators(keptIn))
            : QStringLiteral("What you typed since the last save could not be kept for the next start either: save "
                             "it to a file or copy it, or it is lost when Quillstead quits.");
        advice = kept +
            QStringLiteral("\n\nTry Again saves it now, if the database can be written. Save to File... writes it to "
                           "a file you choose. Copy puts it on the clipboard, which keeps it after Quillstead quits "
                           "only where a clipboard manager runs. Quit ends Quillstead now.");
    }
    // Held by another program: the database's own words speak of a later save, which a quit does not make.
    const auto reasonNow = [this] {
        return m_saveFailure.anotherProgramHoldsTheDatabase()
            ? QStringLiteral("Another program holds the notes database, so Quillstead cannot write it now.")
            : m_saveFailure.fileDamaged() ? QString(kDamagedWords)
                                          : m_saveFailureReason.trimmed();
    };
    const QString reason = deleted ? QString() : reasonNow();
    alert.informativeText = reason.isEmpty() ? advice : reason + QStringLiteral("\n\n") + advice;
    alert.buttons = {deleted ? QStringLiteral("Save Again") : QStringLiteral("Try Again"),
        QStringLiteral("Save to File..."), QStringLiteral("Copy"),
        leaving ? QStringLiteral("Discard") : QStringLiteral("Quit")};
    // Return does not bring a deleted note back: that is chosen, not fallen into. Nor does it try a
    // damaged file again: that does not mend it.
    if (deleted || m_saveFailure.fileDamaged())
        alert.defaultButton = 1;
    QString suggested = title;
    suggested.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]")), QStringLiteral("_"));
    if (suggested.isEmpty())
        suggested = QStringLiteral("Note");
    suggested += QStringLiteral(".html");
    // Each refused file, failed try or cancelled choice asks again; the bound keeps a dialog that
    // never answers from holding the quit for ever.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int answer = m_env.ask(alert);
        if (answer == AlertFirstButtonReturn) {
            if (tryAgain && tryAgain())
                return true;
            const QString now = reasonNow();
            if (m_saveFailure.fileDamaged())
                alert.defaultButton = 1;
            alert.informativeText = QStringLiteral("%1%2\n\n%3")
                                        .arg(deleted ? QStringLiteral("It could not be saved again")
                                                     : QStringLiteral("It could not be saved this time either"),
                                            now.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + now, advice);
        } else if (answer == AlertSecondButtonReturn) {
            const QString path = m_env.askForSaveFile(suggested);
            if (path.isEmpty())
                continue;
            QString why;
            const QByteArray bytes = QByteArrayLiteral("<!DOCTYPE html>\n<meta charset=\"utf-8\">\n") + text.toUtf8();
            if (FileSave::writeFile(path, bytes, QString(), &why, FileSave::Reporting::CallerTells))
                return false;
            alert.informativeText = QStringLiteral("It could not be written to %1: %2\n\n%3").arg(path, why, advice);
        } else if (answer == AlertThirdButtonReturn) {
            auto* data = new QMimeData;
            data->setHtml(text);
            data->setText(ContentTextDocument::plainText(text));
            QGuiApplication::clipboard()->setMimeData(data);
            return false;
        } else {
            return false;
        }
    }
    return false;
}

QJsonValue StudyPaneNoteEditor::pastedHtml(const QJsonArray& args)
{
    if (args.size() != 2 || !args[0].isString() || !args[1].isBool())
        return {};
    if (m_pastedHtml.size() + args[0].toString().size() > kMaxPasteChars) {
        m_pastedHtml.clear();
        return QString();
    }
    m_pastedHtml += args[0].toString();
    if (!args[1].toBool())
        return {};
    const QString pasted = m_pastedHtml;
    m_pastedHtml.clear();
    return NoteHtml::pastedContent(pasted);
}

// --- formatting ---

void StudyPaneNoteEditor::applyIf(int tag)
{
    if (canBold())
        onTagBar(tag);
}

void StudyPaneNoteEditor::onTagBar(int tag)
{
    static const char* const kCommands[][2] = {{"bold", nullptr}, {"italic", nullptr}, {"underline", nullptr},
        {"insertOrderedList", nullptr}, {"insertUnorderedList", nullptr}, {"formatBlock", "H1"}, {"formatBlock", "H2"},
        {"formatBlock", "H3"}, {"formatBlock", "P"}};
    if (tag < 0 || tag > kParagraph)
        return;
    const QString value =
        kCommands[tag][1] != nullptr ? scriptString(QString::fromLatin1(kCommands[tag][1])) : QStringLiteral("null");
    if (m_richEditor != nullptr)
        m_richEditor->page()->runJavaScript(
            QStringLiteral("qsFormat('%1', %2)").arg(QLatin1String(kCommands[tag][0]), value));
}

void StudyPaneNoteEditor::updateTagButtonState(const QJsonArray& flags)
{
    if (flags.size() != 9)
        return;
    for (int i = 0; i < 9; ++i)
        if (m_styleButtons[i] != nullptr)
            m_styleButtons[i]->setChecked(flags[i].toBool());
}
