// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/command_line.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

app::CommandLine read(const QStringList& arguments)
{
    return app::readCommandLine(QStringList{QStringLiteral("/usr/bin/mediatar")} + arguments);
}

TEST(CommandLineTest, aNamedCatalogueIsKeptAsAnAbsolutePath)
{
    EXPECT_TRUE(read({}).catalogue.isEmpty());
    EXPECT_FALSE(read({}).exitCode);

    const app::CommandLine absolute = read({QStringLiteral("/gyűjtemény/Őszi lista.qvdb")});
    EXPECT_FALSE(absolute.exitCode);
    EXPECT_EQ(absolute.catalogue, QStringLiteral("/gyűjtemény/Őszi lista.qvdb"));

    const app::CommandLine relative = read({QStringLiteral("lista.tnx")});
    EXPECT_EQ(relative.catalogue, QDir::current().absoluteFilePath(QStringLiteral("lista.tnx")));

    // A file manager may hand over an address; a name that starts with a dash follows "--".
    EXPECT_EQ(read({QStringLiteral("file:///tmp/k%C3%A9p.tnx")}).catalogue, QStringLiteral("/tmp/kép.tnx"));
    EXPECT_EQ(read({QStringLiteral("--"), QStringLiteral("-furcsa.tnx")}).catalogue,
              QDir::current().absoluteFilePath(QStringLiteral("-furcsa.tnx")));

    // The toolkit's own options and their values are no catalogue.
    const app::CommandLine toolkit =
        read({QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("/k/lista.tnx")});
    EXPECT_FALSE(toolkit.exitCode);
    EXPECT_EQ(toolkit.catalogue, QStringLiteral("/k/lista.tnx"));
}

// A server catalogue's URI names no file: it is neither made absolute nor decoded, and its password, which the
// connection needs, is still there (it is left out only where the URI is shown or kept).
TEST(CommandLineTest, aServerCatalogueIsKeptAsItsUriCame)
{
    const QStringList uris = {
        QStringLiteral("postgresql://anna:Titkos%40jelsz%C3%B3@gep.lan:5433/gy%C5%B1jtem%C3%A9ny?sslmode=require"),
        QStringLiteral("postgres://klub@a.lan:5432,b.lan:5433/lista?target_session_attrs=read-write"),
        QStringLiteral("POSTGRESQL:///lista?host=/run/postgresql&password=masik"),
    };
    for (const QString& uri : uris) {
        const app::CommandLine line = read({uri});
        EXPECT_FALSE(line.exitCode) << uri.toStdString();
        EXPECT_EQ(line.catalogue, uri);
    }
    // A file that only begins like one is a file.
    EXPECT_EQ(read({QStringLiteral("postgresql.tnx")}).catalogue,
              QDir::current().absoluteFilePath(QStringLiteral("postgresql.tnx")));
}

TEST(CommandLineTest, helpVersionAndWrongArgumentsOnlyPrint)
{
    for (const QString& option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const app::CommandLine help = read({option});
        ASSERT_TRUE(help.exitCode);
        EXPECT_EQ(*help.exitCode, 0);
        EXPECT_FALSE(help.toError);
        EXPECT_TRUE(help.output.startsWith(QStringLiteral("Használat: mediatar"))) << help.output.toStdString();
        EXPECT_TRUE(help.output.contains(QStringLiteral("--version")));
    }
    const app::CommandLine version = read({QStringLiteral("--version")});
    ASSERT_TRUE(version.exitCode);
    EXPECT_EQ(*version.exitCode, 0);
    EXPECT_TRUE(version.output.startsWith(QStringLiteral("mediatar "))) << version.output.toStdString();
    EXPECT_TRUE(version.output.endsWith(QLatin1Char('\n')));

    const app::CommandLine unknown = read({QStringLiteral("--nincs-ilyen")});
    ASSERT_TRUE(unknown.exitCode);
    EXPECT_EQ(*unknown.exitCode, 2);
    EXPECT_TRUE(unknown.toError);
    EXPECT_TRUE(unknown.output.contains(QStringLiteral("nincs-ilyen"))) << unknown.output.toStdString();

    const app::CommandLine two = read({QStringLiteral("a.tnx"), QStringLiteral("b.tnx")});
    ASSERT_TRUE(two.exitCode);
    EXPECT_EQ(*two.exitCode, 2);
    EXPECT_TRUE(two.toError);
}

// The real program answers --help and --version without any window system to talk to.
TEST(CommandLineTest, theProgramPrintsAndEndsWithoutAWindowSystem)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    auto run = [&](const QStringList& arguments, QByteArray& out, QByteArray& err) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(MEDIATAR_PROGRAM), arguments);
        EXPECT_TRUE(program.waitForFinished(20000));
        out = program.readAllStandardOutput();
        err = program.readAllStandardError();
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    };
    QByteArray out, err;
    EXPECT_EQ(run({QStringLiteral("--version")}, out, err), 0) << err.constData();
    EXPECT_TRUE(out.startsWith("mediatar ")) << out.constData();
    EXPECT_EQ(run({QStringLiteral("--help")}, out, err), 0) << err.constData();
    EXPECT_TRUE(QString::fromLocal8Bit(out).startsWith(QStringLiteral("Használat: mediatar"))) << out.constData();
    EXPECT_EQ(run({QStringLiteral("--rossz")}, out, err), 2);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(err.contains("rossz")) << err.constData();
}

} // namespace
