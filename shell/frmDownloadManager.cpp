/*
 * Builds the main window around its multiple-document area and drives what the user does from its
 * menus, through to the end of the program. The constructor lays out the menu bar, the strips and
 * the area. buildMenus then turns one table into actions, whose commands run through guardEvent
 * and are also found by name in mItems, which the notices and the key filter use. Closing runs in
 * two steps, MDIForm_QueryUnload for the other windows and MDIForm_Unload for this one, which ends
 * the process. endSession enters the same steps with mSessionEnds set, and that flag decides in
 * both whether a failure or a refusal may stop the closing.
 */
#include "shell/frmDownloadManager.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QStyle>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/Globals.h"
#include "core/Registry.h"
#include "core/modCommon.h"
#include "platform/App.h"
#include "platform/AppError.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"
#include "platform/SettingsStore.h"
#include "engine/frmProcessManager.h"
#include "engine/frmPicViewer.h"
#include "shell/frmPreferences.h"
#include "shell/frmSplash.h"
#include "sites/frmWebSites.h"
#include "catalogues/frmFileTypeManager.h"
#include "catalogues/frmFilterManager.h"
#include "catalogues/frmFormManager.h"
#include "catalogues/frmRuleManager.h"
#include "catalogues/frmTagManager.h"
#include "shell/UpdateChains.h"
#include "shell/frmHelp.h"

namespace {
// Turns null by itself when the window object is destroyed, so the two accessors below never
// follow a dangling pointer.
QPointer<frmDownloadManager> gMainWindow;
constexpr int kSessionEndLockWaitMs = 1000;
}

namespace windows {
// A window that has been unloaded counts as absent even while its object still exists, so a call
// after the unload builds a new main window. Code that must not cause this, such as code running
// during the closing, needs mainWindowIfLoaded and its null check.
frmDownloadManager& mainWindow() {
  if (!gMainWindow || gMainWindow->isUnloaded()) gMainWindow = new frmDownloadManager();
  return *gMainWindow;
}
frmDownloadManager* mainWindowIfLoaded() {
  return (gMainWindow && !gMainWindow->isUnloaded()) ? gMainWindow.data() : nullptr;
}
}  // namespace windows

// The order matters: buildMenus needs mMenuBar, and UpdateChains is handed the strips and labels,
// so makeStrip has to run before it. The strips are added above the area, which has the only
// stretch factor and therefore takes the remaining height, including what a hidden strip gives up.
frmDownloadManager::frmDownloadManager() : platform::Form(QStringLiteral("frmDownloadManager"), Kind::TopLevel) {
  setWindowTitle(QStringLiteral("Trawlix2000"));  // the designed caption; reading it loads the window
  auto* layout = new QVBoxLayout(this);
  // Without this the layout would impose its minimum size on the window, and a smaller stored
  // frame could not be restored.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  mMenuBar = new QMenuBar(this);
  mMenuBar->setObjectName(QStringLiteral("menuBar"));
  // Keeps the menu bar inside the window on platforms that would otherwise move it to a bar shared
  // by the whole desktop.
  mMenuBar->setNativeMenuBar(false);
  layout->setMenuBar(mMenuBar);
  pictUpdates = makeStrip(QStringLiteral("pictUpdates"), QStringLiteral("lblUpdates"), lblUpdates);
  pictHelpUpdates = makeStrip(QStringLiteral("pictHelpUpdates"), QStringLiteral("lblHelpUpdates"), lblHelpUpdates);
  layout->addWidget(pictUpdates);
  layout->addWidget(pictHelpUpdates);
  mMdi = new QMdiArea(this);
  mMdi->setObjectName(QStringLiteral("mdiArea"));
  mMdi->setMinimumSize(0, 0);
  // A child window larger than the area, or beyond its edges, is reached through scroll bars.
  mMdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mMdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  layout->addWidget(mMdi, 1);
  platform::Form::setMdiArea(mMdi);
  buildMenus();
  // The menu's shortcut keys come before what the control with the focus would do with them.
  qApp->installEventFilter(this);
  mUpdates = new UpdateChains(pictUpdates, lblUpdates, pictHelpUpdates, lblHelpUpdates, this);
  // What lower windows ask of the main window arrives through the registry.
  connect(&registry::notices(), &registry::Notices::hideStatusStrips, this, &frmDownloadManager::hideUpdateStrips);
  // A name that is not in mItems gives a null action and the notice is ignored. Separators and the
  // top-level menus are not in mItems, so they cannot be switched this way.
  connect(&registry::notices(), &registry::Notices::menuItemEnabled, this, [this](const QString& name, bool enabled) {
    if (QAction* a = menuItem(name)) a->setEnabled(enabled);
  });
}

