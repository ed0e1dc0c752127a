#include "manager/presets_manager.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace vorlix {

namespace {

constexpr const char* kWorksCaption = "Vorlix works a list";
constexpr const char* kDisableCaption = "Disable";
constexpr const char* kEnableCaption = "Enable";

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

InputCheck Accepted(std::string text, int caret, std::int32_t value = 0) {
  return {value, {std::move(text), caret, 0, 0, false}};
}

InputCheck AcceptAnyText(std::string_view text, int caret) {
  return Accepted(std::string(text), caret);
}

InputCheck Refused(std::string text, int caret) {
  const int at = std::max(0, std::min(caret, static_cast<int>(text.size())) - 1);
  return {-1, {std::move(text), at, at, 1, true}};
}

// Every character passes `allowed(c, index)`.
template <typename Allowed>
bool AllCharactersAllowed(std::string_view text, Allowed allowed) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!allowed(text[i], i)) return false;
  }
  return true;
}

// 2v and 2v + 1 over the 32 bits, as the address fields show them.
std::int32_t Twice(std::int32_t v, std::uint32_t plus = 0) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) * 2u + plus);
}

// Field 1 and the rest after it.
std::pair<std::string_view, std::string_view> SplitFirst(std::string_view entry) {
  const std::size_t comma = entry.find(',');
  if (comma == std::string_view::npos) return {entry, {}};
  return {entry.substr(0, comma), entry.substr(comma + 1)};
}

// A constant block entry as its readers see it: a "#" entry without its
// leading field.
std::string_view BlockFields(std::string_view entry) {
  if (!entry.empty() && entry[0] == '#') return SplitFirst(entry).second;
  return entry;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && Upper(a) == Upper(b);
}

char DefaultLetter(ListKind kind) {
  switch (kind) {
    case ListKind::IORegs: return 'p';
    case ListKind::Konsts: return 'k';
    default: return 'o';
  }
}

// A positional default entry: "/" and the tab's lower-case letter.
bool IsPositionalDefault(ListKind kind, const std::string& entry) {
  return entry.size() >= 2 && entry[0] == '/' && entry[1] == DefaultLetter(kind);
}

// True when a system label's text names an address ("L0123", "c0100",
// "D0060"): at least five characters, "L", "C" or "D" in either case, then
// a hex number other than -1, the engine's own failure value.
}  // namespace

InputCheck ParseAddressInput(std::string_view text, int caret) {
  if (const auto v = ReadNumber(text); v && *v != -1) return Accepted(std::string(text), caret, *v);
  if (text == "$" || text == "x" || text == "X") return Accepted("0x", 2, -1);
  if (text.empty() || text == "0x") return Accepted(std::string(text), caret, -1);
  return Refused(std::string(text), caret);
}

InputCheck CheckNameInput(std::string_view text, int caret) {
  const bool ok = AllCharactersAllowed(text, [](char c, std::size_t i) {
    return IsLetter(c) || c == '@' || c == '_' || (IsDigit(c) && i > 0);
  });
  return ok ? Accepted(std::string(text), caret) : Refused(std::string(text), caret);
}

InputCheck CheckIORegInput(std::string_view text, int caret) {
  std::string upper = Upper(text);
  const bool ok = AllCharactersAllowed(upper, [](char c, std::size_t i) {
    return (c >= 'A' && c <= 'Z') || (c == '/' && i == 0) || (IsDigit(c) && i > 0);
  });
  return ok ? Accepted(std::move(upper), caret) : Refused(std::string(text), caret);
}

InputCheck CheckLabelInput(std::string_view text, int caret) {
  std::string upper = Upper(text);
  if (upper.empty()) return Accepted(std::move(upper), caret);
  const char kind = upper[0];
  bool ok = kind == 'L' || kind == 'C' || kind == 'D';
  if (ok && upper.size() > 1) {
    std::string number = upper;
    number[0] = '$';
    ok = ReadNumber(number).has_value();
  }
  return ok ? Accepted(std::move(upper), caret) : Refused(std::move(upper), caret);
}

