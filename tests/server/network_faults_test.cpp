// SPDX-License-Identifier: GPL-3.0-or-later

#include "catalogue_tool/tool_support.h"
#include "platform/failure.h"
#include "server/connection.h"
#include "server/server_schema.h"
#include "server/server_session.h"
#include "engine/statement.h"
#include "support/broken_server.h"
#include "support/postgres_server.h"
#include "support/reported_texts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

// What the network and the server do to a catalogue in use: a session the server ended while the program was
// idle, a connection cut between the statements of one change, a lock another user holds, a role that may write
// only part of the catalogue, a server that never answers.

using test_server::BrokenServer;
using test_server::PostgresServer;

namespace {

class NetworkFaultsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_SERVER_RUNNING(); }

    PostgresServer& server() { return PostgresServer::instance(); }

    QString newCatalogue(const QString& name)
    {
        const QString uri = server().newDatabase(name);
        server::Connection connection(uri);
        server::createServerCatalogue(connection);
        return uri;
    }

    // Ends every session on the database but the caller's own, as a restart does, and waits until they are gone.
    void endSessionsOn(const QString& uri, const QString& database)
    {
        server::Connection admin(uri);
        const std::vector<server::Row> ended =
            admin.run(QStringLiteral("SELECT pid, pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = $1 "
                                     "AND pid <> pg_backend_pid()"),
                      {database});
        // Until the server processes are gone, as after a restart: their sockets are closed then.
        QElapsedTimer waited;
        waited.start();
        for (const server::Row& row : ended)
            while (::kill(static_cast<pid_t>(row.at(0).value_or(QString()).toInt()), 0) == 0 && waited.elapsed() < 5000)
                QThread::msleep(5);
    }

    qint64 rows(const QString& uri, const QString& table)
    {
        server::Connection connection(uri);
        return server::countedRows(connection, table);
    }
};

TEST_F(NetworkFaultsTest, aSessionTheServerEndedWhileIdleIsMadeAgainBeforeTheNextAction)
{
    const QString uri = newCatalogue(QStringLiteral("ejszakai"));
    server::Session session(uri, {});

    // A write: nothing reached the ended session, so the action runs whole on a new one.
    endSessionsOn(uri, QStringLiteral("ejszakai"));
    EXPECT_EQ(session.execute(engine::Statement(QStringLiteral("INSERT INTO games (NEV) VALUES ('Doom')"))), 1);
    EXPECT_EQ(rows(uri, QStringLiteral("games")), 1);

    // A look-up, and a change in a transaction, after another restart each.
    endSessionsOn(uri, QStringLiteral("ejszakai"));
    EXPECT_EQ(session.load(engine::Statement(QStringLiteral("SELECT NEV FROM games")))->count(), 1);
    endSessionsOn(uri, QStringLiteral("ejszakai"));
    session.begin();
    session.execute(
        engine::Statement(QStringLiteral("INSERT INTO eloado (ELOADO, ALBUM) VALUES ('Omega', '10000 lépés')")));
    session.commit();
    EXPECT_EQ(rows(uri, QStringLiteral("eloado")), 1);
}

