/*
 * Looks windows up afresh in the platform's list of loaded forms at each call. Both caption
 * searches go through loadedWindows, so a form already unloaded at that moment is not found.
 * Program-wide signals go through one shared object, and the unload helper brackets its call with
 * a global flag.
 */
#include "core/Registry.h"

#include <QPointer>

#include "core/Globals.h"
#include "platform/Form.h"

namespace registry {

Notices& notices() {
  static Notices* instance = new Notices();  // lives for the whole run
  return *instance;
}

QList<platform::Form*> loadedWindows() {
  QList<platform::Form*> out;
  for (platform::Form* form : platform::Form::loadedForms())
    if (form && !form->isUnloaded()) out.append(form);
  return out;
}

platform::Form* findByCaption(const QString& inCaption) {
  for (platform::Form* form : loadedWindows())
    if (form->caption() == inCaption) return form;
  return nullptr;
}

QList<platform::Form*> findAllByCaption(const QString& inCaption) {
  QList<platform::Form*> out;
  for (platform::Form* form : loadedWindows())
    if (form->caption() == inCaption) out.append(form);
  return out;
}

bool unloadOnPurpose(platform::Form* inWindow) {
  if (!inWindow) return true;
  QPointer<platform::Form> guard(inWindow);
  struct OnPurpose {
    // Saved before the constructor body sets the flag, so a nested call puts back true, not false.
    bool previous = gUnloadOnPurpose;
    OnPurpose() { gUnloadOnPurpose = true; }
    ~OnPurpose() { gUnloadOnPurpose = previous; }
  } onPurpose;
  // The result is computed before onPurpose is destroyed, so the flag stays set throughout
  // unload().
  return guard ? guard->unload() : true;
}

void enableMenuItem(const QString& inName, bool inEnabled) { emit notices().menuItemEnabled(inName, inEnabled); }

}  // namespace registry
