#include "platform/SettingsFile.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace SettingsFile {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isHexDigit(uint c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A key as QSettings writes it: letters, digits, "_", "-" and "." as they are, "/" as "\" (a group),
// every other character as %XX, or %UXXXX beyond Latin-1.
void appendKey(const QString& key, QByteArray& out)
{
    for (QChar qc : key) {
        uint c = qc.unicode();
        if (c == '/') {
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
            c == '.') {
            out += char(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(c >> shift) & 0xF];
        }
    }
}

// A value's text before escaping: strings and numbers as their text (a leading "@" doubled, since
// "@" opens a typed value; a string holding a NUL character as @String), bytes as @ByteArray, a date and time as @DateTime and every other kind
// as @Variant, both through QDataStream in the versions QSettings reads them with.
QString valueText(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: {
        const QByteArray a = v.toByteArray();
        return QStringLiteral("@ByteArray(") + QString::fromLatin1(a) + QLatin1Char(')');
    }
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        QString s = v.toString();
        if (s.contains(QChar::Null))
            return QStringLiteral("@String(") + s + QLatin1Char(')');
        if (s.startsWith(QLatin1Char('@')))
            s.prepend(QLatin1Char('@'));
        return s;
    }
    default: {
        const bool dateTime = v.typeId() == QMetaType::QDateTime;
        QByteArray a;
        {
            QDataStream stream(&a, QIODevice::WriteOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            stream << v;
        }
        return (dateTime ? QStringLiteral("@DateTime(") : QStringLiteral("@Variant(")) + QString::fromLatin1(a) +
            QLatin1Char(')');
    }
    }
}

// A value's text escaped as QSettings reads it: control characters and quotes escaped, the text of a
// string in UTF-8 (typed values byte by byte, as \xHH beyond ASCII), quoted when it holds ";", "," or
// "=" or begins or ends with a space. A digit after a \x or \0 escape is escaped too, or the reader
// would take it into the escape.
void appendValue(const QString& s, QByteArray& out)
{
    const bool utf8 = !(s.startsWith(QLatin1String("@ByteArray(")) || s.startsWith(QLatin1String("@Variant(")) ||
        s.startsWith(QLatin1String("@DateTime(")));
    const qsizetype start = out.size();
    bool quote = false;
    bool escapeDigit = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const uint c = s[i].unicode();
        if (c == ';' || c == ',' || c == '=')
            quote = true;
        if (escapeDigit && isHexDigit(c)) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeDigit = false;
        switch (c) {
        case '\0':
            out += "\\0";
            escapeDigit = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            break;
        default:
            if (c <= 0x1F || (c >= 0x7F && !utf8)) {
                out += "\\x" + QByteArray::number(c, 16);
                escapeDigit = true;
            } else if (utf8 && c >= 0x80) {
                // A surrogate pair is one character in UTF-8.
                const qsizetype n = s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate() ? 2 : 1;
                out += QStringView(s).mid(i, n).toUtf8();
                i += n - 1;
            } else {
                out += char(c);
            }
        }
    }
    if (quote || (start < out.size() && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

std::mutex g_faultMutex;
std::function<int(Step)> g_fault;

int fault(Step step)
{
    std::lock_guard lock(g_faultMutex);
    return g_fault ? g_fault(step) : 0;
}

bool spaceError(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray readBytes(const QString& path, bool* opened = nullptr)
{
    QFile file(path);
    const bool ok = file.open(QIODevice::ReadOnly);
    if (opened != nullptr)
        *opened = ok;
    return ok ? file.readAll() : QByteArray();
}

}  // namespace

QByteArray text(const QVariantMap& values)
{
    if (values.isEmpty())
        return {};
    QByteArray out = "[General]\n";
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        appendKey(it.key(), out);
        out += '=';
        const QVariant& v = it.value();
        // A list is written as its items, except a list of one, which would read back as a string.
        const bool list =
            v.typeId() == QMetaType::QStringList || (v.typeId() == QMetaType::QVariantList && v.toList().size() != 1);
        if (list) {
            const QVariantList items = v.toList();
            if (items.isEmpty())
                out += "@Invalid()";
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (i > 0)
                    out += ", ";
                appendValue(valueText(items[i]), out);
            }
        } else {
            appendValue(valueText(v), out);
        }
        out += '\n';
    }
    return out;
}

