#pragma once
// The window registry: how windows find and tell each other things without knowing each other.
//
// - The loaded windows are the platform's collection (platform::Form::loadedForms()); findByCaption
//   is the one find-by-caption of the program, so scan and download windows, the process manager
//   and the web site list are found by their captions here.
// - unloadOnPurpose closes a window that refuses its close box (a process window, the web site
//   list): it sets gUnloadOnPurpose for that one unload and clears it however the unload ends.
// - notices() carries the program-wide notifications as Qt signals. A lower window that must tell
//   a higher one something emits here; the higher one connects. Nothing here knows any window class.
//
// A window that may be closed while another uses it is found here each time, never kept.

#include <QList>
#include <QObject>
#include <QString>

namespace platform {
class Form;
}

namespace registry {

// The catalogues that the editors change.
enum class Catalogue { FileTypes, Filters, Rules, Forms, Tags };

class Notices : public QObject {
  Q_OBJECT
 signals:
  // A site row was stored (new or changed) or deleted.
  void siteSaved(int siteId);
  void siteDeleted(int siteId);
  // The preference row was stored again.
  void preferencesChanged();
  // A catalogue record was stored or deleted.
  void catalogueChanged(registry::Catalogue which);
  // The main window's update status strips must hide (an error box is about to show).
  void hideStatusStrips();
  // A menu item of the main window must be switched on or off (by its control name).
  void menuItemEnabled(const QString& name, bool enabled);
};

Notices& notices();

// The loaded windows in load order (unloaded ones left out).
QList<platform::Form*> loadedWindows();
// The first loaded window whose caption is exactly inCaption, or nullptr.
platform::Form* findByCaption(const QString& inCaption);
// Every loaded window whose caption is exactly inCaption, in load order.
QList<platform::Form*> findAllByCaption(const QString& inCaption);
// Unloads the window with gUnloadOnPurpose set for that one unload. Returns what unload() returned;
// a null window is nothing to do (true).
bool unloadOnPurpose(platform::Form* inWindow);

// Shorthand for switching a main window menu item through notices().
void enableMenuItem(const QString& inName, bool inEnabled);

}  // namespace registry
