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

const EntryList& RunList(const DefinitionSet& run, ListKind kind) {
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
// once. A run's label for a place that an enabled label of the file names
// already is left out: the run reads the file's labels, and renames those
// that an assembler would refuse, so the file's own entry stands for it.
EntryList MergeSorted(ListKind kind, EntryList file, const EntryList& run) {
  // An entry the file holds twice is written once.
  {
    std::unordered_set<std::string_view> seen;
    seen.reserve(file.size());
    std::vector<bool> again(file.size());
    for (std::size_t i = 0; i < file.size(); ++i) again[i] = !seen.insert(file[i]).second;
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
    std::unordered_set<std::string_view> have(file.begin(), file.end());
    std::unordered_set<std::string_view> places;
    if (kind == ListKind::Labels) {
      for (const std::string& entry : file) {
        if (!entry.empty() && entry[0] != '/') places.insert(LabelPlace(entry));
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
  for (const std::string* entry : added) file.push_back(*entry);
  SortEntries(file);
  return file;
}

// The run's list at `count` positions (completed with default entries),
// then every entry the user wrote in the file in its place, and the file's
// entries past the last position after it.
EntryList MergePositional(ListKind kind, const EntryList& file, const EntryList& run, std::size_t count,
                          std::int32_t sramStart) {
  EntryList merged(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(std::min(run.size(), count)));
  for (std::size_t i = merged.size(); i < count; ++i) {
    const int position = static_cast<int>(i);
    merged.push_back(kind == ListKind::IORegs  ? DefaultIORegEntry(position, sramStart)
                     : kind == ListKind::Konsts ? DefaultKonstEntry(position)
                                                : DefaultOffsetEntry(position));
  }
  if (merged.size() < file.size()) merged.resize(file.size());
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (i >= count || !IsDefaultEntry(kind, i, file[i])) merged[i] = file[i];
  }
  return merged;
}

// The head a new file of that kind gets, with `mcu` for the IO registers.
std::vector<std::string> FreshHead(ListKind kind, const EntryList& mcu) {
  const std::string text = DefinitionFileText({}, kind == ListKind::IORegs ? &mcu : nullptr);
  std::vector<std::string> lines = SplitLines(text);
  lines.pop_back();  // the end line
  return lines;
}

bool NamesAnMcu(const EntryList& mcu) { return mcu != ReadMCUHead(""); }

}  // namespace

std::string DefinitionFileName(const std::string& base, ListKind kind) {
  return base + "." + std::string(ListExtension(kind));
}

LoadedDefinitionFiles LoadDefinitionFiles(DefinitionLists& lists, const std::string& base) {
  LoadedDefinitionFiles loaded;
  for (const ListKind kind : kAllListKinds) {
    const std::string name = DefinitionFileName(base, kind);
    if (!FileExists(name)) continue;
    DefinitionFileParts parts = SplitDefinitionFile(kind, ReadLines(name));
    for (const std::string& problem : parts.problems) loaded.warnings.push_back(Quoted(name) + ": warning: " + problem);
    lists.LoadParts(kind, std::move(parts), name, name);
    if (kind == ListKind::IORegs) loaded.ioRegs = true;
  }
  return loaded;
}

std::string MergedDefinitionText(ListKind kind, const DefinitionFileParts* file, const DefinitionSet& run) {
  if (file == nullptr) {
    return DefinitionFileText(RunList(run, kind), kind == ListKind::IORegs ? &run.MCUList : nullptr);
  }
  return MergedDefinitionText(kind, DefinitionFileParts(*file), run);
}

std::string MergedDefinitionText(ListKind kind, DefinitionFileParts&& file, const DefinitionSet& run) {
  const EntryList& runList = RunList(run, kind);
  // The file's own head stays when it has the usual four lines; the IO
  // registers file's head also when it names an MCU or settings of the
  // user's (rebuilt from what it says when its lines are unusual).
  const bool userMcu = kind == ListKind::IORegs && NamesAnMcu(file.mcuHead);
  const EntryList& mcu = kind != ListKind::IORegs ? run.MCUList : userMcu ? file.mcuHead : run.MCUList;
  // Only a head that ends in its rule line: without one, an entry sorted
  // to the front that looks like a head line would join the head.
  const bool keepHead = file.head.size() == kDefinitionHeadLines && file.head.back().rfind("/# ---", 0) == 0 &&
                        (kind != ListKind::IORegs || userMcu || file.mcuHead == run.MCUList);
  const std::vector<std::string> head = keepHead ? file.head : FreshHead(kind, mcu);

  EntryList entries;
  if (IsSortedList(kind)) {
    entries = MergeSorted(kind, std::move(file.entries), runList);
  } else if (kind == ListKind::Header) {
    entries = std::move(file.entries);
  } else {
    const std::size_t count = kind == ListKind::IORegs  ? static_cast<std::size_t>(IORegsCount(mcu))
                              : kind == ListKind::Konsts ? kKonstsCount
                                                         : kOffsetsCount;
    entries = MergePositional(kind, file.entries, runList, count, SramStartValue(mcu));
  }
  return DefinitionFileTextWithHead(head, entries);
}

SaveReport SaveDefinitionFiles(const DefinitionSet& run, const std::string& base, std::chrono::milliseconds lockWait) {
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
    std::optional<DefinitionFileParts> file;
    if (::stat(name.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) {
        report.messages.push_back(Quoted(name) + ": no regular file; its definitions are not written back");
        continue;
      }
      file = SplitDefinitionFile(kind, ReadLines(name));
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
    Pending pending{name, file ? MergedDefinitionText(kind, std::move(*file), run)
                               : MergedDefinitionText(kind, nullptr, run)};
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
