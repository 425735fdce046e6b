// The settings file: its text and its reading against QSettings' own reader and writer, every step of
// a save made to fail in turn with a later save checked by reading the file back, files another
// program or an editor left (cut at any byte, a line changed) against a plain model, and a reading
// that needs no temporary folder.
#include "platform/SettingsFile.h"

#include "platform/SaveFailureAlerts.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsRegistry.h"
#include "platform/UserDefaults.h"
#include "support/RecordingAlerts.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

#include <sys/resource.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The file the reader writes with `lines` (each ending in a line break): between its opening and
// closing lines.
QByteArray ownFile(const QByteArray& lines)
{
    QByteArray bytes = SettingsFile::text({});
    bytes.insert(bytes.indexOf('\n') + 1, lines);
    return bytes;
}

// Text made of the characters the escapes care about: controls, quotes, backslashes, separators,
// "@" openings, hex digits after escapes, spaces at the ends, Latin-1, other planes.
QString randomText(QRandomGenerator& rng)
{
    static const char32_t kPieces[] = {U'\0', U'\a', U'\x1f', U'\t', U'\n', U'\r', U'"', U'\\', U';', U',', U'=', U'@',
        U' ', U'a', U'F', U'0', U'9', U'%', U'/', U'[', U']', U'#', U'\x7f', U'\xe9', U'\xff', U'\x3b1', U'\x10348',
        U'\xfeff'};
    QString s;
    const int n = int(rng.bounded(8));
    for (int i = 0; i < n; ++i) {
        const char32_t c = kPieces[rng.bounded(int(std::size(kPieces)))];
        s += QString::fromUcs4(&c, 1);
    }
    return s;
}

QVariant randomValue(QRandomGenerator& rng, int depth = 0)
{
    switch (rng.bounded(depth > 0 ? 5 : 8)) {
    case 0:
        return randomText(rng);
    case 1:
        return QVariant::fromValue<qint64>(qint64(rng.generate64()));
    case 2:
        return rng.generateDouble() * 1e6 - 5e5;
    case 3: {
        QByteArray bytes;
        const int n = int(rng.bounded(6));
        for (int i = 0; i < n; ++i)
            bytes += char(rng.bounded(256));
        return bytes;
    }
    case 4:
        return QString(QLatin1Char('@') + randomText(rng));
    case 5: {
        QVariantList list;
        const int n = int(rng.bounded(4));
        for (int i = 0; i < n; ++i)
            list.append(randomValue(rng, depth + 1));
        return list;
    }
    case 6: {
        QVariantMap map;
        map.insert(randomText(rng), randomValue(rng, depth + 1));
        return map;
    }
    default:
        return QDateTime::fromSecsSinceEpoch(qint64(rng.bounded(2000000000)), Qt::UTC);
    }
}

// Keys as QSettings gets them: any character but "/" and "\" (group separators).
QString randomKey(QRandomGenerator& rng, int i)
{
    QString key = randomText(rng) + QString::number(i);
    key.remove(QLatin1Char('/')).remove(QLatin1Char('\\'));
    return key;
}

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_alerts = std::make_shared<RecordingAlerts>();
        Alerts::setShared(m_alerts);
        SaveFailureAlerts::reset();
    }
    void TearDown() override
    {
        SettingsFile::setFaultForTests(nullptr);
        SaveFailureAlerts::reset();
        Alerts::setShared(nullptr);
    }
    QString path() const { return m_dir.filePath(QStringLiteral("settings.conf")); }
    // The reasons of the settings' failed saves reported since the last call.
    QStringList failures()
    {
        QStringList reasons;
        for (const auto& f : SaveFailureAlerts::takePending())
            reasons.append(f.reason);
        SaveFailureAlerts::reset();
        return reasons;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<RecordingAlerts> m_alerts;
};

