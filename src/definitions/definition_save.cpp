#include "definitions/definition_save.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <thread>
#include <unordered_set>

#include "common/file_error.h"
#include "common/text_file.h"

namespace vorlix {

namespace {

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

const EntryList& RunList(const DefinitionLists& run, ListKind kind) {
  switch (kind) {
    case ListKind::CBlocks: return run.CBlocksList;
    case ListKind::QuickDWs: return run.QuickDWsList;
    case ListKind::Header: return run.HeaderList;
    case ListKind::Labels: return run.LabelsList;
    case ListKind::IORegs: return run.IORegsList;
    case ListKind::Konsts: return run.KonstsList;
    case ListKind::Offsets: break;
  }
  return run.OffsetsList;
}

// The entry a position holds when nobody named it: "/" and its default
// name (IO registers in either digit count), or an empty line.
bool IsDefaultEntry(ListKind kind, std::size_t position, const std::string& entry) {
  if (entry.empty()) return true;
  const int i = static_cast<int>(position);
  switch (kind) {
    case ListKind::IORegs: return entry == DefaultIORegEntry(i, 0x60) || entry == DefaultIORegEntry(i, 0x200);
    case ListKind::Konsts: return entry == DefaultKonstEntry(i);
    case ListKind::Offsets: return entry == DefaultOffsetEntry(i);
    default: return false;
  }
}

// What a label entry names: its text after the first ","; "" for an entry
// without a name.
std::string_view LabelPlace(std::string_view entry) {
  const std::size_t comma = entry.find(',');
  return comma == std::string_view::npos ? std::string_view() : entry.substr(comma + 1);
}

// The file's entries (taken over) and the run's that the file lacks, each
// once, but none that the file holds disabled. A run's label for a place
// that an enabled label of the file names already is left out: the run
// reads the file's labels, and renames those that an assembler would
// refuse, so the file's own entry stands for it.
std::vector<UserEntry> MergeSorted(ListKind kind, std::vector<UserEntry> file, const EntryList& run) {
  // An entry the file holds twice is written once.
  {
    std::unordered_set<std::string_view> seen;
    seen.reserve(file.size());
    std::vector<bool> again(file.size());
    for (std::size_t i = 0; i < file.size(); ++i) again[i] = !seen.insert(file[i].text).second;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < file.size(); ++i) {
      if (again[i]) continue;
      if (kept != i) file[kept] = std::move(file[i]);
      ++kept;
    }
    file.resize(kept);
  }
  std::vector<const std::string*> added;
  {
    // An entry the user disabled stays disabled: the run's enabled form of
    // it does not join.
    std::unordered_set<std::string_view> have;
    have.reserve(file.size());
    for (const UserEntry& entry : file) {
      have.insert(entry.text);
      if (entry.disabled()) have.insert(std::string_view(entry.text).substr(1));
    }
    std::unordered_set<std::string_view> places;
    if (kind == ListKind::Labels) {
      for (const UserEntry& entry : file) {
        if (!entry.text.empty() && !entry.disabled()) places.insert(LabelPlace(entry.text));
      }
      places.erase(std::string_view());
    }
    for (const std::string& entry : run) {
      if (entry.empty() || have.count(entry) != 0) continue;
      if (const std::string_view place = LabelPlace(entry); !place.empty() && places.count(place) != 0) continue;
      have.insert(entry);
      added.push_back(&entry);
    }
  }
  file.reserve(file.size() + added.size());
  for (const std::string* entry : added) file.push_back(UserEntry{*entry, 0});
  std::stable_sort(file.begin(), file.end(),
                   [](const UserEntry& a, const UserEntry& b) { return EntryLess(a.text, b.text); });
  return file;
}

// The run's list at `count` positions (completed with default entries),
// then every entry the user wrote in the file in its place, and the file's
// entries past the last position after it.
std::vector<UserEntry> MergePositional(ListKind kind, std::vector<UserEntry> file, const EntryList& run,
                                       std::size_t count, std::int32_t sramStart) {
  std::vector<UserEntry> merged;
  merged.reserve(std::max(count, file.size()));
  for (std::size_t i = 0; i < std::min(run.size(), count); ++i) merged.push_back(UserEntry{run[i], 0});
  for (std::size_t i = merged.size(); i < count; ++i) {
    const int position = static_cast<int>(i);
    merged.push_back(UserEntry{kind == ListKind::IORegs  ? DefaultIORegEntry(position, sramStart)
                               : kind == ListKind::Konsts ? DefaultKonstEntry(position)
                                                          : DefaultOffsetEntry(position),
                               0});
  }
  if (merged.size() < file.size()) merged.resize(file.size());
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (i >= count || !IsDefaultEntry(kind, i, file[i].text)) merged[i] = std::move(file[i]);
  }
  return merged;
}

bool NamesAnMcu(const EntryList& mcu) { return !mcu.empty() && mcu != ReadMCUHead(""); }

}  // namespace

std::string DefinitionFileName(const std::string& base, ListKind kind) {
  return base + "." + std::string(ListExtension(kind));
}

