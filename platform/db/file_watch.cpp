/*
 * Counts inotify events per watched file, so that comparing two numbers tells a caller whether to
 * look at the file again. Each FileWatch shares a State with the one Watcher, whose map finds it
 * by watch descriptor. Adding, removing and asking for a count all drain the event queue first,
 * under one mutex that guards the map and the states.
 */
#include "platform/db/file_watch.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace vodid::db {

struct FileWatch::State {
    int wd = -1;
    int users = 0;
    uint64_t events = 0;
    bool ended = false; // the kernel dropped the watch (the file is gone, or its file system)
};

namespace {

// IN_ATTRIB also reports a changed link count, so a removed name is noticed while the file is
// still held open and IN_DELETE_SELF has not come.
constexpr uint32_t kMask = IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;

// The process's inotify instance and its watches by descriptor. Never freed: connections may close
// during static destruction.
class Watcher {
public:
    static Watcher& instance() {
        static Watcher* w = new Watcher;
        return *w;
    }

    std::shared_ptr<FileWatch::State> add(const std::string& path) {
        std::lock_guard<std::mutex> g(lock_);
        if (fd_ < 0) return nullptr;
        drain(); // an ended watch's descriptor may be handed out again
        const int wd = inotify_add_watch(fd_, path.c_str(), kMask);
        if (wd < 0) return nullptr;
        // inotify returns the same descriptor for a file it already watches, even under another
        // path, so such watches share one State and users counts them.
        std::shared_ptr<FileWatch::State>& s = watches_[wd];
        if (!s) {
            s = std::make_shared<FileWatch::State>();
            s->wd = wd;
        }
        ++s->users;
        return s;
    }

    void remove(const std::shared_ptr<FileWatch::State>& s) {
        std::lock_guard<std::mutex> g(lock_);
        if (--s->users > 0 || s->ended) return;
        drain();
        // The drain may just have read this watch's IN_IGNORED, in which case its map entry and
        // descriptor are already gone.
        if (s->ended) return;
        watches_.erase(s->wd);
        inotify_rm_watch(fd_, s->wd);
        s->ended = true;
        drain(); // its IN_IGNORED
    }

    uint64_t events(FileWatch::State& s) {
        std::lock_guard<std::mutex> g(lock_);
        drain();
        if (s.ended) ++s.events; // no more events come: every look is a change
        return s.events;
    }

private:
    Watcher() { fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }

    void drain() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                return;
            }
            for (ssize_t at = 0; at < n;) {
                inotify_event e;
                std::memcpy(&e, buffer + at, sizeof e);
                // A variable-length name of e.len bytes follows the fixed part of each record.
                at += static_cast<ssize_t>(sizeof e + e.len);
                // Events were lost and nothing tells whose, so every watched file counts as
                // changed.
                if (e.mask & IN_Q_OVERFLOW) {
                    for (auto& [wd, s] : watches_)
                        ++s->events;
                    continue;
                }
                auto it = watches_.find(e.wd);
                if (it == watches_.end()) continue;
                ++it->second->events;
                // The last event of a descriptor. With the entry erased, a reused number gets a
                // fresh State, while holders of the old one see ended.
                if (e.mask & IN_IGNORED) {
                    it->second->ended = true;
                    watches_.erase(it);
                }
            }
        }
    }

    std::mutex lock_;
    int fd_ = -1;
    std::unordered_map<int, std::shared_ptr<FileWatch::State>> watches_;
};

} // namespace

FileWatch::FileWatch(const std::string& path) : state_(Watcher::instance().add(path)) {}

FileWatch::~FileWatch() {
    if (state_) Watcher::instance().remove(state_);
}

uint64_t FileWatch::events() {
    return state_ ? Watcher::instance().events(*state_) : ++unwatched_;
}

} // namespace vodid::db
