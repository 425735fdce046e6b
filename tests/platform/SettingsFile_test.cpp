// The settings file: its text against QSettings' own reader and writer, every step of a save made to
// fail in turn with a later save checked by reading the file back, and files another program left
// with a key twice or cut short.
#include "platform/SettingsFile.h"

#include "platform/SaveFailureAlerts.h"
#include "platform/UserDefaults.h"
#include "support/RecordingAlerts.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>

#include <cerrno>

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
    }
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
    EXPECT_EQ(readAll(path()), QByteArray("[General]\nbaseFontSize=14\nhideVerseNumbers=1\nshowStrongs=0\n"));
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
    EXPECT_EQ(readAll(file), QByteArray("[General]\nbaseFontSize=12\n"));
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
    EXPECT_EQ(readAll(path()), QByteArray("[General]\nbaseFontSize=18\n"));
    EXPECT_EQ(readAll(path() + QStringLiteral(".damaged")),
        QByteArray("[General]\nbaseFontSize=18\nserverAddress=http://sy"));

    // A change another program made whole is taken in.
    writeAll(path(), "[General]\nbaseFontSize=20\n");
    UserDefaults d(path());
    writeAll(path(), "[General]\nbaseFontSize=22\nserverAddress=http://other.example\n");
    d.setBool(true, QStringLiteral("showStrongs"));
    EXPECT_EQ(
        readAll(path()), QByteArray("[General]\nbaseFontSize=22\nserverAddress=http://other.example\nshowStrongs=1\n"));
}

}  // namespace
