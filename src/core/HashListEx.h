#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// A list of records keyed by text: kept in the order they were put in, found
// by key through a hash, and owned by the list (a record removed, replaced or
// cleared away is freed, and anything its destructor undoes happens then).
template <typename T>
class THashListEx {
public:
    // Appends the record, or replaces the one under the same key in its place.
    T& Add(const std::string& key, std::unique_ptr<T> record) { return Insert(items_.size(), key, std::move(record)); }

    // Puts the record at index (0: first); an existing record of the key is
    // replaced where it stands instead.
    T& Insert(std::size_t index, const std::string& key, std::unique_ptr<T> record)
    {
        if (const auto found = index_.find(key); found != index_.end()) {
            items_[found->second].second = std::move(record);
            return *items_[found->second].second;
        }
        if (index > items_.size())
            index = items_.size();
        items_.emplace(items_.begin() + static_cast<std::ptrdiff_t>(index), key, std::move(record));
        Reindex(index);
        return *items_[index].second;
    }

    T* Find(std::string_view key) const
    {
        const auto found = index_.find(std::string(key));
        return found == index_.end() ? nullptr : items_[found->second].second.get();
    }
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }
    // Position of the key, or -1.
    std::ptrdiff_t IndexOf(std::string_view key) const
    {
        const auto found = index_.find(std::string(key));
        return found == index_.end() ? -1 : static_cast<std::ptrdiff_t>(found->second);
    }

    // Frees the record of the key; false when there is none.
    bool Remove(std::string_view key)
    {
        const std::ptrdiff_t at = IndexOf(key);
        if (at < 0)
            return false;
        RemoveAt(static_cast<std::size_t>(at));
        return true;
    }
    void RemoveAt(std::size_t index)
    {
        index_.erase(items_[index].first);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
        Reindex(index);
    }
    void Clear()
    {
        index_.clear();
        items_.clear();
    }

    std::size_t Count() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    T& ItemAt(std::size_t index) const { return *items_[index].second; }
    const std::string& KeyAt(std::size_t index) const { return items_[index].first; }

private:
    void Reindex(std::size_t from)
    {
        for (std::size_t i = from; i < items_.size(); ++i)
            index_[items_[i].first] = i;
    }

    std::vector<std::pair<std::string, std::unique_ptr<T>>> items_;
    std::unordered_map<std::string, std::size_t> index_;
};
