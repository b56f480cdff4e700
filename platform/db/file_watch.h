// Layer-internal: tells cheaply whether anything may have happened to a file's name or links (removed,
// renamed, replaced, its links changed) since the caller last looked. One inotify instance serves the
// process and counts the events of each watched file; reading the count costs one non-blocking read of
// that instance, far less than a stat of the path. The kernel queues an event before the call that
// caused it returns, so a change made before a look is always seen by it. Where no watch can be set
// (inotify missing or its limits reached) every look reports a change, so that the caller looks at the
// file each time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vodid::db {

class FileWatch {
public:
    explicit FileWatch(const std::string& path);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // A number that changes with every event on the file; without a watch a new number each call.
    uint64_t events();

    struct State;

private:
    std::shared_ptr<State> state_;
    uint64_t unwatched_ = 0;
};

} // namespace vodid::db
