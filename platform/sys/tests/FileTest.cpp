#include "platform/sys/File.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/LastError.h"
#include "platform/sys/ReadWholeFile.h"
#include "platform/sys/RetryAfterSignal.h"
#include "platform/sys/UniqueFd.h"
#include "platform/sys/WinPath.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestRoot.h"

namespace qv::sys {
namespace {

constexpr uint32_t kRW = GENERIC_READ | GENERIC_WRITE;
constexpr uint32_t kShareRW = FILE_SHARE_READ | FILE_SHARE_WRITE;

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string ReadText(const std::string& path) {
  std::string text;
  EXPECT_EQ(0, ReadWholeFile(path, &text)) << path;
  return text;
}

bool Exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

class FileTest : public qv::test::RootedTest {
 protected:
  std::string Path(const std::string& name) const { return m_root.dir() + "/" + name; }
};

TEST_F(FileTest, Dispositions) {
  struct Case {
    const char* name;
    uint32_t disposition;
    bool exists;
    bool opens;
    uint32_t error;        // last error after the call
    const char* content;   // afterwards; null: no file
  };
  const Case cases[] = {
      {"create new, missing", CREATE_NEW, false, true, kErrorSuccess, ""},
      {"create new, there", CREATE_NEW, true, false, kErrorFileExists, "old"},
      {"create always, missing", CREATE_ALWAYS, false, true, kErrorSuccess, ""},
      {"create always, there", CREATE_ALWAYS, true, true, kErrorAlreadyExists, ""},
      {"open existing, missing", OPEN_EXISTING, false, false, kErrorFileNotFound, nullptr},
      {"open existing, there", OPEN_EXISTING, true, true, kErrorSuccess, "old"},
      {"open always, missing", OPEN_ALWAYS, false, true, kErrorSuccess, ""},
      {"open always, there", OPEN_ALWAYS, true, true, kErrorAlreadyExists, "old"},
      {"truncate existing, missing", TRUNCATE_EXISTING, false, false, kErrorFileNotFound, nullptr},
      {"truncate existing, there", TRUNCATE_EXISTING, true, true, kErrorSuccess, ""},
      {"no such disposition", 0, true, false, kErrorInvalidParameter, "old"},
      {"no such disposition either", 6, true, false, kErrorInvalidParameter, "old"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Path("f" + std::to_string(n++));
    if (c.exists) WriteText(path, "old");
    SetLastError(12345);
    FileHandle h = CreateFileA(path.c_str(), kRW, FILE_SHARE_READ, c.disposition, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(c.opens, h != kInvalidHandleValue);
    EXPECT_EQ(c.error, GetLastError());
    if (h != kInvalidHandleValue) {
      EXPECT_TRUE(CloseHandle(h));
    }
    EXPECT_EQ(c.content != nullptr, Exists(path));
    if (c.content) {
      EXPECT_EQ(c.content, ReadText(path));
    }
  }
}

TEST_F(FileTest, OpenFailuresNameTheirCause) {
  ::mkdir(Path("dir").c_str(), 0700);
  struct Case {
    std::string name;
    uint32_t access;
    uint32_t disposition;
    uint32_t error;
  };
  const Case cases[] = {
      {Path("nodir/x"), kRW, CREATE_ALWAYS, kErrorPathNotFound},
      {Path("nodir/x"), GENERIC_READ, OPEN_EXISTING, kErrorPathNotFound},
      {Path("dir"), GENERIC_READ, OPEN_EXISTING, kErrorAccessDenied},
      {Path("dir"), kRW, OPEN_ALWAYS, kErrorAccessDenied},
      {Path("x"), GENERIC_READ, TRUNCATE_EXISTING, kErrorInvalidParameter},
      {"", GENERIC_READ, OPEN_EXISTING, kErrorPathNotFound},
      {"\\\\.\\QvMpg0", kRW, OPEN_EXISTING, kErrorFileNotFound},
      {"\\\\.\\pipe\\..", GENERIC_WRITE, OPEN_EXISTING, kErrorInvalidName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kInvalidHandleValue, CreateFileA(c.name.c_str(), c.access, 0, c.disposition, 0));
    EXPECT_EQ(c.error, GetLastError());
  }
}

TEST_F(FileTest, DriveNamesOpenUnderTheRoot) {
  FileHandle h = CreateFileA("c:\\temp\\out.m2v", kRW, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(kInvalidHandleValue, h);
  uint32_t done = 0;
  EXPECT_TRUE(WriteFile(h, "mpeg", 4, &done));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ("mpeg", ReadText(m_root.root() + "/drives/c/temp/out.m2v"));
}

TEST_F(FileTest, ReadWriteAndAccessRights) {
  std::string path = Path("rw");
  FileHandle h = CreateFileA(path.c_str(), kRW, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(kInvalidHandleValue, h);
  uint32_t done = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &done));
  EXPECT_EQ(11u, done);
  EXPECT_EQ(0u, SetFilePointer(h, 0, nullptr, FILE_BEGIN));
  char buf[32] = {};
  ASSERT_TRUE(ReadFile(h, buf, 5, &done));
  EXPECT_EQ(5u, done);
  EXPECT_EQ("hello", std::string(buf, 5));
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &done)) << "a short read at the end is no failure";
  EXPECT_EQ(" world", std::string(buf, done));
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &done));
  EXPECT_EQ(0u, done) << "at the end of the file";
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(CloseHandle(h));

