/*
 * Shows the file types assigned to one site and lets the user choose, for each type, the folder
 * its downloads go to. Loading fills the list from the database and selects the first row, and a
 * click turns that row into mFiletypeId and the path shown. Browsing starts from the text in the
 * box, and an accepted folder is stored through mPath for the site and mFiletypeId. mSiteId and
 * mSiteName must be set before the form loads, since the query, the captions and the stored paths
 * depend on them.
 */
#include "sites/frmSitePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "engine/ProcessLaunch.h"
#include "core/Globals.h"
#include "core/Numbers.h"
#include "core/modCommon.h"
#include "platform/AppError.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"
#include "platform/FolderBrowser.h"
#include "platform/ListView.h"

using platform::AppError;

namespace {
// Integer division drops any remainder, so a width may come out a fraction of a pixel smaller.
constexpr int px(int twips) { return twips / platform::kTwipsPerPixel; }

// The nearest folder that exists at or above a full path (the root at worst).
QString nearestExisting(const QString& path) {
  // Climbs one parent at a time: for /data/a/b with only /data present, it tries /data/a and then
  // returns /data.
  QString p = QDir::cleanPath(path);
  while (!QDir(p).exists()) {
    const QString parent = QFileInfo(p).absolutePath();
    // A root is its own parent, so without this test a root that does not exist would loop
    // forever.
    if (parent == p) return QDir::rootPath();
    p = parent;
  }
  return p;
}
}  // namespace

// Builds only the controls and their connections; nothing here may use the site, whose data is
// first read in Form_Load.
frmSitePaths::frmSitePaths() : platform::Form(QStringLiteral("frmSitePaths")) {
  setWindowTitle(QStringLiteral("Path Manager"));
  auto label = [](const char* name, const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
  };
  // Laid out rather than placed: the designed places are too narrow for the texts in Qt's fonts.
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(4, 2, 4, 4);
  outer->setSpacing(4);
  frmFileTypes = new QGroupBox(QStringLiteral(" Filetypes "), this);
  frmFileTypes->setObjectName(QStringLiteral("frmFileTypes"));
  auto* left = new QVBoxLayout(frmFileTypes);
  left->setContentsMargins(4, 4, 4, 4);
  lblFileTypesList = label("lblFileTypesList", QStringLiteral("Filetypes being downloaded from this site"), frmFileTypes);
  lvwFiletypesAssigned = new platform::ListView(frmFileTypes);
  lvwFiletypesAssigned->setObjectName(QStringLiteral("lvwFiletypesAssigned"));
  lvwFiletypesAssigned->addColumn(QStringLiteral("Extension"), 1000);
  lvwFiletypesAssigned->addColumn(QStringLiteral("Id"), 500);
  left->addWidget(lblFileTypesList);
  left->addWidget(lvwFiletypesAssigned, 1);
  frmFileTypes->setFixedWidth(px(2085));
  outer->addWidget(frmFileTypes);

  auto* right = new QVBoxLayout;
  frmPath = new QGroupBox(QStringLiteral(" Path "), this);
  frmPath->setObjectName(QStringLiteral("frmPath"));
  auto* pathBox = new QVBoxLayout(frmPath);
  pathBox->setContentsMargins(4, 4, 4, 4);
  lblPathLocation = label("lblPathLocation",
                          QStringLiteral("This is the location where the selected filetype will be saved. Note: this "
                                         "applies only to files downloaded from this site."),
                          frmPath);
  txtPath = new QPlainTextEdit(frmPath);
  txtPath->setObjectName(QStringLiteral("txtPath"));
  txtPath->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtPath->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Paths often have no spaces, and with the horizontal scroll bar off a long one must be able to
  // break inside a word to stay readable.
  txtPath->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  cmdBrowse = new QPushButton(QStringLiteral("Browse..."), frmPath);
  cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
  pathBox->addWidget(lblPathLocation);
  pathBox->addWidget(txtPath, 1);
  pathBox->addWidget(cmdBrowse, 0, Qt::AlignRight);
  right->addWidget(frmPath, 1);
  cmdClose = new QPushButton(QStringLiteral("&Close"), this);
  cmdClose->setObjectName(QStringLiteral("cmdClose"));
  right->addWidget(cmdClose, 0, Qt::AlignRight);
  outer->addLayout(right, 1);

  // The row passed by the signal is ignored, because the handler reads the selection itself and
  // can therefore also be called directly after the list is filled.
  connect(lvwFiletypesAssigned, &platform::ListView::rowClicked, this,
          [this](int) { platform::guardEvent([this] { lvwFiletypesAssigned_Click(); }); });
  connect(cmdBrowse, &QPushButton::clicked, this, [this] { platform::guardEvent([this] { cmdBrowse_Click(); }); });
  connect(cmdClose, &QPushButton::clicked, this, [this] { platform::guardEvent([this] { cmdClose_Click(); }); });
}

void frmSitePaths::Form_Load() {
  // The arguments are top, left, height and width. This default comes first so that initWindow can
  // replace it with a stored place.
  setFrame(0, 0, 3600, 5500);
  initWindow();
  objBD = new platform::FolderBrowser(this);
  objBD->setOwner(this);
  connect(objBD, &platform::FolderBrowser::selectionChanged, this, [this] {
    // The handler needs a flag to refer to, but its value is dropped here and has no effect on the
    // dialog.
    bool ok = true;
    platform::guardEvent([this, &ok] { objBD_SelectionChanged(ok); });
  });
  mPath.setSiteID(mSiteId);
}

