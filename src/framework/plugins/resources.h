// Native objects the page holds by number (menus, tray icons, images): the page gets a resource
// id, later calls name it, and "plugin:resources|close" releases it.
//
// Thread-safety: the table takes a lock; the objects in it are used on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace framework::plugins {

class Resource {
public:
    virtual ~Resource() = default;
};

// An RGBA image, 8 bits a channel, rows without padding.
struct Image final : Resource {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

class ResourceTable {
public:
    using Id = std::uint32_t;

    Id add(std::shared_ptr<Resource> resource)
    {
        std::lock_guard lock(m_mutex);
        Id id = m_next++;
        m_items.emplace(id, std::move(resource));
        return id;
    }

    // nullptr when the id names nothing or an object of another kind.
    template<typename T>
    std::shared_ptr<T> get(Id id) const
    {
        std::lock_guard lock(m_mutex);
        auto it = m_items.find(id);
        return it == m_items.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    }

    // Answers whether the id named something. The object ends once nothing else holds it.
    bool close(Id id)
    {
        std::shared_ptr<Resource> gone;
        std::lock_guard lock(m_mutex);
        auto it = m_items.find(id);
        if (it == m_items.end())
            return false;
        gone = std::move(it->second);
        m_items.erase(it);
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::map<Id, std::shared_ptr<Resource>> m_items;
    Id m_next = 1;
};

}
