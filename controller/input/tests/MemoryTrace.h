#pragma once
// A FILE* whose lines are kept in memory, for the converter's trace in tests.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qv::controller::testing {

class MemoryTrace {
 public:
  MemoryTrace() : m_file(open_memstream(&m_text, &m_size)) {}
  ~MemoryTrace() {
    std::fclose(m_file);
    std::free(m_text);
  }
  MemoryTrace(const MemoryTrace&) = delete;
  MemoryTrace& operator=(const MemoryTrace&) = delete;

  std::FILE* File() const { return m_file; }
  std::string Text() {
    std::fflush(m_file);
    return std::string(m_text, m_size);
  }

 private:
  char* m_text = nullptr;
  size_t m_size = 0;
  std::FILE* m_file;
};

}  // namespace qv::controller::testing