  FileHandle ro = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  ASSERT_NE(kInvalidHandleValue, ro);
  EXPECT_FALSE(WriteFile(ro, "x", 1, &done));
  EXPECT_EQ(kErrorAccessDenied, GetLastError());
  EXPECT_FALSE(SetEndOfFile(ro));
  EXPECT_EQ(kErrorAccessDenied, GetLastError());
  EXPECT_FALSE(FlushFileBuffers(ro));
  EXPECT_EQ(kErrorAccessDenied, GetLastError());
  EXPECT_TRUE(CloseHandle(ro));

  FileHandle wo = CreateFileA(path.c_str(), GENERIC_WRITE, 0, OPEN_EXISTING, 0);
  ASSERT_NE(kInvalidHandleValue, wo);
  EXPECT_FALSE(ReadFile(wo, buf, 1, &done));
  EXPECT_EQ(kErrorAccessDenied, GetLastError());
  EXPECT_TRUE(CloseHandle(wo));
  EXPECT_EQ("hello world", ReadText(path));
}

TEST_F(FileTest, AppendOnlyWritersNeverOverwriteEachOther) {
  std::string path = Path("log");
  const uint32_t access = GENERIC_READ | FILE_APPEND_DATA;
  FileHandle a = CreateFileA(path.c_str(), access, kShareRW, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  FileHandle b = CreateFileA(path.c_str(), access, kShareRW, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(kInvalidHandleValue, a);
  ASSERT_NE(kInvalidHandleValue, b);
  uint32_t done = 0;
  EXPECT_TRUE(WriteFile(a, "one ", 4, &done));
  EXPECT_TRUE(WriteFile(b, "two ", 4, &done)) << "b's position is still 0";
  ASSERT_TRUE(SetFilePointerEx(a, 0, nullptr, FILE_BEGIN));
  EXPECT_TRUE(WriteFile(a, "three", 5, &done));
  EXPECT_TRUE(CloseHandle(a));
  EXPECT_TRUE(CloseHandle(b));
  EXPECT_EQ("one two three", ReadText(path));
}

TEST_F(FileTest, ClosedAndUnknownHandlesAreRefused) {
  FileHandle h = CreateFileA(Path("x").c_str(), kRW, 0, CREATE_ALWAYS, 0);
  ASSERT_NE(kInvalidHandleValue, h);
  ASSERT_TRUE(CloseHandle(h));
  for (FileHandle bad : {h, kInvalidHandleValue, FileHandle{0}}) {
    SCOPED_TRACE(bad);
    char c = 0;
    uint32_t done = 7;
    int64_t v = 0;
    EXPECT_FALSE(ReadFile(bad, &c, 1, &done));
    EXPECT_EQ(kErrorInvalidHandle, GetLastError());
    EXPECT_EQ(0u, done);
    EXPECT_FALSE(WriteFile(bad, &c, 1, &done));
    EXPECT_EQ(kErrorInvalidHandle, GetLastError());
    EXPECT_EQ(kInvalidSetFilePointer, SetFilePointer(bad, 0, nullptr, FILE_CURRENT));
    EXPECT_EQ(kErrorInvalidHandle, GetLastError());
    EXPECT_EQ(kInvalidFileSize, GetFileSize(bad, nullptr));
    EXPECT_EQ(kErrorInvalidHandle, GetLastError());
    EXPECT_FALSE(GetFileSizeEx(bad, &v));
    EXPECT_FALSE(SetEndOfFile(bad));
    EXPECT_FALSE(FlushFileBuffers(bad));
    EXPECT_FALSE(CloseHandle(bad));
    EXPECT_EQ(kErrorInvalidHandle, GetLastError());
  }
}

// A sparse file just over 4 GiB: its size and the positions near its end have a low word of all ones, which is
// also the failure value, so only the last error tells them apart.
TEST_F(FileTest, PositionsAndSizesBeyondFourGiB) {
  std::string path = Path("big");
  FileHandle h = CreateFileA(path.c_str(), kRW, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(kInvalidHandleValue, h);
  const int64_t kSize = 0x1FFFFFFFFll;
  int64_t pos = 0;
  ASSERT_TRUE(SetFilePointerEx(h, kSize, &pos, FILE_BEGIN));
  EXPECT_EQ(kSize, pos);
  ASSERT_TRUE(SetEndOfFile(h));

  SetLastError(12345);
  uint32_t high = 0;
  EXPECT_EQ(0xFFFFFFFFu, GetFileSize(h, &high));
  EXPECT_EQ(1u, high);
  EXPECT_EQ(kErrorSuccess, GetLastError()) << "a valid size whose low word is all ones";
  int64_t size = 0;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(kSize, size);

  struct Case {
    const char* name;
    int32_t low;
    bool withHigh;
    int32_t high;
    uint32_t method;
    uint32_t result;       // low word returned
    int32_t newHigh;
    uint32_t error;
    int64_t posAfter;      // where the file is afterwards
  };
  const Case cases[] = {
      {"tell at the end", 0, true, 0, FILE_CURRENT, 0xFFFFFFFFu, 1, kErrorSuccess, kSize},
      {"begin 10", 10, false, 0, FILE_BEGIN, 10, 0, kErrorSuccess, 10},
      {"back 4", -4, false, 0, FILE_CURRENT, 6, 0, kErrorSuccess, 6},
      {"end minus one", -1, true, -1, FILE_END, 0xFFFFFFFEu, 1, kErrorSuccess, kSize - 1},
      {"low word all ones", -1, true, 0, FILE_BEGIN, 0xFFFFFFFFu, 0, kErrorSuccess, 0xFFFFFFFFll},
      {"before the start", -1, false, 0, FILE_BEGIN, kInvalidSetFilePointer, 0, kErrorNegativeSeek, 0xFFFFFFFFll},
      {"far before the start", 0, true, -2, FILE_END, kInvalidSetFilePointer, -2, kErrorNegativeSeek, 0xFFFFFFFFll},
      {"beyond 32 bits without a high word", 0, false, 0, FILE_END, kInvalidSetFilePointer, 0,
       kErrorInvalidParameter, 0xFFFFFFFFll},
      {"no such method", 0, false, 0, 3, kInvalidSetFilePointer, 0, kErrorInvalidParameter, 0xFFFFFFFFll},
      {"64-bit distance", 2, true, 1, FILE_BEGIN, 2, 1, kErrorSuccess, 0x100000002ll},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(12345);
    int32_t hi = c.high;
    EXPECT_EQ(c.result, SetFilePointer(h, c.low, c.withHigh ? &hi : nullptr, c.method));
    EXPECT_EQ(c.error, GetLastError());
    if (c.withHigh) {
      EXPECT_EQ(c.newHigh, hi);
    }
    ASSERT_TRUE(SetFilePointerEx(h, 0, &pos, FILE_CURRENT));
    EXPECT_EQ(c.posAfter, pos);
  }

  // A byte beyond the end extends the file; reading it back finds it there.
  ASSERT_TRUE(SetFilePointerEx(h, 0, &pos, FILE_END));
  uint32_t done = 0;
  ASSERT_TRUE(WriteFile(h, "Z", 1, &done));
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(kSize + 1, size);
  ASSERT_TRUE(SetFilePointerEx(h, kSize, nullptr, FILE_BEGIN));
  char c = 0;
  ASSERT_TRUE(ReadFile(h, &c, 1, &done));
  EXPECT_EQ('Z', c);

  // Cutting back.
  ASSERT_TRUE(SetFilePointerEx(h, 100, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(100u, GetFileSize(h, &high));
  EXPECT_EQ(0u, high);
  EXPECT_TRUE(CloseHandle(h));
}

TEST_F(FileTest, ShareModesWithinTheProcess) {
  std::string path = Path("shared");
  WriteText(path, "keep");
  struct Case {
    const char* name;
    uint32_t firstAccess, firstShare, secondAccess, secondShare;
    bool secondOpens;
  };
  const Case cases[] = {
      {"readers sharing reading", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
      {"writer not shared for writing", GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, kShareRW, false},
      {"reader sharing with a writer", GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, kShareRW, true},
      {"reader not letting the writer write", GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},
      {"not shared at all", kRW, 0, GENERIC_READ, kShareRW, false},
      {"second not sharing", GENERIC_READ, kShareRW, GENERIC_READ, 0, false},
      {"all shared", kRW, kShareRW, kRW, kShareRW, true},
      {"query handle takes no part", 0, 0, kRW, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileHandle a = CreateFileA(path.c_str(), c.firstAccess, c.firstShare, OPEN_EXISTING, 0);
    ASSERT_NE(kInvalidHandleValue, a);
    FileHandle b = CreateFileA(path.c_str(), c.secondAccess, c.secondShare, OPEN_EXISTING, 0);
    EXPECT_EQ(c.secondOpens, b != kInvalidHandleValue);
    if (b == kInvalidHandleValue) {
      EXPECT_EQ(kErrorSharingViolation, GetLastError());
    } else {
      EXPECT_TRUE(CloseHandle(b));
    }
    EXPECT_TRUE(CloseHandle(a));
  }

  // A refused CREATE_ALWAYS leaves the file as it was; after the close it succeeds.
  FileHandle a = CreateFileA(path.c_str(), kRW, 0, OPEN_EXISTING, 0);
  ASSERT_NE(kInvalidHandleValue, a);
  EXPECT_EQ(kInvalidHandleValue, CreateFileA(path.c_str(), kRW, kShareRW, CREATE_ALWAYS, 0));
  EXPECT_EQ(kErrorSharingViolation, GetLastError());
  EXPECT_EQ("keep", ReadText(path));
  EXPECT_TRUE(CloseHandle(a));
  FileHandle b = CreateFileA(path.c_str(), kRW, kShareRW, CREATE_ALWAYS, 0);
  EXPECT_NE(kInvalidHandleValue, b);
  EXPECT_TRUE(CloseHandle(b));
  EXPECT_EQ("", ReadText(path));
}

// Child role: open the file named by QV_TEST_FILE and exit with the last error (0 when it opened).
TEST(FileCrossProcessTest, NotSharedHoldsAgainstOtherProcesses) {
  if (qv::test::ChildRole() == "share") {
    FileHandle h = CreateFileA(std::getenv("QV_TEST_FILE"), GENERIC_READ, kShareRW, OPEN_EXISTING, 0);
    ::_exit(h == kInvalidHandleValue ? static_cast<int>(GetLastError()) : 0);
  }
  qv::test::TempRoot root;
  std::string path = root.dir() + "/held";
  WriteText(path, "x");
  ::setenv("QV_TEST_FILE", path.c_str(), 1);
  auto runChild = [] {
    qv::test::ChildProcess child("FileCrossProcessTest.NotSharedHoldsAgainstOtherProcesses", "share");
    return child.started() ? child.Wait() : -1;
  };
  FileHandle h = CreateFileA(path.c_str(), kRW, 0, OPEN_EXISTING, 0);
  ASSERT_NE(kInvalidHandleValue, h);
  EXPECT_EQ(static_cast<int>(kErrorSharingViolation), runChild());
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(0, runChild());
}

TEST_F(FileTest, DeleteAndExistence) {
  std::string file = Path("f");
  WriteText(file, "x");
  ::mkdir(Path("dir").c_str(), 0700);
  struct ExistCase {
    std::string name;
    bool found;
    uint32_t error;
  };
  const ExistCase exist[] = {
      {file, true, kErrorSuccess},
      {Path("dir"), true, kErrorSuccess},
      {"c:\\temp", true, kErrorSuccess},
      {Path("missing"), false, kErrorFileNotFound},
      {Path("nodir/missing"), false, kErrorPathNotFound},
  };
  for (const auto& c : exist) {
    SCOPED_TRACE(c.name);
    uint32_t err = 12345;
    EXPECT_EQ(c.found, FileExists(c.name.c_str(), &err));
    EXPECT_EQ(c.error, err);
    EXPECT_EQ(c.error, GetLastError());
  }

  struct DeleteCase {
    std::string name;
    uint32_t error;
  };
  const DeleteCase refused[] = {
      {Path("missing"), kErrorFileNotFound},
      {Path("nodir/missing"), kErrorPathNotFound},
      {Path("dir"), kErrorAccessDenied},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DeleteFileA(c.name.c_str()));
    EXPECT_EQ(c.error, GetLastError());
  }

  FileHandle h = CreateFileA(file.c_str(), GENERIC_READ, kShareRW, OPEN_EXISTING, 0);
  ASSERT_NE(kInvalidHandleValue, h);
  EXPECT_FALSE(DeleteFileA(file.c_str())) << "open without FILE_SHARE_DELETE";
  EXPECT_EQ(kErrorSharingViolation, GetLastError());
  EXPECT_TRUE(CloseHandle(h));
  h = CreateFileA(file.c_str(), GENERIC_READ, kShareRW | FILE_SHARE_DELETE, OPEN_EXISTING, 0);
  ASSERT_NE(kInvalidHandleValue, h);
  EXPECT_TRUE(DeleteFileA(file.c_str()));
  EXPECT_TRUE(CloseHandle(h));
  uint32_t err = 0;
  EXPECT_FALSE(FileExists(file.c_str(), &err));
  EXPECT_EQ(kErrorFileNotFound, err);
}

TEST_F(FileTest, DiskFreeSpace) {
  uint64_t avail = 0, total = 0, free = 0;
  ASSERT_TRUE(GetDiskFreeSpaceExA("c:", &avail, &total, &free));
  EXPECT_GT(total, 0u);
  EXPECT_LE(free, total);
  EXPECT_LE(avail, free);
  EXPECT_TRUE(GetDiskFreeSpaceExA(Path("").c_str(), nullptr, &total, nullptr));
  EXPECT_FALSE(GetDiskFreeSpaceExA(Path("nodir").c_str(), &avail, nullptr, nullptr));
  EXPECT_EQ(kErrorPathNotFound, GetLastError());
}

// ---- named pipes ----

class PipeTest : public FileTest {
 protected:
  static constexpr const char* kName = "\\\\.\\pipe\\QvTestPipe";
  // The reading end, opened without waiting for a writer (a server whose instance waits for its client).
  UniqueFd OpenReader() {
    EXPECT_TRUE(CreateNamedPipeFifo(kName));
    UniqueFd fd(::open(ToNativePath(kName).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd) ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
  }
  static FileHandle OpenWriter() {
    return CreateFileA(kName, GENERIC_WRITE, 0, OPEN_EXISTING, FILE_FLAG_OVERLAPPED);
  }
};

TEST_F(PipeTest, OpenFailsAtOnceWithoutAServer) {
  EXPECT_EQ(kInvalidHandleValue, OpenWriter());
  EXPECT_EQ(kErrorFileNotFound, GetLastError()) << "no pipe of that name";
  ASSERT_TRUE(CreateNamedPipeFifo(kName));
  ASSERT_TRUE(CreateNamedPipeFifo(kName)) << "an existing pipe is fine";
  EXPECT_EQ(kInvalidHandleValue, OpenWriter()) << "nobody reads: no waiting";
  EXPECT_EQ(kErrorPipeBusy, GetLastError());
  EXPECT_FALSE(CreateNamedPipeFifo("\\\\.\\pipe\\a/b"));
  EXPECT_EQ(kErrorInvalidName, GetLastError());
  EXPECT_FALSE(CreateNamedPipeFifo("c:\\temp\\pipe"));
  EXPECT_EQ(kErrorInvalidName, GetLastError());
}

TEST_F(PipeTest, BytesPassToTheReader) {
  UniqueFd rfd = OpenReader();
  ASSERT_TRUE(rfd);
  // The writer connects first: a FIFO that never had a writer reads as ended.
  FileHandle h = OpenWriter();
  ASSERT_NE(kInvalidHandleValue, h);
  std::string received;
  // More than the pipe holds, so the writer blocks until the reader drains it.
  std::thread reader([&] {
    char buf[65536];
    ssize_t n;
    while ((n = RetryAfterSignal(-1, ::read, rfd.Get(), buf, sizeof buf)) > 0) {
      received.append(buf, static_cast<size_t>(n));
    }
  });
  std::string sent;
  for (int i = 0; sent.size() < (1u << 20); ++i) sent += "block " + std::to_string(i) + ";";
  uint32_t done = 0;
  for (size_t off = 0; off < sent.size(); off += 50000) {
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(50000, sent.size() - off));
    // No ASSERT here: the reader thread must still be joined.
    EXPECT_TRUE(WriteFile(h, sent.data() + off, n, &done));
    EXPECT_EQ(n, done);
  }
  int64_t size = -1;
  EXPECT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(0, size);
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(CloseHandle(h));
  reader.join();
  (void)rfd.Close();
  EXPECT_EQ(sent, received);
}

TEST_F(PipeTest, ReaderGoneGivesNoDataAndNoSignal) {
  UniqueFd rfd = OpenReader();
  ASSERT_TRUE(rfd);
  FileHandle h = OpenWriter();
  ASSERT_NE(kInvalidHandleValue, h);
  uint32_t done = 0;
  ASSERT_TRUE(WriteFile(h, "abc", 3, &done));
  (void)rfd.Close();
  EXPECT_FALSE(WriteFile(h, "def", 3, &done));
  EXPECT_EQ(kErrorNoData, GetLastError());
  EXPECT_EQ(0u, done);
  // Still alive; no SIGPIPE left pending, and the thread's mask is as it was.
  sigset_t pending, mask;
  sigpending(&pending);
  EXPECT_EQ(0, sigismember(&pending, SIGPIPE));
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  EXPECT_EQ(0, sigismember(&mask, SIGPIPE));
  EXPECT_TRUE(CloseHandle(h));
}

TEST_F(PipeTest, ReadingClientSeesTheWriterGo) {
  ASSERT_TRUE(CreateNamedPipeFifo(kName));
  FileHandle h = CreateFileA(kName, GENERIC_READ, 0, OPEN_EXISTING, 0);
  ASSERT_NE(kInvalidHandleValue, h);
  UniqueFd wfd(::open(ToNativePath(kName).c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(wfd);
  ASSERT_EQ(2, ::write(wfd.Get(), "hi", 2));
  char buf[8];
  uint32_t done = 0;
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &done));
  EXPECT_EQ("hi", std::string(buf, done));
  (void)wfd.Close();
  EXPECT_FALSE(ReadFile(h, buf, sizeof buf, &done));
  EXPECT_EQ(kErrorBrokenPipe, GetLastError());
  EXPECT_FALSE(WriteFile(h, "x", 1, &done));
  EXPECT_EQ(kErrorAccessDenied, GetLastError());
  EXPECT_TRUE(CloseHandle(h));
}

TEST_F(PipeTest, AReadWriteClientWritesToTheServer) {
  ASSERT_TRUE(CreateNamedPipeFifo(kName));
  UniqueFd server(::open(ToNativePath(kName).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(server);
  // The disposition of a new output file, as a program that does not tell pipes from files opens them.
  FileHandle h = CreateFileA(kName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, 0);
  ASSERT_NE(kInvalidHandleValue, h);
  uint32_t done = 0;
  ASSERT_TRUE(WriteFile(h, "hi", 2, &done));
  char buf[8];
  EXPECT_EQ(2, ::read(server.Get(), buf, sizeof buf));
  EXPECT_EQ("hi", std::string(buf, 2));
  EXPECT_FALSE(ReadFile(h, buf, sizeof buf, &done));
  EXPECT_EQ(kErrorAccessDenied, GetLastError());
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(0, ::read(server.Get(), buf, sizeof buf)) << "the client has gone";
}

}  // namespace
}  // namespace qv::sys
