// One seeded random sequence of key events, typed through our driver and
// through libxkbcommon (xkb_state_update_key, xkb_state_key_get_utf8 and the
// compose state) on each kit library's exported keymap and Compose file.
// Reports ns per event for both and their ratio.
//   xkb_side_by_side_benchmark [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>

#include "layouts/common/layout_tables.h"
#include "nt/keyboard/library.h"
#include "nt/keyboard/strokes.h"
#include "nt/keyboard/translator.h"
#include "tools/layout/key_cells.h"
#include "tools/layout/xkb_export.h"
#include "tools/layout/xkb_typist.h"

namespace {

using nt::kbd::Prefix;
using nt::kbd::ScanCode;

// A fixed seed gives the same event sequence on every run, so every run of both sides types the
// same input.
constexpr unsigned kSeed = 20240611;
// The number of random rolls. Each roll adds one or two events, and up to two releases follow at
// the end.
constexpr int kStrokes = 4000;
// Each library gets a Driver/ and a Xkbcommon/ benchmark, and PrintTable prints its rows in this
// order.
const char* const kLibraries[] = {"romakeys", "svenkeys", "ellkeys", "vlamkeys"};

// One press or release, carrying the scan code for the driver and the keycode for libxkbcommon, so
// both sides get the same key.
struct Event {
  ScanCode scan;
  xkb_keycode_t keycode;
  bool down;
};

// Everything about one library that its two benchmarks share. A nonempty `problem` makes both
// benchmarks skip, and preparation stops at the first step that sets it.
struct Side {
  std::string library;
  nt::kbd::Layout layout;
  std::unique_ptr<layout_tools::XkbTypist> typist;
  std::vector<Event> events;
  std::string problem;
};

// Keys that type something, Shift and AltGr held and let go at random, Caps Lock now and then.
std::vector<Event> RandomEvents(const nt::kbd::Layout& layout,
                                const layout_tools::XkbExport& exported) {
  // Built from the exported keys only. Because `event` uses at(), a modifier missing from the
  // export throws std::out_of_range.
  std::map<std::pair<uint8_t, Prefix>, xkb_keycode_t> keycodes;
  std::vector<ScanCode> typing;
  for (const layout_tools::XkbKey& key : exported.keys) {
    keycodes[{key.scan.code, key.scan.prefix}] = key.keycode;
    const auto cells = layout_tools::CellsOf(layout, key.scan);
    // Only keys that have at least one cell with a kind other than kNone go into the typing pool.
    if (std::any_of(cells.begin(), cells.end(), [](const layout_tools::Cell& c) {
          return c.kind != layout_tools::CellKind::kNone;
        })) {
      typing.push_back(key.scan);
    }
  }
  const ScanCode shift{0x2A, Prefix::kNone}, alt_gr{0x38, Prefix::kE0}, caps{0x3A, Prefix::kNone};
  auto event = [&](ScanCode scan, bool down) {
    return Event{scan, keycodes.at({scan.code, scan.prefix}), down};
  };
  std::mt19937 random(kSeed);
  std::uniform_int_distribution<size_t> pick(0, typing.size() - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  std::vector<Event> events;
  bool shift_down = false, alt_gr_down = false;
  for (int i = 0; i < kStrokes; ++i) {
    const int roll = percent(random);
    // Rolls 0–11 (12%) toggle Shift, 12–19 (8%) toggle AltGr, 20–21 (2%) press and release Caps
    // Lock, and 22–99 (78%) press and release a random typing key.
    if (roll < 12) {
      shift_down = !shift_down;
      events.push_back(event(shift, shift_down));
    } else if (roll < 20) {
      alt_gr_down = !alt_gr_down;
      events.push_back(event(alt_gr, alt_gr_down));
    } else if (roll < 22) {
      events.push_back(event(caps, true));
      events.push_back(event(caps, false));
    } else {
      const ScanCode key = typing[pick(random)];
      events.push_back(event(key, true));
      events.push_back(event(key, false));
    }
  }
  // Shift or AltGr that is still held is let go, so neither stays down after the sequence.
  if (shift_down) events.push_back(event(shift, false));
  if (alt_gr_down) events.push_back(event(alt_gr, false));
  return events;
}

// Uses a new translator each time, and converts its UTF-16 output to UTF-8 so it can be compared
// with libxkbcommon's output.
std::string DriverText(const Side& side) {
  nt::kbd::Translator translator(side.layout);
  std::u16string out;
  for (const Event& e : side.events) translator.Scan(e.scan, e.down, &out);
  return nt::kbd::ToUtf8(out);
}

std::string XkbText(Side& side) {
  // Starts libxkbcommon from a reset state, the same as the new translator on the driver side.
  side.typist->Reset();
  std::string out;
  for (const Event& e : side.events) side.typist->Key(e.keycode, e.down, &out);
  return out;
}

// Loads the library, exports its keymap and Compose text, and builds the typist. It then makes the
// events and checks that both sides type the same text. Any failure is stored in `problem` and the
// side is still returned, so both benchmarks get registered and then skip.
std::shared_ptr<Side> Prepare(const std::string& library, const std::string& dir) {
  auto side = std::make_shared<Side>();
  side->library = library;
  if (nt::kbd::LoadLayoutLibrary(std::string(KIT_DIR) + "/" + library + ".so", &side->layout,
                                 &side->problem) != ERROR_SUCCESS) {
    return side;
  }
  const layout_tools::XkbExport exported = layout_tools::ExportXkb(side->layout, library);
  const std::string compose = dir + "/" + library + ".XCompose";
  // The Compose text is written to a file because XkbTypist::Create takes a path.
  std::ofstream(compose) << exported.compose;
  side->typist = layout_tools::XkbTypist::Create(exported.keymap, compose, &side->problem);
  if (side->typist == nullptr) return side;
  side->events = RandomEvents(side->layout, exported);
  if (DriverText(*side) != XkbText(*side))
    side->problem = "the driver and libxkbcommon type differently";
  return side;
}

void PerEvent(benchmark::State& state, size_t events) {
  state.counters["events"] = static_cast<double>(events);
  state.counters["per_event"] = benchmark::Counter(
      static_cast<double>(events),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Driver(benchmark::State& state, std::shared_ptr<Side> side) {
  if (!side->problem.empty()) return state.SkipWithError(side->problem.c_str());
  // The translator is built once and kept across iterations. Only the output is cleared.
  nt::kbd::Translator translator(side->layout);
  std::u16string out;
  // Two UTF-16 units per event are reserved up front, so growing the output string stays out of
  // the timing. clear() keeps that capacity.
  out.reserve(2 * side->events.size());
  for (auto _ : state) {
    for (const Event& e : side->events) translator.Scan(e.scan, e.down, &out);
    benchmark::DoNotOptimize(out.data());
    out.clear();
  }
  PerEvent(state, side->events.size());
}

void Xkb(benchmark::State& state, std::shared_ptr<Side> side) {
  if (!side->problem.empty()) return state.SkipWithError(side->problem.c_str());
  std::string out;
  // Four bytes per event is the longest UTF-8 sequence, which leaves room for one character per
  // event.
  out.reserve(4 * side->events.size());
  for (auto _ : state) {
    for (const Event& e : side->events) side->typist->Key(e.keycode, e.down, &out);
    benchmark::DoNotOptimize(out.data());
    out.clear();
  }
  PerEvent(state, side->events.size());
}

// The console's report, then one table: ns per event on each side and the ratio.
class SideBySideReporter : public benchmark::ConsoleReporter {
 public:
  // Console formatting is used on a terminal; otherwise the report is tabular.
  SideBySideReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Failed runs and aggregate rows are skipped. The counter is in seconds, and multiplying by
      // 1e9 gives nanoseconds.
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const auto it = run.counters.find("per_event");
      if (it != run.counters.end()) per_event_[run.benchmark_name()] = it->second.value * 1e9;
    }
  }

  void PrintTable() const {
    std::printf("\n%-10s %16s %16s %8s\n", "library", "driver ns/event", "xkbcommon ns/ev",
                "ratio");
    for (const char* library : kLibraries) {
      // The keys match the names registered in main.
      const auto driver = per_event_.find(std::string("Driver/") + library);
      const auto xkb = per_event_.find(std::string("Xkbcommon/") + library);
      // A row is printed only when both sides have a figure. A ratio above 1 means the driver
      // takes longer per event.
      if (driver == per_event_.end() || xkb == per_event_.end()) continue;
      std::printf("%-10s %16.1f %16.1f %8.3f\n", library, driver->second, xkb->second,
                  driver->second / xkb->second);
    }
  }

 private:
  std::map<std::string, double> per_event_;
};

}  // namespace

int main(int argc, char** argv) {
  // Initialize runs first so the benchmark flags are taken out of argv.
  benchmark::Initialize(&argc, argv);
  std::string dir = (std::filesystem::temp_directory_path() / "xkb-side-by-side-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) return 1;
  for (const char* library : kLibraries) {
    const std::shared_ptr<Side> side = Prepare(library, dir);
    benchmark::RegisterBenchmark((std::string("Driver/") + library).c_str(), Driver, side);
    benchmark::RegisterBenchmark((std::string("Xkbcommon/") + library).c_str(), Xkb, side);
  }
  // Prepare is the only code here that uses this directory, and it has finished for every library
  // by this point.
  std::filesystem::remove_all(dir);
  SideBySideReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The table is printed after the console report of all runs.
  reporter.PrintTable();
  benchmark::Shutdown();
  return 0;
}
