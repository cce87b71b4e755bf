// Managed application state, looked up by type. The first value registered for a type stays.
//
// Thread-safety: registration and lookup take one lock; the values themselves are shared and
// immutable once registered unless their type brings its own locking.
#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace framework {

class StateRegistry {
public:
    // Answers false (and drops `value`) when a value of this type exists already.
    template<typename T>
    bool manage(T value)
    {
        std::lock_guard lock(m_mutex);
        auto [it, inserted] = m_values.try_emplace(std::type_index(typeid(T)));
        if (inserted)
            it->second = std::make_shared<T>(std::move(value));
        return inserted;
    }

    // nullptr when nothing of that type was registered.
    template<typename T>
    std::shared_ptr<const T> get() const
    {
        std::lock_guard lock(m_mutex);
        auto it = m_values.find(std::type_index(typeid(T)));
        if (it == m_values.end())
            return nullptr;
        return std::static_pointer_cast<const T>(it->second);
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_values;
};

}