// Returns the strip hidden and hands its label back through the reference parameter. The strip is
// a child of this window and the label a child of the strip, so Qt deletes both with the window.
QFrame* frmDownloadManager::makeStrip(const QString& stripName, const QString& labelName, QLabel*& label) {
  auto* strip = new QFrame(this);
  strip->setObjectName(stripName);
  // The height is given in twips and becomes pixels by integer division, which drops any fraction.
  strip->setFixedHeight(285 / platform::kTwipsPerPixel);
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(4, 0, 4, 0);
  label = new QLabel(strip);
  label->setObjectName(labelName);
  row->addWidget(label);
  strip->hide();
  return strip;
}

void frmDownloadManager::buildMenus() {
  struct Item {
    const char* menu;  // a new top-level menu starts when this is set
    const char* caption;
    const char* name;  // empty: a separator
    QKeySequence shortcut;
    void (frmDownloadManager::*command)();
  };
  // The rows are in display order, and a row without a menu belongs to the last menu named above
  // it. The first row must name a menu, because the loop starts with a null one. The name may be
  // empty but not null, as the loop reads its first character.
  const Item items[] = {
      {"&File", "&Preferences...", "mnuFilePrefs", {}, &frmDownloadManager::mnuFilePrefs_Click},
      {nullptr, nullptr, "", {}, nullptr},
      {nullptr, "&Exit", "mnuFileExit", QKeySequence(QStringLiteral("Ctrl+E")), &frmDownloadManager::mnuFileExit_Click},
      {"&Edit", "&Cut", "mnuEditCut", QKeySequence(QStringLiteral("Ctrl+X")), &frmDownloadManager::mnuEditCut_Click},
      {nullptr, "C&opy", "mnuEditCopy", QKeySequence(QStringLiteral("Ctrl+C")), &frmDownloadManager::mnuEditCopy_Click},
      {nullptr, "P&aste", "mnuEditPaste", QKeySequence(QStringLiteral("Ctrl+V")), &frmDownloadManager::mnuEditPaste_Click},
      {nullptr, nullptr, "", {}, nullptr},
      {nullptr, "&Delete Web Site", "mnuEditDeleteWebSite", QKeySequence(QStringLiteral("Ctrl+D")), nullptr},
      {"&Tools", "&Picture Viewer", "mnuToolsPictureViewer", QKeySequence(QStringLiteral("Ctrl+I")),
       &frmDownloadManager::mnuToolsPictureViewer_Click},
      {nullptr, "&Web Site Manager", "mnuToolsWebSiteManager", {}, &frmDownloadManager::mnuToolsWebSiteManager_Click},
      {nullptr, "P&rocess Manager", "mnuToolsProcessManager", {}, &frmDownloadManager::mnuToolsProcessManager_Click},
      {nullptr, nullptr, "", {}, nullptr},
      {nullptr, "F&orm Manager", "mnuToolsFormManager", {},
       &frmDownloadManager::mnuToolsFormManager_Click},
      {nullptr, "&Filter Manager", "mnuToolsFilterManager", {},
       &frmDownloadManager::mnuToolsFilterManager_Click},
      {nullptr, "&Rule Manager", "mnuToolsRuleManager", {},
       &frmDownloadManager::mnuToolsRuleManager_Click},
      {nullptr, "FileType &Manager", "mnuToolsFileTypeManager", {},
       &frmDownloadManager::mnuToolsFileTypeManager_Click},
      {nullptr, "Ta&g Manager", "mnuToolsTagManager", {},
       &frmDownloadManager::mnuToolsTagManager_Click},
      {"&Windows", "&Cascade", "mnuWindowsCascade", {}, &frmDownloadManager::mnuWindowsCascade_Click},
      {nullptr, "Tile &Horizontally", "mnuWindowsTileHorizontally", {},
       &frmDownloadManager::mnuWindowsTileHorizontally_Click},
      {nullptr, "Tile &Vertically", "mnuWindowsTileVertically", {}, &frmDownloadManager::mnuWindowsTileVertically_Click},
      {"&Help", "&Open Help", "mnuHelpOpen", {}, &frmDownloadManager::mnuHelpOpen_Click},
      {nullptr, "Trawlix2000 Online &Manual", "mnuHelpOnlineManual", {}, &frmDownloadManager::mnuHelpOnlineManual_Click},
      {nullptr, "Trawlix2000 &Help Page", "mnuHelpTrawlixHelpPage", {},
       &frmDownloadManager::mnuHelpTrawlixHelpPage_Click},
      {nullptr, "&Trawlix2000 Home Page", "mnuHelpTrawlix99HomePage", {},
       &frmDownloadManager::mnuHelpTrawlix99HomePage_Click},
      {nullptr, nullptr, "", {}, nullptr},
      {nullptr, "Kestrane &Support Site", "mnuHelpKestraneSupportSite", {},
       &frmDownloadManager::mnuHelpKestraneSupportSite_Click},
      {nullptr, "&Kestrane Home Page", "mnuHelpKestraneHomePage", {},
       &frmDownloadManager::mnuHelpKestraneHomePage_Click},
      {nullptr, nullptr, "", {}, nullptr},
      {nullptr, "&About Trawlix2000", "mnuAbout", {}, &frmDownloadManager::mnuAbout_Click},
  };
  QMenu* menu = nullptr;
  for (const Item& item : items) {
    if (item.menu) {
      menu = mMenuBar->addMenu(QString::fromLatin1(item.menu));
      // The object name is the caption without its ampersand: "&Windows" gives "mnuWindows". The
      // search for the Windows menu further down depends on this, so changing that caption means
      // changing the search too.
      const QString name = QStringLiteral("mnu") + QString::fromLatin1(item.menu).remove(QLatin1Char('&'));
      menu->setObjectName(name);
      menu->menuAction()->setObjectName(name);
    }
    if (!*item.name) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QString::fromLatin1(item.caption));
    action->setObjectName(QString::fromLatin1(item.name));
    if (!item.shortcut.isEmpty()) {
      action->setShortcut(item.shortcut);
      action->setShortcutContext(Qt::ApplicationShortcut);  // from every window of the program
    }
    if (item.command) {
      // Copied out of the row because the table is local to this function, while the action can be
      // triggered long after it has returned.
      const auto command = item.command;
      connect(action, &QAction::triggered, this,
              [this, command] { platform::guardEvent([this, command] { (this->*command)(); }); });
    } else if (action->objectName() != QLatin1String("mnuEditDeleteWebSite")) {
      action->setEnabled(false);  // its window is not part of this build yet
    }
    // Makes the action known to menuItem and to eventFilter. An action with a shortcut that is not
    // entered here would lose its key to any text box that wants it.
    mItems.insert(action->objectName(), action);
  }
  // The Windows menu lists the open child windows after its own items.
  QMenu* windowsMenu = mMenuBar->findChild<QMenu*>(QStringLiteral("mnuWindows"));
  connect(windowsMenu, &QMenu::aboutToShow, this, [this, windowsMenu] {
    // Rebuilds the list on each opening: entries of the previous opening are recognised by the
    // property txWindowEntry, which the separator carries too, so the fixed items stay. The loop
    // runs over a copy of the action list, which makes removing during it possible.
    for (QAction* a : windowsMenu->actions())
      if (a->property("txWindowEntry").toBool()) windowsMenu->removeAction(a), a->deleteLater();
    const auto subs = mMdi->subWindowList();
    if (!subs.isEmpty()) windowsMenu->addSeparator()->setProperty("txWindowEntry", true);
    int n = 1;
    for (QMdiSubWindow* sub : subs) {
      // Hidden child windows get no entry and use up no number: with the second of three hidden,
      // the others are listed as 1 and 2.
      if (!sub->isVisible()) continue;
      QAction* a = windowsMenu->addAction(QStringLiteral("&%1 %2").arg(n++).arg(sub->windowTitle()));
      a->setProperty("txWindowEntry", true);
      a->setCheckable(true);
      a->setChecked(sub == mMdi->activeSubWindow());
      // The child window may be destroyed between the opening of the menu and the click; the
      // guarded pointer is then null and the click does nothing.
      QPointer<QMdiSubWindow> target(sub);
      connect(a, &QAction::triggered, this, [this, target] {
        if (target) mMdi->setActiveSubWindow(target);
      });
    }
  });
}

