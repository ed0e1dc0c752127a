// A whole disassembly run on input from anywhere: the image bytes, where the
// image starts, the dialect, the settings file, the eight definition lists
// (as hand-edited files could hold them, unsorted and of any length) and
// the hex file's name all come from the fuzz input.
//
// Layout for FuzzedDataProvider: from the end, the dialect (one byte, -1 to
// 6, so two values lie outside the five dialects), the image start (three
// bytes), whether a dialect switch was given (one byte) and the stages (one
// byte: the MCU of the run, none, ATmega8 or ATmega2560, and whether the
// run is plain, analysed or relocatable); from the front,
// ten texts ended by a backslash and another character (the settings file,
// then CBlocks, Labels, IORegs, Konsts, Offsets, QuickDWs, Header and MCU
// entries, one a line, then the hex file's name); the remaining bytes are
// the image.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/text_file.h"
#include "definitions/definition_lists.h"
#include "engine/dialect.h"
#include "engine/flash_image.h"
#include "engine/settings.h"
#include "mcu/run_mcu.h"
#include "listing_checks.h"

namespace {

using namespace vorlix;
using vorlix::fuzzing::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzing::ScratchFile settingsFile;
  FuzzedDataProvider in(data, size);
  const int dialectValue = in.ConsumeIntegralInRange<int>(-1, 6);
  const std::int32_t imageStart = in.ConsumeIntegralInRange<std::int32_t>(0, 0x1FFFF);
  const bool switchGiven = in.ConsumeBool();
  const std::uint8_t stageChoice = in.ConsumeIntegral<std::uint8_t>();

  settingsFile.Write(in.ConsumeRandomLengthString());
  ReadabilitySettings settings;
  std::string mode = switchGiven ? std::string(SwitchFromDialect(NormalisedDialect(dialectValue))) : "";
  ReadSettings(settingsFile.path(), mode, settings);
  Dialect dialect = switchGiven ? static_cast<Dialect>(dialectValue) : DialectFromSwitch(mode);

  DefinitionLists lists;
  for (EntryList* list : {&lists.CBlocksList, &lists.LabelsList, &lists.IORegsList, &lists.KonstsList,
                          &lists.OffsetsList, &lists.QuickDWsList, &lists.HeaderList, &lists.MCUList}) {
    *list = SplitLines(in.ConsumeRandomLengthString());
  }
  const std::string hexFileName = in.ConsumeRandomLengthString();

  const std::vector<std::uint8_t> bytes = in.ConsumeRemainingBytes<std::uint8_t>();
  if (bytes.empty()) return 0;
  std::int32_t imageEnd = imageStart + static_cast<std::int32_t>(bytes.size());
  imageEnd += imageEnd & 1;
  FlashImage image;
  Check(image.Allocate(imageEnd));
  std::fill(image.flash(), image.flash() + imageEnd, 0xFF);
  std::copy(bytes.begin(), bytes.end(), image.flash() + imageStart);

  // The MCU (none, ATmega8 or ATmega2560) and the analysis: plain,
  // analysed, or relocatable (analysed too when the choice's top bit is set).
  static const char* const kMcuNames[] = {nullptr, "atmega8", "atmega2560"};
  RunOptions options;
  if (const char* mcuName = kMcuNames[stageChoice % 3]) options.mcu = {mcu::McuRequest::Source::Named, mcuName};
  const int stagesRun = stageChoice / 3 % 3;
  options.analyse = stagesRun == 1 || (stagesRun == 2 && stageChoice >= 128);
  options.relocatable = stagesRun == 2;
  fuzzing::RunListing(image.flash(), imageStart, imageEnd, dialect, lists, settings, hexFileName, options);
  return 0;
}
