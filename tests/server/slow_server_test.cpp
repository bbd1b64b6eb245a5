// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/failure.h"
#include "platform/scripted_platform.h"
#include "server/connection.h"
#include "server/server_schema.h"
#include "support/broken_server.h"
#include "support/postgres_server.h"
#include "support/reported_texts.h"

#include <QElapsedTimer>
#include <csignal>
#include <gtest/gtest.h>

// A connection that waits through the windows' waiting service: a server that does not answer a connection or a
// statement is waited for with the window's Mégse, which writes nothing, and with the connect timeout.

using test_server::BrokenServer;
using test_server::PostgresServer;

namespace {

class SlowServerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_SERVER_RUNNING(); }

    QString newCatalogue(const QString& name)
    {
        const QString uri = PostgresServer::instance().newDatabase(name);
        server::Connection connection(uri);
        server::createServerCatalogue(connection);
        return uri;
    }

    // The rows of games and albums together: what a write given up must leave as it was.
    static int games(const QString& uri)
    {
        server::Connection reader(uri);
        return reader.single(QStringLiteral("SELECT (SELECT count(*) FROM games) + (SELECT count(*) FROM eloado)"))
            .toInt();
    }

    platform::ScriptedWaiting waiting;
};

// Whatever held the write up, Mégse ends it with nothing written, and the next write on the same catalogue goes
// through. A server that does not even take the cancel (its process stopped) loses the connection instead of
// holding the window.
TEST_F(SlowServerTest, aWriteGivenUpWithMegseWritesNothing)
{
    const QString uri = newCatalogue(QStringLiteral("lassu_iras"));
    struct Case
    {
        const char* what;
        bool stopServerProcess; // else another session holds the table's lock
        const char* meaning;
    };
    const Case cases[] = {
        {"a lock another user holds", false, "A művelet megszakadt; semmi sem változott."},
        {"a stopped server", true, "a program bontotta a kapcsolatot; semmi sem változott"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server::Connection other(uri);
        server::Connection writer(uri, {}, &waiting);
        writer.waitThrough(&waiting);
        const int process = writer.serverProcess();
        if (!c.stopServerProcess) {
            other.run(QStringLiteral("BEGIN"));
            other.run(QStringLiteral("LOCK TABLE games IN EXCLUSIVE MODE"));
        }
        writer.run(QStringLiteral("BEGIN"));
        writer.run(QStringLiteral("INSERT INTO eloado (eloado, album) VALUES ($1, $2)"),
                   {QStringLiteral("Előtte"), QStringLiteral("Első")});
        if (c.stopServerProcess) {
            ASSERT_EQ(::kill(process, SIGSTOP), 0);
        }
        waiting.shownTexts.clear();
        waiting.cancelNextAfter(platform::waitingWindowDelay + 200);
        QElapsedTimer took;
        took.start();
        const QString failure = failureOf([&] {
            writer.run(QStringLiteral("INSERT INTO games (NEV) VALUES ($1)"), {QStringLiteral("Várakozó")});
            writer.run(QStringLiteral("COMMIT"));
        });
        if (c.stopServerProcess)
            ::kill(process, SIGCONT);
        else
            other.run(QStringLiteral("ROLLBACK"));
        EXPECT_LT(took.elapsed(), 4000);
        EXPECT_EQ(waiting.shownTexts.size(), 1);
        EXPECT_TRUE(platform::explainOriginal(failure).contains(QString::fromUtf8(c.meaning))) << failure.toStdString();
        // The caller's transaction ends as it does after any failure; the connection, if it is still there,
        // takes the next write.
        try {
            writer.run(QStringLiteral("ROLLBACK"));
        } catch (const platform::Failure&) {
        }
        EXPECT_EQ(games(uri), 0);
        if (!writer.broken()) {
            writer.run(QStringLiteral("INSERT INTO games (NEV) VALUES ($1)"), {QStringLiteral("Utána")});
            EXPECT_EQ(games(uri), 1);
            writer.run(QStringLiteral("DELETE FROM games"));
            writer.run(QStringLiteral("DELETE FROM eloado"));
        }
    }
}

// A quick answer waits through the service too, but shows nothing and is no failure.
TEST_F(SlowServerTest, aQuickAnswerShowsNoWindow)
{
    const QString uri = newCatalogue(QStringLiteral("gyors_valasz"));
    server::Connection writer(uri, {}, &waiting);
    writer.waitThrough(&waiting);
    writer.run(QStringLiteral("BEGIN"));
    writer.run(QStringLiteral("INSERT INTO games (NEV) VALUES ($1)"), {QStringLiteral("Doom")});
    writer.run(QStringLiteral("COMMIT"));
    EXPECT_EQ(games(uri), 1);
    EXPECT_GT(waiting.waits, 3);
    EXPECT_TRUE(waiting.shownTexts.isEmpty());
}

// A server that takes the connection and never answers: Mégse ends the attempt at once; without it, the connect
// timeout does.
TEST(SlowConnectTest, aSilentServerIsGivenUpWithMegseOrAtTheTimeout)
{
    struct Case
    {
        const char* what;
        int cancelAfter;
        const char* meaning;
        int atMost;
    };
    const Case cases[] = {
        {"Mégse", platform::waitingWindowDelay + 100, "A kapcsolódást megszakítottad.", 2000},
        {"timeout", -1, "A szerver nem válaszolt időben.", 6000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BrokenServer silent(BrokenServer::Behaviour::Silent);
        ASSERT_GT(silent.port(), 0);
        const QString uri =
            QStringLiteral("postgresql://anna:Titok77@127.0.0.1:%1/lista?connect_timeout=2").arg(silent.port());
        platform::ScriptedWaiting waiting;
        if (c.cancelAfter >= 0)
            waiting.cancelNextAfter(c.cancelAfter);
        QElapsedTimer took;
        took.start();
        const QString failure = failureOf([&] { server::Connection connection(uri, {}, &waiting); });
        EXPECT_LT(took.elapsed(), c.atMost);
        EXPECT_EQ(waiting.shownTexts,
                  QStringList{QStringLiteral("Kapcsolódás a szerverhez:\r") + server::withoutPassword(uri)});
        EXPECT_TRUE(platform::explainOriginal(failure).contains(QString::fromUtf8(c.meaning))) << failure.toStdString();
        EXPECT_FALSE(failure.contains(QStringLiteral("Titok77"))) << failure.toStdString();
    }
}

} // namespace
