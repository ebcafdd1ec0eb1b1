#pragma once
// Type-safe printf-style formatting for the log texts.
//
// The log texts are written for 32-bit words ("%d", "%ld", "%08lX", "%s"...) and must print the same lines on a
// 64-bit build. Each argument travels with its own type, so a 32-bit value, a pointer or a 64-bit count prints as
// the text intends whatever the format's length modifier says: "%d" of an unsigned 32-bit word prints it as signed
// 32-bit, as the log lines have always shown it; a 64-bit count prints whole; "%p" and "%X" of a pointer print its
// address. No log text formats floating point, so it is not supported and prints nothing.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace qv::stream {

class FormatArg {
  template <typename T, bool = std::is_enum_v<T>>
  struct Underlying {
    using type = T;
  };
  template <typename T>
  struct Underlying<T, true> {
    using type = std::underlying_type_t<T>;
  };

 public:
  enum class Kind : uint8_t { kSigned, kUnsigned, kString, kPointer };

  template <typename T>
    requires std::is_integral_v<T> || std::is_enum_v<T>
  FormatArg(T v) {  // NOLINT(google-explicit-constructor)
    using U = typename Underlying<T>::type;
    if constexpr (std::is_signed_v<U>) {
      m_kind = Kind::kSigned;
      m_int = static_cast<int64_t>(static_cast<U>(v));
    } else {
      m_kind = Kind::kUnsigned;
      m_uint = static_cast<uint64_t>(static_cast<U>(v));
    }
    m_width = sizeof(U);
  }
  FormatArg(const char* s) : m_kind(Kind::kString), m_str(s) {}  // NOLINT
  FormatArg(char* s) : m_kind(Kind::kString), m_str(s) {}        // NOLINT
  FormatArg(const std::string& s) : m_kind(Kind::kString), m_str(s.c_str()) {}  // NOLINT
  FormatArg(const void* p) : m_kind(Kind::kPointer), m_ptr(p) {}  // NOLINT
  FormatArg(std::nullptr_t) : m_kind(Kind::kPointer), m_ptr(nullptr) {}  // NOLINT

  Kind kind() const { return m_kind; }
  int64_t AsSigned() const;
  uint64_t AsUnsigned() const;
  const char* AsString() const { return m_kind == Kind::kString ? m_str : nullptr; }
  /// Byte width of an integer argument.
  size_t width() const { return m_width; }

 private:
  Kind m_kind;
  size_t m_width = sizeof(void*);
  union {
    int64_t m_int;
    uint64_t m_uint;
    const char* m_str;
    const void* m_ptr;
  };
};

/// Formats into `out` (at most size-1 characters, always terminated when size > 0); longer output is cut.
/// Returns the number of characters written.
size_t FormatTo(char* out, size_t size, const char* fmt, std::initializer_list<FormatArg> args);

/// The same into a string, without a length limit.
std::string Format(const char* fmt, std::initializer_list<FormatArg> args);

}  // namespace qv::stream