int FindBlockByBegin(const EntryList& list, std::int32_t address) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto begin = ReadNumber(SplitFirst(BlockFields(list[i])).first);
    if (begin && *begin == address) return static_cast<int>(i);
  }
  return -1;
}

int FindEntryByPrefix(const EntryList& list, std::string_view text) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (std::string_view(list[i]).substr(0, text.size()) == text) return static_cast<int>(i);
  }
  return -1;
}

// The texts that differ between the tabs.
struct PresetsManager::TabTexts {
  const char* enableDefault;   // sorted lists: Disable on the default entry
  const char* emptyName;       // positional lists: Add / Modify without a name
  const char* modifyQuestion;  // positional lists: a user name is there
  InputField nameField;
  ManagerInput nameInput;
};

const PresetsManager::TabTexts& PresetsManager::TextsOf(ListKind kind) {
  static const TabTexts kCBlocks{"You cannot enable default entry.", "", "",
                                 InputField::BlockTitle, ManagerInput::IORegName};
  static const TabTexts kQuickDWs{"I try to think, but nothing happens.", "", "",
                                  InputField::QuickDWsWord, ManagerInput::IORegName};
  static const TabTexts kLabels{"Go enable something else ;-)", "", "", InputField::UserLabel,
                                ManagerInput::IORegName};
  static const TabTexts kIORegs{"", "Please give an IO reg name.",
                                "IO Reg already user defined. Modify?", InputField::IORegName,
                                ManagerInput::IORegName};
  static const TabTexts kKonsts{"", "Please give an K const name.",
                                "K const already user defined. Modify it?",
                                InputField::KonstName, ManagerInput::KonstName};
  static const TabTexts kOffsets{"", "Please give an Offset name.",
                                 "Offset already user defined. Modify it?",
                                 InputField::OffsetName, ManagerInput::OffsetName};
  switch (kind) {
    case ListKind::CBlocks: return kCBlocks;
    case ListKind::QuickDWs: return kQuickDWs;
    case ListKind::Labels: return kLabels;
    case ListKind::IORegs: return kIORegs;
    case ListKind::Konsts: return kKonsts;
    case ListKind::Offsets: return kOffsets;
    case ListKind::Header: break;
  }
  throw std::invalid_argument("the header tab has no entries");
}

PresetsManager::PresetsManager(EditedDefinitions& lists, ManagerPrompts& prompts)
    : lists_(lists), prompts_(prompts) {
  captions_.fill(kDisableCaption);
  lists_.ShowRequested = [this](ListKind kind) {
    if (kind == ListKind::Header) {
      Changed(kind);
    } else {
      Show(kind, lists_.Position(kind));
    }
  };
}

PresetsManager::~PresetsManager() { lists_.ShowRequested = nullptr; }

const std::string& PresetsManager::Text(InputField field) const {
  return texts_[static_cast<std::size_t>(field)];
}

const std::string& PresetsManager::DefaultName(ListKind kind) const {
  return defaultNames_[Slot(kind)];
}

const std::string& PresetsManager::NameToBeUsed(ListKind kind) const {
  return namesUsed_[Slot(kind)];
}

const std::string& PresetsManager::DisableCaption(ListKind kind) const {
  return captions_[Slot(kind)];
}

void PresetsManager::Changed(ListKind kind) {
  if (TabChanged) TabChanged(kind);
}

Answer PresetsManager::Ask(std::string text, ButtonSet buttons, MessageIcon icon) {
  const Answer first = buttons == ButtonSet::Ok ? Answer::Ok : Answer::Yes;
  return prompts_.Ask({Question::Kind::Box, kWorksCaption, std::move(text), buttons, icon, first});
}

void PresetsManager::ShowSuspicious(const std::string& text) {
  prompts_.Ask({Question::Kind::Box, "Vorlix is suspicious :-)", text, ButtonSet::Ok,
                MessageIcon::Exclamation, Answer::Ok});
}