// The text read by QSettings gives what QSettings' own writer gives for the same values, over values
// generated from the characters and kinds the format escapes.
TEST_F(SettingsFileTest, TheTextReadsBackInQSettingsAsItsOwnFileDoes)
{
    QRandomGenerator rng(20261212);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        QVariantMap values;
        const int n = 1 + int(rng.bounded(6));
        for (int i = 0; i < n; ++i)
            values.insert(randomKey(rng, i), randomValue(rng));
        const QString theirs = m_dir.filePath(QStringLiteral("theirs%1.conf").arg(round));
        {
            QSettings settings(theirs, QSettings::IniFormat);
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                settings.setValue(it.key(), it.value());
        }
        const SettingsFile::ReadResult expected = SettingsFile::read(theirs);
        const QByteArray text = SettingsFile::text(values);
        const SettingsFile::ReadResult ours = SettingsFile::parse(text);
        ASSERT_FALSE(ours.unreadable);
        ASSERT_FALSE(ours.cut);
        for (auto it = expected.values.cbegin(); it != expected.values.cend(); ++it) {
            QString a;
            QString b;
            QDebug(&a) << it.value();
            QDebug(&b) << ours.values.value(it.key());
            EXPECT_EQ(ours.values.value(it.key()), it.value())
                << it.key().toStdString() << " theirs " << a.toStdString() << " ours " << b.toStdString() << "\n"
                << text.toStdString() << "\n---\n"
                << expected.bytes.toStdString();
        }
        EXPECT_EQ(ours.values.keys(), expected.values.keys());
        // An earlier version, reading through QSettings, reads the text as this version does.
        const QString mine = m_dir.filePath(QStringLiteral("mine%1.conf").arg(round));
        writeAll(mine, text);
        QSettings earlier(mine, QSettings::IniFormat);
        EXPECT_EQ(earlier.allKeys(), ours.values.keys());
        EXPECT_EQ(earlier.status(), QSettings::NoError);
        for (const QString& key : earlier.allKeys())
            EXPECT_EQ(earlier.value(key), ours.values.value(key)) << key.toStdString();
    }
}

// Lines generated from the characters the format gives a meaning to: every line the reader takes
// reads in QSettings as the same value of the same kind, and never takes the line after it in.
TEST_F(SettingsFileTest, EveryLineTakenReadsAsQSettingsReadsIt)
{
    static const char* const kPieces[] = {"\\", "\"", ",", ";", "=", " ", "\t", "a", "Z", "0", "7", "f", "x", "@", "@@",
        "%", "%2", "%U", "\\x", "\\0", "\\n", "\\q", "\xc3\xa9", "[", "]", "#", "@Invalid()", "@String(", ")",
        "@ByteArray(", "@Rect(1 2 3 4)", "@Size(", "general", "%General", "\\\\"};
    QRandomGenerator rng(117);
    int taken = 0;
    for (int round = 0; round < 6000; ++round) {
        QByteArray line;
        const int n = 1 + int(rng.bounded(10));
        for (int i = 0; i < n; ++i)
            line += kPieces[rng.bounded(int(std::size(kPieces)))];
        if (rng.bounded(2) == 0)
            line.prepend("k" + QByteArray::number(round % 5) + "=");
        const QByteArray text = "[General]\n" + line + "\nzz=1\n";
        const SettingsFile::ReadResult ours = SettingsFile::parse(text);
        if (!ours.whole())
            continue;
        ++taken;
        const QString file = m_dir.filePath(QStringLiteral("line%1.conf").arg(round));
        writeAll(file, text);
        QSettings theirs(file, QSettings::IniFormat);
        ASSERT_EQ(theirs.allKeys(), ours.values.keys()) << line.toStdString();
        EXPECT_EQ(theirs.status(), QSettings::NoError) << line.toStdString();
        for (const QString& key : theirs.allKeys()) {
            const QVariant a = theirs.value(key);
            const QVariant b = ours.values.value(key);
            EXPECT_TRUE(a.typeId() == b.typeId() && a == b && a.toString().isNull() == b.toString().isNull())
                << line.toStdString() << " at " << key.toStdString();
        }
        // The line after it reads as itself (in the section the line opens, if it is a header).
        const QStringList keys = ours.values.keys();
        EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [](const QString& key) {
            return key == QStringLiteral("zz") || key.endsWith(QStringLiteral("/zz"));
        })) << line.toStdString();
    }
    EXPECT_GT(taken, 1000);
}

