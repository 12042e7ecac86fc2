/*
 * Writes numbered reports named crash-<number>.txt into a folder given by its descriptor, and
 * deletes the oldest-numbered ones. It works with stack and static buffers, system calls and errno
 * values in place of heap memory and exceptions. Text is built through a bounded writer that cuts
 * off what does not fit. The parser defines which names count as reports, and pruning touches no
 * others. The directory buffer and the list of kept names are static, so two prunings must not run
 * at the same time.
 */
#include "platform/report_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#ifndef RENAME_NOREPLACE
// The kernel's value, for C library headers that do not define the name.
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace platform {
namespace {

// Appends text to a bounded buffer.
struct Out {
  char* data;
  std::size_t capacity;
  std::size_t size = 0;

  void put(char c) noexcept {
    // What does not fit is dropped silently, so `size` never exceeds `capacity`. No terminator is
    // added; callers that need one reserve a byte for it.
    if (size < capacity) data[size++] = c;
  }
  void put(const char* text, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) put(text[i]);
  }
  // Collects the digits lowest first and then emits them backwards. With min_digits 2, 7 becomes
  // "07"; 0 still gives one digit because the loop body runs before the test. The largest 64-bit
  // value has 20 digits, and min_digits must not exceed the array's 24.
  void put_unsigned(std::uint64_t value, int min_digits = 1) noexcept {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n < min_digits) digits[n++] = '0';
    while (n > 0) put(digits[--n]);
  }
};

// Days since 1970-01-01 to a civil date (the usual era-based rule).
void civil_from_days(std::int64_t days, std::int64_t* year, unsigned* month, unsigned* day) noexcept {
  // Moves day zero to 0000-03-01, so that a leap day falls at the end of its counted year. Day 0
  // becomes 719468, which gives era 4, doe 135080, yoe 369, doy 306 and mp 10, and so 1970-01-01.
  days += 719468;
  // An era is 400 years, or 146097 days. Division truncates toward zero, so negative days are
  // shifted first to round down.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Counts months from March as 0, so 10 and 11 are January and February, which belong to the next
  // civil year.
  const unsigned mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<std::int64_t>(yoe) + era * 400 + (*month <= 2 ? 1 : 0);
}

// The name is kept by length and is not necessarily zero-terminated.
struct NameKey {
  std::uint64_t number = 0;
  char name[256] = {};
  std::size_t length = 0;
};

// Orders reports: number first, then name bytes.
int compare(std::uint64_t a_number, const char* a_name, std::size_t a_len, const NameKey& b) noexcept {
  // Comparing numbers first puts crash-9.txt before crash-10.txt, which byte order would not. The
  // name decides only between spellings of one number, such as crash-7.txt and crash-07.txt.
  if (a_number != b.number) return a_number < b.number ? -1 : 1;
  std::size_t n = a_len < b.length ? a_len : b.length;
  int c = std::memcmp(a_name, b.name, n);
  if (c != 0) return c;
  if (a_len == b.length) return 0;
  return a_len < b.length ? -1 : 1;
}

// The record layout that getdents64 fills in. Records vary in size, so the next one is found
// through d_reclen and not through sizeof.
struct LinuxDirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// Calls `visit(name, length, number)` for every report name in the folder.
template <class Visit>
void for_each_report(int dir_fd, Visit&& visit) noexcept {
  // Shared by all calls, so a visitor must not start another walk, and the name it gets is valid
  // only during the visit.
  alignas(8) static char buffer[8192];
  // Rewinds the descriptor, since an earlier walk leaves it at the end; the second pass of
  // prune_reports depends on this.
  if (::lseek(dir_fd, 0, SEEK_SET) < 0) return;
  for (;;) {
    long n = ::syscall(SYS_getdents64, dir_fd, buffer, sizeof buffer);
    // The end of the folder and a read error both end the walk, and the caller is not told which
    // it was.
    if (n <= 0) return;
    for (long offset = 0; offset < n;) {
      auto* entry = reinterpret_cast<LinuxDirent64*>(buffer + offset);
      offset += entry->d_reclen;
      std::size_t length = std::strlen(entry->d_name);
      std::uint64_t number = 0;
      if (parse_report_name(entry->d_name, length, &number)) visit(entry->d_name, length, number);
    }
  }
}

