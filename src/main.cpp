// Program entry: the program-wide objects, the start sequence, then the main window until it is closed.
#include <QApplication>

#include "app/engine_archive.hpp"
#include "app/program.hpp"
#include "app/program_state.hpp"
#include "rundir/run_directory.hpp"
#include "rundir/start_up.hpp"
#include "shell/program_window.hpp"
#include "support/web_request.hpp"
#include "widgets/message_box.hpp"
#include "widgets/qt_translations.hpp"
#include "widgets/ui_event_pump.hpp"
#include "widgets/web_view_loader.hpp"

int main(int argc, char** argv) {
  using namespace tessaloy;
  const CommandLine commandLine = ParseCommandLine(argc, argv);
  if (commandLine.action != CommandLine::Action::Run) return FinishWithoutWindow(commandLine);
  // The engine module's Chromium views need shared GL contexts, set before the application exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  LoadQtTranslations(application);

  Program program;
  const RunPaths run = RunPathsOf(RunDirectory(commandLine.runDirectory));
  // Held until the program ends: the run directory is this run's alone.
  const StartSequenceResult start = RunStartSequence(run, EmbeddedEngineArchive());
  if (start.outcome != StartSequenceResult::Outcome::Ready) {
    ShowWarning(nullptr, start.message);
    return 1;
  }

  const SiteSettings site = LoadProgramState(program, run);
  SetExtraCaFile(site.caFile);
  InstallUiEventPump();

  WebViewFactory webViews =
      LoadWebViewFactory(run.engineFile, WebViewOptions{.trustedCertSha256 = site.trustedCertSha256,
                                                        .trustedCertHosts = TrustedCertHosts(site)});
  ProgramWindow window(program, run, webViews);
  window.window.show();
  return application.exec();
}