// A change whose connection is cut before any of its statements: before the first, it is made whole on a new
// connection; after that, nothing of it is written, the user is told why, and the next change succeeds.
TEST_F(NetworkFaultsTest, aConnectionCutBetweenTheStatementsOfAChangeWritesNothing)
{
    const QString uri = newCatalogue(QStringLiteral("felbeszakadt"));
    const auto resetToOneAlbum = [&] {
        server::Connection reset(uri);
        reset.run(QStringLiteral("DELETE FROM szamok"));
        reset.run(QStringLiteral("DELETE FROM eloado"));
        reset.run(QStringLiteral("INSERT INTO eloado (ELOADO, ALBUM) VALUES ('Régi', 'Album')"));
        reset.run(
            QStringLiteral("INSERT INTO szamok (CIM, eloado_azonosito) SELECT 'Régi szám', max(kod) FROM eloado"));
    };
    server::Session session(uri, {});
    struct Change
    {
        const char* name;
        QStringList statements;
        qint64 albumsAfter; // when the whole change is written
        qint64 tracksAfter;
    };
    const Change changes[] = {
        {"recording an album with its first track",
         {QStringLiteral("INSERT INTO eloado (ELOADO, ALBUM) VALUES ('Új', 'Lemez')"),
          QStringLiteral("INSERT INTO szamok (CIM, eloado_azonosito) SELECT 'Első', max(kod) FROM eloado")},
         2,
         2},
        {"deleting an album with its tracks",
         {QStringLiteral("DELETE FROM szamok WHERE eloado_azonosito = (SELECT min(kod) FROM eloado)"),
          QStringLiteral("DELETE FROM eloado WHERE kod = (SELECT min(kod) FROM eloado)")},
         0,
         0},
    };
    for (const Change& change : changes) {
        // Cut before the BEGIN, before each statement, before the COMMIT.
        const int steps = static_cast<int>(change.statements.size()) + 2;
        for (int cut = 0; cut < steps; ++cut) {
            SCOPED_TRACE(std::string(change.name) + ", cut before step " + std::to_string(cut));
            resetToOneAlbum();
            const QString failure = failureOf([&] {
                for (int step = 0; step < steps; ++step) {
                    if (step == cut)
                        endSessionsOn(uri, QStringLiteral("felbeszakadt"));
                    if (step == 0)
                        session.begin();
                    else if (step == steps - 1)
                        session.commit();
                    else
                        session.execute(engine::Statement(change.statements.at(step - 1)));
                }
            });
            if (cut == 0) {
                EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
                EXPECT_EQ(rows(uri, QStringLiteral("eloado")), change.albumsAfter);
                EXPECT_EQ(rows(uri, QStringLiteral("szamok")), change.tracksAfter);
            } else {
                session.rollback(); // as every caller does after a failed change
                EXPECT_FALSE(failure.isEmpty()) << "a cut change reported success";
                EXPECT_TRUE(platform::explainOriginal(failure).contains(QStringLiteral("újraindították")))
                    << failure.toStdString();
                EXPECT_EQ(rows(uri, QStringLiteral("eloado")), 1);
                EXPECT_EQ(rows(uri, QStringLiteral("szamok")), 1);
            }
            // The next change on the same session is written.
            session.begin();
            session.execute(engine::Statement(QStringLiteral("INSERT INTO games (NEV) VALUES ('Utána')")));
            session.commit();
        }
    }
    EXPECT_EQ(rows(uri, QStringLiteral("games")), 2 * 4);
}

TEST_F(NetworkFaultsTest, aWriteThatCannotTakeItsLockGivesUpAndTheNextOneIsWritten)
{
    const QString uri = newCatalogue(QStringLiteral("zarolt"));
    server::Session session(uri, {});
    // The window's writes give up after a while of their own, never wait for ever.
    for (const char* setting : {"lock_timeout", "statement_timeout"}) {
        const auto shown = session.load(engine::Statement(QStringLiteral("SELECT setting::int FROM pg_settings WHERE "
                                                                         "name = '%1'")
                                                              .arg(QLatin1String(setting))));
        ASSERT_EQ(shown->count(), 1);
        const int milliseconds = shown->value(0, 0).toInt();
        EXPECT_GT(milliseconds, 0) << setting;
        EXPECT_LE(milliseconds, 60000) << setting;
    }
    session.execute(engine::Statement(QStringLiteral("SET lock_timeout = '200ms'")));

    server::Connection other(uri);
    other.run(QStringLiteral("BEGIN"));
    other.run(QStringLiteral("LOCK TABLE eloado IN EXCLUSIVE MODE"));
    const QString failure = failureOf([&] { session.begin(); });
    EXPECT_TRUE(platform::explainOriginal(failure).contains(QStringLiteral("nem engedte el időben")))
        << failure.toStdString();
    other.run(QStringLiteral("ROLLBACK"));

    session.begin();
    session.execute(engine::Statement(QStringLiteral("INSERT INTO games (NEV) VALUES ('Quake')")));
    session.commit();
    EXPECT_EQ(rows(uri, QStringLiteral("games")), 1);
}