void PresetsManager::ShowNotAllowed() {
  prompts_.Ask({Question::Kind::Box, "Vorlix does not allow this", "You must not shoot the pianist !",
                ButtonSet::Ok, MessageIcon::Error, Answer::Ok});
}

// --- Show ---------------------------------------------------------------------

void PresetsManager::Show(ListKind kind, int position) {
  if (kind == ListKind::Header) return;
  if (IsSortedList(kind)) {
    ShowSorted(kind, position);
  } else {
    ShowPositional(kind, position);
  }
}

void PresetsManager::ClearInputs(ListKind kind) {
  switch (kind) {
    case ListKind::CBlocks:
      for (InputField f : {InputField::BOBwordaddr, InputField::BOBbyteaddr, InputField::EOBwordaddr,
                           InputField::EOBbyteaddr, InputField::BlockTitle}) {
        TextRef(f).clear();
      }
      break;
    case ListKind::QuickDWs:
      TextRef(InputField::QuickDWsWord).clear();
      TextRef(InputField::QuickDWsByte).clear();
      break;
    default:
      TextRef(InputField::VorlixLabel).clear();
      TextRef(InputField::UserLabel).clear();
      break;
  }
}

void PresetsManager::ShowSorted(ListKind kind, int position) {
  const EntryList& list = lists_.Working(kind);
  if (kind == ListKind::QuickDWs) position = std::min(position, static_cast<int>(list.size()) - 1);
  if (position < 0 || position >= static_cast<int>(list.size())) return;
  const std::string& entry = list[static_cast<std::size_t>(position)];
  if (entry.empty()) return;

  if (IsDisabledEntry(entry)) {
    ClearInputs(kind);
    captions_[Slot(kind)] = kEnableCaption;
  } else {
    captions_[Slot(kind)] = kDisableCaption;
    if (kind == ListKind::CBlocks) {
      const auto [first, afterFirst] = SplitFirst(BlockFields(entry));
      const auto [second, title] = SplitFirst(afterFirst);
      const std::int32_t begin = ParseNumber(first, 0);
      const std::int32_t end = ParseNumber(second, 0);
      TextRef(InputField::BOBbyteaddr) = FormatAddress(begin);
      TextRef(InputField::EOBbyteaddr) = FormatAddress(end);
      TextRef(InputField::BOBwordaddr) = FormatAddress(begin / 2);
      TextRef(InputField::EOBwordaddr) = FormatAddress(end / 2);
      TextRef(InputField::BlockTitle) = std::string(title);
    } else if (kind == ListKind::QuickDWs) {
      if (const auto word = ReadNumber(entry)) {
        TextRef(InputField::QuickDWsWord) = FormatAddress(*word);
        TextRef(InputField::QuickDWsByte) = FormatAddress(Twice(*word));
      }
    } else {
      const auto [user, label] = SplitFirst(entry);
      TextRef(InputField::VorlixLabel) = std::string(label);
      TextRef(InputField::UserLabel) = std::string(user);
    }
  }
  lists_.SetPosition(kind, position);
  Changed(kind);
}

void PresetsManager::ShowPositional(ListKind kind, int position) {
  const EntryList& list = lists_.Working(kind);
  if (position < 0 || position >= static_cast<int>(list.size())) return;
  const std::string& entry = list[static_cast<std::size_t>(position)];
  if (entry.empty()) return;

  const std::size_t slot = Slot(kind);
  defaultNames_[slot] = kind == ListKind::IORegs   ? DefaultIORegName(position)
                        : kind == ListKind::Konsts ? DefaultKonstName(position)
                                                   : DefaultOffsetName(position);
  TextRef(TextsOf(kind).nameField) = entry;
  const bool disabled = IsDisabledEntry(entry);
  captions_[slot] = disabled ? kEnableCaption : kDisableCaption;
  namesUsed_[slot] = disabled ? defaultNames_[slot] : entry;
  lists_.SetPosition(kind, position);
  Changed(kind);
}

// --- Typing -------------------------------------------------------------------

