#include "platform/db/tests/db_fixture.h"
#include "server/connection_pool.h"

#include <gtest/gtest.h>

using vodid::db::adStateOpen;

namespace {

// Leases go to the first free open connection; a connection is another's only while the first is busy;
// statements are kept per connection by text, as many as the holders keep; a lost link is counted once
// for the connections opened before it, and those are closed when next leased.
TEST(ConnectionPool, LeasesShareOneConnectionUnlessBusyAndALostLinkIsCountedOnce) {
    VODID_REQUIRE_SQLITE();
    vodid::test::TempFolder folder("vodid-pool");
    const std::u16string file = vodid::db::testing::sqliteConnectionString(folder.path() + "/p.db");
    auto pool = CConnectionPool::forDataSource(file);
    EXPECT_EQ(CConnectionPool::forDataSource(file), pool);
    EXPECT_NE(CConnectionPool::forDataSource(file + u"Timeout=1000;"), pool);

    CConnectionPool::PooledPtr first;
    {
        CConnectionPool::Lease a = pool->acquire();
        a->connection->Open(file);
        first = a.pooled();
        CConnectionPool::Lease b = pool->acquire(); // the first is busy
        EXPECT_NE(b.pooled(), first);
        b->connection->Open(file);
    }
    EXPECT_EQ(pool->connectionCount(), 2u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pool->acquire().pooled(), first);

    {
        pool->addHolder();
        CConnectionPool::Lease a = pool->acquire();
        const size_t keep = pool->statementsToKeep();
        EXPECT_EQ(keep, 4u);
        auto s1 = a->preparedCommand(u"SELECT 1", keep);
        EXPECT_EQ(a->preparedCommand(u"SELECT 1", keep), s1);
        for (int i = 2; i <= 5; ++i)
            a->preparedCommand(u"SELECT " + std::u16string(1, char16_t(u'0' + i)), keep);
        EXPECT_FALSE(a->hasPrepared(u"SELECT 1")) << "the least recently used goes";
        EXPECT_TRUE(a->hasPrepared(u"SELECT 5"));
        pool->removeHolder();
    }

    const uint64_t before = pool->linkFailures();
    {
        CConnectionPool::Lease a = pool->acquire();
        a->connection->Close();
        pool->linkFailed(*a.pooled(), E_FAIL);
        pool->linkFailed(*a.pooled(), E_FAIL); // the same loss seen again
    }
    EXPECT_EQ(pool->linkFailures(), before + 1);
    EXPECT_EQ(pool->lastLinkFailure(), E_FAIL);
    // The other connection was opened before the loss: it is closed when leased.
    CConnectionPool::Lease a = pool->acquire();
    CConnectionPool::Lease b = pool->acquire();
    EXPECT_NE(a->connection->GetState(), adStateOpen);
    EXPECT_NE(b->connection->GetState(), adStateOpen);
}

} // namespace
