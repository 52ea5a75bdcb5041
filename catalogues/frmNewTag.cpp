/*
 * Builds the window that edits one search text in the table valid_tag. Form_Load calls initWindow,
 * which shows the next counter number for a new tag or reads the stored one. On OK the text passes
 * firm checks, then a question the user may override, and saveTag writes it. A refusal at any step
 * keeps the window open.
 */
#include "catalogues/frmNewTag.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "catalogues/CatalogueKeys.h"
#include "catalogues/CatalogueList.h"
#include "core/Globals.h"
#include "core/Numbers.h"
#include "core/modCommon.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"

namespace {
const QString kListCaption = QStringLiteral("Tag Manager");

}  // namespace

frmNewTag::frmNewTag() : platform::Form(QStringLiteral("frmNewTag")) {
  setWindowTitle(QStringLiteral("New Tag"));
  lblName = new QLabel(QStringLiteral("Name"), this);
  lblName->setObjectName(QStringLiteral("lblName"));
  txtTagName = new QLineEdit(this);
  txtTagName->setObjectName(QStringLiteral("txtTagName"));
  selectAllOnFocus(txtTagName);
  lblId = new QLabel(QStringLiteral("ID"), this);
  lblId->setObjectName(QStringLiteral("lblId"));
  cmdOK = new QPushButton(QStringLiteral("&Save"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

  auto* grid = new QGridLayout(this);
  grid->addWidget(lblName, 0, 0);
  grid->addWidget(txtTagName, 0, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(lblId);
  bottom->addStretch(1);
  bottom->addWidget(cmdOK);
  bottom->addWidget(cmdCancel);
  grid->addLayout(bottom, 1, 0, 1, 2);

  connect(cmdOK, &QPushButton::clicked, this, [this] { platform::guardEvent([this] { cmdOK_Click(); }); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { platform::guardEvent([this] { cmdCancel_Click(); }); });
}

void frmNewTag::Form_Load() {
  setWidth(4770);
  setHeight(1380);
  initWindow();
}

// Mode Edit needs mTagId set by the opener beforehand.
void frmNewTag::initWindow() {
  if (mTypeofAccess == AccessMode::New) getNextId(QStringLiteral("tag_id"), mTagId);
  else loadTag();
  lblId->setText(QString::number(mTagId));
  txtTagName->setFocus();
}

void frmNewTag::loadTag() {
  auto rs = gDb->openRecordset(QStringLiteral("select id, tag from valid_tag where id = ?"), {mTagId});
  // Kept for saveTag, so that a tag already missing at load is not updated.
  mFound = !rs->eof();
  if (!mFound) {
    refuse(QStringLiteral("This tag no longer exists."), QStringLiteral("Tag Not Found"));
    return;
  }
  mTagId = numbers::toInt32(rs->number(QStringLiteral("id")), QStringLiteral("loadTag"));
  mTagName = rs->text(QStringLiteral("tag"));
  txtTagName->setText(mTagName);
}

void frmNewTag::cmdOK_Click() {
  const QString text = txtTagName->text();
  // Trimming serves only the tests; the text is stored exactly as entered, outer blanks included.
  if (text.trimmed().isEmpty()) {
    refuse(QStringLiteral("Please enter the text for this tag"), QStringLiteral("No Tag Text Provided"));
    return;
  }
  if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
    refuse(QStringLiteral("A tag cannot hold a line break."), QStringLiteral("Invalid Tag Text"));
    return;
  }
  // The scan searches with letter case, so "<a href=" and "<A HREF=" are two tags.
  auto same = gDb->openRecordset(QStringLiteral("select id from valid_tag where tag = ? collate binary and id <> ?"),
                                 {text, mTypeofAccess == AccessMode::Edit ? mTagId : 0});
  // In mode Edit the tag's own row is left out by its id, so saving it unchanged is no duplicate.
  // Mode New passes 0 instead, since the number shown there is not the id of a stored row.
  if (!same.get()->eof()) {
    refuse(QStringLiteral("This tag is already in the database."), QStringLiteral("Duplicate Tag"));
    return;
  }
  // For example "<a" has two characters and " src=" starts with a blank, so both bring up the
  // question, while "<a href=" is saved without it.
  if (text.size() < 3 || text.trimmed() != text) {
    const auto answer = platform::msgBox(
        QStringLiteral("A tag shorter than three characters or with blanks at its start or end is found in "
                       "almost every page and fills the link table with junk.\r\n\r\nSave it anyway?"),
        platform::MsgButtons::YesNo, platform::MsgIcon::Exclamation, QStringLiteral("Short or Padded Tag"));
    if (answer != platform::MsgResult::Yes) return;
  }
  if (!saveTag()) return;
  unload();
}

bool frmNewTag::saveTag() {
  const QString text = txtTagName->text();
  if (mTypeofAccess == AccessMode::New) {
    // No id is given here, so mTagId does not take part in the insert.
    gSql = QStringLiteral("insert into valid_tag (tag) values (?)");
    gDb->execute(gSql, {text});
  } else {
    gSql = QStringLiteral("update valid_tag set tag = ? where id = ?");
    if (mFound) gDb->execute(gSql, {text, mTagId});
    // With mFound false no update has run, and the test stops before changes(), which would not
    // speak of this tag.
    if (!mFound || gDb->changes() == 0) {
      refuse(QStringLiteral("This tag no longer exists. Nothing was saved."), QStringLiteral("Tag Not Found"));
      return false;
    }
  }
  catalogueSaved(kListCaption, registry::Catalogue::Tags);
  return true;
}

void frmNewTag::cmdCancel_Click() { unload(); }