// Sets the designed frame first, so that it stays in force when initWindow finds no stored one.
void frmDownloadManager::MDIForm_Load() {
  setHeight(3600);
  setTop(0);
  setLeft(0);
  setWidth(6200);
  initWindow();
}

// Restores the frame that MDIForm_Unload stored. The caption is the key on both sides, so a
// changed window title no longer finds the old entry. Height is the value tested because 0 is a
// valid top or left but not a usable height.
void frmDownloadManager::initWindow() {
  int top = 0, left = 0, height = 0, width = 0;
  getWinPos(caption(), top, left, height, width);
  if (height != 0) setFrame(top, left, height, width);
}

// Sets cancel when another window refuses to close in an ordinary closing. The mode AppWindows
// switches to the session's rules here as well, so they hold even when the unload did not come
// through endSession.
void frmDownloadManager::MDIForm_QueryUnload(bool& cancel, platform::UnloadMode mode) {
  gAppClosing = true;
  if (mode == platform::UnloadMode::AppWindows) mSessionEnds = true;
  // Every other window is asked to close too; one that refuses keeps the program running, unless
  // the session ends: then each window goes, whatever its closing meets.
  const QList<platform::Form*> forms = platform::Form::loadedForms();
  // Goes through a copy of the list from its end. Unloading one window can take others with it, so
  // each entry is wrapped in a guarded pointer and checked just before use.
  for (auto it = forms.crbegin(); it != forms.crend(); ++it) {
    QPointer<platform::Form> form(*it);
    if (!form || form == this || form->isUnloaded()) continue;
    if (!mSessionEnds) {
      // The first refusal stops the round; windows closed before it stay closed. An exception is
      // not caught here and passes to the caller, unlike in the branch for the session's end.
      if (!form->unload(platform::UnloadMode::MdiParent)) {
        cancel = true;
        return;
      }
      continue;
    }
    try {
      // The result is ignored on purpose: a refusal must not set cancel now. An exception is
      // recorded and the round goes on with the next window.
      form->unload(platform::UnloadMode::MdiParent);
    } catch (const std::exception& e) {
      closingFailed(e);
    }
  }
}

