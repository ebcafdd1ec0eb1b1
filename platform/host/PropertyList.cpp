/*
 * Finds a plug-in's property list by walking the ELF structures of the file on disk, so no plug-in
 * code runs. ReadPropertyList goes from the file header to the section headers, the name table and
 * the named section, then hands that section's bytes to DecodePropertyList, whose result Find,
 * IsCompileModule and Name query. Offsets taken from the file pass Within before ReadAt uses them.
 */
#include "platform/host/PropertyList.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sys/RetryAfterSignal.h"
#include "platform/sys/UniqueFd.h"

namespace qv::host {
namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) { return static_cast<uint32_t>(Le16(p)) | (static_cast<uint32_t>(Le16(p + 2)) << 16); }

// True when [offset, offset + length) lies within a file of `size` bytes, without overflow.
bool Within(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// Reads exactly `length` bytes at `offset`; false on a short read or an error.
bool ReadAt(int fd, uint64_t offset, void* buffer, size_t length) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (length > 0) {
    // pread may return fewer bytes than asked, so the loop continues where it stopped; 0 means the
    // file ended early and counts as failure.
    const ssize_t n = sys::RetryAfterSignal(-1, ::pread, fd, out, length, static_cast<off_t>(offset));
    if (n <= 0) return false;
    out += n;
    offset += static_cast<uint64_t>(n);
    length -= static_cast<size_t>(n);
  }
  return true;
}

PropertyListRead Damaged(std::string reason) {
  PropertyListRead r;
  r.outcome = PropertyListRead::Outcome::kDamaged;
  r.reason = std::move(reason);
  return r;
}

}  // namespace

const Property* PropertyList::Find(FourCC key) const {
  for (const auto& p : properties) {
    if (p.key == key) return &p;
  }
  return nullptr;
}

bool PropertyList::IsCompileModule() const {
  const Property* kind = Find(kKindKey);
  // The size test comes first because Le32 reads four bytes whatever the data holds.
  return kind && kind->data.size() == 4 && Le32(kind->data.data()) == kCompileModuleKind;
}

std::string PropertyList::Name() const {
  const Property* name = Find(kNameKey);
  if (!name || name->data.empty()) return {};
  // The length byte is capped by the bytes behind it: in a 28-byte property, a first byte of 200
  // gives 27 characters.
  const size_t length = std::min<size_t>(name->data[0], name->data.size() - 1);
  return std::string(reinterpret_cast<const char*>(name->data.data()) + 1, length);
}

std::string FourCCText(FourCC code) {
  std::string text;
  // Takes the highest byte first, so 0x434D504D becomes "CMPM".
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<uint8_t>(code >> shift);
    if (c >= 0x20 && c < 0x7F) {
      text += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    }
  }
  return text;
}

bool DecodePropertyList(const uint8_t* bytes, size_t size, PropertyList* list, std::string* reason) {
  *list = PropertyList{};
  if (size < 12) {
    *reason = "property list header is cut short";
    return false;
  }
  list->type = Le32(bytes);
  list->id = Le16(bytes + 4);
  list->language = Le16(bytes + 6);
  const uint32_t length = Le32(bytes + 8);
  // The length excludes the 12-byte header: a section of 52 bytes admits a length of 40 but not
  // 41. Bytes after the list are ignored.
  if (!Within(12, length, size)) {
    *reason = "property list length " + std::to_string(length) + " runs past its section";
    return false;
  }
  const uint8_t* p = bytes + 12;
  const uint8_t* end = p + length;
  if (length < 10) {
    *reason = "property list is cut short";
    return false;
  }
  list->version = Le16(p);
  const uint32_t count = Le32(p + 6);
  p += 10;
  for (uint32_t i = 0; i < count; ++i) {
    // An overstated count ends here: with six properties and a count of 7, i = 6 finds no bytes
    // left. The properties decoded before that stay in *list.
    if (end - p < 16) {
      *reason = "property " + std::to_string(i) + " of " + std::to_string(count) + " runs past the list";
      return false;
    }
    Property property;
    property.vendor = Le32(p);
    property.key = Le32(p + 4);
    property.id = Le32(p + 8);
    const uint32_t dataLength = Le32(p + 12);
    p += 16;
    // Widened to 64 bits before rounding: in 32 bits a length of 0xFFFFFFFD plus 3 would wrap to 0
    // and pass the check below. A length of 5 takes up 8 bytes, of which the first 5 are kept.
    const uint64_t padded = (static_cast<uint64_t>(dataLength) + 3) / 4 * 4;
    if (static_cast<uint64_t>(end - p) < padded) {
      *reason = "property '" + FourCCText(property.key) + "' data runs past the list";
      return false;
    }
    property.data.assign(p, p + dataLength);
    p += padded;
    list->properties.push_back(std::move(property));
  }
  return true;
}