// The reader's own file of every setting, cut at every byte and changed in every line form another
// program or an editor gives it, found before the start and while the reader runs. What the reader
// then holds, writes and says is what a plain model says: before the start the settings of the lines
// left whole, while it runs its own settings; a notice, and the file kept aside, whenever anything
// was not read; nothing said, and nothing rewritten at start, when it all was.
TEST_F(SettingsFileTest, EveryCutAndLineFormOfTheReadersOwnFileReadsAsThePlainModelSays)
{
    // On a file system in memory where there is one: every case writes the file a few times.
    QTemporaryDir memory(QStringLiteral("/dev/shm/settings-XXXXXX"));
    const QString file = (memory.isValid() ? memory.path() : m_dir.path()) + QStringLiteral("/settings.conf");
    const QString aside = file + QStringLiteral(".damaged");

    // Every setting of the registry with a value of the user's, some of them text the format quotes
    // or escapes, or not ASCII.
    static const char* const kTexts[] = {"Zo\xc3\xab \xe1\xbc\xb8\xce\xb7\xcf\x83\xce\xbf\xe1\xbf\xa6\xcf\x82", "a, b",
        "http://127.0.0.1:1=x;y", " edge ", "quote \" and \\ back", "#x", "@at", "caf\xc3\xab"};
    {
        UserDefaults seed(file);
        QVariantMap values;
        int i = 0;
        for (const SettingDefault& setting : SettingsRegistry::table()) {
            switch (setting.type) {
            case SettingType::Bool:
                values.insert(setting.key, !setting.value.toBool());
                break;
            case SettingType::Integer:
                values.insert(setting.key, setting.value.toLongLong() + 7);
                break;
            case SettingType::Real:
                values.insert(setting.key, setting.value.toDouble() * 2 + 0.25);
                break;
            case SettingType::String:
                values.insert(setting.key, QString::fromUtf8(kTexts[i++ % std::size(kTexts)]));
                break;
            }
        }
        values.insert(SettingsKeys::ServiceHostAddress.name, QStringLiteral("http://127.0.0.1:1"));
        seed.setObjects(values);
    }
    const QByteArray own = readAll(file);
    QVariantMap full;
    {
        UserDefaults whole(file);
        for (const QString& key : whole.storedKeys())
            full.insert(key, whole.objectForKey(key));
    }
    ASSERT_GT(full.size(), 100);
    ASSERT_EQ(readAll(file), own);

    // The model: the keys of the lines of `own` (none for lines that hold no setting).
    QList<QByteArray> lines = own.split('\n');
    ASSERT_TRUE(lines.takeLast().isEmpty());
    auto keyOf = [](const QByteArray& line) {
        return line.startsWith(';') || line.startsWith('[') ? QString()
                                                            : QString::fromUtf8(line.left(line.indexOf('=')));
    };
    QStringList lineKeys;
    for (const QByteArray& line : lines)
        lineKeys.append(keyOf(line));
    const QSet<QString> allKeys(full.keyBegin(), full.keyEnd());
    ASSERT_EQ(QSet<QString>(lineKeys.begin(), lineKeys.end()) - QSet<QString> {QString()}, allKeys);

    struct Form {
        QString name;
        QByteArray bytes;
        QSet<QString> whole;  // the keys whose lines are left whole
        bool notice;
    };
    std::vector<Form> forms;
    // Every cut: the lines that end before it are whole. Only the final line break may go unsaid.
    for (qsizetype n = 0; n <= own.size(); ++n) {
        QSet<QString> whole;
        qsizetype end = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            end += lines[i].size() + 1;
            if (end <= n && !lineKeys[i].isEmpty())
                whole.insert(lineKeys[i]);
        }
        forms.push_back({QStringLiteral("cut at %1").arg(n), own.left(n), whole, n < own.size() - 1});
    }
    forms.push_back({QStringLiteral("byte-order mark"), "\xEF\xBB\xBF" + own, allKeys, false});
    forms.push_back({QStringLiteral("CR LF"), QByteArray(own).replace("\n", "\r\n"), allKeys, false});
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QList<QByteArray> doubled = lines;
        doubled.insert(i, lines[i]);
        forms.push_back({QStringLiteral("line %1 twice").arg(i + 1), doubled.join('\n') + '\n', allKeys, false});
        if (lineKeys[i].isEmpty())
            continue;
        // A quoted value loses its closing quotation mark; another one gains an opening one.
        QList<QByteArray> open = lines;
        const qsizetype value = open[i].indexOf('=') + 1;
        if (open[i].at(value) == '"')
            open[i].chop(1);
        else
            open[i].insert(value, '"');
        forms.push_back({QStringLiteral("line %1 with a quotation mark not closed").arg(i + 1), open.join('\n') + '\n',
            allKeys - QSet<QString> {lineKeys[i]}, true});
    }
    QSet<QString> ascii;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lineKeys[i].isEmpty() && QString::fromUtf8(lines[i]).toLatin1() == lines[i])
            ascii.insert(lineKeys[i]);
    }
    ASSERT_LT(ascii.size(), allKeys.size());
    forms.push_back({QStringLiteral("Latin-1"), QString::fromUtf8(own).toLatin1(), ascii, true});
    QByteArray utf16("\xFF\xFE");
    for (const QChar c : QString::fromUtf8(own)) {
        utf16 += char(c.unicode() & 0xFF);
        utf16 += char(c.unicode() >> 8);
    }
    forms.push_back({QStringLiteral("UTF-16"), utf16, {}, true});

    QStringList said;
    auto sayer = [&](const QString& message, const QString& informative) { said.append(message + informative); };
    auto held = [](const UserDefaults& d) {
        QVariantMap values;
        for (const QString& key : d.storedKeys())
            values.insert(key, d.objectForKey(key));
        return values;
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name.toStdString());
        const bool keptAside = form.notice && !form.bytes.isEmpty();

        // Before the start.
        QFile::remove(aside);
        writeAll(file, form.bytes);
        said.clear();
        QVariantMap expected;
        for (const QString& key : form.whole)
            expected.insert(key, full.value(key));
        {
            UserDefaults d(file);
            d.setProblemSayer(sayer);
            EXPECT_EQ(held(d), expected);
            EXPECT_EQ(said.size(), form.notice ? 1 : 0) << said.join(u'\n').toStdString();
            EXPECT_EQ(readAll(file), form.notice ? SettingsFile::text(expected) : form.bytes);
            EXPECT_EQ(readAll(aside), keptAside ? form.bytes : QByteArray("<missing>"));
        }

        // While the reader runs, before a change.
        QFile::remove(aside);
        writeAll(file, own);
        {
            UserDefaults d(file);
            d.setProblemSayer(sayer);
            said.clear();
            writeAll(file, form.bytes);
            d.setBool(true, QStringLiteral("probe"));
            expected = full;
            expected.insert(QStringLiteral("probe"), 1);
            EXPECT_EQ(held(d), expected);
            EXPECT_EQ(said.size(), form.notice ? 1 : 0) << said.join(u'\n').toStdString();
            EXPECT_EQ(readAll(file), SettingsFile::text(expected));
            EXPECT_EQ(readAll(aside), keptAside ? form.bytes : QByteArray("<missing>"));
        }
        if (HasFailure())
            return;
    }
}

