// The program: the application object, then Main, then the event loop.
#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "shell/frmDownloadManager.h"
#include "core/modCommon.h"
#include "shell/Main.h"
#include "platform/App.h"

namespace {
int gSignalPipe[2] = {-1, -1};

void onSignal(int) {
  const char c = 1;
  (void)!::write(gSignalPipe[1], &c, 1);
}

// The session ending (SIGTERM, SIGHUP) or Ctrl+C closes the main window as when the user closes it,
// so the closing sequence runs, and ends the program whatever that sequence meets; without a main
// window the program just ends.
void watchSessionEnd() {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    char c;
    (void)!::read(gSignalPipe[0], &c, 1);
    if (frmDownloadManager* main = windows::mainWindowIfLoaded())
      main->endSession();
    else
      platform::endProgram(0);
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Trawlix2000"));
  QApplication::setOrganizationName(QStringLiteral("Trawlix2000"));
  QApplication::setApplicationVersion(QStringLiteral(TX_VERSION));
  QApplication::setQuitOnLastWindowClosed(false);
  watchSessionEnd();
  // A start-up that failed has shown its one box: the program ends, whatever windows exist.
  if (!Main()) return 1;
  return app.exec();
}
