#pragma once

// The definition files beside an input as one set: loaded once for a run,
// and written back by --save-defs under one lock, merged with what the
// files hold at that moment so that no entry of the user's, nor of an
// earlier save, is lost.

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "definitions/definition_lists.h"

namespace vorlix {

// The name of a definition file beside `base` ("prog.hex" gives
// "prog.hex.vrlx_lbl" and so on).
std::string DefinitionFileName(const std::string& base, ListKind kind);

// What the user's definition files beside one input say: each file that
// exists, read once, by its kind.
struct UserDefinitions {
  std::array<std::optional<UserFile>, kAllListKinds.size()> files;
  // "\"FILE\": warning: line N: ..." for each file that departs from the
  // usual layout.
  std::vector<std::string> warnings;

  std::optional<UserFile>& operator[](ListKind kind) { return files[static_cast<std::size_t>(kind)]; }
  const std::optional<UserFile>& operator[](ListKind kind) const { return files[static_cast<std::size_t>(kind)]; }
};

// "\"FILE\": warning: line N: ..." for each way `file`, read from
// `fileName`, departs from the usual layout.
std::vector<std::string> FileWarnings(const std::string& fileName, const UserFile& file);

// Reads each definition file beside `base` that exists, once (a FIFO
// included). Throws FileError.
UserDefinitions ReadUserDefinitions(const std::string& base);

// What loading the files beside an input found.
struct LoadedDefinitionFiles {
  bool ioRegs = false;  // the IO registers file was one of them
  // "\"FILE\": warning: line N: ..." for each file that departs from the
  // usual layout.
  std::vector<std::string> warnings;
};

// Loads each definition file beside `base` that exists into `lists`
// (ReadUserDefinitions, then the lists' editing form). Throws FileError.
LoadedDefinitionFiles LoadDefinitionFiles(EditedDefinitions& lists, const std::string& base);

// How long a save waits for an earlier save of the same set to finish.
inline constexpr std::chrono::seconds kDefinitionsLockWait{30};

struct SaveReport {
  // What the user should know: files left as they are, and why.
  std::vector<std::string> messages;
  // A file was left as it is because writing it would have lost entries.
  bool refused = false;
};

// Writes the definitions of a run (`run`) into the seven files beside
// `base`, under one lock for the whole set (a later save waits for an
// earlier one, at most `lockWait`). Each file is read again under the lock
// and merged with `run`, the file's side winning:
// - sorted lists: every entry of the file stays, the run's entries that
//   the file lacks join it, but none that the file holds disabled ("/"
//   and the same text) and no label for a place the file names already;
// - positional lists: an entry the user wrote (a name of any length, a
//   disabled name) stays; only default entries take the run's names;
//   entries past the run's positions stay;
// - the header's lines stay exactly as they are;
// - a head of the usual four lines, ending in its rule line, stays as it
//   is; the IO registers file's MCU head gives way to the run's only when
//   it names no MCU, keeps every default, and the run's differs.
// A file that is no regular file (a FIFO) is not written; a file that
// ParseDefinitionFile finds not rewritable is not written either (`refused`).
// When any file would pass the read limit, nothing is written. Throws
// FileError (a file that cannot be read or written, the lock not had in
// time).
SaveReport SaveDefinitionFiles(const DefinitionLists& run, const std::string& base,
                               std::chrono::milliseconds lockWait = kDefinitionsLockWait);

// The one merge of what the user's file says (none: no file) with what a
// run used, by the rules of SaveDefinitionFiles: the user's entries win,
// disabled and one-character ones included, and keep their lines; the
// run's entries that join them have line 0. Serialize writes the result.
UserFile Merge(ListKind kind, std::optional<UserFile> user, const DefinitionLists& run);

// The lock of the set beside `base`: a lock file ".NAME.vorlix-lock" beside
// it (the folder itself where none can be made). Waits at most `wait`;
// throws FileError naming `base` when the lock is not had by then.
class DefinitionsLock {
 public:
  DefinitionsLock(const std::string& base, std::chrono::milliseconds wait);
  ~DefinitionsLock();
  DefinitionsLock(const DefinitionsLock&) = delete;
  DefinitionsLock& operator=(const DefinitionsLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace vorlix
