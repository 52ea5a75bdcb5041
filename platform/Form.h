#pragma once
// A window of the program. The opener creates the object and sets public variables; Form_Load runs
// on the first access that needs the window (caption, frame, show, a control through control()),
// so the opener's order of assignments works: an assignment that loads the window is made after
// Form_Load has run. Child windows live in the main window's MDI area and, being child windows,
// are shown as soon as they are loaded; a window created with Kind::TopLevel is a window of its
// own and shows only on showForm(). Without an MDI area (tests) a child window is a plain window.
//
// Create a Form with new and never delete it: it deletes itself after its unload (and goes with
// its parent). Keep a QPointer to it. A Form that has been unloaded never loads again.
//
// Closing: unload() (or the close box) first asks Form_QueryUnload, which may cancel; then
// Form_Unload runs (it may cancel too); then the window leaves the collection of loaded windows and
// is destroyed later with deleteLater(), never while one of its procedures is on the stack.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QMdiArea;
class QMdiSubWindow;

namespace platform {

constexpr int kTwipsPerPixel = 15;

// Why a window is asked to close, as the query-unload receives it.
enum class UnloadMode {
  CloseBox = 0,   // the user closed the window
  Code = 1,       // the program called unload()
  AppWindows = 2, // the session ends
  TaskManager = 3,
  MdiParent = 4,  // the main window is closing
};

class Form : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { MdiChild, TopLevel };

  explicit Form(const QString& name, Kind kind = Kind::MdiChild);
  ~Form() override;

  // Runs Form_Load once, if it has not run yet.
  void ensureLoaded();
  bool isLoadedForm() const { return mLoaded; }
  bool isUnloaded() const { return mUnloaded; }

  QString caption();
  void setCaption(const QString& text);

  // Outer frame in twips (position inside the MDI area for a child window).
  int top();
  int left();
  int width();
  int height();
  void setTop(int twips);
  void setLeft(int twips);
  void setWidth(int twips);
  void setHeight(int twips);
  void setFrame(int top, int left, int height, int width);
  // Inner size in twips.
  int scaleWidth();
  int scaleHeight();

  bool isMinimized();
  void setMinimized(bool minimized);

  void showForm();   // loads if needed, shows it (restores a hidden window) and brings it to the front
  // The same, and returns once the window is on the screen and painted (waiting a second at most
  // for the window system), so that it shows while a long task that follows blocks the program.
  void showPainted();
  void hideForm();   // hides it; it stays loaded
  bool isShown() const;

  // Asks the window to close as if the program had unloaded it. Returns false if it refused.
  // Unloading a window that has been unloaded already does nothing (and returns true).
  bool unload(UnloadMode mode = UnloadMode::Code);

  // The widget that shows this window: the MDI sub-window for a child window, else this.
  QWidget* frameWidget();

  // The collection of loaded windows, in load order.
  static QList<Form*> loadedForms();
  // The MDI area of the main window that child windows open in. A child window that its load gives
  // no place of its own (no stored frame) is placed wholly inside the visible part of the area where
  // it fits; the area scrolls to a control that the keyboard moves the focus to.
  static void setMdiArea(QMdiArea* area);
  static QMdiArea* mdiArea();

 protected:
  // Event procedures; the defaults do nothing.
  virtual void Form_Load() {}
  virtual void Form_QueryUnload(bool& cancel, UnloadMode mode) { (void)cancel; (void)mode; }
  virtual void Form_Unload(bool& cancel) { (void)cancel; }
  virtual void Form_Activate() {}
  virtual void Form_Resize() {}

  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

  // A control of this window by its object name; loads the window first.
  template <class T>
  T* control(const QString& name) {
    ensureLoaded();
    return findChild<T*>(name);
  }

 private:
  bool runUnload(UnloadMode mode);
  void finishUnload();
  void attach();
  // Places a child window without a place of its own inside the visible part of the area.
  void placeInArea();
  QWidget* frameTarget() const;
  QRect framePixels() const;
  QPoint scrollOffset() const;
  int twipsOf(int which, int pixels) const;
  void applyFrameAgain();

  // The frame in twips as last set, with the pixels it gave: read back unchanged while the window
  // keeps those pixels (top, left, height, width).
  struct TwipsMemo {
    int twips = 0;
    int pixels = -1;
  };
  TwipsMemo mMemo[4];
  // A window of its own gets its decorations from the window manager only after it is shown: until
  // then the frame set waits to be applied again as the outer frame, with the decorations' size
  // that it was applied with.
  bool mFramePending = false;
  QSize mFrameExtra;

  Kind mKind;
  bool mLoaded = false;
  bool mLoading = false;
  bool mUnloaded = false;
  bool mInUnload = false;
  QString mCaption;
  QPointer<QMdiSubWindow> mSub;
};

}  // namespace platform
