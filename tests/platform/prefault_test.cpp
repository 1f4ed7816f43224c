// Fresh memory faulted in for writing before it is written: the whole pages of a block, up to
// the size above which a block is left to fault as it is written.
#include <sys/mman.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "os/memory.h"

namespace stripband::testing {
namespace {

constexpr size_t kLimit = size_t{16} << 20;

// A fresh private mapping, none of it in memory yet, in small pages only.
class FreshPages {
 public:
  explicit FreshPages(size_t pages) : size_(pages * Page()) {
    base_ = static_cast<char*>(
        mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base_ == MAP_FAILED) return;
    // A huge page would bring in the neighbours of a page written.
    madvise(base_, size_, MADV_NOHUGEPAGE);
  }
  ~FreshPages() {
    if (base_ != MAP_FAILED) munmap(base_, size_);
  }
  static size_t Page() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
  bool Made() const { return base_ != MAP_FAILED; }
  char* Base() const { return base_; }

  // Which pages are in memory, in order.
  std::vector<bool> Resident() const {
    std::vector<unsigned char> pages(size_ / Page());
    EXPECT_EQ(mincore(base_, size_, pages.data()), 0);
    std::vector<bool> resident;
    for (unsigned char page : pages) resident.push_back(page & 1);
    return resident;
  }

 private:
  size_t size_;
  char* base_ = static_cast<char*>(MAP_FAILED);
};

bool SystemPrefaults() {
#ifdef MADV_POPULATE_WRITE
  FreshPages probe(1);
  return probe.Made() && madvise(probe.Base(), FreshPages::Page(), MADV_POPULATE_WRITE) == 0;
#else
  return false;
#endif
}

TEST(PrefaultForWrite, FaultsInTheWholePagesOfABlockUpToItsLimit) {
  if (!SystemPrefaults()) GTEST_SKIP() << "this system faults pages in as they are written";
  const size_t page = FreshPages::Page();
  struct Case {
    const char* what;
    size_t offset;  // where the block starts in the mapping
    size_t size;
    size_t first_in, end_in;  // the pages expected in memory: [first_in, end_in)
  };
  const Case cases[] = {
      {"at the limit", 0, kLimit, 0, kLimit / page},
      {"one byte past the limit", 0, kLimit + 1, 0, 0},
      {"from the middle of a page to the middle of another", 1, 3 * page, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshPages pages((c.offset + c.size + page - 1) / page + 1);
    ASSERT_TRUE(pages.Made());
    platform::os::PrefaultForWrite(pages.Base() + c.offset, c.size);
    std::vector<bool> resident = pages.Resident();
    size_t wrong = 0;
    for (size_t i = 0; i < resident.size(); ++i) {
      if (resident[i] != (i >= c.first_in && i < c.end_in)) ++wrong;
    }
    EXPECT_EQ(wrong, 0u) << "of " << resident.size() << " pages";
  }
}

}  // namespace
}  // namespace stripband::testing
