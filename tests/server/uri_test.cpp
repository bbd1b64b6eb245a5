// SPDX-License-Identifier: GPL-3.0-or-later

#include "server/connection.h"

#include <gtest/gtest.h>

// A password given in a connection URI never reaches a message or a title; the rest of the URI stays as it was.
TEST(ServerUri, PasswordsAreLeftOutAndTheRestKept)
{
    const struct
    {
        const char* given;
        const char* shown;
    } cases[] = {
        {"postgresql://anna:titok@gep.local:5433/gyujtemeny?sslmode=require",
         "postgresql://anna@gep.local:5433/gyujtemeny?sslmode=require"},
        {"postgres://anna:ti:t@ok@gep/db", "postgres://anna@gep/db"},
        {"postgresql://anna@gep/db", "postgresql://anna@gep/db"},
        {"postgresql://gep1:5432,gep2:5433/db?password=titok&sslmode=verify-full",
         "postgresql://gep1:5432,gep2:5433/db?sslmode=verify-full"},
        {"postgresql:///db?host=/tmp/x&PASSWORD=titok", "postgresql:///db?host=/tmp/x"},
        {"postgresql://anna:titok@", "postgresql://anna@"},
        {"postgresql://", "postgresql://"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(server::withoutPassword(QString::fromUtf8(c.given)).toStdString(), c.shown) << c.given;

    EXPECT_TRUE(server::isServerUri(QStringLiteral("postgresql://gep/db")));
    EXPECT_TRUE(server::isServerUri(QStringLiteral("POSTGRES://gep/db")));
    EXPECT_FALSE(server::isServerUri(QStringLiteral("postgresql:gep")));
    EXPECT_FALSE(server::isServerUri(QStringLiteral("/home/anna/postgresql://x.qvdb")));
    EXPECT_FALSE(server::isServerUri(QStringLiteral("gyűjtemény.qvdb")));
}
