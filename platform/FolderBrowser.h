#pragma once
// The folder-browse dialog: title, prompt and status texts, a root folder, the folder selected
// when it opens, a modal show that tells whether the user pressed OK, the chosen folder's path and
// an event for every change of the selection while it is open.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace platform {

class FolderBrowser : public QObject {
  Q_OBJECT
 public:
  explicit FolderBrowser(QObject* parent = nullptr);

  void setOwner(QWidget* owner) { mOwner = owner; }
  void setTitle(const QString& title) { mTitle = title; }
  QString title() const { return mTitle; }
  void setPrompt(const QString& prompt) { mPrompt = prompt; }
  QString prompt() const { return mPrompt; }
  void setStatusText(const QString& text) { mStatus = text; }
  QString statusText() const { return mStatus; }
  // A folder path, or the special folder name "Desktop".
  void setRootFolder(const QString& folder) { mRoot = folder; }
  QString rootFolder() const { return mRoot; }
  void setInitialFolder(const QString& folder) { mInitial = folder; }
  QString initialFolder() const { return mInitial; }

  // Shows the dialog modally; true when the user pressed OK. selectedPath() then holds the folder.
  bool showModal();
  QString selectedPath() const { return mSelected; }

  // Moves the selection (the dialog does this as the user moves; tests through the hook).
  void selectFolder(const QString& path);

  // Tests: answer showModal with the hook instead of showing anything (an empty hook removes it).
  // The hook may call selectFolder and returns whether OK was pressed.
  static void setAnswerHook(std::function<bool(FolderBrowser&)> hook);

 signals:
  void selectionChanged(const QString& path);

 private:
  QString resolvedFolder(const QString& folder) const;

  QPointer<QWidget> mOwner;
  QString mTitle, mPrompt, mStatus, mRoot, mInitial, mSelected;
};

}  // namespace platform