WriteResult write(const QString& path, const QByteArray& bytes)
{
    WriteResult result;
    auto fail = [&](Step step, int error) {
        result.step = step;
        result.error = error;
        result.outOfSpace = spaceError(error);
        switch (step) {
        case Step::Open:
            result.reason =
                QStringLiteral("The settings file could not be made in its folder: %1.").arg(systemWords(error));
            break;
        case Step::Write:
        case Step::Sync:
            result.reason = result.outOfSpace
                ? QStringLiteral("The disk is full: the settings file could not be written whole (%1).")
                      .arg(systemWords(error))
                : QStringLiteral("The settings file could not be written: %1.").arg(systemWords(error));
            break;
        case Step::ReadBack:
            result.reason = QStringLiteral("The settings file did not read back as it was written.");
            break;
        case Step::Rename:
            result.reason = QStringLiteral("The settings file could not take the place of the one before: %1.")
                                .arg(systemWords(error));
            break;
        }
        return result;
    };

    const QFileInfo info(path);
    // The settings folder is made on the first save (a new profile has none).
    QDir().mkpath(info.absolutePath());
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    QByteArray temp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
    int error = fault(Step::Open);
    const int fd = error != 0 ? -1 : ::mkstemp(temp.data());
    if (fd < 0)
        return fail(Step::Open, error != 0 ? error : errno);
    // The file keeps the permissions of the one it replaces (a new one is the user's own).
    struct stat before { };
    if (::stat(target.constData(), &before) == 0)
        ::fchmod(fd, before.st_mode & 07777);
    auto drop = [&](Step step, int why) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.constData());
        return fail(step, why);
    };

    for (qsizetype done = 0; done < bytes.size();) {
        if ((error = fault(Step::Write)) != 0)
            return drop(Step::Write, error);
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return drop(Step::Write, n < 0 ? errno : ENOSPC);
        done += n;
    }
    // A file system that allocates late reports a full disk at the sync, not at the write.
    if ((error = fault(Step::Sync)) != 0 || (::fdatasync(fd) != 0 && errno != EINVAL))
        return drop(Step::Sync, error != 0 ? error : errno);
    if (::close(fd) != 0) {
        const int why = errno;
        ::unlink(temp.constData());
        return fail(Step::Sync, why);
    }

    // Read back before it takes the place of the file there: a file that does not read back whole
    // never replaces one that did.
    QByteArray back = readBytes(QFile::decodeName(temp));
    if (fault(Step::ReadBack) != 0)
        back.chop(1);
    if (back != bytes) {
        ::unlink(temp.constData());
        return fail(Step::ReadBack, 0);
    }
    if ((error = fault(Step::Rename)) != 0 || ::rename(temp.constData(), target.constData()) != 0) {
        const int why = error != 0 ? error : errno;
        ::unlink(temp.constData());
        return fail(Step::Rename, why);
    }
    result.written = true;
    return result;
}

ReadResult parse(const QByteArray& bytes)
{
    ReadResult result;
    result.exists = true;
    result.bytes = bytes;
    QByteArray whole = bytes;
    if (!whole.isEmpty() && !whole.endsWith('\n')) {
        result.cut = true;
        whole.truncate(whole.lastIndexOf('\n') + 1);
    }
    if (whole.trimmed().isEmpty())
        return result;
    // QSettings reads the text from a file of its own: a name never read before, so no copy QSettings
    // keeps of a file read earlier stands in for it.
    QTemporaryFile file;
    if (!file.open() || file.write(whole) != whole.size() || !file.flush()) {
        result.unreadable = true;
        return result;
    }
    file.close();
    QSettings settings(file.fileName(), QSettings::IniFormat);
    const QStringList keys = settings.allKeys();
    if (settings.status() != QSettings::NoError) {
        result.unreadable = true;
        return result;
    }
    for (const QString& key : keys)
        result.values.insert(key, settings.value(key));
    return result;
}

ReadResult read(const QString& path)
{
    bool opened = false;
    const QByteArray bytes = readBytes(path, &opened);
    if (!opened)
        return {};
    return parse(bytes);
}

void setFaultForTests(std::function<int(Step)> f)
{
    std::lock_guard lock(g_faultMutex);
    g_fault = std::move(f);
}

}  // namespace SettingsFile