// The last step of the closing. Each part catches its own failure, so that neither an unsaved
// position nor an unwritable log keeps the program from reaching endProgram.
void frmDownloadManager::MDIForm_Unload(bool& cancel) {
  (void)cancel;
  // The frame of a minimized window is not the one to restore next time, so the earlier stored
  // frame is kept.
  if (!isMinimized()) {
    try {
      saveWinPos(caption(), top(), left(), height(), width());
    } catch (const platform::AppError& e) {
      if (mSessionEnds) closingFailed(e);
      else reportError(e.number(), e.description(), e.source(), QString());
    }
  }
  try {
    appendToErrorLog({QStringLiteral("Log closed ") + QString(56, QLatin1Char('=')), generalDateTime()});
  } catch (const std::exception& e) {
    // In an ordinary closing a log that cannot be written is passed over silently; at the
    // session's end it counts as an incomplete closing.
    if (mSessionEnds) closingFailed(e);
  }
  // Only the session's end can give the special exit code. An ordinary closing ends with 0 even
  // when the position could not be saved.
  platform::endProgram(mSessionEnds && mClosingIncomplete ? platform::kExitClosingIncomplete : 0);
}

// Sets the flag before reporting, so the exit code is right even if the report itself throws.
// Nothing leaves this method, which lets the closing loop and the catch blocks call it and carry
// on. An exception that is not an AppError has no number or source, so it is reported as
// InvalidCall from this window.
void frmDownloadManager::closingFailed(const std::exception& e) {
  mClosingIncomplete = true;
  try {
    const auto* app = dynamic_cast<const platform::AppError*>(&e);
    reportError(app ? app->number() : platform::err::InvalidCall,
                app ? app->description() : QString::fromLocal8Bit(e.what()),
                app ? app->source() : QStringLiteral("frmDownloadManager"), QString());
  } catch (...) {
    // The program ends all the same.
  }
}

