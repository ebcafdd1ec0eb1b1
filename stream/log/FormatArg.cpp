#include "stream/log/FormatArg.h"

#include <cstring>

namespace qv::stream {

int64_t FormatArg::AsSigned() const {
  switch (m_kind) {
    case Kind::kSigned: return m_int;
    // An unsigned 32-bit word printed with %d reads as the signed word it holds; wider counts print whole.
    case Kind::kUnsigned: return m_width <= 4 ? static_cast<int32_t>(static_cast<uint32_t>(m_uint))
                                               : static_cast<int64_t>(m_uint);
    case Kind::kPointer: return static_cast<int64_t>(reinterpret_cast<uintptr_t>(m_ptr));
    case Kind::kString: return static_cast<int64_t>(reinterpret_cast<uintptr_t>(m_str));
  }
  return 0;
}

uint64_t FormatArg::AsUnsigned() const {
  switch (m_kind) {
    case Kind::kUnsigned: return m_uint;
    // A negative value printed with %u or %X shows its own width's bits, not a sign-extended 64-bit word.
    case Kind::kSigned: return m_width <= 4 ? static_cast<uint32_t>(static_cast<int32_t>(m_int))
                                            : static_cast<uint64_t>(m_int);
    case Kind::kPointer: return reinterpret_cast<uintptr_t>(m_ptr);
    case Kind::kString: return reinterpret_cast<uintptr_t>(m_str);
  }
  return 0;
}

namespace {

class Sink {
 public:
  Sink(char* out, size_t size) : m_out(out), m_size(size) {}
  explicit Sink(std::string* s) : m_string(s) {}
  void Put(char c) {
    if (m_string) {
      m_string->push_back(c);
    } else if (m_size > 0 && m_count + 1 < m_size) {
      m_out[m_count] = c;
    }
    ++m_count;
  }
  void Put(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) Put(s[i]);
  }
  void Pad(char c, int n) {
    for (int i = 0; i < n; ++i) Put(c);
  }
  size_t Finish() {
    if (m_string) return m_string->size();
    if (m_size == 0) return 0;
    size_t end = m_count < m_size ? m_count : m_size - 1;
    m_out[end] = '\0';
    return end;
  }