// A read that fails says nothing of the file: it is never called damaged nor kept aside. At the start
// the reader begins with the factory settings and leaves the file as it is for a later start; while it
// runs it keeps its own settings and writes them. A file removed while it runs is written again whole.
TEST_F(SettingsFileTest, AFileThatCannotBeReadIsNeverCalledDamaged)
{
    QStringList said;
    auto sayer = [&](const QString& message, const QString& informative) { said.append(message + informative); };
    {
        UserDefaults seed(path());
        seed.setString(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("serviceHost"));
    }
    const QByteArray seeded = readAll(path());
    auto failRead = [](SettingsFile::Step step) { return step == SettingsFile::Step::Read ? EIO : 0; };

    SettingsFile::setFaultForTests(failRead);
    {
        UserDefaults d(path());
        d.setProblemSayer(sayer);
        EXPECT_TRUE(d.storedKeys().isEmpty());
        d.setInteger(14, QStringLiteral("baseFontSize"));
        EXPECT_TRUE(d.synchronize());
    }
    SettingsFile::setFaultForTests(nullptr);
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("Quillstead could not read your settings file.")));
    EXPECT_TRUE(said[0].contains(QString::fromLocal8Bit(std::strerror(EIO)))) << said[0].toStdString();
    EXPECT_EQ(readAll(path()), seeded);
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".damaged")));

    said.clear();
    {
        UserDefaults d(path());
        d.setProblemSayer(sayer);
        SettingsFile::setFaultForTests(failRead);
        d.setInteger(16, QStringLiteral("baseFontSize"));
        SettingsFile::setFaultForTests(nullptr);
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].startsWith(QStringLiteral("Quillstead could not read your settings file.")));
        EXPECT_EQ(d.stringForKey(QStringLiteral("serviceHost")), QStringLiteral("http://127.0.0.1:1"));
        EXPECT_EQ(readAll(path()),
            SettingsFile::text({{QStringLiteral("baseFontSize"), 16},
                {QStringLiteral("serviceHost"), QStringLiteral("http://127.0.0.1:1")}}));
        EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".damaged")));

        // Removed by another program.
        said.clear();
        ASSERT_TRUE(QFile::remove(path()));
        d.setInteger(18, QStringLiteral("baseFontSize"));
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].startsWith(QStringLiteral("Quillstead found your settings file gone.")));
        EXPECT_EQ(readAll(path()),
            SettingsFile::text({{QStringLiteral("baseFontSize"), 18},
                {QStringLiteral("serviceHost"), QStringLiteral("http://127.0.0.1:1")}}));
    }
}

