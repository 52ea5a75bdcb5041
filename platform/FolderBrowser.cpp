/*
 * Lets the user pick a folder in Qt's own file dialog, with a prompt and a status line added below
 * its rows. A hook shared by all browsers can answer in its place. showModal() starts from the
 * initial folder, follows the highlighted one while the dialog is open and stores the accepted
 * one, so the selection is to be read after it has returned true.
 */
#include "platform/FolderBrowser.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QStandardPaths>
#include <QUrl>

#include "platform/EventGate.h"

namespace platform {
namespace {
std::function<bool(FolderBrowser&)>& hook() {
  static std::function<bool(FolderBrowser&)> h;
  return h;
}
}  // namespace

FolderBrowser::FolderBrowser(QObject* parent) : QObject(parent) {}

void FolderBrowser::setAnswerHook(std::function<bool(FolderBrowser&)> h) { hook() = std::move(h); }

QString FolderBrowser::resolvedFolder(const QString& folder) const {
  if (folder.compare(QLatin1String("Desktop"), Qt::CaseInsensitive) == 0) {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return desktop.isEmpty() ? QDir::homePath() : desktop;
  }
  return folder;
}

void FolderBrowser::selectFolder(const QString& path) {
  mSelected = path;
  emit selectionChanged(path);
}

bool FolderBrowser::showModal() {
  mSelected = mInitial;
  // Modal: every timer and transfer runs on while it is open.
  const Passage passage(PassageKind::ModalDialog);
  if (hook()) return hook()(*this);

  QFileDialog dialog(mOwner, mTitle);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);  // the prompt and status rows need our own
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  const QString root = resolvedFolder(mRoot);
  if (!root.isEmpty()) {
    QList<QUrl> places{QUrl::fromLocalFile(root)};
    if (!mRoot.isEmpty()) places.append(QUrl::fromLocalFile(QDir::homePath()));
    dialog.setSidebarUrls(places);
  }
  const QString start = mInitial.isEmpty() ? root : mInitial;
  if (!start.isEmpty()) {
    const QDir dir(start);
    if (dir.exists()) {
      QDir parentDir(dir);
      // Opens the parent with the folder itself selected: /home/a/pics shows /home/a with pics
      // marked. The root of the file system has no parent, so it is opened directly.
      if (parentDir.cdUp()) {
        dialog.setDirectory(parentDir);
        dialog.selectFile(dir.absolutePath());
      } else {
        dialog.setDirectory(dir);
      }
    }
  }
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
    // Taken once, before anything is added, so the status line lands below the prompt.
    const int row = grid->rowCount();
    if (!mPrompt.isEmpty()) {
      auto* label = new QLabel(mPrompt, &dialog);
      label->setWordWrap(true);
      grid->addWidget(label, row, 0, 1, grid->columnCount());
    }
    if (!mStatus.isEmpty()) {
      auto* label = new QLabel(mStatus, &dialog);
      label->setWordWrap(true);
      grid->addWidget(label, row + 1, 0, 1, grid->columnCount());
    }
  }
  connect(&dialog, &QFileDialog::currentChanged, this, [this](const QString& path) {
    if (QFileInfo(path).isDir()) selectFolder(QDir::toNativeSeparators(path));
  });
  // After a cancel mSelected may hold the last highlighted folder instead of the initial one; the
  // return value tells whether it counts.
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  // Assigned directly, so accepting emits no selectionChanged from here.
  if (!chosen.isEmpty()) mSelected = QDir::toNativeSeparators(chosen.first());
  return true;
}

}  // namespace platform
