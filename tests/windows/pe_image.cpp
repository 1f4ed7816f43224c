// Bounds-checked reading of a PE32 file's headers, resource tree and imports.
#include "tests/windows/pe_image.h"

#include <algorithm>
#include <stdexcept>

namespace stripband::testing {
namespace {

// Indices into the optional header's data directory array, as laid out by the PE format.
constexpr uint32_t kImportDirectory = 1;
constexpr uint32_t kResourceDirectory = 2;
constexpr uint32_t kDelayImportDirectory = 13;
// A cap on entries visited across the whole resource tree, counted by seen. A directory that
// points back into itself keeps counting, so it also ends at this cap.
constexpr int kMaxResourceEntries = 4096;

// Thrown by every bounds and format check below, and caught only in ParsePeImage, which turns it
// into nullopt plus its message.
struct Damaged : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Holds a reference to the file bytes, so the vector must outlive the Reader. Every read goes
// through Need.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& file) : file_(file) {}

  uint8_t U8(uint64_t at) const {
    Need(at, 1);
    return file_[at];
  }
  // Little-endian: the byte at `at` is the low one. For example, bytes 4D 5A read as 0x5A4D.
  uint16_t U16(uint64_t at) const { return static_cast<uint16_t>(U8(at) | U8(at + 1) << 8); }
  uint32_t U32(uint64_t at) const {
    return static_cast<uint32_t>(U16(at)) | static_cast<uint32_t>(U16(at + 2)) << 16;
  }
  // Need runs first, so the iterator arithmetic below stays inside the vector.
  std::vector<uint8_t> Bytes(uint64_t at, uint64_t size) const {
    Need(at, size);
    return {file_.begin() + static_cast<ptrdiff_t>(at),
            file_.begin() + static_cast<ptrdiff_t>(at + size)};
  }
  // A NUL-terminated string at `at`.
  std::string String(uint64_t at) const {
    std::string s;
    // Each character is read through U8, so a string with no NUL before the end of the file throws
    // Damaged.
    for (uint8_t c; (c = U8(at + s.size())) != 0;) s.push_back(static_cast<char>(c));
    return s;
  }

 private:
  void Need(uint64_t at, uint64_t size) const {
    // Checking at first and then comparing size with file_.size() - at avoids computing at + size,
    // which could overflow. For example, with a 10-byte file, at 8 and size 3: 3 > 2, so it
    // throws.
    if (at > file_.size() || size > file_.size() - at) throw Damaged("read past the end");
  }
  const std::vector<uint8_t>& file_;
};

// Maps relative virtual addresses to file offsets through the section table. It keeps references
// to both the reader and the sections, so they must outlive it.
class Image {
 public:
  Image(const Reader& reader, const std::vector<PeSection>& sections)
      : reader_(reader), sections_(sections) {}

  // The file offset of a relative virtual address.
  uint64_t Offset(uint32_t rva) const {
    for (const PeSection& s : sections_) {
      // The larger of the two sizes is used so that an address past raw_size but inside the
      // section is recognised, and rejected below rather than reported as outside every section.
      const uint32_t extent = std::max(s.virtual_size, s.raw_size);
      // The subtraction form avoids overflow in virtual_address + extent. The first matching
      // section wins.
      if (rva >= s.virtual_address && rva - s.virtual_address < extent) {
        const uint32_t within = rva - s.virtual_address;
        if (within >= s.raw_size) throw Damaged("address in a section's uninitialised part");
        // For example, a section at virtual address 0x2000 with raw_offset 0x400 maps rva 0x2010
        // to offset 0x410.
        return uint64_t{s.raw_offset} + within;
      }
    }
    throw Damaged("address outside every section");
  }
  const Reader& reader() const { return reader_; }