// The reading needs no temporary file: with the temporary folder missing, or full (no file may grow),
// a whole file reads whole at the start, and another program's whole change is taken in.
TEST_F(SettingsFileTest, AMissingOrFullTemporaryFolderChangesNothing)
{
    {
        UserDefaults seed(path());
        seed.setObjects({{QStringLiteral("serviceHost"), QStringLiteral("http://127.0.0.1:1")},
            {QStringLiteral("strongsNumbers"), false}});
    }
    QStringList said;
    auto sayer = [&](const QString& message, const QString& informative) { said.append(message + informative); };
    const QByteArray tmp = qgetenv("TMPDIR");
    // A folder that is gone, and a name that is no folder (a file), where no temporary file can be made
    // by any user.
    const QString noFolder = m_dir.filePath(QStringLiteral("a-file"));
    writeAll(noFolder, "x");
    for (const QString& where : {m_dir.filePath(QStringLiteral("gone")), noFolder}) {
        SCOPED_TRACE(where.toStdString());
        qputenv("TMPDIR", where.toUtf8());
        UserDefaults d(path());
        d.setProblemSayer(sayer);
        EXPECT_EQ(d.stringForKey(QStringLiteral("serviceHost")), QStringLiteral("http://127.0.0.1:1"));
        writeAll(path(), "[General]\nserviceHost=http://other.example\nstrongsNumbers=0\n");
        d.setInteger(14, QStringLiteral("baseFontSize"));
        EXPECT_EQ(d.stringForKey(QStringLiteral("serviceHost")), QStringLiteral("http://other.example"));
        EXPECT_FALSE(d.boolForKey(QStringLiteral("strongsNumbers")));
        EXPECT_TRUE(said.isEmpty()) << said.join(u'\n').toStdString();
        EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".damaged")));
        d.setString(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("serviceHost"));
    }

    // No room: a file the reader starts with grows by no byte. The reader writes nothing at a start
    // from a whole file, so the limit holds only while it starts.
    qputenv("TMPDIR", m_dir.path().toUtf8());
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit none = before;
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    std::optional<UserDefaults> d;
    d.emplace(path());
    ::setrlimit(RLIMIT_FSIZE, &before);
    d->setProblemSayer(sayer);
    EXPECT_EQ(d->stringForKey(QStringLiteral("serviceHost")), QStringLiteral("http://127.0.0.1:1"));
    EXPECT_EQ(d->integerForKey(QStringLiteral("baseFontSize")), 14);
    EXPECT_TRUE(said.isEmpty()) << said.join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".damaged")));
    d.reset();
    if (tmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmp);
}

