// vorlix-scroll-bench: the time to page through the listing of a 4 MiB
// image in the desktop's listing view, with the colours of the dialect's
// syntax and without them. Each page is painted into an image, as the
// window paints what comes into sight.
//
//   vorlix-scroll-bench --cli PROGRAM --work DIR [--runs N] [--pages N]
//
// --pages N pages through the first N pages only (default: all of them).

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_images.h"
#include "bench_process.h"
#include "app/listing_map.h"
#include "common/text_file.h"
#include "ui/listing_view.h"

namespace {

constexpr std::size_t kImageBytes = 4 * 1024 * 1024;
constexpr std::uint64_t kImageSeed = 0x566F726C6978;  // the image of the other benchmarks

[[noreturn]] void Fail(const std::string& why) { throw std::runtime_error(why); }

// Seconds to paint every page from the top, one page further each time.
double PageThrough(vorlix::ListingView& view, std::int64_t pages) {
  QImage canvas(view.viewport()->size(), QImage::Format_RGB32);
  QScrollBar* bar = view.verticalScrollBar();
  bar->setValue(0);
  QElapsedTimer clock;
  clock.start();
  for (std::int64_t page = 0; page < pages; ++page) {
    bar->setValue(static_cast<int>(std::min<std::int64_t>(page * view.visibleLines(), bar->maximum())));
    view.viewport()->render(&canvas);
  }
  return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string cli, work;
    int runs = 3;
    std::int64_t pages = -1;
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (i + 1 >= argc) Fail(a + " wants a value");
      const std::string value = argv[++i];
      if (a == "--cli") cli = value;
      else if (a == "--work") work = value;
      else if (a == "--runs") runs = std::max(1, std::atoi(value.c_str()));
      else if (a == "--pages") pages = std::max(1, std::atoi(value.c_str()));
      else Fail("unknown option " + a);
    }
    if (cli.empty() || work.empty()) Fail("usage: vorlix-scroll-bench --cli PROGRAM --work DIR [--runs N] [--pages N]");

    const std::string hex = work + "/scroll.hex";
    const std::string listing = work + "/scroll.as";
    vorlix::WriteIntelHex(hex, vorlix::RandomImage(kImageBytes, kImageSeed));
    if (vorlix::RunProcess({cli, "-gnu", "--no-defs", hex, "-o", listing}, "/dev/null").exitStatus != 0) {
      Fail(cli + " failed on " + hex);
    }

    QApplication application(argc, argv);
    vorlix::ListingView view;
    view.resize(1000, 800);
    view.setText(vorlix::ReadWholeFile(listing));
    const std::int64_t all = (view.lineCount() + view.visibleLines() - 1) / view.visibleLines();
    pages = pages < 0 ? all : std::min(pages, all);

    std::vector<double> plain, coloured;
    for (int run = 0; run < runs; ++run) {
      view.setSyntax(std::nullopt);
      plain.push_back(PageThrough(view, pages));
      view.setSyntax(vorlix::dialectGnu);
      coloured.push_back(PageThrough(view, pages));
    }
    // What the panels and navigation read once per listing shown.
    std::vector<double> mapping;
    std::size_t outline = 0;
    for (int run = 0; run < runs; ++run) {
      QElapsedTimer clock;
      clock.start();
      const vorlix::ListingMap map(view.text(), vorlix::dialectGnu);
      outline = map.Outline().size();
      mapping.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    const double without = vorlix::Median(plain);
    const double with = vorlix::Median(coloured);
    std::printf("\n### Scrolling the listing view\n\n");
    std::printf("GNU listing of a 4 MiB image of random words: %lld lines, %lld pages of %d lines painted "
                "(median of %d runs).\n\n",
                static_cast<long long>(view.lineCount()), static_cast<long long>(pages), view.visibleLines(), runs);
    std::printf("| colours | seconds | per page (ms) |\n|---|---:|---:|\n");
    std::printf("| without | %.3f | %.3f |\n", without, 1000 * without / static_cast<double>(pages));
    std::printf("| with the syntax | %.3f | %.3f |\n", with, 1000 * with / static_cast<double>(pages));
    std::printf("\nWith colours / without: %.2fx\n", with / without);
    std::printf("\nReading the whole listing for navigation and the outline (%zu entries): %.3f s\n", outline,
                vorlix::Median(mapping));
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vorlix-scroll-bench: %s\n", error.what());
    return 1;
  }
}