// Everything that could make the closing wait is dealt with before unload starts: the flag
// overrides refusals, message boxes are answered without a user, and the lock wait is cut to
// kSessionEndLockWaitMs. If unload refuses or throws, the last line ends the program with
// kExitClosingIncomplete.
void frmDownloadManager::endSession() {
  if (mSessionEnds) return;  // a second signal while the closing runs: that closing ends the program
  mSessionEnds = true;
  platform::answerBoxesUnattended();
  // A lock that another program holds is waited for briefly: the session's end does not wait long.
  if (gDb) gDb->setLockWait(kSessionEndLockWaitMs);
  try {
    if (unload(platform::UnloadMode::AppWindows)) return;  // its unload has ended the program
  } catch (const std::exception& e) {
    closingFailed(e);
  }
  // The closing did not get to its end: the program ends all the same.
  if (!isUnloaded()) platform::endProgram(platform::kExitClosingIncomplete);
}

void frmDownloadManager::mnuFileExit_Click() { platform::endProgram(0); }

namespace {
// The control that has the focus in the active window, as a text editor if it is one.
template <typename Fn>
void withActiveText(Fn fn) {
  // Hands the callback at most one non-null pointer, and three nulls when the focus is elsewhere
  // or nowhere, so each callback has to test them. An editable combo box holds the focus itself,
  // so its inner line edit is put in its place.
  QWidget* focus = QApplication::focusWidget();
  if (auto* combo = qobject_cast<QComboBox*>(focus); combo && combo->lineEdit()) focus = combo->lineEdit();
  fn(qobject_cast<QLineEdit*>(focus), qobject_cast<QTextEdit*>(focus), qobject_cast<QPlainTextEdit*>(focus));
}

// A text cursor marks paragraph breaks with U+2029 instead of a line feed. They become CR LF here,
// so that two selected paragraphs arrive in other programs as two lines.
QString selectedTextOf(QLineEdit* line, QTextEdit* text, QPlainTextEdit* plain) {
  if (line) return line->selectedText();
  if (text) return text->textCursor().selectedText().replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  if (plain) return plain->textCursor().selectedText().replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  return QString();
}

// Inserting replaces the selection, and an empty text therefore just deletes it. Read-only
// controls are left alone. The text cursor is a copy, but its edits go to the control's own
// document.
void replaceSelection(QLineEdit* line, QTextEdit* text, QPlainTextEdit* plain, const QString& with) {
  if (line && !line->isReadOnly()) line->insert(with);
  if (text && !text->isReadOnly()) text->textCursor().insertText(with);
  if (plain && !plain->isReadOnly()) plain->textCursor().insertText(with);
}
}  // namespace

