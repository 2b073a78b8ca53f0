// Folders' listings that a host's lookups hold for a run, for the hosts'
// halves of the layer (dos/posix/, dos/win32/); never for MS-DOS.
//
// The stored paths of a FILE.CNF go through the same folders thousands of
// times, and the run changes none of them: each folder is read once, and
// its names looked up in what it held. What is held is bounded: the
// folders used last, as many as fit, and one at least, whatever its size;
// the one used longest ago is let go first, so that no size of folder and
// no order of the paths makes every lookup read its folder again.
#pragma once

#include <cstddef>
#include <cstring>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

// How many bytes two paths begin with alike: what a lookup of the second
// may take as found by that of the first.
inline std::size_t bytes_alike(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    constexpr std::size_t kBlock = 32;
    std::size_t i = 0;
    while (i + kBlock <= n && std::memcmp(a.data() + i, b.data() + i, kBlock) == 0) i += kBlock;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

template <class Listing>
class held_listings {
public:
    explicit held_listings(std::size_t budget) : budget_(budget) {}

    // The folder `key`'s listing, when held; it is then the one used last.
    const Listing* find(const std::string& key) {
        auto it = folders_.find(key);
        if (it == folders_.end()) return nullptr;
        by_use_.splice(by_use_.begin(), by_use_, it->second.use);
        return &it->second.listing;
    }

    // Holds `listing`, which takes about `size` bytes, as the folder `key`'s
    // (which it holds not yet), letting go of those used longest ago until
    // it fits. May throw std::bad_alloc, which leaves every listing it still
    // holds whole.
    const Listing& hold(const std::string& key, Listing listing, std::size_t size) {
        size += 2 * key.size() + 96;  // and the nodes of the map and of the list, roughly
        while (!by_use_.empty() && bytes_ + size > budget_) {
            auto oldest = folders_.find(*by_use_.back());
            bytes_ -= oldest->second.size;
            by_use_.pop_back();
            folders_.erase(oldest);
        }
        auto it = folders_.emplace(key, held{std::move(listing), size, {}}).first;
        try {
            by_use_.push_front(&it->first);
        } catch (...) {
            folders_.erase(it);
            throw;
        }
        it->second.use = by_use_.begin();
        bytes_ += size;
        return it->second.listing;
    }

private:
    struct held {
        Listing listing;
        std::size_t size;
        std::list<const std::string*>::iterator use;  // its place in by_use_
    };
    std::unordered_map<std::string, held> folders_;  // by the folder's host path
    std::list<const std::string*> by_use_;           // the keys of folders_, the one used last first
    std::size_t bytes_ = 0;
    std::size_t budget_;
};
