#include "platform/UserDefaults.h"

#include "platform/AppFolders.h"
#include "platform/MainThread.h"
#include "platform/ProfileLink.h"
#include "platform/SaveFailureAlerts.h"
#include "platform/SettingsFile.h"
#include "platform/VariantKinds.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The settings file reads "/" as a group separator and "\" as one too; keys keep both characters by
// escaping them (and the escape character) before they are written.
QString storageKey(const QString& key)
{
    QString out;
    out.reserve(key.size());
    for (QChar c : key) {
        if (c == QLatin1Char('%'))
            out += QStringLiteral("%25");
        else if (c == QLatin1Char('/'))
            out += QStringLiteral("%2F");
        else if (c == QLatin1Char('\\'))
            out += QStringLiteral("%5C");
        else
            out += c;
    }
    return out;
}

QString keyFromStorage(const QString& stored)
{
    QString out = stored;
    out.replace(QStringLiteral("%2F"), QStringLiteral("/"));
    out.replace(QStringLiteral("%5C"), QStringLiteral("\\"));
    out.replace(QStringLiteral("%25"), QStringLiteral("%"));
    return out;
}

qint64 saturatingTruncate(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

qsizetype skipSpace(const QString& s, qsizetype i)
{
    while (i < s.size() && s[i].isSpace())
        ++i;
    return i;
}

bool stringBool(const QString& s)
{
    qsizetype i = skipSpace(s, 0);
    if (i >= s.size())
        return false;
    const QChar c = s[i];
    if (c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t'))
        return true;
    if (c == QLatin1Char('+') || c == QLatin1Char('-'))
        ++i;
    while (i < s.size() && s[i] == QLatin1Char('0'))
        ++i;
    return i < s.size() && s[i] >= QLatin1Char('1') && s[i] <= QLatin1Char('9');
}

qint64 stringInteger(const QString& s)
{
    qsizetype i = skipSpace(s, 0);
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    // Accumulated as a negative number, whose range includes INT64_MIN.
    qint64 value = 0;
    bool overflow = false;
    for (; i < s.size() && s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9'); ++i) {
        const int digit = s[i].unicode() - u'0';
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10) {
            overflow = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (overflow)
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    if (negative)
        return value;
    return value == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -value;
}

double stringDouble(const QString& s)
{
    // The longest prefix of the form [sign] digits [. digits] [e [sign] digits], in the C locale.
    const QString t = s.mid(skipSpace(s, 0));
    qsizetype i = 0;
    auto digits = [&] {
        const qsizetype start = i;
        while (i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'))
            ++i;
        return i - start;
    };
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        ++i;
    qsizetype mantissa = digits();
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return 0.0;
    qsizetype end = i;
    if (i < t.size() && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        ++i;
        if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
            ++i;
        if (digits() > 0)
            end = i;
    }
    const QByteArray number = t.left(end).toLatin1();
    return std::strtod(number.constData(), nullptr);
}

// What a failed write of the settings is reported as (a function: the settings are written from
// static destructors too).
QString settingsWhat()
{
    return QStringLiteral("your settings");
}

std::mutex g_standardMutex;
std::shared_ptr<UserDefaults> g_standard;

}  // namespace

UserDefaults::UserDefaults(const QString& filePath) : m_filePath(filePath)
{
    // A link in the file's place that names no file (a disk not mounted) is refused, as is one naming
    // a file that is no settings file: the settings are kept in memory for this run and the link and
    // what it names are never written.
    if (const QString why = ProfileLink::brokenReason(filePath); !why.isEmpty()) {
        refuseLink(ProfileLink::describe(filePath, why));
        return;
    }
    const QString path = writePath();
    const SettingsFile::ReadResult file = SettingsFile::read(path);
    if (file.unreadable && QFileInfo(filePath).isSymLink()) {
        refuseLink(ProfileLink::describe(filePath, QStringLiteral("which cannot be read as Quillstead's settings")));
        return;
    }
    if (!file.failure.isEmpty()) {
        // Nothing is known of what the file holds: it is neither judged nor written over, so the
        // settings in it are there for a later start that can read it.
        m_readFailed = true;
        noteProblem(QStringLiteral("Quillstead could not read your settings file."),
            file.problem() +
                QStringLiteral(" Quillstead started with its factory settings and leaves the file as it is; changes "
                               "made now last only until it quits."));
        return;
    }
    if (!file.exists)
        return;
    // The reader never writes an empty file: another program emptied it.
    if (file.empty) {
        noteProblem(QStringLiteral("Quillstead found your settings file empty."),
            QStringLiteral("The settings file holds no settings: another program emptied it. Quillstead started "
                           "with its factory settings."));
        m_owed = true;
        save();
        return;
    }
    m_values = valuesFromFile(file.values);
    if (!file.whole()) {
        // What the lines that read hold is used and written again whole; the file is kept aside.
        keepAside(path, file.problem(),
            file.values.isEmpty() ? QStringLiteral("Quillstead started with its factory settings.")
                                  : QStringLiteral("Quillstead uses the settings of the lines it could read and "
                                                   "saved them again."));
        save();
        return;
    }
    m_written = file.bytes;
}

QVariantMap UserDefaults::valuesFromFile(const QVariantMap& stored)
{
    QVariantMap values;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        values.insert(keyFromStorage(it.key()), it.value());
    return values;
}

QString UserDefaults::writePath() const
{
    // Behind a link the file is where the link points.
    const QFileInfo info(m_filePath);
    return info.isSymLink() ? info.canonicalFilePath() : m_filePath;
}

void UserDefaults::keepAside(const QString& path, const QString& why, const QString& outcome)
{
    const QString aside = path + QStringLiteral(".damaged");
    QFile::remove(aside);
    const bool kept = QFile::rename(path, aside);
    if (!kept)
        QFile::remove(path);
    m_written.clear();
    m_owed = true;
    noteProblem(QStringLiteral("Quillstead found your settings file damaged."),
        why + QLatin1Char(' ') +
            (kept ? QStringLiteral("It is kept as \"%1\". ").arg(aside) : QStringLiteral("It could not be kept. ")) +
            outcome);
}

void UserDefaults::noteProblem(const QString& message, const QString& informative)
{
    qWarning().noquote() << "Settings file" << writePath() << ":" << message << informative;
    m_problems.append({message, informative});
}

void UserDefaults::refuseLink(const QString& problem)
{
    m_linkProblem = problem;
    qWarning().noquote() << "The settings are not saved this time:" << problem;
}

QString UserDefaults::linkProblem() const
{
    std::lock_guard lock(m_mutex);
    return m_linkProblem;
}

void UserDefaults::setProblemSayer(ProblemSayer sayer)
{
    QList<FileProblem> pending;
    {
        std::lock_guard lock(m_mutex);
        m_sayer = std::move(sayer);
        if (m_sayer)
            pending.swap(m_problems);
    }
    for (const FileProblem& problem : pending)
        m_sayer(problem.message, problem.informative);
}

void UserDefaults::sayProblems()
{
    ProblemSayer sayer;
    QList<FileProblem> pending;
    {
        std::lock_guard lock(m_mutex);
        if (!m_sayer || m_problems.isEmpty())
            return;
        sayer = m_sayer;
        pending.swap(m_problems);
    }
    // Said from the main thread's loop, never inside a change; at once when there is no loop.
    auto say = [sayer, pending] {
        for (const FileProblem& problem : pending)
            sayer(problem.message, problem.informative);
    };
    if (!runOnMainThread(say))
        say();
}

UserDefaults::~UserDefaults()
{
    std::lock_guard lock(m_mutex);
    // The settings are written at exit too (from a static destructor: the file is checked, its values
    // are not read).
    noticeChangesOnDisk(false);
    if (m_owed)
        save();
}

void UserDefaults::noticeChangesOnDisk(bool adopt)
{
    if (!m_linkProblem.isEmpty() || m_readFailed)
        return;
    const QString path = writePath();
    const SettingsFile::ReadResult file = SettingsFile::read(path, adopt);
    if (!file.exists) {
        // Removed by another program after it was written here: the settings it held are this run's,
        // written again whole.
        if (!m_written.isEmpty())
            noteProblem(QStringLiteral("Quillstead found your settings file gone."),
                QStringLiteral("Another program removed the settings file while Quillstead was running. Quillstead "
                               "saved its settings again."));
        m_written.clear();
        if (!m_values.isEmpty())
            m_owed = true;
        return;
    }
    if (!file.failure.isEmpty()) {
        // A read that failed tells nothing of the file: it is not judged, and this run's settings stand.
        noteProblem(QStringLiteral("Quillstead could not read your settings file."),
            file.problem() + QStringLiteral(" Quillstead keeps the settings it holds and saves them again."));
        m_owed = true;
        return;
    }
    if (file.bytes == m_written)
        return;
    // Changed by another program since it was written here. A change that reads whole is taken in; an
    // emptied file is no settings of the user's, and one that does not read whole is kept aside: this
    // run's settings are written in its place.
    if (file.empty) {
        noteProblem(QStringLiteral("Quillstead found your settings file emptied."),
            QStringLiteral("Another program emptied the settings file while Quillstead was running. Quillstead "
                           "saved its settings again."));
        m_written.clear();
        m_owed = true;
        return;
    }
    if (!file.whole()) {
        keepAside(path, QStringLiteral("Another program changed the settings file. ") + file.problem(),
            QStringLiteral("Quillstead saved its settings again whole."));
        return;
    }
    if (!adopt)
        return;
    m_values = valuesFromFile(file.values);
    m_written = file.bytes;
}

bool UserDefaults::save()
{
    // Refused at start, or the file there could not be read: the changes last for this run only.
    if (!m_linkProblem.isEmpty() || m_readFailed)
        return true;
    // A link whose target went away since (a disk taken out) is not written through either: a new
    // file would be made where it pointed.
    if (const QString why = ProfileLink::brokenReason(m_filePath); !why.isEmpty()) {
        m_owed = true;
        SaveFailureAlerts::reportFailure(settingsWhat(), m_filePath, ProfileLink::describe(m_filePath, why), false,
            QStringLiteral("Your changes stay in Quillstead and are saved with the next change or at quit."));
        return false;
    }
    QVariantMap stored;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        stored.insert(storageKey(it.key()), it.value());
    const QByteArray bytes = SettingsFile::text(stored);
    // Nothing stored and no file written yet: a new profile gets its file with its first setting.
    if (!m_owed && (bytes == m_written || (m_values.isEmpty() && m_written.isEmpty())))
        return true;
    const QString path = writePath();
    const SettingsFile::WriteResult result = SettingsFile::write(path, bytes);
    if (result.written) {
        m_written = bytes;
        m_owed = false;
        SaveFailureAlerts::reportSuccess(settingsWhat(), m_filePath);
        return true;
    }
    m_owed = true;
    SaveFailureAlerts::reportFailure(settingsWhat(), m_filePath, result.reason, QFileInfo::exists(path),
        QStringLiteral("Your changes stay in Quillstead and are saved with the next change or at quit."));
    return false;
}

UserDefaults& UserDefaults::standardUserDefaults()
{
    std::lock_guard lock(g_standardMutex);
    if (!g_standard)
        g_standard = std::make_shared<UserDefaults>(defaultFilePath());
    return *g_standard;
}

QString UserDefaults::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
        AppFolders::bundleIdentifier() + QStringLiteral(".conf");
}

QString UserDefaults::filePath() const
{
    return m_filePath;
}

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    std::lock_guard lock(m_mutex);
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariantMap UserDefaults::registeredDefaults() const
{
    std::lock_guard lock(m_mutex);
    return m_registered;
}

QVariant UserDefaults::lookup(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_values.constFind(key);
    return it != m_values.cend() ? it.value() : m_registered.value(key);
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    return lookup(key);
}
QString UserDefaults::stringForKey(const QString& key) const
{
    return stringFromValue(lookup(key));
}
bool UserDefaults::boolForKey(const QString& key) const
{
    return boolFromValue(lookup(key));
}
qint64 UserDefaults::integerForKey(const QString& key) const
{
    return integerFromValue(lookup(key));
}
double UserDefaults::doubleForKey(const QString& key) const
{
    return doubleFromValue(lookup(key));
}
QVariantList UserDefaults::arrayForKey(const QString& key) const
{
    const QVariant v = lookup(key);
    return isArrayVariant(v) ? v.toList() : QVariantList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const
{
    const QVariant v = lookup(key);
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

QByteArray UserDefaults::dataForKey(const QString& key) const
{
    const QVariant v = lookup(key);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

bool UserDefaults::hasStoredValue(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

QStringList UserDefaults::storedKeys() const
{
    std::lock_guard lock(m_mutex);
    return m_values.keys();
}

void UserDefaults::store(const QVariant& value, const QString& key)
{
    const bool remove = !value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isNull());
    if (remove)
        m_values.remove(key);
    else if (value.typeId() == QMetaType::Bool)
        m_values.insert(key, value.toBool() ? 1 : 0);
    else
        m_values.insert(key, value);
}

void UserDefaults::setObject(const QVariant& value, const QString& key)
{
    {
        std::lock_guard lock(m_mutex);
        noticeChangesOnDisk(true);
        store(value, key);
        save();
    }
    sayProblems();
}

void UserDefaults::setObjects(const QVariantMap& values)
{
    if (values.isEmpty())
        return;
    {
        std::lock_guard lock(m_mutex);
        noticeChangesOnDisk(true);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            store(it.value(), it.key());
        save();
    }
    sayProblems();
}

void UserDefaults::setString(const QString& value, const QString& key)
{
    setObject(value, key);
}
void UserDefaults::setBool(bool value, const QString& key)
{
    setObject(value, key);
}
void UserDefaults::setInteger(qint64 value, const QString& key)
{
    setObject(value, key);
}
void UserDefaults::setDouble(double value, const QString& key)
{
    setObject(value, key);
}
void UserDefaults::removeObjectForKey(const QString& key)
{
    setObject(QVariant(), key);
}

void UserDefaults::removePersistentDomain()
{
    {
        std::lock_guard lock(m_mutex);
        m_values.clear();
        save();
    }
    sayProblems();
}

bool UserDefaults::synchronize()
{
    bool saved = false;
    {
        std::lock_guard lock(m_mutex);
        noticeChangesOnDisk(true);
        saved = save();
    }
    sayProblems();
    return saved;
}

bool UserDefaults::boolFromValue(const QVariant& v)
{
    const int type = v.typeId();
    if (type == QMetaType::Bool)
        return v.toBool();
    if (isIntegerVariant(v))
        return v.toLongLong() != 0;
    if (isRealVariant(v))
        return v.toDouble() != 0.0;
    if (type == QMetaType::QString)
        return stringBool(v.toString());
    return false;
}

qint64 UserDefaults::integerFromValue(const QVariant& v)
{
    const int type = v.typeId();
    if (type == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
        const quint64 u = v.toULongLong();
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    if (isIntegerVariant(v))
        return v.toLongLong();
    if (isRealVariant(v))
        return saturatingTruncate(v.toDouble());
    if (type == QMetaType::QString)
        return stringInteger(v.toString());
    return 0;
}

double UserDefaults::doubleFromValue(const QVariant& v)
{
    const int type = v.typeId();
    if (type == QMetaType::Bool)
        return v.toBool() ? 1.0 : 0.0;
    if (isIntegerVariant(v) || isRealVariant(v))
        return v.toDouble();
    if (type == QMetaType::QString)
        return stringDouble(v.toString());
    return 0.0;
}

QString UserDefaults::stringFromValue(const QVariant& v)
{
    const int type = v.typeId();
    if (type == QMetaType::QString)
        return v.toString();
    if (type == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (isIntegerVariant(v) || isRealVariant(v))
        return v.toString();
    return QString();
}