FieldEdit PresetsManager::InputChanged(InputField field, std::string_view text, int caret) {
  struct Rule {
    InputCheck (*check)(std::string_view, int);
    ListKind tab;
  };
  Rule rule{CheckNameInput, ListKind::Offsets};
  switch (field) {
    case InputField::BOBwordaddr:
    case InputField::BOBbyteaddr:
    case InputField::EOBwordaddr:
    case InputField::EOBbyteaddr:
    case InputField::QuickDWsWord:
    case InputField::QuickDWsByte: return AddressChanged(field, text, caret);
    case InputField::BlockTitle: rule = {AcceptAnyText, ListKind::CBlocks}; break;
    case InputField::VorlixLabel: rule = {CheckLabelInput, ListKind::Labels}; break;
    case InputField::UserLabel: rule = {CheckNameInput, ListKind::Labels}; break;
    case InputField::IORegName: rule = {CheckIORegInput, ListKind::IORegs}; break;
    case InputField::KonstName: rule = {CheckNameInput, ListKind::Konsts}; break;
    case InputField::OffsetName: break;
  }
  const InputCheck check = rule.check(text, caret);
  TextRef(field) = check.field.text;
  if (check.field.beep) {
    prompts_.Beep();
  } else {
    lists_.SetPending(rule.tab, true);
  }
  return check.field;
}

FieldEdit PresetsManager::AddressChanged(InputField field, std::string_view text, int caret) {
  const InputCheck check = ParseAddressInput(text, caret);
  TextRef(field) = check.field.text;
  if (check.field.beep) prompts_.Beep();
  const std::int32_t v = check.value;
  if (v < 0) return check.field;

  const bool quick = field == InputField::QuickDWsWord || field == InputField::QuickDWsByte;
  switch (field) {
    case InputField::BOBwordaddr: TextRef(InputField::BOBbyteaddr) = FormatAddress(Twice(v)); break;
    case InputField::BOBbyteaddr: TextRef(InputField::BOBwordaddr) = FormatAddress(v / 2); break;
    case InputField::EOBwordaddr: TextRef(InputField::EOBbyteaddr) = FormatAddress(Twice(v, 1)); break;
    case InputField::EOBbyteaddr: TextRef(InputField::EOBwordaddr) = FormatAddress(v / 2); break;
    case InputField::QuickDWsWord: TextRef(InputField::QuickDWsByte) = FormatAddress(Twice(v)); break;
    default: TextRef(InputField::QuickDWsWord) = FormatAddress(v / 2); break;
  }
  lists_.SetPending(quick ? ListKind::QuickDWs : ListKind::CBlocks, true);
  return check.field;
}

void PresetsManager::HeaderTextChanged(std::string text) {
  lists_.HeaderText = std::move(text);
  lists_.SetModified(ListKind::Header, true);
}

void PresetsManager::TypeInputChanged(const std::string& text) { lists_.TypeInputChanged(text); }

void PresetsManager::FlashSizeChanged(int position) { lists_.SelectFlashSize(position); }

void PresetsManager::SramStartChanged(int position) {
  if (lists_.SramStartChangeNeedsQuestion(position) &&
      Ask("You're going to truncate IO Reg list.\r\nReally sure you want to do so?",
          ButtonSet::YesNo) != Answer::Yes) {
    lists_.KeepSramStart();
    Changed(ListKind::IORegs);
    return;
  }
  lists_.ApplySramStart(position);
}

// --- Add / Modify ---------------------------------------------------------------

void PresetsManager::AddModify(ListKind kind) {
  switch (kind) {
    case ListKind::CBlocks: AddCBlock(); break;
    case ListKind::QuickDWs: AddQuickDW(); break;
    case ListKind::Labels: AddLabel(); break;
    case ListKind::Header: break;
    default: AddPositional(kind); break;
  }
}

