#include "platform/SettingsFile.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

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

// The first and the last line of every file written here. A file that opens with the first line
// and lacks the last was cut short, at whatever byte; files of earlier versions have neither.
constexpr char kOpeningLine[] = "; Quillstead settings: the closing line below marks the end of the file";
constexpr char kClosingLine[] = "; end of Quillstead settings";

enum class LineKind { Blank, Comment, Opening, Closing, Section, Setting, Bad };

struct Line {
    LineKind kind = LineKind::Blank;
    // A section: the prefix of its keys (empty for "[General]"); a setting: its key.
    QString text;
    // A setting: its value as it is written.
    QByteArrayView value;
    // Bad: what is wrong with it.
    const char* why = nullptr;
};

Line badLine(const char* why)
{
    Line line;
    line.kind = LineKind::Bad;
    line.why = why;
    return line;
}

// A key as QSettings reads it: "\" is "/", %XX and %UXXXX are characters, the rest is UTF-8.
QString unescapedKey(QByteArrayView key)
{
    const QString decoded = QString::fromUtf8(key);
    QString out;
    out.reserve(decoded.size());
    for (qsizetype i = 0; i < decoded.size();) {
        const QChar c = decoded[i];
        if (c == QLatin1Char('\\')) {
            out += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c != QLatin1Char('%') || i == decoded.size() - 1) {
            out += c;
            ++i;
            continue;
        }
        const bool wide = decoded[i + 1] == QLatin1Char('U');
        const qsizetype first = i + (wide ? 2 : 1);
        const qsizetype digits = wide ? 4 : 2;
        bool ok = false;
        const ushort code =
            first + digits > decoded.size() ? 0 : QStringView(decoded).sliced(first, digits).toUShort(&ok, 16);
        if (!ok) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        out += QChar(code);
        i = first + digits;
    }
    return out;
}

void chopBlanks(QString& s, qsizetype limit)
{
    while (s.size() > limit && (s.back() == QLatin1Char(' ') || s.back() == QLatin1Char('\t')))
        s.chop(1);
}

// A value's text as QSettings reads it: escapes, quoted parts, blanks around the value dropped, and
// items split at commas outside quotes. True when it is a list (the items in `items`).
bool unescapedValue(QByteArrayView in, QString& out, QStringList& items)
{
    static constexpr char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'},
        {'v', '\v'}, {'"', '"'}, {'?', '?'}, {'\'', '\''}, {'\\', '\\'}};
    bool list = false;
    bool inQuotes = false;
    bool quoted = false;
    char16_t code = 0;
    qsizetype chopLimit = 0;
    qsizetype i = 0;
    char c = 0;

skipBlanks:
    while (i < in.size() && (in[i] == ' ' || in[i] == '\t'))
        ++i;
plain:
    // Blanks before here (escaped or quoted ones) stay.
    chopLimit = out.size();
    while (i < in.size()) {
        switch (in[i]) {
        case '\\':
            if (++i >= in.size())
                goto end;
            c = in[i++];
            for (const auto& escape : kEscapes) {
                if (c == escape[0]) {
                    out += QLatin1Char(escape[1]);
                    goto plain;
                }
            }
            if (c == 'x') {
                code = 0;
                if (i >= in.size())
                    goto end;
                if (isHexDigit(uchar(in[i])))
                    goto hex;
            } else if (c >= '0' && c <= '7') {
                code = char16_t(c - '0');
                goto octal;
            }
            // Any other escaped character is dropped.
            chopLimit = out.size();
            break;
        case '"':
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                goto skipBlanks;
            break;
        case ',':
            if (!inQuotes) {
                if (!quoted)
                    chopBlanks(out, chopLimit);
                if (!list) {
                    list = true;
                    items.clear();
                }
                items.append(out);
                out.clear();
                quoted = false;
                ++i;
                goto skipBlanks;
            }
            [[fallthrough]];
        default: {
            qsizetype j = i + 1;
            while (j < in.size() && in[j] != '\\' && in[j] != '"' && in[j] != ',')
                ++j;
            out += QString::fromUtf8(in.sliced(i, j - i));
            i = j;
        }
        }
    }
    if (!quoted)
        chopBlanks(out, chopLimit);
    goto end;

hex:
    // As many hex digits as follow make one UTF-16 unit.
    while (i < in.size() && isHexDigit(uchar(in[i]))) {
        const char d = in[i++];
        code = char16_t(code * 16 + (d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10));
    }
    out += QChar(code);
    if (i >= in.size())
        goto end;
    goto plain;

octal:
    while (i < in.size() && in[i] >= '0' && in[i] <= '7')
        code = char16_t(code * 8 + (in[i++] - '0'));
    out += QChar(code);
    if (i >= in.size())
        goto end;
    goto plain;

end:
    if (list)
        items.append(out);
    return list;
}

