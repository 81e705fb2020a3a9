#pragma once

#include <cstdint>
#include <deque>
#include <utility>

// A transfer's speed in bytes per second over its last two seconds, so a
// stall shows as a falling speed before the next byte arrives.
class TTransferSpeed {
public:
    static constexpr std::uint64_t kWindowMs = 2000;

    // bytes: what the file already held when this transfer began.
    void Start(std::uint64_t nowMs, std::int64_t bytes);
    // bytes: the file's size so far.
    void Add(std::uint64_t nowMs, std::int64_t bytes);
    // 0 before Start and right at it.
    std::int64_t BytesPerSecond(std::uint64_t nowMs) const;

private:
    std::deque<std::pair<std::uint64_t, std::int64_t>> samples_; // time, bytes; oldest first
};
