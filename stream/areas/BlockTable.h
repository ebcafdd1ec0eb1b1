#pragma once
// The growing table behind the FIFO areas: pieces that point into FIFO blocks, kept with their block and medium
// so that each can be dismissed to its FIFO when the area is deleted.

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace qv::stream {

/// Entries {block, data, size, medium}, grown in steps of 16 so that a read across many blocks allocates seldom.
/// The owning area maps the results to its own codes and messages.
template <typename Block>
class BlockTable {
 public:
  struct Entry {
    Block* block;
    uint8_t* data;
    uint32_t size;
    uint32_t media;
  };
  enum class Result { kOk, kNoTable, kNoMemory, kNotFound };
  static constexpr uint32_t kStep = 16;

  /// A fresh, empty table of one step. The previous table (if any) is dropped: drain it first.
  Result Open() {
    std::unique_ptr<Entry[]> table(new (std::nothrow) Entry[kStep]);
    if (!table) return Result::kNoMemory;
    m_table = std::move(table);
    m_steps = 1;
    m_count = 0;
    return Result::kOk;
  }

  /// Appends an entry; a full table grows by one step, and when that fails it stays as it was.
  Result Add(const Entry& entry) {
    if (!m_table) return Result::kNoTable;
    if (m_count == Capacity()) {
      std::unique_ptr<Entry[]> grown(new (std::nothrow) Entry[(m_steps + 1) * kStep]);
      if (!grown) return Result::kNoMemory;
      std::memcpy(grown.get(), m_table.get(), m_count * sizeof(Entry));
      m_table = std::move(grown);
      ++m_steps;
    }
    m_table[m_count++] = entry;
    return Result::kOk;
  }

  /// Forgets the last entry without dismissing it.
  Result Del() {
    if (!m_table) return Result::kNoTable;
    if (m_count == 0) return Result::kNotFound;
    --m_count;
    return Result::kOk;
  }

  Result At(uint32_t i, Entry* entry) const {
    if (!m_table) return Result::kNoTable;
    if (i >= m_count) return Result::kNotFound;
    *entry = m_table[i];
    return Result::kOk;
  }

  /// Hands every entry, in order, to `dismiss`, then frees the table.
  template <typename Dismiss>
  void Drain(Dismiss dismiss) {
    for (uint32_t i = 0; i < m_count; ++i) dismiss(m_table[i]);
    Free();
  }
  void Free() {
    m_table.reset();
    m_steps = 0;
    m_count = 0;
  }

  uint32_t Count() const { return m_count; }
  uint32_t Capacity() const { return m_steps * kStep; }
  bool HasTable() const { return m_table != nullptr; }

 private:
  std::unique_ptr<Entry[]> m_table;
  uint32_t m_steps = 0;
  uint32_t m_count = 0;
};

}  // namespace qv::stream