// Each step of a save fails in turn: the file stays as it was, the failure is said (the disk blamed
// only when it ran out of space), and the next save, or the quit, writes every change of the run.
TEST_F(SettingsFileTest, AfterAFailedSaveTheNextSaveWritesEveryChange)
{
    struct Case {
        const char* name;
        SettingsFile::Step step;
        int error;
        bool full;
    };
    const Case cases[] = {{"full disk", SettingsFile::Step::Write, ENOSPC, true},
        {"full disk at the sync", SettingsFile::Step::Sync, ENOSPC, true},
        {"read-only folder", SettingsFile::Step::Open, EROFS, false},
        {"folder without write permission", SettingsFile::Step::Open, EACCES, false},
        {"I/O error on the write", SettingsFile::Step::Write, EIO, false},
        {"cut short on the way", SettingsFile::Step::ReadBack, 1, false},
        {"I/O error on the rename", SettingsFile::Step::Rename, EIO, false}};
    for (const Case& c : cases) {
        for (const bool atQuit : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (atQuit ? " (then quit)" : ""));
            QFile::remove(path());
            {
                UserDefaults seed(path());
                seed.setString(QStringLiteral("http://sync.example"), QStringLiteral("serverAddress"));
            }
            const QByteArray before = readAll(path());
            failures();
            {
                UserDefaults d(path());
                SettingsFile::setFaultForTests([&](SettingsFile::Step step) { return step == c.step ? c.error : 0; });
                d.setBool(false, QStringLiteral("showStrongs"));
                EXPECT_EQ(readAll(path()), before);
                EXPECT_FALSE(d.synchronize());
                const QStringList said = failures();
                ASSERT_EQ(said.size(), 1);
                EXPECT_EQ(said[0].contains(QStringLiteral("disk is full")), c.full) << said[0].toStdString();
                SettingsFile::setFaultForTests(nullptr);
                if (!atQuit)
                    d.setBool(false, QStringLiteral("linkPreviews"));
            }
            EXPECT_TRUE(failures().isEmpty());
            UserDefaults reread(path());
            EXPECT_EQ(reread.stringForKey(QStringLiteral("serverAddress")), QStringLiteral("http://sync.example"));
            EXPECT_TRUE(reread.hasStoredValue(QStringLiteral("showStrongs")));
            EXPECT_FALSE(reread.boolForKey(QStringLiteral("showStrongs")));
            EXPECT_EQ(reread.hasStoredValue(QStringLiteral("linkPreviews")), !atQuit);
            // Nothing is left beside the file.
            EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"settings.conf"});
        }
    }
}