void frmSitePaths::initWindow() {
  int t = 0, l = 0, h = 0, w = 0;
  // Form_Unload saves the place under the window's caption, so it is found again only if the
  // caption at closing equals this text.
  getWinPos(QStringLiteral("Path Manager for: ") + processCaptionName(mSiteName), t, l, h, w);
  // A height still 0 means no usable stored place, and the default frame stays.
  if (h != 0) setFrame(t, l, h, w);
  buildWorkingLists(Lists::Init);
  buildWorkingLists(Lists::FileType);
}

// Only Lists::FileType does any work; Lists::Init returns at once.
void frmSitePaths::buildWorkingLists(Lists inAction) {
  if (inAction != Lists::FileType) return;
  lvwFiletypesAssigned->clear();
  // Sorting stays off during the fill so that the row number returned by add still points to the
  // same item when its id is set.
  lvwFiletypesAssigned->setSorted(false);
  auto rs = gDb->openRecordset(QStringLiteral("select valid_filetypes.id, valid_filetypes.name from valid_filetypes, "
                                              "site_filetype_xref where site_filetype_xref.file_type_id = "
                                              "valid_filetypes.id and site_filetype_xref.site_id = ?"),
                               {mSiteId});
  for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
    const int row = lvwFiletypesAssigned->add(rs->text(QStringLiteral("name")));
    lvwFiletypesAssigned->setSubItem(row, 1, rs->text(QStringLiteral("id")));
  }
  lvwFiletypesAssigned->setSorted(true);
  // The first type is shown at once, as the user would have chosen it.
  if (lvwFiletypesAssigned->count() > 0) {
    // Rows count from 1, and sorting is already back on, so this is the first row in sorted order.
    lvwFiletypesAssigned->setCurrentRow(1);
    lvwFiletypesAssigned->setSelected(1, true);
    lvwFiletypesAssigned_Click();
  }
}

// Returns 0 when nothing is selected, which cannot clash with a real row.
int frmSitePaths::selectedRow() const {
  const QList<int> rows = lvwFiletypesAssigned->selectedRows();
  return rows.isEmpty() ? 0 : rows.first();
}

void frmSitePaths::lvwFiletypesAssigned_Click() {
  const int row = selectedRow();
  if (row == 0) return;
  // Column 1 holds the id as text. browseFiletypePath later stores the chosen folder under this
  // id.
  mFiletypeId = numbers::cellNumber(lvwFiletypesAssigned->subItem(row, 1), QStringLiteral("frmSitePaths"));
  mPath.setSiteID(mSiteId);
  QString shown = mPath.GetPathForFileType(mFiletypeId);
  // The default folder is only displayed when the type has no path of its own; nothing is stored
  // for it here.
  if (shown == QLatin1String("none")) shown = gDefaultDownloadFolder;
  txtPath->setPlainText(shown);
}

void frmSitePaths::cmdBrowse_Click() { browseFiletypePath(); }

void frmSitePaths::browseFiletypePath() {
  const int row = selectedRow();
  if (row == 0) return;
  const QString typeName = lvwFiletypesAssigned->text(row);
  const QString shown = txtPath->toPlainText();
  QString start = shown.isEmpty() ? programFolder() : shown;
  if (!QDir::isAbsolutePath(start)) {
    // Only full paths are made; a relative text opens the dialog at the program's folder.
    start = programFolder();
  } else {
    mPath.setPath(start);
    try {
      // A folder that cannot be made raises AppError. The user is told, and the dialog still
      // opens, at the nearest folder that exists.
      mPath.checkPath();
    } catch (const AppError& e) {
      platform::msgBox(QStringLiteral("The folder ") + start + QStringLiteral(" could not be made (") + e.description() +
                           QStringLiteral("). Please choose another folder."),
                       platform::MsgButtons::OK, platform::MsgIcon::Exclamation, QStringLiteral("Folder Not Made"));
      start = nearestExisting(start);
    }
  }
  objBD->setTitle(QStringLiteral("Add New Path for ") + typeName + QStringLiteral(" files"));
  objBD->setPrompt(QStringLiteral("Select folder where you want ") + typeName + QStringLiteral(" files downloaded from ") +
                   processCaptionName(mSiteName) + QStringLiteral(" to be saved."));
  objBD->setStatusText(QString());
  objBD->setInitialFolder(start);
  objBD->setRootFolder(QStringLiteral("Desktop"));
  if (objBD->showModal()) {
    // Reads the final choice again, so the result does not depend on a selection change having
    // been signalled.
    getSelectedFolder();
    // Only a full path is stored; for an empty or relative selection the earlier text returns and
    // AddSitePath is not called.
    if (QDir::isAbsolutePath(mCurrentPath)) {
      mPath.setSiteID(mSiteId);
      mPath.AddSitePath(mCurrentPath, mFiletypeId);
    } else {
      mCurrentPath = shown;
    }
  } else {
    // Selection changes while the dialog was open may already have overwritten mCurrentPath, so
    // cancelling must put the earlier text back.
    mCurrentPath = shown;
  }
  txtPath->setPlainText(mCurrentPath);
}

void frmSitePaths::objBD_SelectionChanged(bool& OKEnabled) {
  (void)OKEnabled;
  getSelectedFolder();
}

void frmSitePaths::getSelectedFolder() { mCurrentPath = objBD->selectedPath(); }

void frmSitePaths::cmdClose_Click() { unload(); }

void frmSitePaths::Form_Unload(bool& cancel) {
  (void)cancel;
  // A minimized window leaves the stored place untouched, so its reduced frame does not replace
  // the usual one.
  if (!isMinimized()) saveWinPos(caption(), top(), left(), height(), width());
}