// Continues after short writes and interruptions; returns 0 or an errno value.
int write_all(int fd, const char* bytes, std::size_t size) noexcept {
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that makes no progress is reported as an error, as retrying it could loop forever.
    if (n == 0) return EIO;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

// For 90061 this writes "1970-01-02 01:01:01 UTC (unix 90061)". Negative times are shown as 0. The
// result is the number of bytes written, without a terminator, and is cut at the capacity.
std::size_t format_report_time(std::int64_t seconds, char* out, std::size_t capacity) noexcept {
  if (seconds < 0) seconds = 0;
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  civil_from_days(days, &year, &month, &day);
  Out o{out, capacity};
  o.put_unsigned(static_cast<std::uint64_t>(year), 4);
  o.put('-');
  o.put_unsigned(month, 2);
  o.put('-');
  o.put_unsigned(day, 2);
  o.put(' ');
  o.put_unsigned(static_cast<std::uint64_t>(rest / 3600), 2);
  o.put(':');
  o.put_unsigned(static_cast<std::uint64_t>(rest / 60 % 60), 2);
  o.put(':');
  o.put_unsigned(static_cast<std::uint64_t>(rest % 60), 2);
  o.put(" UTC (unix ", 11);
  o.put_unsigned(static_cast<std::uint64_t>(seconds));
  o.put(')');
  return o.size;
}

// Accepts "crash-", an optional plus sign, at least one digit and ".txt". crash-7.txt,
// crash-007.txt and crash-+7.txt all give 7. `number` is set only on success.
bool parse_report_name(const char* name, std::size_t length, std::uint64_t* number) noexcept {
  constexpr std::size_t prefix = 6;  // "crash-"
  constexpr std::size_t suffix = 4;  // ".txt"
  if (length < prefix + suffix + 1) return false;
  if (std::memcmp(name, "crash-", prefix) != 0) return false;
  if (std::memcmp(name + length - suffix, ".txt", suffix) != 0) return false;
  std::size_t i = prefix;
  std::size_t end = length - suffix;
  if (name[i] == '+') ++i;
  // Refuses "crash-+.txt", which is long enough but has no digit.
  if (i == end) return false;
  std::uint64_t value = 0;
  for (; i < end; ++i) {
    char c = name[i];
    if (c < '0' || c > '9') return false;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the value cannot wrap: 18446744073709551615 is accepted, and
    // the same number ending in 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *number = value;
  return true;
}

// Writes and syncs the whole report under a temporary name and only then gives it its final one,
// so a half-written file never carries a report name. If `number` is taken, the next ones are
// tried: with crash-5.txt present, 5 becomes crash-6.txt and `used` gets 6. Returns 0 or an errno
// value.
int write_report_noreplace(int dir_fd, const char* bytes, std::size_t size, std::uint64_t number,
                           std::uint64_t* used) noexcept {
  // A temporary name that is never a report name and unique to this thread.
  char temp[64];
  Out t{temp, sizeof temp - 1};
  t.put(".crash-", 7);
  t.put_unsigned(static_cast<std::uint64_t>(::getpid()));
  t.put('-');
  t.put_unsigned(static_cast<std::uint64_t>(::syscall(SYS_gettid)));
  t.put(".tmp", 4);
  temp[t.size] = '\0';

  int fd = ::openat(dir_fd, temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int error = write_all(fd, bytes, size);
  // EINVAL means that the file cannot be synced at all, which is no reason to give up the report.
  if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL) error = errno;
  // Linux has released the descriptor even when close reports EINTR. An earlier error is kept over
  // one from close.
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error != 0) {
    ::unlinkat(dir_fd, temp, 0);
    return error;
  }

  // Once cleared it stays cleared, so later attempts go straight to the hard link.
  bool try_rename = true;
  for (std::uint64_t attempt = 0; attempt < 100000; ++attempt) {
    char name[48];
    Out o{name, sizeof name - 1};
    o.put("crash-", 6);
    o.put_unsigned(number + attempt);
    o.put(".txt", 4);
    name[o.size] = '\0';
    int result = -1;
    if (try_rename) {
      result = static_cast<int>(::syscall(SYS_renameat2, dir_fd, temp, dir_fd, name, RENAME_NOREPLACE));
      if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // The file system cannot rename without replacing: a hard link refuses an existing
        // name just the same.
        try_rename = false;
      }
    }
    if (!try_rename) {
      result = ::linkat(dir_fd, temp, dir_fd, name, 0);
      // A link leaves the file with both names, so the temporary one is removed here; a rename has
      // already done that.
      if (result == 0) ::unlinkat(dir_fd, temp, 0);
    }
    // Syncing the folder makes the new name itself last through a crash, not just the file's
    // contents.
    if (result == 0) {
      ::fsync(dir_fd);
      if (used != nullptr) *used = number + attempt;
      return 0;
    }
    // Only a taken name is worth another number; any other error would come back each time.
    if (errno != EEXIST) break;
  }
  error = errno != 0 ? errno : EEXIST;
  ::unlinkat(dir_fd, temp, 0);
  return error;
}

