// The account password in a real secret store: each test runs itself again in a session of its own,
// under `dbus-run-session` with an unlocked gnome-keyring-daemon (or with no session bus at all), and
// checks what the store holds with `secret-tool`, beside the reader's own answers.
#include "cloud/account/CustomerPassword.h"
#include "cloud/account/DesktopSecretStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using qs::cloud::CustomerPassword;
using qs::cloud::DesktopSecretStore;

constexpr char kSessionVariable[] = "QS_TEST_SECRET_SESSION";

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "secret_store_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

QString session()
{
    ensureApplication();
    return qEnvironmentVariable(kSessionVariable);
}

// Runs the current test again in a process of its own, under `wrapper` (with `kind` as its session),
// and passes when it passes.
void runInSession(const QString& kind, const QStringList& wrapper, const QProcessEnvironment& extra = {})
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name());
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : extra.keys())
        env.insert(name, extra.value(name));
    env.insert(QString::fromLatin1(kSessionVariable), kind);
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION"})
        env.remove(QString::fromLatin1(name));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments = wrapper.mid(1);
    arguments << QCoreApplication::applicationFilePath() << filter;
    child.start(wrapper.first(), arguments);
    ASSERT_TRUE(child.waitForStarted()) << "cannot run " << wrapper.first().toStdString();
    const bool ended = child.waitForFinished(120000);
    const QString output = QString::fromUtf8(child.readAll());
    ASSERT_TRUE(ended) << "the session did not end:\n" << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

void runUnderUnlockedKeyring()
{
    // The keyring's password comes on standard input; the login keyring is made and unlocked with it.
    runInSession(QStringLiteral("keyring"),
        {QStringLiteral("dbus-run-session"), QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("printf %s quill | gnome-keyring-daemon --unlock --components=secrets >/dev/null "
                           "&& exec \"$@\""),
            QStringLiteral("sh")});
}

// What the store holds for the folder, asked of it by another program.
QString inTheStore(const QString& folder)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
        {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("com.tavrosen.Quillstead"),
            QStringLiteral("user"), QDir(folder).absolutePath()});
    EXPECT_TRUE(tool.waitForFinished(30000));
    return QString::fromUtf8(tool.readAllStandardOutput());
}

struct Said {
    QStringList messages;
    CustomerPassword::Notice notice()
    {
        return [this](const QString& message, const QString&) { messages << message; };
    }
};

// A start of the reader: the desktop's store handed in again, nothing remembered from before.
void start(Said& said)
{
    CustomerPassword::useSecretStore(std::make_shared<DesktopSecretStore>(), said.notice());
}