 private:
  char* m_out = nullptr;
  size_t m_size = 0;
  size_t m_count = 0;
  std::string* m_string = nullptr;
};

struct Conversion {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  int precision = -1;
};

void EmitNumber(Sink& sink, const Conversion& conv, bool negative, uint64_t magnitude, unsigned base, bool upper,
                const char* prefix) {
  char digits[32];
  int n = 0;
  const char* table = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  do {
    digits[n++] = table[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);
  if (conv.precision == 0 && n == 1 && digits[0] == '0') n = 0;
  int zeros = conv.precision > n ? conv.precision - n : 0;
  char sign = negative ? '-' : conv.plus ? '+' : conv.space ? ' ' : '\0';
  int prefixLen = static_cast<int>(std::strlen(prefix));
  int len = n + zeros + (sign ? 1 : 0) + prefixLen;
  int pad = conv.width > len ? conv.width - len : 0;
  bool zeroPad = conv.zero && !conv.left && conv.precision < 0;
  if (!conv.left && !zeroPad) sink.Pad(' ', pad);
  if (sign) sink.Put(sign);
  sink.Put(prefix, prefixLen);
  if (zeroPad) sink.Pad('0', pad);
  sink.Pad('0', zeros);
  while (n > 0) sink.Put(digits[--n]);
  if (conv.left) sink.Pad(' ', pad);
}

void EmitText(Sink& sink, const Conversion& conv, const char* s, size_t len) {
  if (conv.precision >= 0 && static_cast<size_t>(conv.precision) < len) len = conv.precision;
  int pad = conv.width > static_cast<int>(len) ? conv.width - static_cast<int>(len) : 0;
  if (!conv.left) sink.Pad(' ', pad);
  sink.Put(s, len);
  if (conv.left) sink.Pad(' ', pad);
}

size_t Run(Sink& sink, const char* fmt, std::initializer_list<FormatArg> args) {
  const FormatArg* next = args.begin();
  const FormatArg* end = args.end();
  auto take = [&]() -> const FormatArg* { return next != end ? next++ : nullptr; };

  for (const char* p = fmt; p && *p; ++p) {
    if (*p != '%') {
      sink.Put(*p);
      continue;
    }
    ++p;
    if (*p == '%') {
      sink.Put('%');
      continue;
    }
    Conversion conv;
    for (;; ++p) {
      if (*p == '-') conv.left = true;
      else if (*p == '+') conv.plus = true;
      else if (*p == ' ') conv.space = true;
      else if (*p == '#') conv.alt = true;
      else if (*p == '0') conv.zero = true;
      else break;
    }
    if (*p == '*') {
      const FormatArg* a = take();
      conv.width = a ? static_cast<int>(a->AsSigned()) : 0;
      if (conv.width < 0) {
        conv.left = true;
        conv.width = -conv.width;
      }
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') conv.width = conv.width * 10 + (*p++ - '0');
    }
    if (*p == '.') {
      ++p;
      conv.precision = 0;
      if (*p == '*') {
        const FormatArg* a = take();
        conv.precision = a ? static_cast<int>(a->AsSigned()) : -1;
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') conv.precision = conv.precision * 10 + (*p++ - '0');
      }
    }
    // Length modifiers say nothing here: every argument carries its own width.
    while (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'q' || *p == 'j' || *p == 'z' || *p == 't' ||
           (p[0] == 'I' && p[1] == '6' && p[2] == '4') || (p[0] == 'I' && p[1] == '3' && p[2] == '2')) {
      p += (*p == 'I') ? 3 : 1;
    }
    if (*p == '\0') break;
    const FormatArg* a = take();
    switch (*p) {
      case 'd':
      case 'i': {
        if (!a) break;
        int64_t v = a->AsSigned();
        bool neg = v < 0;
        uint64_t mag = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        if (a->kind() == FormatArg::Kind::kUnsigned && a->width() > 4) {
          neg = false;
          mag = a->AsUnsigned();
        }
        EmitNumber(sink, conv, neg, mag, 10, false, "");
        break;
      }
      case 'u':
        if (a) EmitNumber(sink, conv, false, a->AsUnsigned(), 10, false, "");
        break;
      case 'x':
      case 'X': {
        if (!a) break;
        uint64_t v = a->AsUnsigned();
        const char* prefix = (conv.alt && v != 0) ? (*p == 'x' ? "0x" : "0X") : "";
        EmitNumber(sink, conv, false, v, 16, *p == 'X', prefix);
        break;
      }
      case 'o':
        if (a) EmitNumber(sink, conv, false, a->AsUnsigned(), 8, false, conv.alt ? "0" : "");
        break;
      case 'p': {
        if (!a) break;
        Conversion ps = conv;
        if (ps.precision < 0) ps.precision = static_cast<int>(2 * sizeof(void*));
        EmitNumber(sink, ps, false, a->AsUnsigned(), 16, true, "");
        break;
      }
      case 'c': {
        char c = a ? static_cast<char>(a->AsUnsigned()) : '\0';
        EmitText(sink, conv, &c, 1);
        break;
      }
      case 's': {
        const char* s = a ? a->AsString() : nullptr;
        if (!s) s = "(null)";
        EmitText(sink, conv, s, std::strlen(s));
        break;
      }
      default:
        // Unknown conversions (floating point among them) print nothing: no log text uses one.
        break;
    }
  }
  return sink.Finish();
}

}  // namespace

size_t FormatTo(char* out, size_t size, const char* fmt, std::initializer_list<FormatArg> args) {
  Sink sink(out, size);
  return Run(sink, fmt, args);
}

std::string Format(const char* fmt, std::initializer_list<FormatArg> args) {
  std::string s;
  Sink sink(&s);
  Run(sink, fmt, args);
  return s;
}

}  // namespace qv::stream
