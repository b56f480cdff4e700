#include "server/connection_pool.h"

#include <algorithm>
#include <map>

using namespace vodid::db;

namespace {

// Statements each item keeps on a connection: its poll, the poll's previous point and the lookups.
constexpr size_t kStatementsPerItem = 4;
// How long a lessee waits for a busy connection before it takes another (a poll's work is far shorter,
// a connection's opening longer), and how long an unused connection stays open.
constexpr auto kWaitForBusy = std::chrono::milliseconds(25);
constexpr auto kIdleClose = std::chrono::seconds(30);

} // namespace

CommandPtr CConnectionPool::Pooled::preparedCommand(const std::u16string& text, size_t keep) {
    ++uses;
    auto found = commands.find(text);
    if (found != commands.end()) {
        found->second.lastUse = uses;
        return found->second.command;
    }
    if (commands.size() >= std::max<size_t>(keep, 1)) {
        auto oldest = std::min_element(commands.begin(), commands.end(), [](const auto& a, const auto& b) {
            return a.second.lastUse < b.second.lastUse;
        });
        commands.erase(oldest);
    }
    CommandPtr command = Command::Create();
    command->PutCommandText(text);
    command->PutCommandType(adCmdText);
    command->PutPrepared(true);
    command->PutActiveConnection(connection);
    commands.emplace(text, Kept{command, uses});
    return command;
}

CConnectionPool::Lease& CConnectionPool::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        end();
        pool_ = other.pool_;
        pooled_ = std::move(other.pooled_);
    }
    return *this;
}

void CConnectionPool::Lease::end() {
    if (pooled_ && pool_) pool_->giveBack(pooled_);
    pooled_.reset();
}

std::shared_ptr<CConnectionPool> CConnectionPool::forDataSource(const CString& connectionString) {
    static std::mutex lock;
    static std::map<std::u16string, std::weak_ptr<CConnectionPool>> pools;
    std::lock_guard<std::mutex> g(lock);
    std::erase_if(pools, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<CConnectionPool>& slot = pools[connectionString.str()];
    std::shared_ptr<CConnectionPool> pool = slot.lock();
    if (!pool) {
        pool = std::make_shared<CConnectionPool>(connectionString.str());
        slot = pool;
    }
    return pool;
}

CConnectionPool::Lease CConnectionPool::acquire() {
    PooledPtr chosen, idle;
    {
        std::unique_lock<std::mutex> g(lock_);
        // A busy connection is its lessee's: what the pool knows of it is how its last lessee left it.
        auto isOpen = [](const PooledPtr& p) { return p->open; };
        auto firstFree = [&](bool open) -> PooledPtr {
            for (const PooledPtr& p : connections_)
                if (!p->busy && (!open || isOpen(p))) return p;
            return nullptr;
        };
        chosen = firstFree(true);
        if (!chosen && !connections_.empty())
            returned_.wait_for(g, kWaitForBusy, [&] { return (chosen = firstFree(true)) != nullptr; });
        if (!chosen) chosen = firstFree(false);
        if (!chosen) {
            chosen = std::make_shared<Pooled>();
            connections_.push_back(chosen);
        }
        chosen->busy = true;
        // Now and then one connection that has been unused for long is let go, while another stays open.
        const auto now = std::chrono::steady_clock::now();
        if (now - lastTrim_ > std::chrono::seconds(1)) {
            lastTrim_ = now;
            size_t open = 0;
            for (const PooledPtr& p : connections_)
                open += isOpen(p);
            for (auto it = connections_.begin(); it != connections_.end(); ++it) {
                const PooledPtr& p = *it;
                if (!p->busy && now - p->lastReturned > kIdleClose && (!isOpen(p) || open > 1)) {
                    idle = p;
                    connections_.erase(it);
                    break;
                }
            }
        }
    }
    auto close = [](Pooled& p) {
        try {
            if (p.connection->GetState() == adStateOpen) p.connection->Close();
        } catch (...) {
        }
    };
    if (idle) close(*idle);
    // A connection opened before the last lost link is closed outside the pool's lock (it is leased).
    if (chosen->connection->GetState() == adStateOpen && chosen->openedAfterFailures != linkFailures())
        close(*chosen);
    return Lease(this, chosen);
}

void CConnectionPool::giveBack(const PooledPtr& pooled) {
    {
        std::lock_guard<std::mutex> g(lock_);
        pooled->busy = false;
        pooled->open = pooled->connection->GetState() == adStateOpen;
        pooled->lastReturned = std::chrono::steady_clock::now();
    }
    returned_.notify_one();
}

void CConnectionPool::linkFailed(const Pooled& pooled, HRESULT hr) {
    std::lock_guard<std::mutex> g(lock_);
    // Connections that lose the same link one after the other count it once.
    if (pooled.openedAfterFailures != linkFailures_) return;
    ++linkFailures_;
    lastLinkFailure_ = hr;
}

uint64_t CConnectionPool::linkFailures() const {
    std::lock_guard<std::mutex> g(lock_);
    return linkFailures_;
}

HRESULT CConnectionPool::lastLinkFailure() const {
    std::lock_guard<std::mutex> g(lock_);
    return lastLinkFailure_;
}

void CConnectionPool::addHolder() {
    std::lock_guard<std::mutex> g(lock_);
    ++holders_;
}

void CConnectionPool::removeHolder() {
    std::lock_guard<std::mutex> g(lock_);
    if (holders_ > 0) --holders_;
}

size_t CConnectionPool::statementsToKeep() const {
    std::lock_guard<std::mutex> g(lock_);
    return kStatementsPerItem * std::max<size_t>(holders_, 1);
}

size_t CConnectionPool::connectionCount() const {
    std::lock_guard<std::mutex> g(lock_);
    return connections_.size();
}