TEST(DesktopSecretStore, SignInRestartEarlierFileAndLogOutInARealKeyring)
{
    if (session().isEmpty())
        return runUnderUnlockedKeyring();
    ASSERT_EQ(session(), QStringLiteral("keyring"));
    ASSERT_TRUE(DesktopSecretStore::storeOnTheBus());
    Said said;
    QTemporaryDir profile;
    const QString file = CustomerPassword::filePath(profile.path());

    // Signing in keeps the password in the store, and no file.
    start(said);
    ASSERT_TRUE(CustomerPassword::store(QStringLiteral("pässwörd &1"), profile.path()));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(inTheStore(profile.path()), QStringLiteral("pässwörd &1"));

    // The next start signs in from the store.
    start(said);
    EXPECT_EQ(CustomerPassword::load(profile.path()), QStringLiteral("pässwörd &1"));
    EXPECT_FALSE(QFile::exists(file));

    // An earlier version's file moves into the store at start and goes; a file we did not write stays.
    QTemporaryDir older;
    const QString olderFile = CustomerPassword::filePath(older.path());
    CustomerPassword::useSecretStore(nullptr, {});
    ASSERT_TRUE(CustomerPassword::store(QStringLiteral("kept by 1.0"), older.path()));
    ASSERT_TRUE(QFile::exists(olderFile));
    start(said);
    CustomerPassword::moveIntoSecretStore(older.path());
    EXPECT_FALSE(QFile::exists(olderFile));
    EXPECT_EQ(inTheStore(older.path()), QStringLiteral("kept by 1.0"));
    start(said);
    EXPECT_EQ(CustomerPassword::load(older.path()), QStringLiteral("kept by 1.0"));
    QTemporaryDir strange;
    QFile foreign(CustomerPassword::filePath(strange.path()));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("not scrambled at all");
    foreign.close();
    CustomerPassword::moveIntoSecretStore(strange.path());
    EXPECT_TRUE(foreign.exists());
    EXPECT_EQ(inTheStore(strange.path()), QString());
    // Each profile has its own entry: the first is still there.
    EXPECT_EQ(inTheStore(profile.path()), QStringLiteral("pässwörd &1"));

    // Log Out removes it from the store, for this run and the next.
    CustomerPassword::clear(profile.path());
    EXPECT_EQ(inTheStore(profile.path()), QString());
    EXPECT_EQ(CustomerPassword::load(profile.path()), QString());
    start(said);
    EXPECT_EQ(CustomerPassword::load(profile.path()), QString());
    EXPECT_TRUE(said.messages.isEmpty()) << said.messages.join(QLatin1Char('\n')).toStdString();

    // A locked store (its unlock prompt cannot show here) refuses: that is said, the account stays
    // signed in for the run, and an earlier file is left where it was.
    QProcess lock;
    lock.start(QStringLiteral("dbus-send"),
        {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.secrets"),
            QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service.Lock"),
            QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")});
    ASSERT_TRUE(lock.waitForFinished(30000));
    ASSERT_EQ(lock.exitCode(), 0) << lock.readAllStandardError().toStdString();
    start(said);
    CustomerPassword::useSecretStore(nullptr, {});
    ASSERT_TRUE(CustomerPassword::store(QStringLiteral("kept by 1.0"), strange.path()));
    start(said);
    CustomerPassword::moveIntoSecretStore(strange.path());
    EXPECT_TRUE(QFile::exists(CustomerPassword::filePath(strange.path())));
    ASSERT_TRUE(CustomerPassword::store(QStringLiteral("new one"), profile.path()));
    EXPECT_EQ(CustomerPassword::load(profile.path()), QStringLiteral("new one"));
    EXPECT_FALSE(QFile::exists(file));
    // The next start cannot read it either, and says so (a locked store answers a read as if empty).
    start(said);
    EXPECT_EQ(CustomerPassword::load(older.path()), QString());
    ASSERT_EQ(said.messages.size(), 3) << said.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(said.messages[0].contains(QStringLiteral("could not be moved")));
    EXPECT_TRUE(said.messages[1].contains(QStringLiteral("could not be kept")));
    EXPECT_TRUE(said.messages[2].contains(QStringLiteral("could not be read")));
}

TEST(DesktopSecretStore, WithoutAStoreTheFileIsKeptAndThatIsSaidOnce)
{
    if (session().isEmpty()) {
        QProcessEnvironment noBus;
        noBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        return runInSession(QStringLiteral("none"), {QStringLiteral("env")}, noBus);
    }
    ASSERT_EQ(session(), QStringLiteral("none"));
    ASSERT_FALSE(DesktopSecretStore::storeOnTheBus());
    Said said;
    QTemporaryDir profile;
    const QString file = CustomerPassword::filePath(profile.path());

    start(said);
    EXPECT_EQ(CustomerPassword::load(profile.path()), QString());
    EXPECT_TRUE(said.messages.isEmpty());
    ASSERT_TRUE(CustomerPassword::store(QStringLiteral("s3cret"), profile.path()));
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(CustomerPassword::load(profile.path()), QStringLiteral("s3cret"));
    ASSERT_TRUE(CustomerPassword::store(QStringLiteral("s3cret 2"), profile.path()));
    CustomerPassword::moveIntoSecretStore(profile.path());
    EXPECT_TRUE(QFile::exists(file));
    ASSERT_EQ(said.messages.size(), 1) << said.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(said.messages[0].contains(QStringLiteral("kept in a file")));

    // The next start signs in from the file (said once more, in that run) and Log Out removes it.
    start(said);
    EXPECT_EQ(CustomerPassword::load(profile.path()), QStringLiteral("s3cret 2"));
    EXPECT_EQ(said.messages.size(), 2);
    CustomerPassword::clear(profile.path());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(CustomerPassword::load(profile.path()), QString());
    EXPECT_EQ(said.messages.size(), 2);
}

}  // namespace
