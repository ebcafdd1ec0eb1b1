#pragma once
// The plug-in property list: what a compile module is, readable without loading it. A plug-in carries it in an
// allocated, read-only ELF section of its own (kPropertySection), so the library exports its entry alone and a
// host reads the list from the file.
//
// Section layout, little-endian throughout:
//   u32 resource type 'PIPL', u16 resource id 16000, u16 language 1033, u32 length of the list in bytes, then the
//   list: u16 1, u32 0, u32 property count, and per property u32 vendor, u32 key, u32 id, u32 data length and the
//   data, zero-padded to a multiple of 4 (the length counts the data without the padding). Four-character codes
//   are stored as 32-bit values. The count's width and the padding are ours.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/HostInterface.h"

namespace qv::host {

constexpr char kPropertySection[] = ".qv_property_list";
constexpr FourCC kPropertyResourceType = MakeFourCC("PIPL");
constexpr uint16_t kPropertyResourceId = 16000;
constexpr uint16_t kPropertyLanguage = 1033;
constexpr FourCC kPropertyVendor = MakeFourCC("8BIM");
constexpr FourCC kKindKey = MakeFourCC("kind");
constexpr FourCC kNameKey = MakeFourCC("name");
constexpr FourCC kCompileModuleKind = MakeFourCC("CMPM");

/// The name as a Pascal string (length byte, text) zero-padded to this many bytes.
constexpr size_t kPropertyNameBytes = 28;
/// The six properties of a compile module: 'kind', 'name', 'eMNA', 'ePVR', 'eSVR', 'eVER'.
constexpr size_t kCompileModuleListBytes = 10 + 6 * 16 + 4 + kPropertyNameBytes * 2 + 4 + 4 + 4;
constexpr size_t kCompileModuleSectionBytes = 12 + kCompileModuleListBytes;

namespace detail {
template <size_t N>
struct ByteWriter {
  std::array<uint8_t, N> bytes{};
  size_t at = 0;
  constexpr void U8(uint8_t v) { bytes[at++] = v; }
  constexpr void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  constexpr void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  constexpr void Property(FourCC key, uint32_t length) {
    U32(kPropertyVendor);
    U32(key);
    U32(0);
    U32(length);
  }
  constexpr void PascalName(std::string_view name) {
    const size_t start = at;
    U8(static_cast<uint8_t>(name.size()));
    for (char c : name) U8(static_cast<uint8_t>(c));
    at = start + kPropertyNameBytes;
  }
};
}  // namespace detail

/// The section of a compile module named `name` (at most 27 characters), built at compile time.
consteval std::array<uint8_t, kCompileModuleSectionBytes> CompileModuleSection(std::string_view name) {
  if (name.size() >= kPropertyNameBytes) throw "the name does not fit its Pascal string";
  detail::ByteWriter<kCompileModuleSectionBytes> w;
  w.U32(kPropertyResourceType);
  w.U16(kPropertyResourceId);
  w.U16(kPropertyLanguage);
  w.U32(kCompileModuleListBytes);
  w.U16(1);
  w.U32(0);
  w.U32(6);
  w.Property(kKindKey, 4);
  w.U32(kCompileModuleKind);
  w.Property(kNameKey, kPropertyNameBytes);
  w.PascalName(name);
  w.Property(MakeFourCC("eMNA"), kPropertyNameBytes);
  w.PascalName(name);
  w.Property(MakeFourCC("ePVR"), 4);
  w.U16(2);
  w.U16(1);
  w.Property(MakeFourCC("eSVR"), 4);
  w.U32(1);
  w.Property(MakeFourCC("eVER"), 4);
  w.U32(0x00280600);
  if (w.at != kCompileModuleSectionBytes) throw "layout size mismatch";
  return w.bytes;
}

struct Property {
  FourCC vendor = 0;
  FourCC key = 0;
  uint32_t id = 0;
  std::vector<uint8_t> data;  // without the padding
};

struct PropertyList {
  FourCC type = 0;
  uint16_t id = 0;
  uint16_t language = 0;
  uint16_t version = 0;  // the list's leading 16-bit word
  std::vector<Property> properties;

  /// The property of `key`, or null.
  [[nodiscard]] const Property* Find(FourCC key) const;
  /// True when 'kind' is 'CMPM'.
  [[nodiscard]] bool IsCompileModule() const;
  /// The 'name' property's Pascal string as text; empty when there is none.
  [[nodiscard]] std::string Name() const;
};

/// What reading a file's property list found.
struct PropertyListRead {
  enum class Outcome {
    kList,      // the section was found and decoded: `list`
    kNotElf,    // not an ELF file (or not one we read: 64-bit little-endian): passed over
    kNoList,    // an ELF file without the section: passed over
    kDamaged,   // an ELF file whose headers or list run past the file or contradict themselves: `reason`
    kUnreadable // the file could not be opened or read: `reason`
  };
  Outcome outcome = Outcome::kNotElf;
  PropertyList list;
  std::string reason;
};

/// Reads the property list of the file at `path` without loading it. Every offset and length is checked against
/// the file before it is used.
[[nodiscard]] PropertyListRead ReadPropertyList(const std::string& path);

/// Decodes a section's bytes; false with `reason` when they do not hold a whole list.
[[nodiscard]] bool DecodePropertyList(const uint8_t* bytes, size_t size, PropertyList* list, std::string* reason);

/// A four-character code as text ("CMPM"); bytes outside printable ASCII as "\xNN".
[[nodiscard]] std::string FourCCText(FourCC code);

}  // namespace qv::host
