// Start-up to an open main window, offscreen: the start sequence plus the window's creation with every
// room's panel (its two web views from the engine module included). Warm: node.dll is present, so the start costs one existence test;
// limit 100 ms. Cold: node.dll is missing, so the embedded archive is written, unpacked and deleted first;
// limit 1 s.
#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/engine_archive.hpp"
#include "app/program.hpp"
#include "app/program_state.hpp"
#include "rundir/start_up.hpp"
#include "shell/program_window.hpp"
#include "times_reporter.hpp"
#include "widgets/web_view_loader.hpp"

namespace {

using namespace tessaloy;

constexpr double kWarmLimitMs = 100;
constexpr double kColdLimitMs = 1000;

// The engine is loaded once per process, as in the program; every window below makes its views from it.
WebViewFactory& Views() {
  static WebViewFactory views;
  return views;
}

void OpenMainWindow(const std::string& runDirectory) {
  const RunPaths run = RunPathsOf(runDirectory);
  RunStartSequence(run, EmbeddedEngineArchive());
  Program program;
  LoadProgramState(program, run);
  program.siteProfile = SiteProfile("127.0.0.1:9", "礼品云仓");
  auto window = std::make_unique<ProgramWindow>(program, run, Views());
  QCoreApplication::processEvents();
  benchmark::DoNotOptimize(window->window.Tabs());
}


void Warm(benchmark::State& state) {
  QTemporaryDir run;
  const std::string dir = run.path().toStdString();
  RunStartSequence(RunPathsOf(dir), EmbeddedEngineArchive());
  for (auto _ : state) OpenMainWindow(dir);
}

void Cold(benchmark::State& state) {
  QTemporaryDir run;
  const std::string dir = run.path().toStdString();
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(dir + "/node.dll");
    state.ResumeTiming();
    OpenMainWindow(dir);
  }
}

BENCHMARK(Warm)->Unit(benchmark::kMillisecond);
BENCHMARK(Cold)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  // The engine comes from the build's archive, unpacked once into a folder of its own.
  QTemporaryDir engineDir;
  RunStartSequence(RunPathsOf(engineDir.path().toStdString()), EmbeddedEngineArchive());
  Views() = LoadWebViewFactory(engineDir.path().toStdString() + "/node.dll", {});
  {
    QWidget probe;
    std::unique_ptr<WebView> view(Views()(&probe));
    std::printf("web views: %s\n", IsPlaceholderView(view.get()) ? "placeholder (no engine in this build)" : "engine");
  }
  benchmark::Initialize(&argc, argv);
  tessaloy::bench::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const struct {
    const char* name;
    const char* label;
    double limitMs;
  } limits[] = {{"Warm", "warm", kWarmLimitMs}, {"Cold", "cold", kColdLimitMs}};
  for (const auto& limit : limits) {
    const auto found = reporter.times.find(limit.name);
    if (found == reporter.times.end()) continue;  // filtered out
    std::printf("%s start to open window: %.2f ms, limit %.0f ms, ratio %.3f\n", limit.label, found->second,
                limit.limitMs, found->second / limit.limitMs);
  }
  benchmark::Shutdown();
  return 0;
}