int PresetsManager::InsertSorted(ListKind kind, const std::string& entry) {
  EntryList& list = lists_.Working(kind);
  const auto at = std::upper_bound(list.begin(), list.end(), entry,
                                   [](const std::string& a, const std::string& b) {
                                     return EntryLess(a, b);
                                   });
  return static_cast<int>(list.insert(at, entry) - list.begin());
}

void PresetsManager::AddCBlock() {
  const std::int32_t begin = ParseNumber(Text(InputField::BOBbyteaddr));
  const std::int32_t end = ParseNumber(Text(InputField::EOBbyteaddr));
  if (begin == -1) return;
  const std::string entry =
      FormatAddress(begin) + "," + FormatAddress(end) + "," + Text(InputField::BlockTitle);
  EntryList& list = lists_.Working(ListKind::CBlocks);
  const int match = FindBlockByBegin(list, begin);
  if (match < 0) {
    InsertSorted(ListKind::CBlocks, entry);
  } else {
    switch (Ask("Start address already used. Modify block? (\"No\" adds new block)",
                ButtonSet::YesNoCancel)) {
      case Answer::Yes: list[static_cast<std::size_t>(match)] = entry; break;
      case Answer::No: InsertSorted(ListKind::CBlocks, entry); break;
      default: return;  // Cancel: the input stays pending
    }
  }
  lists_.SetModified(ListKind::CBlocks, true);
  if (const int shown = FindEntryByPrefix(list, entry); shown >= 0) Show(ListKind::CBlocks, shown);
  lists_.SetPending(ListKind::CBlocks, false);
}

void PresetsManager::AddQuickDW() {
  const std::int32_t word = ParseNumber(Text(InputField::QuickDWsWord));
  if (word == -1) return;
  const std::string entry = FormatAddress(word);
  const EntryList& list = lists_.Working(ListKind::QuickDWs);
  const auto same = std::find_if(list.begin(), list.end(), [&](const std::string& e) {
    return EqualIgnoringCase(e, entry);
  });
  if (same == list.end()) {
    InsertSorted(ListKind::QuickDWs, entry);
    if (const int shown = FindEntryByPrefix(list, entry); shown >= 0) Show(ListKind::QuickDWs, shown);
  } else {
    Show(ListKind::QuickDWs, static_cast<int>(same - list.begin()));
  }
  lists_.SetModified(ListKind::QuickDWs, true);
  lists_.SetPending(ListKind::QuickDWs, false);
}

void PresetsManager::AddLabel() {
  const std::string user = Text(InputField::UserLabel);
  const std::string label = Text(InputField::VorlixLabel);
  if (user.empty()) {
    Ask("Please give label a name.", ButtonSet::Ok, MessageIcon::Exclamation);
    return;
  }
  if (LabelAddress(label, -1) == -1) {
    prompts_.Beep();
    return;
  }
  const std::string entry = user + "," + label;
  EntryList& list = lists_.Working(ListKind::Labels);
  const int match = FindEntryByPrefix(list, user);
  if (match < 0) {
    InsertSorted(ListKind::Labels, entry);
    lists_.SetModified(ListKind::Labels, true);
  } else if (Ask("Label already exists. Modify it?", ButtonSet::YesNo) == Answer::Yes) {
    list[static_cast<std::size_t>(match)] = entry;
    lists_.SetModified(ListKind::Labels, true);
  }
  if (const int shown = FindEntryByPrefix(list, user); shown >= 0) Show(ListKind::Labels, shown);
  lists_.SetPending(ListKind::Labels, false);
}

void PresetsManager::AddPositional(ListKind kind) {
  const TabTexts& texts = TextsOf(kind);
  const bool io = kind == ListKind::IORegs;
  if (!io || lists_.Pending(kind)) {
    const std::string name = Text(texts.nameField);
    EntryList& list = lists_.Working(kind);
    const int position = lists_.Position(kind);
    if (name.empty()) {
      Ask(texts.emptyName, ButtonSet::Ok, MessageIcon::Exclamation);
      prompts_.Focus(texts.nameInput);
      if (!io) return;
      lists_.SetPending(kind, false);
    } else if (position >= 0 && position < static_cast<int>(list.size())) {
      std::string& entry = list[static_cast<std::size_t>(position)];
      if (entry.size() < 3 || IsPositionalDefault(kind, entry) ||
          Ask(texts.modifyQuestion, ButtonSet::YesNo) == Answer::Yes) {
        entry = name;
        lists_.SetModified(kind, true);
      }
      lists_.SetPending(kind, false);
      Show(kind, position);
    }
  }
  if (io) {
    lists_.CommitMCU();
    Changed(kind);
  }
}