// The arguments of "@Rect(x y w h)" and its like, split at blanks.
QStringList typedArguments(const QString& s, qsizetype open)
{
    QStringList args;
    QString item;
    for (qsizetype i = open + 1; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char(')')) {
            args.append(item);
        } else if (c == QLatin1Char(' ')) {
            args.append(item);
            item.clear();
        } else {
            item += c;
        }
    }
    return args;
}

// A value's text as the value it stands for, as QSettings takes it: "@"-typed values decoded, "@@"
// as a text beginning with "@", anything else as text.
QVariant typedValue(const QString& s)
{
    if (!s.startsWith(QLatin1Char('@')))
        return s;
    if (s.endsWith(QLatin1Char(')'))) {
        if (s.startsWith(QLatin1String("@ByteArray(")))
            return QStringView(s).sliced(11).chopped(1).toLatin1();
        if (s.startsWith(QLatin1String("@String(")))
            return QStringView(s).sliced(8).chopped(1).toString();
        if (s.startsWith(QLatin1String("@Variant(")) || s.startsWith(QLatin1String("@DateTime("))) {
            const bool dateTime = s.at(1) == QLatin1Char('D');
            QByteArray a = QStringView(s).sliced(dateTime ? 10 : 9).toLatin1();
            QDataStream stream(&a, QIODevice::ReadOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            QVariant v;
            stream >> v;
            return v;
        }
        if (s.startsWith(QLatin1String("@Rect("))) {
            const QStringList a = typedArguments(s, 5);
            if (a.size() == 4)
                return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
        } else if (s.startsWith(QLatin1String("@Size("))) {
            const QStringList a = typedArguments(s, 5);
            if (a.size() == 2)
                return QSize(a[0].toInt(), a[1].toInt());
        } else if (s.startsWith(QLatin1String("@Point("))) {
            const QStringList a = typedArguments(s, 6);
            if (a.size() == 2)
                return QPoint(a[0].toInt(), a[1].toInt());
        } else if (s == QLatin1String("@Invalid()")) {
            return {};
        }
    }
    if (s.startsWith(QLatin1String("@@")))
        return s.sliced(1);
    return s;
}

QString normalKey(const QString& key)
{
    QString out;
    out.reserve(key.size());
    for (const QChar c : key) {
        if (c != QLatin1Char('/') || (!out.isEmpty() && !out.endsWith(QLatin1Char('/'))))
            out += c;
    }
    if (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

QVariant valueOf(QByteArrayView written)
{
    QString text;
    text.reserve(written.size());
    QStringList items;
    if (!unescapedValue(written, text, items))
        return typedValue(text);
    // A list of texts, unless an item is typed: then every item is read as a value.
    QStringList texts = items;
    for (QString& item : texts) {
        if (!item.startsWith(QLatin1Char('@')))
            continue;
        if (item.size() < 2 || item[1] != QLatin1Char('@')) {
            QVariantList values;
            values.reserve(items.size());
            for (const QString& i : items)
                values.append(typedValue(i));
            return values;
        }
        item.remove(0, 1);
    }
    return texts;
}

// One line of the file (without its line break) as it reads: blank, a comment, a section header or
// one setting. A line reads only when it is one of them whole: in UTF-8, without control characters
// (they are written escaped), its quotation marks closed and no backslash at its end (either would
// join the lines after it to it).
Line readLine(QByteArrayView line)
{
    for (const char c : line) {
        if (uchar(c) < 0x20 && c != '\t')
            return badLine("it holds a control character");
    }
    if (!line.isValidUtf8())
        return badLine("it is not UTF-8 text");
    const QByteArrayView trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return {};
    Line read;
    if (trimmed == QByteArrayView(kOpeningLine)) {
        read.kind = LineKind::Opening;
        return read;
    }
    if (trimmed == QByteArrayView(kClosingLine)) {
        read.kind = LineKind::Closing;
        return read;
    }
    if (trimmed.startsWith(';')) {
        read.kind = LineKind::Comment;
        return read;
    }
    // A backslash takes the character after it; the first "=" outside quotation marks ends the key;
    // a ";" outside them starts a comment that runs to the end of the line.
    // Blanks at the end belong to the value (a backslash before one escapes it).
    QByteArrayView body = line;
    while (body.front() == ' ' || body.front() == '\t')
        body = body.sliced(1);
    bool inQuotes = false;
    qsizetype equals = -1;
    qsizetype end = body.size();
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\\') {
            if (++i == body.size())
                return badLine("it ends in a backslash");
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == '=' && !inQuotes && equals < 0) {
            equals = i;
        } else if (c == ';' && !inQuotes) {
            end = i;
            break;
        }
    }
    if (inQuotes)
        return badLine("a quotation mark in it is not closed");
    const QByteArrayView content = body.first(end);
    if (content.startsWith('[')) {
        const qsizetype close = content.indexOf(']');
        if (close < 0)
            return badLine("its section name is not closed with \"]\"");
        if (!content.sliced(close + 1).trimmed().isEmpty())
            return badLine("text follows its section name");
        const QByteArrayView name = content.sliced(1, close - 1).trimmed();
        read.kind = LineKind::Section;
        if (name.compare("general", Qt::CaseInsensitive) == 0)
            return read;
        read.text = name.compare("%general", Qt::CaseInsensitive) == 0 ? QString::fromLatin1(name.sliced(1))
                                                                       : unescapedKey(name);
        read.text += QLatin1Char('/');
        return read;
    }
    if (equals < 0)
        return badLine("it is neither a setting (a name, \"=\" and a value), a section nor a comment");
    const QByteArrayView key = content.first(equals).trimmed();
    if (key.isEmpty())
        return badLine("the setting in it has no name");
    read.kind = LineKind::Setting;
    read.text = unescapedKey(key);
    read.value = content.sliced(equals + 1);
    return read;
}

}  // namespace

