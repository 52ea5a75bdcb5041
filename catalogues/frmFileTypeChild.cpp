/*
 * Builds and runs the editor for one row of valid_filetypes. The opener sets mAction and, for an
 * edit, mId before the window loads; Form_Load then takes the defaults or reads the row. OK goes
 * through a chain of checks, copies the fields into a clsFileType to add or update the row, has
 * the list marked for reloading and closes the window. A refusal on the way leaves the window open
 * with what was typed.
 */
#include "catalogues/frmFileTypeChild.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "catalogues/CatalogueKeys.h"
#include "catalogues/CatalogueList.h"
#include "core/Globals.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"

namespace {
// catalogueSaved finds the open list by this caption, so it must stay equal to the caption in the
// list window's design.
const QString kListCaption = QStringLiteral("FileType Manager");

}  // namespace

frmFileTypeChild::frmFileTypeChild() : platform::Form(QStringLiteral("frmFileTypeChild")) {
  lblFileTypeExtension = new QLabel(QStringLiteral("Extension:"), this);
  lblFileTypeExtension->setObjectName(QStringLiteral("lblFileTypeExtension"));
  txtFileTypeExtention = new QLineEdit(this);
  txtFileTypeExtention->setObjectName(QStringLiteral("txtFileTypeExtention"));
  txtFileTypeExtention->setFixedWidth(600 / platform::kTwipsPerPixel + 20);
  dropTypedCharacters(txtFileTypeExtention, QStringLiteral("."));
  lblFileTypeDescription = new QLabel(QStringLiteral("Description:"), this);
  lblFileTypeDescription->setObjectName(QStringLiteral("lblFileTypeDescription"));
  txtFiletypeDescription = new QPlainTextEdit(this);
  txtFiletypeDescription->setObjectName(QStringLiteral("txtFiletypeDescription"));
  txtFiletypeDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab moves on to the next control instead of typing a tab into the description.
  txtFiletypeDescription->setTabChangesFocus(true);
  dropTypedCharacters(txtFiletypeDescription, QStringLiteral("\""));
  lblId = new QLabel(this);
  lblId->setObjectName(QStringLiteral("lblId"));
  lblId->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  chkDownloadByDefault = new QCheckBox(QStringLiteral("Download by default"), this);
  chkDownloadByDefault->setObjectName(QStringLiteral("chkDownloadByDefault"));
  chkDownloadByDefault->setToolTip(
      QStringLiteral("Automatically download this filetype from all newly added web sites."));
  btnOK = new QPushButton(QStringLiteral("&OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));

  auto* grid = new QGridLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(lblFileTypeExtension);
  top->addWidget(txtFileTypeExtention);
  top->addStretch(1);
  top->addWidget(lblId);
  grid->addLayout(top, 0, 0, 1, 2);
  grid->addWidget(lblFileTypeDescription, 1, 0, 1, 2);
  grid->addWidget(txtFiletypeDescription, 2, 0, 1, 2);
  grid->addWidget(chkDownloadByDefault, 3, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  grid->addLayout(buttons, 4, 0, 1, 2);
  // Agrees with Form_Load, which puts the focus in the description first.
  setTabOrder(txtFiletypeDescription, txtFileTypeExtention);

  // textChanged also fires when code sets the text, so loading a stored extension enables OK
  // without a further call.
  connect(txtFileTypeExtention, &QLineEdit::textChanged, this,
          [this] { platform::guardEvent([this] { txtFileTypeExtention_Change(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { platform::guardEvent([this] { btnOK_Click(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { platform::guardEvent([this] { btnCancel_Click(); }); });
}

frmFileTypeChild::~frmFileTypeChild() = default;

void frmFileTypeChild::Form_Load() {
  // Room for the designed inner area, 4680 x 3675 twips, inside the frame.
  setWidth(4800);
  setHeight(4200);
  // The extension is still empty in a fresh window, so OK starts disabled. For an edit, the
  // setText in loadFileType turns it on again.
  setOkButton();
  if (mAction == AccessMode::New) {
    mCanDelete = QStringLiteral("yes");
    mDownloadByDefault = QStringLiteral("no");
  } else {
    loadFileType();
  }
  // Only an exact "no" clears the box; another value, even an empty one, ticks it. If the row was
  // not found, the member keeps what it held before, "no" by default.
  chkDownloadByDefault->setChecked(mDownloadByDefault != QLatin1String("no"));
  txtFiletypeDescription->setFocus();
}

void frmFileTypeChild::loadFileType() {
  auto rs = gDb->openRecordset(
      QStringLiteral("select id, name, description, can_delete, download_by_default from valid_filetypes where id = ?"),
      {mId});
  // Kept for saveFileType: when the row was missing at load, the window stays open but an edit is
  // never written.
  mFound = !rs->eof();
  if (!mFound) {
    refuse(QStringLiteral("This filetype no longer exists."), QStringLiteral("FileType Not Found"));
    return;
  }
  mStoredExtension = rs->text(QStringLiteral("name"));
  mCanDelete = rs->text(QStringLiteral("can_delete"));
  mDownloadByDefault = rs->text(QStringLiteral("download_by_default"));
  lblId->setText(QString::number(mId));
  txtFiletypeDescription->setPlainText(rs->text(QStringLiteral("description")));
  txtFileTypeExtention->setText(mStoredExtension);
  // A built-in type keeps its extension: renaming it would be deleting it.
  txtFileTypeExtention->setReadOnly(mCanDelete == QLatin1String("no"));
}

void frmFileTypeChild::setOkButton() { btnOK->setEnabled(!txtFileTypeExtention->text().isEmpty()); }

void frmFileTypeChild::txtFileTypeExtention_Change() { setOkButton(); }

QString frmFileTypeChild::checkDuplicateExtension() {
  gSql = QStringLiteral("select name from valid_filetypes where name = ? and id <> ?");
  // The row being edited is left out of the search. Editing id 7 without renaming it finds nothing
  // else and gives OK, while a row 9 with the same name gives "Extension Exists". Mode New passes
  // 0, the id that means no row.
  auto rs = gDb->openRecordset(gSql, {txtFileTypeExtention->text(), mAction == AccessMode::Edit ? mId : 0});
  return rs->eof() ? QStringLiteral("OK") : QStringLiteral("Extension Exists");
}

void frmFileTypeChild::btnOK_Click() {
  const QString extension = txtFileTypeExtention->text();
  // The disabled button normally prevents this; the test covers a direct call of this public
  // method.
  if (extension.isEmpty()) return;
  // Pasted text passes the key filter: the extension is checked again here.
  if (extension.contains(QLatin1Char('.')) || extension.contains(QLatin1Char('\n')) ||
      extension.contains(QLatin1Char('\r')) || extension.trimmed() != extension) {
    refuse(QStringLiteral("Please type the extension without its dot, blanks or line breaks."),
           QStringLiteral("Invalid Extension"));
    return;
  }
  // Compared with the text read at load, and here letter case counts: changing "htm" to "HTM" is
  // refused for a built-in type.
  if (mAction == AccessMode::Edit && mCanDelete == QLatin1String("no") && extension != mStoredExtension) {
    refuse(QStringLiteral("The extension of a built-in filetype cannot be changed."),
           QStringLiteral("Cannot Change Built-in FileTypes"));
    return;
  }
  if (checkDuplicateExtension() != QLatin1String("OK")) {
    platform::msgBox(QStringLiteral("This Extension is already in the database."), platform::MsgButtons::OK);
    return;
  }
  // On failure the refusal has already been shown, and the window stays open so the input is not
  // lost.
  if (!saveFileType()) return;
  unload();
}

bool frmFileTypeChild::saveFileType() {
  mDownloadByDefault = chkDownloadByDefault->isChecked() ? QStringLiteral("yes") : QStringLiteral("no");
  // Created at the first save and used again if that save failed and OK is pressed once more.
  if (!mFileType) mFileType = std::make_unique<clsFileType>();
  mFileType->setDescription(txtFiletypeDescription->toPlainText());
  mFileType->setExtension(txtFileTypeExtention->text());
  mFileType->setCanDelete(mCanDelete);
  mFileType->setDownloadByDefault(mDownloadByDefault);
  mFileType->setId(mId);
  if (mAction == AccessMode::New) {
    mFileType->Add();
  } else if (!mFound || mFileType->Update() == 0) {
    // Reached in two ways: the row was missing at load, and then Update is not even called, or
    // Update reports 0 rows, as when the row was deleted while the editor was open.
    refuse(QStringLiteral("This filetype no longer exists. Nothing was saved."), QStringLiteral("FileType Not Found"));
    return false;
  }
  // Comes after the write, so the list is not told to reload for a save that was refused.
  catalogueSaved(kListCaption, registry::Catalogue::FileTypes);
  return true;
}

void frmFileTypeChild::btnCancel_Click() { unload(); }
