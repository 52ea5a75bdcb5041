// Entry of the desktop tests. Each run gets a desktop of its own: an X server (Xvfb, on a display
// number that it picks itself) with the openbox window manager, both started here before the
// application object and ended with the run (also when the run dies). Listing the tests needs
// neither.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/SettingsStore.h"

namespace {

// Starts `argv` with the given descriptor left open; the child is killed when this process ends.
pid_t spawn(const std::vector<std::string>& args, int keepFd = -1) {
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
  if (keepFd >= 0) {
    const int flags = ::fcntl(keepFd, F_GETFD);
    ::fcntl(keepFd, F_SETFD, flags & ~FD_CLOEXEC);
  }
  const int devnull = ::open("/dev/null", O_RDWR);
  ::dup2(devnull, 0);
  if (!std::getenv("TX_DESKTOP_VERBOSE")) {
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
  }
  std::vector<char*> raw;
  for (const std::string& a : args) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  ::execvp(raw[0], raw.data());
  ::_exit(127);
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

struct Desktop {
  pid_t server = -1;
  pid_t windowManager = -1;
  ~Desktop() {
    stop(windowManager);
    stop(server);
  }

  // The display name (":N"), or an empty text with the reason on the standard error.
  std::string start(const std::string& folder) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    server = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"},
                   fds[1]);
    ::close(fds[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      pollfd p{fds[0], POLLIN, 0};
      if (std::chrono::steady_clock::now() > deadline || ::poll(&p, 1, 100) < 0) break;
      if (!(p.revents & (POLLIN | POLLHUP))) continue;
      char c;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (number.empty()) {
      std::fprintf(stderr, "Xvfb did not start (is the package xvfb installed?)\n");
      return {};
    }
    const std::string display = ":" + number;
    ::setenv("DISPLAY", display.c_str(), 1);
    // openbox runs its start-up command once it manages the screen.
    const std::string ready = folder + "/wm-ready";
    windowManager = spawn({"openbox", "--sm-disable", "--startup", "touch " + ready});
    const auto wmDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    struct stat st;
    while (::stat(ready.c_str(), &st) != 0) {
      if (std::chrono::steady_clock::now() > wmDeadline || ::waitpid(windowManager, nullptr, WNOHANG) == windowManager) {
        std::fprintf(stderr, "openbox did not start (is the package openbox installed?)\n");
        return {};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return display;
  }
};

}  // namespace

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
  QTemporaryDir runDir;
  Desktop desktop;
  if (listing) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  } else {
    if (desktop.start(runDir.path().toStdString()).empty()) return 1;
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
  }
  int result = 0;
  {
    QApplication app(argc, argv);
    platform::setSettingsFile(runDir.filePath(QStringLiteral("settings.ini")));
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  return result;
}