QByteArray text(const QVariantMap& values)
{
    QByteArray out = kOpeningLine;
    out += '\n';
    if (!values.isEmpty())
        out += "[General]\n";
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
    // Written last: a file that holds it was not cut short.
    out += kClosingLine;
    out += '\n';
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
        case Step::Read:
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

ReadResult parse(const QByteArray& bytes, bool decodeValues)
{
    ReadResult result;
    result.exists = true;
    result.bytes = bytes;
    QByteArrayView rest(bytes);
    // Editors that save with a byte-order mark put it before the first line; it is no part of the text.
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    if (rest.trimmed().isEmpty()) {
        result.empty = true;
        return result;
    }

    QString section;
    bool opened = false;
    bool closed = false;
    qsizetype number = 0;
    while (!rest.isEmpty()) {
        ++number;
        const qsizetype lineEnd = rest.indexOf('\n');
        QByteArrayView line = lineEnd < 0 ? rest : rest.first(lineEnd);
        rest = lineEnd < 0 ? QByteArrayView() : rest.sliced(lineEnd + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        const Line read = readLine(line);
        // A last line without a line break may be cut anywhere (a value cut in half reads as a
        // value), so it is not taken, unless the closing line came before it (it was added by hand)
        // or it is the closing line itself.
        if (lineEnd < 0 && !closed && read.kind != LineKind::Blank && read.kind != LineKind::Closing) {
            result.cut = true;
            break;
        }
        switch (read.kind) {
        case LineKind::Blank:
        case LineKind::Comment:
            break;
        case LineKind::Opening:
            opened = true;
            break;
        case LineKind::Closing:
            closed = true;
            break;
        case LineKind::Section:
            section = read.text;
            break;
        case LineKind::Setting:
            result.values.insert(section + read.text, decodeValues ? valueOf(read.value) : QVariant());
            break;
        case LineKind::Bad:
            result.unreadLines.append(number);
            if (result.unreadWhy.isEmpty())
                result.unreadWhy = QString::fromLatin1(read.why);
            break;
        }
    }
    // A file that opens as the reader writes it ends with the closing line, or it was cut short.
    if (opened && !closed)
        result.cut = true;
    // QSettings finds a key by its normal form (no "/" at either end, none doubled): a key of another
    // form reads as the key of its normal form, or as nothing.
    QVariantMap found;
    for (auto it = result.values.cbegin(); it != result.values.cend(); ++it)
        found.insert(it.key(), result.values.value(normalKey(it.key())));
    result.values.swap(found);
    result.unreadable = result.values.isEmpty() && !result.unreadLines.isEmpty();
    return result;
}

QString ReadResult::problem() const
{
    if (!failure.isEmpty())
        return QStringLiteral("The settings file could not be read: %1.").arg(failure);
    QString said;
    if (unreadLines.size() == 1) {
        said = QStringLiteral("Line %1 of the settings file cannot be read: %2.").arg(unreadLines[0]).arg(unreadWhy);
    } else if (!unreadLines.isEmpty()) {
        said = QStringLiteral("%1 lines of the settings file cannot be read (the first, line %2: %3).")
                   .arg(unreadLines.size())
                   .arg(unreadLines[0])
                   .arg(unreadWhy);
    }
    if (cut) {
        if (!said.isEmpty())
            said += QLatin1Char(' ');
        said += QStringLiteral("The settings file stops before its end (it was cut short).");
    }
    return said;
}

ReadResult read(const QString& path, bool decodeValues)
{
    ReadResult result;
    QFile file(path);
    const int error = fault(Step::Read);
    if (error != 0 || !file.open(QIODevice::ReadOnly)) {
        // Gone, or there and closed to this program: a file that was not read is never judged.
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
            result.exists = true;
            result.failure = error != 0 ? systemWords(error) : file.errorString();
        }
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.exists = true;
        result.failure = file.errorString();
        return result;
    }
    return parse(bytes, decodeValues);
}

void setFaultForTests(std::function<int(Step)> f)
{
    std::lock_guard lock(g_faultMutex);
    g_fault = std::move(f);
}

}  // namespace SettingsFile
