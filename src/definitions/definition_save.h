#pragma once

// The definition files beside an input as one set: loaded once for a run,
// and written back by --save-defs under one lock, merged with what the
// files hold at that moment so that no entry of the user's, nor of an
// earlier save, is lost.

#include <chrono>
#include <string>
#include <vector>

#include "definitions/definition_lists.h"

namespace vorlix {

// The name of a definition file beside `base` ("prog.hex" gives
// "prog.hex.vrlx_lbl" and so on).
std::string DefinitionFileName(const std::string& base, ListKind kind);

// What loading the files beside an input found.
struct LoadedDefinitionFiles {
  bool ioRegs = false;  // the IO registers file was one of them
  // "\"FILE\": warning: line N: ..." for each file that departs from the
  // usual layout.
  std::vector<std::string> warnings;
};

// Loads each definition file beside `base` that exists into `lists`,
// reading each once (a FIFO included). Throws FileError.
LoadedDefinitionFiles LoadDefinitionFiles(DefinitionLists& lists, const std::string& base);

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
//   the file lacks join it;
// - positional lists: an entry the user wrote (a name of any length, a
//   disabled name) stays; only default entries take the run's names;
//   entries past the run's positions stay;
// - the header's lines stay exactly as they are;
// - a head of the usual four lines, ending in its rule line, stays as it
//   is; the IO registers file's MCU head gives way to the run's only when
//   it names no MCU, keeps every default, and the run's differs.
// A file that is no regular file (a FIFO) is not written; a file that
// SplitDefinitionFile finds not rewritable is not written either (`refused`).
// When any file would pass the read limit, nothing is written. Throws
// FileError (a file that cannot be read or written, the lock not had in
// time).
SaveReport SaveDefinitionFiles(const DefinitionSet& run, const std::string& base,
                               std::chrono::milliseconds lockWait = kDefinitionsLockWait);

// The merge of SaveDefinitionFiles for one file: the text to write, given
// the file's parts (nullptr: no file) and the run's lists.
std::string MergedDefinitionText(ListKind kind, const DefinitionFileParts* file, const DefinitionSet& run);
// The same, taking the file's parts over (no copy of a large file).
std::string MergedDefinitionText(ListKind kind, DefinitionFileParts&& file, const DefinitionSet& run);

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
