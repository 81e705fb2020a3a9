#include "net/xldl/TransferSpeed.h"

void TTransferSpeed::Start(std::uint64_t nowMs, std::int64_t bytes)
{
    samples_.clear();
    samples_.emplace_back(nowMs, bytes);
}

void TTransferSpeed::Add(std::uint64_t nowMs, std::int64_t bytes)
{
    if (samples_.empty()) {
        Start(nowMs, bytes);
        return;
    }
    if (samples_.back().first >= nowMs && samples_.size() > 1)
        samples_.back().second = bytes;
    else
        samples_.emplace_back(nowMs, bytes);
    // One sample at or before the window's start stays: it is the window's base.
    while (samples_.size() > 2 && samples_[1].first + kWindowMs <= nowMs)
        samples_.pop_front();
}

std::int64_t TTransferSpeed::BytesPerSecond(std::uint64_t nowMs) const
{
    if (samples_.empty())
        return 0;
    // The base is the newest sample at or before the window's start, else the oldest.
    auto base = samples_.begin();
    for (auto it = samples_.begin(); it != samples_.end() && it->first + kWindowMs <= nowMs; ++it)
        base = it;
    if (nowMs <= base->first)
        return 0;
    const std::uint64_t span = nowMs - base->first;
    const std::int64_t bytes = samples_.back().second - base->second;
    return bytes <= 0 ? 0 : static_cast<std::int64_t>(static_cast<std::uint64_t>(bytes) * 1000 / span);
}
