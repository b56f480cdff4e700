// The database connections of one data source (one connection string), shared by the trend items on
// it. A connection is used by one thread at a time: an item leases one for each piece of database work,
// the first free open one, so that work goes to as few connections as it can. When every connection is
// busy it waits a moment for one to come free, and only then takes a closed one or a new one: idle
// polling needs about one connection, and items that keep reading at the same time get one each. A
// connection left unused for a while is closed and let go, as long as another one stays open.
//
// Each connection keeps the statements prepared on it, by their text; the connection frees them when
// it closes, and they are prepared anew on the connection opened again.
//
// A lost link (a failure that closes a connection) is counted for the data source: each item that
// worked on the data source before it fails once with that failure at its next database work, and
// every connection opened before it is closed when next leased, so that every item fails and connects
// again as it would on a connection of its own.
#pragma once

#include "platform/base/cstring.h"
#include "platform/db/command.h"
#include "platform/db/connection.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class CConnectionPool {
public:
    struct Pooled {
        vodid::db::ConnectionPtr connection = vodid::db::Connection::Create();
        // Set by the lessee that opened it: the link failures of the data source then, and its
        // "DBMS Name".
        uint64_t openedAfterFailures = 0;
        CString dbmsName;
        // The statement prepared for text, from the statements kept; a new one when none is.
        vodid::db::CommandPtr preparedCommand(const std::u16string& text, size_t keep);
        bool hasPrepared(const std::u16string& text) const { return commands.contains(text); }

    private:
        friend class CConnectionPool;
        bool busy = false;
        bool open = false; // as its last lessee left it
        std::chrono::steady_clock::time_point lastReturned;
        struct Kept {
            vodid::db::CommandPtr command;
            uint64_t lastUse = 0;
        };
        std::unordered_map<std::u16string, Kept> commands;
        uint64_t uses = 0;
    };
    using PooledPtr = std::shared_ptr<Pooled>;

    // A connection leased to one thread until the lease ends.
    class Lease {
    public:
        Lease() = default;
        Lease(CConnectionPool* pool, PooledPtr pooled) : pool_(pool), pooled_(std::move(pooled)) {}
        Lease(Lease&& other) noexcept : pool_(other.pool_), pooled_(std::move(other.pooled_)) {}
        Lease& operator=(Lease&& other) noexcept;
        ~Lease() { end(); }
        void end();
        Pooled* operator->() const { return pooled_.get(); }
        const PooledPtr& pooled() const { return pooled_; }
        explicit operator bool() const { return pooled_ != nullptr; }

    private:
        CConnectionPool* pool_ = nullptr;
        PooledPtr pooled_;
    };

    // The pool of this connection string, shared with every holder of it; held by the items on it.
    static std::shared_ptr<CConnectionPool> forDataSource(const CString& connectionString);

    explicit CConnectionPool(std::u16string connectionString)
        : connectionString_(std::move(connectionString)) {}
    const std::u16string& connectionString() const { return connectionString_; }

    // Leases the first free open connection, waiting a moment for one while all are busy, else a free
    // closed one, else a new one. A connection opened before the data source's last link failure is
    // closed first.
    Lease acquire();

    // The link of pooled was lost (it has been closed): counted once for the failures since it opened.
    void linkFailed(const Pooled& pooled, HRESULT hr);
    uint64_t linkFailures() const;
    HRESULT lastLinkFailure() const;

    // Holders: the items on the data source. Each keeps a few prepared statements on every connection.
    void addHolder();
    void removeHolder();
    size_t statementsToKeep() const;
    // Connections of the data source (for inspection).
    size_t connectionCount() const;

private:
    void giveBack(const PooledPtr& pooled);

    std::u16string connectionString_;
    mutable std::mutex lock_;
    std::condition_variable returned_;
    std::vector<PooledPtr> connections_;
    std::chrono::steady_clock::time_point lastTrim_;
    uint64_t linkFailures_ = 0;
    HRESULT lastLinkFailure_ = S_OK;
    size_t holders_ = 0;
};