 private:
  const Reader& reader_;
  const std::vector<PeSection>& sections_;
};

// Walks the three levels of the resource tree (type, name, language) below `root`.
void ReadResources(const Image& image, uint32_t root_rva, PeImage* pe) {
  const Reader& r = image.reader();
  const uint64_t root = image.Offset(root_rva);
  // Shared by all three levels, so the cap bounds the whole tree, not one directory.
  int seen = 0;
  const auto entries = [&](uint64_t directory, auto&& visit) {
    // The header's counts of named and id entries sit at offsets 12 and 14. The 8-byte entries
    // begin at offset 16.
    const int count = r.U16(directory + 12) + r.U16(directory + 14);
    for (int i = 0; i < count; ++i) {
      if (++seen > kMaxResourceEntries) throw Damaged("resource tree too large");
      const uint64_t entry = directory + 16 + 8 * static_cast<uint64_t>(i);
      const uint32_t name = r.U32(entry);
      const uint32_t target = r.U32(entry + 4);
      // The high bit marks a string name; such entries get id -1. Otherwise the low 16 bits are
      // the numeric id.
      const int id = (name & 0x80000000u) ? -1 : static_cast<int>(name & 0xFFFF);
      // The high bit marks a subdirectory. The low 31 bits are an offset from the resource root,
      // not an RVA, so they are added to root directly.
      visit(id, (target & 0x80000000u) != 0, root + (target & 0x7FFFFFFFu));
    }
  };
  entries(root, [&](int type, bool type_dir, uint64_t names) {
    if (!type_dir) throw Damaged("resource type without a directory");
    entries(names, [&](int name, bool name_dir, uint64_t languages) {
      if (!name_dir) throw Damaged("resource name without a directory");
      entries(languages, [&](int language, bool language_dir, uint64_t leaf) {
        if (language_dir) throw Damaged("resource language with a directory");
        // A data entry holds an RVA and a size. The RVA, unlike the tree offsets, goes through
        // Offset.
        const uint32_t data_rva = r.U32(leaf);
        const uint32_t size = r.U32(leaf + 4);
        // A repeated type, name and language key overwrites the earlier bytes.
        pe->resources[{type, name, language}] = r.Bytes(image.Offset(data_rva), size);
      });
    });
  });
}

void ReadImports(const Image& image, uint32_t rva, PeImage* pe) {
  const Reader& r = image.reader();
  // Import descriptors are 20 bytes each. The walk ends at one whose lookup, name and address
  // fields are all zero.
  for (uint64_t descriptor = image.Offset(rva);; descriptor += 20) {
    const uint32_t lookup = r.U32(descriptor);
    const uint32_t name = r.U32(descriptor + 12);
    const uint32_t address = r.U32(descriptor + 16);
    if (lookup == 0 && name == 0 && address == 0) break;
    // Bounds the walk when no all-zero descriptor is found within reach.
    if (pe->imports.size() > 256) throw Damaged("import directory without an end");
    PeImport dll{r.String(image.Offset(name)), {}};
    // The lookup table is used when present; otherwise the address table is used.
    for (uint64_t thunk = image.Offset(lookup ? lookup : address);; thunk += 4) {
      const uint32_t value = r.U32(thunk);
      if (value == 0) break;
      if (dll.functions.size() > 65536) throw Damaged("import table without an end");
      if (value & 0x80000000u) {
        // The high bit means import by ordinal. For example, 0x80000005 is recorded as "#5".
        dll.functions.push_back("#" + std::to_string(value & 0xFFFF));
      } else {
        // Otherwise value is an RVA to a 2-byte hint followed by the name.
        dll.functions.push_back(r.String(image.Offset(value) + 2));  // after the hint
      }
    }
    pe->imports.push_back(std::move(dll));
  }
}

}  // namespace

std::optional<PeImage> ParsePeImage(const std::vector<uint8_t>& file, std::string* error) {
  try {
    const Reader r(file);
    if (r.U16(0) != 0x5A4D) throw Damaged("no MZ header");
    // The offset of the PE signature is stored at 0x3C of the MZ header.
    const uint64_t pe_at = r.U32(0x3C);
    if (r.U32(pe_at) != 0x00004550) throw Damaged("no PE signature");
    PeImage pe;
    // The COFF header follows the 4-byte signature.
    const uint64_t coff = pe_at + 4;
    pe.machine = r.U16(coff);
    const int section_count = r.U16(coff + 2);
    const uint16_t optional_size = r.U16(coff + 16);
    pe.characteristics = r.U16(coff + 18);

    const uint64_t optional = coff + 20;
    pe.optional_magic = r.U16(optional);
    // Only PE32 is accepted; the offsets 68, 92 and 96 below follow its optional header layout.
    if (pe.optional_magic != 0x10B) throw Damaged("not a PE32 optional header");
    pe.subsystem = r.U16(optional + 68);
    const uint32_t directory_count = r.U32(optional + 92);
    const auto directory = [&](uint32_t index) -> std::pair<uint32_t, uint32_t> {
      // Indices beyond the declared count give {0,0}, which callers treat as an absent directory.
      if (index >= directory_count) return {0, 0};
      const uint64_t at = optional + 96 + 8 * uint64_t{index};
      return {r.U32(at), r.U32(at + 4)};
    };

    // The section table starts after the optional header's declared size, not a fixed size.
    const uint64_t table = optional + optional_size;
    for (int i = 0; i < section_count; ++i) {
      const uint64_t at = table + 40 * static_cast<uint64_t>(i);
      const std::vector<uint8_t> name = r.Bytes(at, 8);
      PeSection section;
      // Names take up to 8 bytes and stop at the first NUL; a name filling all 8 bytes has no NUL.
      for (uint8_t c : name) {
        if (c == 0) break;
        section.name.push_back(static_cast<char>(c));
      }
      section.virtual_size = r.U32(at + 8);
      section.virtual_address = r.U32(at + 12);
      section.raw_size = r.U32(at + 16);
      section.raw_offset = r.U32(at + 20);
      pe.sections.push_back(section);
    }
    const Image image(r, pe.sections);

    // A directory with size 0 is skipped even when its rva is set.
    if (const auto [rva, size] = directory(kResourceDirectory); size != 0) {
      ReadResources(image, rva, &pe);
    }
    if (const auto [rva, size] = directory(kImportDirectory); size != 0) {
      ReadImports(image, rva, &pe);
    }
    // Only the size of the delay-import directory is recorded; its entries are not read.
    pe.delay_import_size = directory(kDelayImportDirectory).second;
    return pe;
  } catch (const Damaged& damaged) {
    // error may be null, in which case only nullopt reports the failure.
    if (error) *error = damaged.what();
    return std::nullopt;
  }
}

}  // namespace stripband::testing