std::vector<std::string> FileWarnings(const std::string& fileName, const UserFile& file) {
  std::vector<std::string> warnings;
  for (const std::string& problem : file.problems) warnings.push_back(Quoted(fileName) + ": warning: " + problem);
  return warnings;
}

UserDefinitions ReadUserDefinitions(const std::string& base) {
  UserDefinitions user;
  for (const ListKind kind : kAllListKinds) {
    const std::string name = DefinitionFileName(base, kind);
    if (!FileExists(name)) continue;
    UserFile file = ReadUserFile(kind, name);
    for (std::string& warning : FileWarnings(name, file)) user.warnings.push_back(std::move(warning));
    user[kind] = std::move(file);
  }
  return user;
}

LoadedDefinitionFiles LoadDefinitionFiles(EditedDefinitions& lists, const std::string& base) {
  UserDefinitions user = ReadUserDefinitions(base);
  LoadedDefinitionFiles loaded;
  for (const ListKind kind : kAllListKinds) {
    if (!user[kind]) continue;
    const std::string name = DefinitionFileName(base, kind);
    lists.LoadUserFile(kind, std::move(*user[kind]), name, name);
    user[kind].reset();
    if (kind == ListKind::IORegs) loaded.ioRegs = true;
  }
  loaded.warnings = std::move(user.warnings);
  return loaded;
}

UserFile Merge(ListKind kind, std::optional<UserFile> user, const DefinitionLists& run) {
  const EntryList& runList = RunList(run, kind);
  if (!user) {
    UserFile fresh;
    fresh.kind = kind;
    fresh.head = FreshHead(kind, run.MCUList);
    if (kind == ListKind::IORegs) fresh.mcuHead = run.MCUList;
    fresh.entries.reserve(runList.size());
    for (const std::string& entry : runList) fresh.entries.push_back(UserEntry{entry, 0});
    return fresh;
  }
  UserFile file = std::move(*user);
  file.kind = kind;
  // The file's own head stays, every line of it; the IO registers file's
  // MCU entries give way to the run's only when they name no MCU.
  const bool userMcu = kind == ListKind::IORegs && NamesAnMcu(file.mcuHead);
  const EntryList mcu = userMcu ? file.mcuHead : run.MCUList;
  file.head = HeadToWrite(kind, file.head, mcu);
  if (kind == ListKind::IORegs) file.mcuHead = mcu;

  if (IsSortedList(kind)) {
    file.entries = MergeSorted(kind, std::move(file.entries), runList);
  } else if (IsPositionalList(kind)) {
    const std::size_t count = kind == ListKind::IORegs  ? static_cast<std::size_t>(IORegsCount(mcu))
                              : kind == ListKind::Konsts ? kKonstsCount
                                                         : kOffsetsCount;
    file.entries = MergePositional(kind, std::move(file.entries), runList, count, SramStartValue(mcu));
  }
  // The header's lines stay exactly as the user wrote them.
  file.problems.clear();
  return file;
}

SaveReport SaveDefinitionFiles(const DefinitionLists& run, const std::string& base, std::chrono::milliseconds lockWait) {
  SaveReport report;
  const DefinitionsLock lock(base, lockWait);
  struct Pending {
    std::string name;
    std::string text;
  };
  std::vector<Pending> writes;
  for (const ListKind kind : kAllListKinds) {
    const std::string name = DefinitionFileName(base, kind);
    struct stat st {};
    std::optional<UserFile> file;
    if (::stat(name.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) {
        report.messages.push_back(Quoted(name) + ": no regular file; its definitions are not written back");
        continue;
      }
      file = ReadUserFile(kind, name);
      if (!file->rewritable) {
        std::string text = Quoted(name) + ": not rewritten, so that no entry is lost";
        for (const std::string& problem : file->problems) text += "; " + problem;
        report.messages.push_back(text);
        report.refused = true;
        continue;
      }
    } else if (errno != ENOENT) {
      throw FileError::FromErrno(name);
    }
    Pending pending{name, Serialize(Merge(kind, std::move(file), run))};
    RefuseUnreadableSize(name, pending.text.size());
    writes.push_back(std::move(pending));
  }
  for (const Pending& pending : writes) WriteFileAtomically(pending.name, pending.text);
  return report;
}

DefinitionsLock::DefinitionsLock(const std::string& base, std::chrono::milliseconds wait) {
  const std::string lockName = DirectoryPart(base) + "." + FileNamePart(base) + ".vorlix-lock";
  fd_ = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    // A folder that takes no new file: the folder itself is the lock.
    const std::string folder = DirectoryPart(base);
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) throw FileError::FromErrno(lockName);
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      const int code = errno;
      ::close(fd_);
      errno = code;
      throw FileError::FromErrno(lockName);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd_);
      const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(wait).count();
      char waited[32];
      std::snprintf(waited, sizeof waited, "%g", seconds);
      throw FileError(base, std::string("another save of its definition files is still running (waited ") + waited +
                                " seconds); they were not written");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

DefinitionsLock::~DefinitionsLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace vorlix