// A key written twice by hand reads as its last value and saves as one key, with no failure said.
TEST_F(SettingsFileTest, AKeyTwiceIsReadAndSavedOnce)
{
    writeAll(path(), "[General]\nhideVerseNumbers=0\nbaseFontSize=14\nhideVerseNumbers=1\n");
    {
        UserDefaults d(path());
        EXPECT_TRUE(d.boolForKey(QStringLiteral("hideVerseNumbers")));
        d.setBool(false, QStringLiteral("showStrongs"));
        EXPECT_TRUE(d.synchronize());
    }
    EXPECT_TRUE(failures().isEmpty());
    EXPECT_EQ(readAll(path()), ownFile("[General]\nbaseFontSize=14\nhideVerseNumbers=1\nshowStrongs=0\n"));
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".damaged")));
}

// A new profile has no settings folder yet: the first save makes it.
TEST_F(SettingsFileTest, TheFirstSaveMakesTheFolder)
{
    const QString file = m_dir.filePath(QStringLiteral("config/deeper/settings.conf"));
    {
        UserDefaults d(file);
        d.setInteger(12, QStringLiteral("baseFontSize"));
        EXPECT_TRUE(d.synchronize());
    }
    EXPECT_EQ(readAll(file), ownFile("[General]\nbaseFontSize=12\n"));
    EXPECT_TRUE(failures().isEmpty());
}

// A file cut short by another program, between two saves or before the start, is kept aside and said;
// no value is taken from the cut line, and every setting the run holds is written again whole.
TEST_F(SettingsFileTest, AFileCutShortIsKeptAsideAndWrittenWhole)
{
    QStringList said;
    auto sayer = [&](const QString& message, const QString& informative) { said.append(message + informative); };
    {
        UserDefaults d(path());
        d.setProblemSayer(sayer);
        d.setString(QStringLiteral("http://sync.example"), QStringLiteral("serverAddress"));
        d.setInteger(16, QStringLiteral("baseFontSize"));
        const QByteArray whole = readAll(path());
        const QByteArray cut = whole.left(whole.indexOf("serverAddress=") + 18);
        writeAll(path(), cut);
        d.setBool(false, QStringLiteral("showStrongs"));
        EXPECT_EQ(readAll(path() + QStringLiteral(".damaged")), cut);
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].contains(QStringLiteral("cut short"))) << said[0].toStdString();
    }
    {
        UserDefaults reread(path());
        EXPECT_EQ(reread.stringForKey(QStringLiteral("serverAddress")), QStringLiteral("http://sync.example"));
        EXPECT_EQ(reread.integerForKey(QStringLiteral("baseFontSize")), 16);
        EXPECT_TRUE(reread.hasStoredValue(QStringLiteral("showStrongs")));
    }

    // Cut before the start: the whole lines are used, the cut one is not, and the file is whole again.
    said.clear();
    writeAll(path(), "[General]\nbaseFontSize=18\nserverAddress=http://sy");
    {
        UserDefaults d(path());
        d.setProblemSayer(sayer);
        EXPECT_EQ(said.size(), 1);
        EXPECT_EQ(d.integerForKey(QStringLiteral("baseFontSize")), 18);
        EXPECT_FALSE(d.hasStoredValue(QStringLiteral("serverAddress")));
    }
    EXPECT_EQ(readAll(path()), ownFile("[General]\nbaseFontSize=18\n"));
    EXPECT_EQ(readAll(path() + QStringLiteral(".damaged")),
        QByteArray("[General]\nbaseFontSize=18\nserverAddress=http://sy"));

    // A change another program made whole is taken in.
    writeAll(path(), "[General]\nbaseFontSize=20\n");
    UserDefaults d(path());
    writeAll(path(), "[General]\nbaseFontSize=22\nserverAddress=http://other.example\n");
    d.setBool(true, QStringLiteral("showStrongs"));
    EXPECT_EQ(
        readAll(path()), ownFile("[General]\nbaseFontSize=22\nserverAddress=http://other.example\nshowStrongs=1\n"));
}

}  // namespace