// Leaves the clipboard as it was when no text control has the focus.
void frmDownloadManager::mnuEditCopy_Click() {
  withActiveText([](QLineEdit* line, QTextEdit* text, QPlainTextEdit* plain) {
    if (!line && !text && !plain) return;
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(selectedTextOf(line, text, plain));
  });
}

// The copy must come first, since the replacement removes the selection it reads. In a read-only
// control the text is copied but stays in place.
void frmDownloadManager::mnuEditCut_Click() {
  withActiveText([this](QLineEdit* line, QTextEdit* text, QPlainTextEdit* plain) {
    if (!line && !text && !plain) return;
    mnuEditCopy_Click();
    replaceSelection(line, text, plain, QString());
  });
}

void frmDownloadManager::mnuEditPaste_Click() {
  withActiveText([](QLineEdit* line, QTextEdit* text, QPlainTextEdit* plain) {
    replaceSelection(line, text, plain, QApplication::clipboard()->text());
  });
}

// Installed on the application, so it sees the events of every object, not just this window's.
// Only ShortcutOverride events that match an enabled menu item are held back; a disabled item
// leaves its key to the control with the focus.
bool frmDownloadManager::eventFilter(QObject* watched, QEvent* event) {
  // A text box takes Ctrl+E (and other keys) for itself unless told that a menu item owns it.
  if (event->type() == QEvent::ShortcutOverride && !isUnloaded()) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence typed(key->keyCombination());
    for (QAction* action : std::as_const(mItems)) {
      if (action->isEnabled() && !action->shortcut().isEmpty() && action->shortcut() == typed) {
        // Returning true keeps the event from the control, and leaving it ignored tells Qt that
        // nobody claimed the key. Qt then goes on to its shortcut handling, which triggers the
        // action.
        event->ignore();
        return true;
      }
    }
  }
  return platform::Form::eventFilter(watched, event);
}

// The value 0 cascades, 1 tiles one above the other and 2 tiles side by side. Cascading needs the
// stacking order, from back to front, while tiling uses the creation order so that a window keeps
// its place whichever one is active.
void frmDownloadManager::arrange(int how) {
  QList<QMdiSubWindow*> shown;
  for (QMdiSubWindow* s : mMdi->subWindowList(how == 0 ? QMdiArea::StackingOrder : QMdiArea::CreationOrder))
    if (s->isVisible() && !s->isMinimized()) shown << s;
  // Also protects what follows: the cascade reads the first window and the tiling divides by the
  // number of windows.
  if (shown.isEmpty()) return;
  if (how == 0) {
    // Cascaded: each window one title bar lower and further right than the one behind it, in their
    // order from the back, each keeping its size (the area scrolls to what goes past its edges).
    const int step = std::max(shown.first()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, shown.first()), 8);
    // With a title bar of 24 pixels the windows land at (0,0), (24,24) and (48,48); the step is
    // never below 8. Raising them in list order keeps the stacking, so the last one ends in front
    // and is then activated.
    for (int i = 0; i < int(shown.size()); ++i) {
      // A maximized window fills the area, so it is brought back to its normal size before it is
      // placed.
      if (shown[i]->isMaximized()) shown[i]->showNormal();
      shown[i]->move(i * step, i * step);
      shown[i]->raise();
    }
    mMdi->setActiveSubWindow(shown.last());
    return;
  }
  // Tiled: one above the other (1) or side by side (2).
  const QRect area = mMdi->viewport()->rect();
  const int n = int(shown.size());
  for (int i = 0; i < n; ++i) {
    // Integer division leaves fewer pixels unused than there are windows: three windows in a
    // height of 700 get 233 each, at 0, 233 and 466, and one pixel row stays free at the bottom.
    if (how == 1)
      shown[i]->setGeometry(0, i * (area.height() / n), area.width(), area.height() / n);
    else
      shown[i]->setGeometry(i * (area.width() / n), 0, area.width() / n, area.height());
  }
}

void frmDownloadManager::mnuWindowsCascade_Click() { arrange(0); }
void frmDownloadManager::mnuWindowsTileHorizontally_Click() { arrange(1); }
void frmDownloadManager::mnuWindowsTileVertically_Click() { arrange(2); }

