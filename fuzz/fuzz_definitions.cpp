// Definition files from anywhere: the input is loaded as the file of every
// list, saved and loaded again; it is read as a number; and it is typed into
// every input field of the definitions manager.
//
// Checks: a load leaves each list in the shape its readers rely on (sorted
// lists sorted with their default entry, positional lists at their size,
// the header trimmed); saving and loading again gives the same lists; a
// file read into its typed definitions, written and read again, gives the
// same typed definitions (head, entries with their lines, MCU head), and
// --save-defs' merge keeps every entry the user wrote; the
// number reader agrees with itself and reads back every address it formats;
// an input field's caret and selection stay inside its text.

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "common/text_file.h"
#include "definitions/definition_lists.h"
#include "definitions/definition_save.h"
#include "manager/presets_manager.h"
#include "scratch_file.h"

namespace {

using vorlix::EntryList;
using vorlix::ListKind;
using vorlix::fuzzing::Check;

class SilentPrompts : public vorlix::ManagerPrompts {
 public:
  vorlix::Answer Ask(const vorlix::Question& question) override {
    // Yes to truncation and replacement questions, so that the commands run on.
    return question.buttons == vorlix::ButtonSet::Ok ? vorlix::Answer::Ok : vorlix::Answer::Yes;
  }
  void Beep() override {}
  void Focus(vorlix::ManagerInput) override {}
};

void CheckShape(const vorlix::EditedDefinitions& lists, ListKind kind) {
  const EntryList& list = lists.Committed(kind);
  if (vorlix::IsSortedList(kind)) {
    Check(std::is_sorted(list.begin(), list.end(),
                         [](const std::string& a, const std::string& b) { return vorlix::EntryLess(a, b); }));
    Check(std::find(list.begin(), list.end(), vorlix::DefaultEntry(kind)) != list.end());
    Check(lists.Position(kind) >= 0 && lists.Position(kind) < static_cast<int>(list.size()));
  } else if (kind == ListKind::Header) {
    Check(list.empty() || !list.back().empty());
    for (const std::string& line : list) {
      Check(line.empty() || static_cast<unsigned char>(line.back()) > ' ');
    }
  } else {
    const EntryList& mcu = lists.committed().MCUList;
    const std::size_t size = kind == ListKind::Konsts   ? vorlix::kKonstsCount
                             : kind == ListKind::Offsets ? vorlix::kOffsetsCount
                                                         : static_cast<std::size_t>(vorlix::IORegsCount(mcu));
    Check(list.size() == size);
    for (const std::string& entry : list) Check(!entry.empty());
  }
  if (kind == ListKind::IORegs) {
    const EntryList& mcu = lists.committed().MCUList;
    Check(mcu.size() == 3);
    Check(vorlix::SramStartValue(mcu) >= 0x60);
    Check(vorlix::FlashSizeBytes(mcu) > 0);
  }
}

// Save's bytes for a list, as EditedDefinitions::Save writes them.
std::string SavedText(vorlix::EditedDefinitions& lists, ListKind kind) {
  lists.Store(kind);
  return vorlix::Serialize(lists.ToUserFile(kind));
}

void LoadSaveLoad(const vorlix::fuzzing::ScratchFile& input, vorlix::fuzzing::ScratchFile& saved) {
  for (const ListKind kind : vorlix::kAllListKinds) {
    vorlix::EditedDefinitions lists;
    Check(!lists.Load(kind, input.path(), input.path()));
    CheckShape(lists, kind);
    const EntryList loaded = lists.Committed(kind);
    const EntryList loadedMcu = lists.committed().MCUList;

    saved.Write(SavedText(lists, kind));
    vorlix::EditedDefinitions again;
    again.Load(kind, saved.path(), saved.path());
    Check(again.Committed(kind) == loaded);
    if (kind == ListKind::IORegs) Check(again.committed().MCUList == loadedMcu);
  }
}

// An entry the file gives that a merge with the run must keep where it is.
bool UserPositional(ListKind kind, std::size_t i, const std::string& entry) {
  const int p = static_cast<int>(i);
  if (entry.empty()) return false;
  switch (kind) {
    case ListKind::IORegs: return entry != vorlix::DefaultIORegEntry(p, 0x60) && entry != vorlix::DefaultIORegEntry(p, 0x200);
    case ListKind::Konsts: return entry != vorlix::DefaultKonstEntry(p);
    default: return entry != vorlix::DefaultOffsetEntry(p);
  }
}

// The typed definitions of a file: what a rewrite must give back.
bool SameDefinitions(const vorlix::UserFile& a, const vorlix::UserFile& b) {
  return a.kind == b.kind && a.head == b.head && a.entries == b.entries && a.mcuHead == b.mcuHead;
}

void ReadWriteRead(std::string_view input) {
  const std::vector<std::string> lines = vorlix::SplitLines(input);
  vorlix::EditedDefinitions defaults;
  defaults.ResetAll();
  for (const ListKind kind : vorlix::kAllListKinds) {
    const vorlix::UserFile file = vorlix::ParseDefinitionFile(kind, lines);
    for (std::size_t i = 1; i < file.entries.size(); ++i) Check(file.entries[i - 1].line < file.entries[i].line);
    // Written as read and read again: the same typed definitions, line
    // numbers included, and nothing unusual left but too many entries.
    const vorlix::UserFile again = vorlix::ParseDefinitionFile(kind, vorlix::SplitLines(vorlix::Serialize(file)));
    Check(again.rewritable);
    Check(again.problems.size() <= 2);  // at most: the head, too many entries
    if (file.rewritable) {
      Check(SameDefinitions(again, file));
    } else {
      // Text after the end line came in as entries: written with its head
      // closed by the rule line, as every save writes a head, each reads
      // back as an entry (right behind a head without its rule line, an
      // entry holding an MCU key would read as a head line).
      vorlix::UserFile closed = file;
      closed.head = vorlix::HeadToWrite(kind, file.head, file.mcuHead);
      const vorlix::UserFile read = vorlix::ParseDefinitionFile(kind, vorlix::SplitLines(vorlix::Serialize(closed)));
      Check(read.Texts() == file.Texts() && read.mcuHead == file.mcuHead);
    }
    // The merge with a run of defaults, written and read again: every
    // entry the user wrote where it was.
    if (!file.rewritable) continue;
    const vorlix::UserFile merged = vorlix::Merge(kind, file, defaults.committed());
    const vorlix::UserFile kept = vorlix::ParseDefinitionFile(kind, vorlix::SplitLines(vorlix::Serialize(merged)));
    Check(kept.Texts() == merged.Texts());
    if (vorlix::IsPositionalList(kind)) {
      for (std::size_t i = 0; i < file.entries.size(); ++i) {
        const std::string& entry = file.entries[i].text;
        if (UserPositional(kind, i, entry)) Check(i < kept.entries.size() && kept.entries[i].text == entry);
      }
    } else if (kind == ListKind::Header) {
      Check(kept.Texts() == file.Texts());
    } else {
      const EntryList texts = kept.Texts();
      for (const vorlix::UserEntry& entry : file.entries) {
        Check(std::find(texts.begin(), texts.end(), entry.text) != texts.end());
      }
      // Each entry once, however often the file held it.
      Check(std::set<std::string>(texts.begin(), texts.end()).size() == texts.size());
    }
  }
}

void ReadAsNumber(std::string_view input) {
  const auto value = vorlix::ReadNumber(input);
  Check(vorlix::ParseNumber(input, -7) == value.value_or(-7));
  if (value) Check(vorlix::ReadNumber(vorlix::FormatAddress(*value)) == value);
}

void CheckField(const vorlix::FieldEdit& edit) {
  const int size = static_cast<int>(edit.text.size());
  Check(edit.caret >= 0 && edit.caret <= size);
  Check(edit.selectionLength >= 0);
  if (edit.selectionLength > 0) {
    Check(edit.selectionStart >= 0 && edit.selectionStart + edit.selectionLength <= size);
  }
}

// Types the input's first line into every field, with the caret at its end,
// and adds what was accepted.
void TypeIntoManager(std::string_view input) {
  const std::string_view line = input.substr(0, input.find_first_of("\r\n"));
  vorlix::EditedDefinitions lists;
  lists.ResetAll();
  SilentPrompts prompts;
  vorlix::PresetsManager manager(lists, prompts);
  for (std::size_t f = 0; f < vorlix::kInputFieldCount; ++f) {
    const auto field = static_cast<vorlix::InputField>(f);
    CheckField(manager.InputChanged(field, line, static_cast<int>(line.size())));
    CheckField(manager.InputChanged(field, line, 0));
  }
  manager.CommitPendingInputs();
  for (const ListKind kind : vorlix::kAllListKinds) {
    if (kind == ListKind::Header) continue;
    const int position = lists.Position(kind);
    Check(position >= 0 && position < static_cast<int>(lists.Working(kind).size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static vorlix::fuzzing::ScratchFile file;
  static vorlix::fuzzing::ScratchFile saved;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  file.Write(input);
  LoadSaveLoad(file, saved);
  ReadWriteRead(input);
  ReadAsNumber(input);
  TypeIntoManager(input);
  return 0;
}