// --- Disable / Enable, Delete --------------------------------------------------

void PresetsManager::DisableEnable(ListKind kind) {
  if (kind == ListKind::Header) return;
  EntryList& list = lists_.Working(kind);
  const int position = lists_.Position(kind);
  const bool valid = position >= 0 && position < static_cast<int>(list.size());
  std::string* entry = valid ? &list[static_cast<std::size_t>(position)] : nullptr;

  if (IsSortedList(kind)) {
    if (entry != nullptr && *entry == DefaultEntry(kind)) {
      ShowSuspicious(TextsOf(kind).enableDefault);
      return;
    }
    if (entry == nullptr) {
      prompts_.Beep();
      return;
    }
  } else if (entry == nullptr || entry->size() <= 2) {
    Show(kind, position);
    return;
  } else if (IsPositionalDefault(kind, *entry)) {
    ShowSuspicious("Default definition may not react.");
    Show(kind, position);
    return;
  }
  if (IsDisabledEntry(*entry)) {
    entry->erase(0, 1);
  } else {
    entry->insert(0, 1, '/');
  }
  lists_.SetModified(kind, true);
  Show(kind, position);
}

void PresetsManager::Delete(ListKind kind) {
  if (kind == ListKind::Header) return;
  EntryList& list = lists_.Working(kind);
  int position = lists_.Position(kind);
  const bool valid = position >= 0 && position < static_cast<int>(list.size());
  const std::size_t at = static_cast<std::size_t>(position);

  if (IsSortedList(kind)) {
    if (valid && list[at] == DefaultEntry(kind)) {
      ShowNotAllowed();
    } else if (valid) {
      list.erase(list.begin() + position);
      lists_.SetModified(kind, true);
      position = std::min(position, static_cast<int>(list.size()) - 1);
    }
  } else if (valid && list[at].size() > 2) {
    if (IsPositionalDefault(kind, list[at])) {
      ShowSuspicious("Default definition may not react.");
    } else {
      list[at] = kind == ListKind::IORegs ? DefaultIORegEntry(position, SramStartValue(lists_.committed().MCUList))
                 : kind == ListKind::Konsts ? DefaultKonstEntry(position)
                                            : DefaultOffsetEntry(position);
      lists_.SetModified(kind, true);
    }
  }
  Show(kind, position);
}

// --- Commit and Apply ----------------------------------------------------------

void PresetsManager::CommitPendingInputs() {
  if (lists_.Pending(ListKind::CBlocks)) AddModify(ListKind::CBlocks);
  if (lists_.MCUPending) AddModify(ListKind::IORegs);
  if (lists_.Pending(ListKind::IORegs)) AddModify(ListKind::IORegs);
  for (ListKind kind : {ListKind::Labels, ListKind::Konsts, ListKind::Offsets, ListKind::QuickDWs}) {
    if (lists_.Pending(kind)) AddModify(kind);
  }
}

void PresetsManager::Apply(ListKind kind, const std::function<void()>& reRun) {
  CommitPendingInputs();
  lists_.Store(kind);
  if (kind == ListKind::IORegs) Show(kind, 0);

  const bool remembered = lists_.Modified(kind);
  lists_.SetModified(kind, true);
  // A save during the run (the run's own question) has cleared the flag;
  // only a flag still forced is put back.
  auto restore = [&] {
    if (lists_.Modified(kind)) lists_.SetModified(kind, remembered);
  };
  try {
    if (reRun) reRun();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

}  // namespace vorlix