// Supplies the base for the help pages and the support site; the setting Links/SupportSite
// replaces the built-in address.
QString frmDownloadManager::supportSiteBase() {
  return platform::getSetting(QStringLiteral("Trawlix2000"), QStringLiteral("Links"), QStringLiteral("SupportSite"),
                              QStringLiteral("http://support.kestrane.com"));
}

QString frmDownloadManager::homeSiteBase() {
  return platform::getSetting(QStringLiteral("Trawlix2000"), QStringLiteral("Links"), QStringLiteral("HomeSite"),
                              QStringLiteral("http://www.kestrane.com"));
}

namespace {
// Takes every trailing slash off the base, since the paths passed in start with their own. A base
// set with or without a final slash thus gives the same address.
QString joinAddress(QString base, const QString& path) {
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base + path;
}
}  // namespace

void frmDownloadManager::mnuHelpOnlineManual_Click() {
  Launch_Browser(qlonglong(winId()), joinAddress(supportSiteBase(), QStringLiteral("/trawlix2000/manual.html")));
}
void frmDownloadManager::mnuHelpTrawlixHelpPage_Click() {
  Launch_Browser(qlonglong(winId()), joinAddress(supportSiteBase(), QStringLiteral("/trawlix2000/help.html")));
}
// This page lies on the support site, under the same folder as the manual and the help page. Only
// mnuHelpKestraneHomePage_Click uses homeSiteBase.
void frmDownloadManager::mnuHelpTrawlix99HomePage_Click() {
  Launch_Browser(qlonglong(winId()), joinAddress(supportSiteBase(), QStringLiteral("/trawlix2000/index.html")));
}
void frmDownloadManager::mnuHelpKestraneSupportSite_Click() {
  Launch_Browser(qlonglong(winId()), joinAddress(supportSiteBase(), QStringLiteral("/")));
}
void frmDownloadManager::mnuHelpKestraneHomePage_Click() {
  Launch_Browser(qlonglong(winId()), joinAddress(homeSiteBase(), QStringLiteral("/")));
}


void frmDownloadManager::mnuFilePrefs_Click() { windows::preferences().showForm(); }
// The About box stays until Close is pressed, also when the start window is still showing.
void frmDownloadManager::mnuAbout_Click() { windows::splash().showAsAbout(); }

void frmDownloadManager::mnuToolsWebSiteManager_Click() { windows::webSites().showForm(); }
void frmDownloadManager::mnuToolsPictureViewer_Click() { windows::picViewer().showForm(); }
void frmDownloadManager::mnuToolsProcessManager_Click() { windows::processManager().showForm(); }
void frmDownloadManager::mnuToolsFormManager_Click() { windows::formManager().showForm(); }
void frmDownloadManager::mnuToolsFilterManager_Click() { windows::filterManager().showForm(); }
void frmDownloadManager::mnuToolsRuleManager_Click() { windows::ruleManager().showForm(); }
void frmDownloadManager::mnuToolsFileTypeManager_Click() { windows::fileTypeManager().showForm(); }
void frmDownloadManager::mnuToolsTagManager_Click() { windows::tagManager().showForm(); }

// Only the display changes: the update chains are not told, and a running download goes on.
void frmDownloadManager::hideUpdateStrips() {
  pictUpdates->hide();
  pictHelpUpdates->hide();
}

// These three only pass the call on. The constructor creates mUpdates, so they can be used as soon
// as the window exists.
void frmDownloadManager::getHelp() { mUpdates->getHelp(); }
void frmDownloadManager::getMessage() { mUpdates->getMessage(); }
void frmDownloadManager::getFormUpdates() { mUpdates->getFormUpdates(); }

// Makes a new help window on each call, so several can be open at once. The commands for the
// preferences, the About box and the Tools windows ask a windows:: accessor instead.
void frmDownloadManager::mnuHelpOpen_Click() {
  auto* help = new frmHelp();
  help->showForm();
  help->initWindow();
}