PropertyListRead ReadPropertyList(const std::string& path) {
  PropertyListRead result;
  sys::UniqueFd fd(sys::RetryAfterSignal(-1, [&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
  struct stat st {};
  // fstat is skipped when open failed, so errno belongs to the call that failed.
  if (!fd || ::fstat(fd.Get(), &st) != 0) {
    result.outcome = PropertyListRead::Outcome::kUnreadable;
    result.reason = std::strerror(errno);
    return result;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  Elf64_Ehdr eh{};
  if (size < EI_NIDENT || !ReadAt(fd.Get(), 0, eh.e_ident, EI_NIDENT) ||
      std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) {
    return result;  // not ELF
  }
  // The identification bytes read the same for every class and byte order, so they are judged
  // before the rest is read as an Elf64_Ehdr.
  if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB) return result;
  if (size < sizeof eh || !ReadAt(fd.Get(), 0, &eh, sizeof eh)) return Damaged("ELF header is cut short");
  if (eh.e_shoff == 0 || eh.e_shnum == 0) {
    result.outcome = PropertyListRead::Outcome::kNoList;
    return result;
  }
  // The table is read straight into an array of Elf64_Shdr, so its entries must have exactly that
  // size.
  if (eh.e_shentsize != sizeof(Elf64_Shdr)) return Damaged("section header size is not that of ELF64");
  const uint64_t tableBytes = static_cast<uint64_t>(eh.e_shnum) * sizeof(Elf64_Shdr);
  if (!Within(eh.e_shoff, tableBytes, size)) return Damaged("section headers run past the end of the file");
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  if (!ReadAt(fd.Get(), eh.e_shoff, sections.data(), tableBytes)) return Damaged("section headers cannot be read");
  if (eh.e_shstrndx >= eh.e_shnum) return Damaged("section name table index is out of range");
  const Elf64_Shdr& names = sections[eh.e_shstrndx];
  // A SHT_NOBITS section occupies no file space, so its offset and size describe nothing that
  // could be read.
  if (names.sh_type == SHT_NOBITS || !Within(names.sh_offset, names.sh_size, size)) {
    return Damaged("section name table runs past the end of the file");
  }
  std::vector<char> nameTable(names.sh_size);
  if (!ReadAt(fd.Get(), names.sh_offset, nameTable.data(), nameTable.size())) {
    return Damaged("section name table cannot be read");
  }
  const std::string_view wanted = kPropertySection;
  for (const Elf64_Shdr& s : sections) {
    if (s.sh_name >= nameTable.size()) return Damaged("a section name lies outside the name table");
    const char* name = nameTable.data() + s.sh_name;
    const size_t room = nameTable.size() - s.sh_name;
    // A name without a terminating zero inside the table is passed over; testing that first keeps
    // the comparison from reading beyond the table.
    if (strnlen(name, room) == room || wanted != name) continue;
    if (s.sh_type == SHT_NOBITS) return Damaged("the property list section holds no bytes in the file");
    if (!Within(s.sh_offset, s.sh_size, size)) return Damaged("the property list section runs past the end of the file");
    std::vector<uint8_t> bytes(s.sh_size);
    if (!ReadAt(fd.Get(), s.sh_offset, bytes.data(), bytes.size())) return Damaged("the property list cannot be read");
    std::string reason;
    // Damaged builds a new result, so a partly decoded list does not reach the caller.
    if (!DecodePropertyList(bytes.data(), bytes.size(), &result.list, &reason)) return Damaged(reason);
    result.outcome = PropertyListRead::Outcome::kList;
    return result;
  }
  result.outcome = PropertyListRead::Outcome::kNoList;
  return result;
}

}  // namespace qv::host