// Goes through the folder twice: first to find the `keep` greatest reports, then to delete all
// that sort below the smallest of them. With keep 2 and reports 3, 9 and 10, the list ends as 9,
// 10 and report 3 goes. A `keep` above 32 counts as 32, and 0 deletes every report.
void prune_reports(int dir_fd, std::size_t keep) noexcept {
  constexpr std::size_t max_keep = 32;
  if (keep > max_keep) keep = max_keep;
  // The `keep` greatest reports seen so far, in ascending order.
  static NameKey kept[max_keep];
  std::size_t kept_count = 0;
  std::size_t total = 0;
  for_each_report(dir_fd, [&](const char* name, std::size_t length, std::uint64_t number) {
    ++total;
    if (keep == 0 || length >= sizeof kept[0].name) return;
    // kept[0] is the smallest kept report, so a full list needs just this one comparison to turn a
    // name away.
    if (kept_count == keep && compare(number, name, length, kept[0]) <= 0) return;
    // Drop the smallest when full, then insert in order.
    std::size_t count = kept_count;
    if (count == keep) {
      for (std::size_t i = 1; i < count; ++i) kept[i - 1] = kept[i];
      --count;
    }
    std::size_t pos = count;
    while (pos > 0 && compare(number, name, length, kept[pos - 1]) < 0) {
      kept[pos] = kept[pos - 1];
      --pos;
    }
    kept[pos].number = number;
    std::memcpy(kept[pos].name, name, length);
    kept[pos].length = length;
    kept_count = count + 1;
  });
  if (total <= keep) return;
  for_each_report(dir_fd, [&](const char* name, std::size_t length, std::uint64_t number) {
    if (keep != 0 && compare(number, name, length, kept[0]) >= 0) return;
    // A folder can bear a report name too; it needs the directory form of the call, which removes
    // it only when empty.
    if (::unlinkat(dir_fd, name, 0) != 0 && errno == EISDIR) ::unlinkat(dir_fd, name, AT_REMOVEDIR);
  });
}

// Replaces from left to right and does not search the replaced text again: "aaa" with "aa" turned
// into "b" gives "ba". Output beyond the capacity is cut off. `out` must not overlap `in` when the
// replacement is longer than the needle, or unread input would be overwritten.
std::size_t replace_all(const char* in, std::size_t size, const char* needle, std::size_t needle_size,
                        const char* replacement, std::size_t replacement_size, char* out,
                        std::size_t capacity) noexcept {
  Out o{out, capacity};
  // An empty needle would match at every position without moving `i`, so the input is copied as it
  // is.
  if (needle_size == 0) {
    o.put(in, size);
    return o.size;
  }
  std::size_t i = 0;
  while (i < size) {
    if (size - i >= needle_size && std::memcmp(in + i, needle, needle_size) == 0) {
      o.put(replacement, replacement_size);
      i += needle_size;
    } else {
      o.put(in[i]);
      ++i;
    }
  }
  return o.size;
}

}  // namespace platform