TEST_F(NetworkFaultsTest, aRoleThatMayNotWriteTheWholeCatalogueReadsOnly)
{
    const QString uri = newCatalogue(QStringLiteral("jogok"));
    server::Connection admin(uri);
    struct Role
    {
        const char* name;
        QStringList grants;
        bool readOnly;
    };
    const QString allTables = QStringLiteral("eloado, szamok, valogatasok, dvd_filmek, filmek_videoklippek, games, "
                                             "progs_other");
    admin.run(QStringLiteral("GRANT SELECT ON mediatar_state TO PUBLIC"));
    const Role roles[] = {
        {"csak_jatekok",
         {QStringLiteral("GRANT SELECT ON %1 TO csak_jatekok").arg(allTables),
          QStringLiteral("GRANT INSERT, UPDATE, DELETE ON games TO csak_jatekok"),
          QStringLiteral("GRANT SELECT, UPDATE ON mediatar_row_counts TO csak_jatekok")},
         true},
        {"torles_nelkul",
         {QStringLiteral("GRANT SELECT, INSERT, UPDATE ON %1 TO torles_nelkul").arg(allTables),
          QStringLiteral("GRANT SELECT, UPDATE ON mediatar_row_counts TO torles_nelkul")},
         true},
        {"szamlalo_nelkul",
         {QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO szamlalo_nelkul").arg(allTables)},
         true},
        {"mindent_ir",
         {QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO mindent_ir").arg(allTables),
          QStringLiteral("GRANT SELECT, UPDATE ON mediatar_row_counts TO mindent_ir"),
          QStringLiteral("GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO mindent_ir")},
         false},
    };
    for (const Role& role : roles) {
        SCOPED_TRACE(role.name);
        admin.run(QStringLiteral("CREATE ROLE %1 LOGIN").arg(QLatin1String(role.name)));
        for (const QString& grant : role.grants)
            admin.run(grant);
        const QString roleUri =
            QStringLiteral("postgresql:///jogok?host=%1&user=%2").arg(server().folder(), QLatin1String(role.name));
        server::Session session(roleUri, {});
        EXPECT_EQ(session.readOnly(), role.readOnly);
        if (!role.readOnly) {
            // What the role is told it may do, it can.
            session.begin();
            session.execute(engine::Statement(QStringLiteral("INSERT INTO eloado (ELOADO, ALBUM) VALUES ('A', 'B')")));
            session.execute(engine::Statement(QStringLiteral("INSERT INTO games (NEV) VALUES ('C')")));
            session.commit();
        }
    }
}

// The tool on a server that accepts and never answers: it gives up by itself with a message that says so, and
// meanwhile the process list shows its URI without the password.
TEST(ToolOnASilentServer, givesUpInTimeAndShowsNoPassword)
{
    const BrokenServer silent(BrokenServer::Behaviour::Silent);
    ASSERT_GT(silent.port(), 0);
    const QString uri = QStringLiteral("postgresql://anna:Titok77@127.0.0.1:%1/lista").arg(silent.port());
    QProcess tool;
    QElapsedTimer took;
    took.start();
    tool.start(QStringLiteral(MEDIATAR_CATALOGUE_TOOL), {QStringLiteral("check"), uri});
    ASSERT_TRUE(tool.waitForStarted());

    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(tool.processId()));
    QByteArray shown;
    QElapsedTimer waited;
    waited.start();
    while (!shown.contains("postgresql://anna@127.0.0.1") && waited.elapsed() < 5000) {
        QThread::msleep(20);
        if (commandLine.open(QIODevice::ReadOnly)) {
            shown = commandLine.readAll();
            commandLine.close();
        }
    }
    EXPECT_TRUE(shown.contains("postgresql://anna@127.0.0.1")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("Titok77")) << shown.toStdString();

    ASSERT_TRUE(tool.waitForFinished(30000)) << "the tool still waits for a server that never answers";
    EXPECT_LT(took.elapsed(), 20000);
    EXPECT_EQ(tool.exitCode(), 1);
    const QString error = QString::fromUtf8(tool.readAllStandardError());
    EXPECT_TRUE(error.contains(QStringLiteral("timeout expired"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("Titok77"))) << error.toStdString();
}

} // namespace
