#pragma once
// The pattern the five catalogue list windows share: a toolbar with "      New      ", "Edit" and
// "Delete" above a report list of one catalogue table, rebuilt from the data base when the window
// opens, after a delete and, once an editor has raised mUpdateList, at the next activation. Each
// remembers its frame under its caption.
//
// Edit and Delete act on the row the user sees selected: the remembered row follows the visible
// selection (a click, a keyboard move), and every rebuild leaves no row selected and nothing
// remembered. A delete runs with its cross-reference deletes in one transaction.

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

#include "core/Modes.h"
#include "core/Registry.h"
#include "platform/Form.h"

class QAction;
class QToolBar;

namespace platform {
class ListView;
}

class CatalogueList : public platform::Form {
  Q_OBJECT
 public:
  struct Column {
    const char* header;
    int widthTwips;
    const char* field;  // the record's column shown in it
  };
  struct Design {
    const char* formName;   // frmFilterManager
    const char* caption;    // "Filter Manager", also the win_pos key
    const char* listName;   // lvwFilters
    const char* noun;       // "filter", for the tooltips
    int defaultWidthTwips;
    std::vector<Column> columns;  // the first is the row text
    int idColumn;                 // the column that holds the id
    const char* query;
    const char* noRowText;   // "Please select a filter to delete. "
    const char* noRowTitle;  // "No Filter Selected"
  };

  explicit CatalogueList(const Design& design);

  // Public members of every list window.
  bool mUpdateList = false;
  void initWindow();
  // "init" rebuilds the list from the data base; the other modes do nothing.
  void buildWorkingLists(ListAction inAction);

  // Event procedures.
  void Form_Load() override;
  void Form_Activate() override;
  void Form_Resize() override;
  void Form_Unload(bool& cancel) override;
  void Toolbar1_ButtonClick(QAction* button);

  // Controls.
  QToolBar* Toolbar1 = nullptr;
  platform::ListView* list = nullptr;
  QAction* btnNew = nullptr;
  QAction* btnEdit = nullptr;
  QAction* btnDelete = nullptr;

  // The row the commands act on: its id (0: none) and its cells as shown.
  int rememberedId() const { return mId; }
  const QString& rememberedName() const { return mName; }
  QString rememberedCell(int column) const { return column < mCells.size() ? mCells[column] : QString(); }
  // The column that holds each row's id.
  int idColumn() const { return mDesign.idColumn; }

 protected:
  // The list's events, under each window's own names.
  void listClick();
  void listColumnClick(int column);
  void listDblClick();

  virtual void runNew() = 0;
  virtual void runEdit() = 0;
  virtual void runDelete() = 0;
  // After the remembered row changed (the form list sets its buttons here).
  virtual void rememberedChanged() {}

  // Shows the missing-choice message when no row is remembered; returns whether one is.
  bool haveRow();
  // Runs the statements, each given the remembered id as its one value, in one transaction; then
  // rebuilds the list and tells the other windows.
  void deleteRemembered(const QStringList& statements, registry::Catalogue which);

  const Design mDesign;

 private:
  void rememberSelection();

  int mId = 0;
  QString mName;
  QStringList mCells;
  bool mSortDescending = false;
};

// Tells a list window that its catalogue changed: raises mUpdateList on the loaded window of that
// caption (found afresh each time) and emits notices().catalogueChanged.
void catalogueSaved(const QString& inListCaption, registry::Catalogue inWhich);

// An editor's refusal: one message box with its title and the exclamation icon.
void refuse(const QString& inText, const QString& inTitle);
