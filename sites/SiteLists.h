#pragma once
// The site editor's two pairs of lists (the tabs "Filetypes" and "Filters"): the entries available
// and the site's own, with the buttons that move the selected rows between them.
//
// - The site's file types are downloaded from the site; a new site starts with the types marked
//   "download by default".
// - The site's filter list shows the site's own filters (bold, in the order read, added ones at the
//   end) and then every global filter (normal type, in id order). A global filter cannot be removed.
// - The lists are refilled every time the editor window becomes active, so moves that were not
//   saved are given up and entries made meanwhile in the catalogue editors show up.
// - Every move marks the lists changed until the next save (the filter editor and the path manager
//   ask for Apply first while they are changed).
// The save writes the site's rows from the lists, in list order, inside the editor's transaction.

#include <QObject>
#include <QString>

#include "core/Modes.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace platform {
class ListView;
}

class SiteLists : public QObject {
  Q_OBJECT
 public:
  explicit SiteLists(QObject* parent);

  // The pages of the two tabs, for the editor to place (they have no parent yet).
  QWidget* fileTypesPage() const { return mFileTypesPage; }
  QWidget* filtersPage() const { return mFiltersPage; }

  enum class Mode { FileType, AssignedFileTypes, DefaultFileTypes, Filters, AssignedFilters };
  void buildSiteLists(Mode inMode, int inSiteId);
  // Fills all four lists as the editor's mode says and takes the site's entries out of the
  // available ones: on load and on every activation.
  void refill(AccessMode inMode, int inSiteId);
  // "bothoff": both file type move buttons disabled.
  enum class MoveButtons { BothOff };
  void setMoveButtons(MoveButtons inMode);

  // The writes of a save, inside the editor's transaction; then saved() clears the changed mark.
  void saveSiteFiletypes(int inSiteId);
  void saveSiteFilters(int inSiteId);
  void saved() { mListsChanged = false; }
  bool listsChanged() const { return mListsChanged; }

  // Event procedures.
  void cmdMoveFileTypeToAssigned_Click();
  void cmdMoveFileTypeToAvailable_Click();
  void cmdMoveFilterToAssigned_Click();
  void cmdMoveFilterToAvailable_Click();
  void lvwFiletypesAvailable_Click();
  void lvwFiletypesAssigned_Click();
  void lvwFiltersAssigned_Click();
  void lvwFiletypesAvailable_GotFocus();
  void lvwFiletypesAssigned_GotFocus();
  void lvwFiltersAvailable_GotFocus();
  void lvwFiltersAssigned_GotFocus();

  // Controls.
  QLabel* lblAvialableFileTypes = nullptr;
  platform::ListView* lvwFiletypesAvailable = nullptr;
  QLabel* lblAssignedFileTypes = nullptr;
  platform::ListView* lvwFiletypesAssigned = nullptr;
  QPushButton* cmdMoveFileTypeToAssigned = nullptr;
  QPushButton* cmdMoveFileTypeToAvailable = nullptr;
  QPushButton* cmdNewFileType = nullptr;
  QLabel* lblFiletypeDescription = nullptr;
  QLineEdit* txtFiletypeDescription = nullptr;
  QLabel* lblAvailableFilters = nullptr;
  platform::ListView* lvwFiltersAvailable = nullptr;
  QLabel* lblAssignedFilters = nullptr;
  platform::ListView* lvwFiltersAssigned = nullptr;
  QPushButton* cmdMoveFilterToAssigned = nullptr;
  QPushButton* cmdMoveFilterToAvailable = nullptr;
  QPushButton* cmdNewFilter = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fillList(platform::ListView* list, const QString& sql, const QVariantList& values, bool withGlobal, bool bold);
  void showFiletypeDescription(platform::ListView* list);

  QWidget* mFileTypesPage = nullptr;
  QWidget* mFiltersPage = nullptr;
  QString mFilterGlobal;
  bool mListsChanged = false;
};
