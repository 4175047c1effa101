// The shared state of the application: one value per type, registered once, looked up by type.
#pragma once

#include <cassert>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace mq::lib {

// Holds the pieces of shared state (registries, watchers, stores) for the life of the process.
// Each piece guards its own contents; the container only maps a type to its one value. Pieces are
// registered at start-up and never removed, so references handed out stay valid. Any thread.
class StateContainer {
 public:
  // Registers `value` as the one piece of type T. Refuses (false) a second registration of T and a
  // null value.
  template <class T>
  [[nodiscard]] bool add(std::shared_ptr<T> value) {
    if (!value) return false;
    std::lock_guard lock(m_mutex);
    return m_pieces.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // The piece of type T, or null when none is registered.
  template <class T>
  [[nodiscard]] T* find() const {
    return shared<T>().get();
  }

  // The piece of type T. Start-up registers every piece before the first lookup, so a missing one
  // is a bug.
  template <class T>
  [[nodiscard]] T& get() const {
    T* piece = find<T>();
    assert(piece != nullptr && "shared state looked up before it was registered");
    return *piece;
  }

  // A handle to the piece of type T that the caller may keep; null when none is registered.
  template <class T>
  [[nodiscard]] std::shared_ptr<T> shared() const {
    std::lock_guard lock(m_mutex);
    auto it = m_pieces.find(std::type_index(typeid(T)));
    if (it == m_pieces.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex m_mutex;
  // Guarded by m_mutex.
  std::unordered_map<std::type_index, std::shared_ptr<void>> m_pieces;
};

}  // namespace mq::lib
