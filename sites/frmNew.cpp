/*
 * Builds the window in which a web site's scan settings are entered or edited, and stores them in
 * the site table and its side tables. The constructor lays out the tabs and connects the buttons;
 * initWindow then fills the boxes according to mTypeofAccess, from defaults and a newly taken id
 * or from the stored row. Apply and OK both go through saveSite, which asks refusalOf for a reason
 * not to save, writes everything in one transaction and then tells the rest of the program. File
 * type and filter lists live in mLists and the login fields in mLogin; both save under the same
 * mSiteId as the site row. For a stored site, mTypeofAccess and mSiteId must be set before the
 * window loads, because initWindow reads them.
 */
#include "sites/frmNew.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "catalogues/frmFileTypeChild.h"
#include "catalogues/frmNewFilter.h"
#include "engine/ProcessLaunch.h"
#include "core/Globals.h"
#include "core/Numbers.h"
#include "core/Registry.h"
#include "core/SchemeAddress.h"
#include "core/SizeLimits.h"
#include "core/clsPath.h"
#include "core/modCommon.h"
#include "platform/AppError.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"
#include "platform/FolderBrowser.h"
#include "platform/ListView.h"
#include "sites/InputRules.h"
#include "sites/LoginPanel.h"
#include "sites/SiteLists.h"
#include "sites/frmSitePaths.h"
#include "sites/frmWebSites.h"

using platform::AppError;

namespace {

const QString kHttpsOnly = QStringLiteral("https://");
// The site table keeps its switches as the texts "yes" and "no". A check box is ticked on an exact
// match with kYes, so an empty or different stored text shows as off.
const QString kYes = QStringLiteral("yes");
const QString kNo = QStringLiteral("no");
// The fallback base name, used on loading when the stored one is empty and on saving when the box
// is empty or holds 200 characters or more.
const QString kNewFile = QStringLiteral("NewFile");
const QString kCrLf = QStringLiteral("\r\n");
// Shared by refusalOf, which looks for the row before the save, and saveSite, which learns from
// the update itself that no row was left.
const QString kSiteGone =
    QStringLiteral("This web site is no longer in the data base (it may have been deleted), so it cannot be saved.");

void exclaim(const QString& text, const QString& title) {
  platform::msgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation, title);
}

// The text of a box as the save writes it: an empty box counts as "0".
QString numberText(const QLineEdit* box) { return box->text().isEmpty() ? QStringLiteral("0") : box->text(); }

// A path put into a box by the program shows from its beginning: the folders a long path ends in
// matter less than where it starts.
void showPath(QLineEdit* box, const QString& path) {
  box->setText(path);
  // setText leaves the cursor at the end of the text, and the box scrolls to keep the cursor in
  // view, so the cursor has to be moved after the text is set.
  box->setCursorPosition(0);
}

// An address box holding nothing or only the scheme holds no address.
bool noAddress(const QString& text) {
  const QString name = scheme::siteName(text);
  return name.isEmpty() || name == kHttpsOnly;
}

// A tab bar style with less room beside each tab's text.
class CompactTabs : public QProxyStyle {
 public:
  // Halves just the horizontal space of a tab and passes the other metrics through unchanged. The
  // division is whole-number, so a base of 24 or of 25 gives 12.
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    const int base = QProxyStyle::pixelMetric(metric, option, widget);
    return metric == PM_TabBarTabHSpace ? base / 2 : base;
  }
};

}  // namespace

// Builds the widgets and their starting values without reading mTypeofAccess or mSiteId, so the
// creator can set both after construction and before the window loads.
frmNew::frmNew() : platform::Form(QStringLiteral("frmNew")) {
  setWindowTitle(QStringLiteral("New Web Site"));

  // These small builders give each widget an object name and a parent that owns it. Labels are set
  // to plain text so that a "<" or "&lt;" in a caption is shown as written and not read as markup.
  auto label = [](const char* name, const QString& text, QWidget* parent, bool wrap = false) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    return l;
  };
  auto box = [](const char* name, const QString& tip, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setToolTip(tip);
    return e;
  };
  auto button = [](const char* name, const QString& caption, const QString& tip, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    // Qt makes push buttons in a dialog auto-default, which lets Enter in a text box press one of
    // them. With this off, Enter typed in a box does not save or close the window that way.
    b->setAutoDefault(false);
    return b;
  };
  auto check = [](const char* name, const QString& caption, QWidget* parent) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
  };
  auto frame = [](const char* name, const QString& caption, QWidget* parent) {
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(QString::fromLatin1(name));
    return g;
  };
  auto page = [](const char* name) {
    // Made without a parent: the page is owned once it is put into a scroll area or added to a tab
    // widget, so each page must end up in one of the two.
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    return w;
  };
  // A page in a frameless scroll area: with a larger font than the designed one, a page scrolls
  // instead of squeezing its texts into each other.
  auto scrolled = [](QWidget* inner) {
    auto* area = new QScrollArea;
    area->setObjectName(inner->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    // The page follows the width of the area, so wrapped labels break their lines anew. Together
    // with the horizontal bar being off, what does not fit is reached by scrolling down.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area takes ownership of the page here, and the tab widget takes the area in addTab, so
    // closing the window frees both.
    area->setWidget(inner);
    return area;
  };
  auto tight = [](QLayout* l) {
    l->setContentsMargins(4, 4, 4, 4);
    l->setSpacing(3);
  };

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  outer->setSpacing(3);
  SSTab1 = new QTabWidget(this);
  SSTab1->setObjectName(QStringLiteral("SSTab1"));
  SSTab1->setDocumentMode(true);
  outer->addWidget(SSTab1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cmdApply = button("cmdApply", QStringLiteral("&Apply"), QString(), this);
  cmdCancel = button("cmdCancel", QStringLiteral("&Cancel"), QString(), this);
  cmdOK = button("cmdOK", QStringLiteral("&OK"), QString(), this);
  for (QPushButton* b : {cmdApply, cmdCancel, cmdOK}) buttons->addWidget(b);
  outer->addLayout(buttons);

  // ---- Required Info ----
  QWidget* required = page("tabRequiredInfo");
  auto* rg = new QGridLayout(required);
  tight(rg);
  lblURL = label("lblURL", QStringLiteral("Web Site Location (URL)"), required);
  txtURL = box("txtURL", QStringLiteral("Enter the URL here. Do not include the http:// part"), required);
  lblPagesToScan = label("lblPagesToScan", QStringLiteral("Queue Size"), required);
  txtPagesToScan = box("txtPagesToScan", QStringLiteral("Try to scan this many pages"), required);
  Label2 = label("Label2", QStringLiteral("Pages (Keep below 50 for best results)"), required, true);
  lblFilesToDownload = label("lblFilesToDownload", QStringLiteral("Files To Download"), required);
  txtFilesToDownload = box("txtFilesToDownload", QStringLiteral("Try to download this many files"), required);
  lblUpperLimit = label("lblUpperLimit", QStringLiteral("Upper Limit"), required);
  txtUpperLimit = box("txtUpperLimit", QStringLiteral("Don't download files larger than this size"), required);
  lblUpperLimitK = label("lblUpperLimitK",
                         QStringLiteral("Megabytes (This is the largest file that will be downloaded.)"), required, true);
  lblLowerLimit = label("lblLowerLimit", QStringLiteral("Lower Limit"), required);
  txtLowerLimit = box("txtLowerLimit", QStringLiteral("Don't download files smaller that this size"), required);
  lblLowerLimitK = label("lblLowerLimitK",
                         QStringLiteral("Kilobytes (Files smaller than this will not be downloaded.)"), required, true);
  lblRequiredInfoPasswordWarning = label(
      "lblRequiredInfoPasswordWarning",
      QStringLiteral("If the web site you want to scan requires a username, password, or other form of "
                     "authentication, please be sure to click the Authentication tab. This will allow you to "
                     "provide the needed information to gain access to the web site."),
      required, true);
  rg->addWidget(lblURL, 0, 0);
  rg->addWidget(txtURL, 0, 1, 1, 2);
  rg->addWidget(lblPagesToScan, 1, 0);
  rg->addWidget(txtPagesToScan, 1, 1);
  rg->addWidget(Label2, 1, 2);
  rg->addWidget(lblFilesToDownload, 2, 0);
  rg->addWidget(txtFilesToDownload, 2, 1);
  rg->addWidget(lblUpperLimit, 3, 0);
  rg->addWidget(txtUpperLimit, 3, 1);
  rg->addWidget(lblUpperLimitK, 3, 2);
  rg->addWidget(lblLowerLimit, 4, 0);
  rg->addWidget(txtLowerLimit, 4, 1);
  rg->addWidget(lblLowerLimitK, 4, 2);
  rg->addWidget(lblRequiredInfoPasswordWarning, 5, 0, 1, 3);
  rg->setRowStretch(6, 1);
  rg->setColumnStretch(2, 1);
  for (QLineEdit* e : {txtPagesToScan, txtFilesToDownload, txtUpperLimit, txtLowerLimit}) e->setFixedWidth(64);
  // Starting values for a new site; loadSiteRecord overwrites them for a stored one. They are set
  // before the textChanged connections at the end of the constructor, so no change handler runs
  // for them.
  txtPagesToScan->setText(QStringLiteral("10"));
  txtFilesToDownload->setText(QStringLiteral("1000"));
  txtUpperLimit->setText(QStringLiteral("24"));
  txtLowerLimit->setText(QStringLiteral("10"));
  // The row is hidden but still in use: its box is loaded, checked and saved like the others. A
  // new site therefore stores 1000, and an edited one keeps the value it had.
  lblFilesToDownload->setVisible(false);
  txtFilesToDownload->setVisible(false);
  SSTab1->addTab(scrolled(required), QStringLiteral("Required Info"));

  // ---- Optional Info ----
  QWidget* optional = page("tabOptionalInfo");
  auto* ol = new QVBoxLayout(optional);
  ol->setContentsMargins(0, 2, 0, 0);
  SSTab2 = new QTabWidget(optional);
  SSTab2->setObjectName(QStringLiteral("SSTab2"));
  SSTab2->setDocumentMode(true);
  // Six tabs side by side in the designed width: narrower padding than the style's own.
  auto* compact = new CompactTabs;
  // QWidget::setStyle does not take ownership of the style, so the tab widget is made its parent
  // and deletes it. Without this the style would leak.
  compact->setParent(SSTab2);
  // Set on the tab bar alone, so the pages inside the tabs keep the normal style.
  SSTab2->tabBar()->setStyle(compact);
  ol->addWidget(SSTab2);
  SSTab1->addTab(optional, QStringLiteral("Optional Info"));

  // Filetypes and Filters.
  mLists = new SiteLists(this);
  SSTab2->addTab(scrolled(mLists->fileTypesPage()), QStringLiteral("Filetypes"));
  SSTab2->addTab(scrolled(mLists->filtersPage()), QStringLiteral("Filters"));

  // Paths: the default folder across the whole tab (its box wide enough to show a whole path), the
  // path manager and the unique names side by side below it. The path manager's frame is as narrow
  // as its button, so that the unique names' long text has the width to show whole.
  QWidget* paths = page("tabPaths");
  auto* pl = new QVBoxLayout(paths);
  tight(pl);
  lblDefaultPath =
      label("lblDefaultPath", QStringLiteral("Default Path - This is where files will be saved for this web site."),
            paths, true);
  txtDefaultPath = box("txtDefaultPath", QStringLiteral("This is where downloaded files will be saved."), paths);
  cmdBrowse = button("cmdBrowse", QStringLiteral("Browse..."), QString(), paths);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(txtDefaultPath, 1);
  pathRow->addWidget(cmdBrowse);
  pl->addWidget(lblDefaultPath);
  pl->addLayout(pathRow);
  frmPathManager = frame("frmPathManager", QStringLiteral("Advanced Path Management"), paths);
  auto* pm = new QVBoxLayout(frmPathManager);
  tight(pm);
  cmdOpenPathManager = button("cmdOpenPathManager", QStringLiteral("Open Path Manager..."), QString(), frmPathManager);
  lblOpenPathManager = label("lblOpenPathManager",
                             QStringLiteral("Use the PathManager to have more control over the location of saved files."),
                             frmPathManager, true);
  pm->addWidget(cmdOpenPathManager);
  pm->addWidget(lblOpenPathManager);
  pm->addStretch(1);
  frmPathUniqueFileName = frame("frmPathUniqueFileName", QStringLiteral("Unique File Names"), paths);
  auto* un = new QGridLayout(frmPathUniqueFileName);
  tight(un);
  optPathUniqueNames = check("optPathUniqueNames", QStringLiteral("Unique Names"), frmPathUniqueFileName);
  lblPathsBaseName = label("lblPathsBaseName", QStringLiteral("Base Name"), frmPathUniqueFileName);
  txtPathsBaseName = box("txtPathsBaseName", QString(), frmPathUniqueFileName);
  Label4 = label("Label4",
                 QStringLiteral("Turn this option on to have all files downloaded from this web site to be saved with "
                                "unique names. Use this if there are files on the web site that have the same name but "
                                "different content. Each file will be named using the Base Name followed by a number. "),
                 frmPathUniqueFileName, true);
  un->addWidget(optPathUniqueNames, 0, 0);
  un->addWidget(lblPathsBaseName, 0, 1);
  un->addWidget(txtPathsBaseName, 0, 2);
  un->addWidget(Label4, 1, 0, 1, 3);
  un->setRowStretch(2, 1);
  un->setColumnStretch(2, 1);
  auto* frames = new QHBoxLayout;
  frames->setSpacing(4);
  frames->addWidget(frmPathManager, 0);
  frames->addWidget(frmPathUniqueFileName, 1);
  pl->addLayout(frames, 1);
  {
    // As wide as its caption or its button, whichever is wider, with the frame's margins.
    const int caption = frmPathManager->fontMetrics().horizontalAdvance(frmPathManager->title());
    // The layout's margins are 4 on each side, set by tight, and 8 more allow for the frame. With
    // a caption 160 wide and a button 150 wide, the maximum becomes max(168, 150) + 16 = 184.
    const int margins = pm->contentsMargins().left() + pm->contentsMargins().right() + 8;
    frmPathManager->setMaximumWidth(std::max(caption + 8, cmdOpenPathManager->sizeHint().width()) + margins);
  }
  SSTab2->addTab(scrolled(paths), QStringLiteral("Paths"));

  // AutoScan.
  QWidget* autoscan = page("tabAutoScan");
  auto* al = new QVBoxLayout(autoscan);
  tight(al);
  chkAutoScan = check("chkAutoScan", QStringLiteral("AutoScan This Site"), autoscan);
  chkAutoScan->setToolTip(QStringLiteral("Check to scan this site when Scan On Launch is turned on"));
  lblAutoScanDescription = label(
      "lblAutoScanDescription",
      QStringLiteral("The AutoScan option allows you to scan this site using the Scan On Launch preference. When you "
                     "turn on the Scan On Launch preference, all the web sites that have their AutoScan option "
                     "checked will be included when Trawlix begins scanning. All web sites that have their AutoScan "
                     "option unchecked will not be included when Trawlix begins scanning."),
      autoscan, true);
  Label3 = label("Label3",
                 QStringLiteral("To use the AutoScan option, first turn on the Scan On Launch option in the Preferences "
                                "window. Then go through each web site you want to scan and turn on its AutoScan option."),
                 autoscan, true);
  al->addWidget(chkAutoScan);
  al->addWidget(lblAutoScanDescription);
  al->addWidget(Label3);
  al->addStretch(1);
  SSTab2->addTab(scrolled(autoscan), QStringLiteral("AutoScan"));

  // Domain Hopping.
  QWidget* hopping = page("tabDomainHopping");
  auto* hl = new QVBoxLayout(hopping);
  tight(hl);
  Label1 = label("Label1", QStringLiteral("Allow Trawlix to hop to this many different domains"), hopping);
  Label1->setToolTip(QStringLiteral("This allows Trawlix to follow links that lead to a different domain."));
  txtHops = box("txtHops", QStringLiteral("This is the number of domains Trawlix is allowed to visit from this site."),
                hopping);
  txtHops->setFixedWidth(64);
  auto* hopsRow = new QHBoxLayout;
  hopsRow->addWidget(Label1);
  hopsRow->addWidget(txtHops);
  hopsRow->addStretch(1);
  lblDomainHopping2 = label("lblDomainHopping2", QStringLiteral("Important Note: The highest value allowable is 100."),
                            hopping, true);
  lblDomainHoppingDescription = label(
      "lblDomainHoppingDescription",
      QStringLiteral("Some sites link to pages on other sites. For example, a page of www.example.com may link to "
                     "www.example.org. With a value of 1, Trawlix follows such links into one other domain; higher "
                     "values let it visit more domains, and the scan then takes much longer. A value of 1 or 2 is "
                     "recommended."),
      hopping, true);
  hl->addLayout(hopsRow);
  hl->addWidget(lblDomainHopping2);
  hl->addWidget(lblDomainHoppingDescription);
  hl->addStretch(1);
  SSTab2->addTab(scrolled(hopping), QStringLiteral("Domain Hopping"));

  // Other.
  QWidget* other = page("tabOther");
  auto* xl = new QVBoxLayout(other);
  tight(xl);
  frmPathMatching = frame("frmPathMatching", QStringLiteral("Path Matching"), other);
  auto* mm = new QVBoxLayout(frmPathMatching);
  tight(mm);
  chkAlternateMatchPath = check("chkAlternateMatchPath", QStringLiteral("Alternate MatchPath algorithm"), frmPathMatching);
  lblAlternateMatchPath = label(
      "lblAlternateMatchPath",
      QStringLiteral("Sometimes Trawlix will parse the HTML in a manner that causes urls to be constructed improperly. "
                     "Turn this on to use an alternate method of constructing urls. It may clear up the problem."),
      frmPathMatching, true);
  mm->addWidget(chkAlternateMatchPath);
  mm->addWidget(lblAlternateMatchPath);
  frmLinkCache = frame("frmLinkCache", QStringLiteral("Link Cache"), other);
  auto* lc = new QHBoxLayout(frmLinkCache);
  tight(lc);
  cmdClearCache = button("cmdClearCache", QStringLiteral("Clear Cache"), QString(), frmLinkCache);
  lblCache = label("lblCache",
                   QStringLiteral("When Trawlix scans a site it keeps track of all the links it has followed. These "
                                  "links will not be followed in subsequent scans of the web site unless you clear the "
                                  "Link Cache. Click the Clear Cache button to clear all the links for this web site."),
                   frmLinkCache, true);
  lc->addWidget(cmdClearCache, 0, Qt::AlignTop);
  lc->addWidget(lblCache, 1);
  xl->addWidget(frmPathMatching);
  xl->addWidget(frmLinkCache);
  xl->addStretch(1);
  SSTab2->addTab(scrolled(other), QStringLiteral("Other"));

  // ---- Authentication ----
  mLogin = new LoginPanel;
  // The panel was made without a parent; placing it in the scroll area gives it an owner.
  SSTab1->addTab(scrolled(mLogin), QStringLiteral("Authentication"));
  // From here on the window holds second pointers to widgets of the login panel. They are not
  // owned through these members and stay valid as long as mLogin exists.
  lblMethod = mLogin->lblMethod;
  cmboAuthenticationService = mLogin->cmboAuthenticationService;
  frmFieldHelp = mLogin->frmFieldHelp;
  txtFieldHelp = mLogin->txtFieldHelp;
  for (int k = 0; k < LoginPanel::kSlots; ++k) {
    lblFieldName[k] = mLogin->lblFieldName[k];
    txtFieldName[k] = mLogin->txtFieldName[k];
  }

  // Input rules.
  for (QLineEdit* e : {txtPagesToScan, txtFilesToDownload, txtUpperLimit, txtLowerLimit, txtHops})
    inputrules::digitsOnly(e);
  // The base name is the one box here with this rule. What it may contain is checked further in
  // refusalOf when the site is saved.
  inputrules::noQuotes(txtPathsBaseName);
  for (QLineEdit* e : {txtPagesToScan, txtFilesToDownload, txtUpperLimit, txtLowerLimit, txtHops, txtURL,
                       txtPathsBaseName})
    inputrules::selectAllOnUserFocus(e);
  // A pasted address is never cut: one that is too long is refused, with a message, when it is saved.
  txtURL->setMaxLength(std::numeric_limits<int>::max());

  // Events.
  auto on = [this](QPushButton* b, void (frmNew::*proc)()) {
    // The slot is a member pointer captured by value, so one helper serves each button. An
    // exception must not escape into Qt's event loop, and handlers such as cmdClearCache_Click use
    // the data base without a catch of their own, so they run inside guardEvent.
    connect(b, &QPushButton::clicked, this, [this, proc] { platform::guardEvent([this, proc] { (this->*proc)(); }); });
  };
  on(cmdApply, &frmNew::cmdApply_Click);
  on(cmdOK, &frmNew::cmdOK_Click);
  on(cmdCancel, &frmNew::cmdCancel_Click);
  on(cmdClearCache, &frmNew::cmdClearCache_Click);
  on(cmdBrowse, &frmNew::cmdBrowse_Click);
  on(cmdOpenPathManager, &frmNew::cmdOpenPathManager_Click);
  // These two buttons sit on the pages of mLists but are handled here, because whether an editor
  // may open depends on this window's mTypeofAccess.
  on(mLists->cmdNewFileType, &frmNew::cmdNewFileType_Click);
  on(mLists->cmdNewFilter, &frmNew::cmdNewFilter_Click);
  auto changed = [this](QLineEdit* e, void (frmNew::*proc)()) {
    connect(e, &QLineEdit::textChanged, this, [this, proc] { platform::guardEvent([this, proc] { (this->*proc)(); }); });
  };
  // textChanged fires for setText as well as for typing, so these handlers also run when
  // loadSiteRecord fills the boxes and when saveSite turns an empty box into "0".
  changed(txtPagesToScan, &frmNew::txtPagesToScan_Change);
  changed(txtFilesToDownload, &frmNew::txtFilesToDownload_Change);
  changed(txtUpperLimit, &frmNew::txtUpperLimit_Change);
  changed(txtLowerLimit, &frmNew::txtLowerLimit_Change);
}

frmNew::~frmNew() = default;

// ---- loading ----

void frmNew::Form_Load() {
  setFrame(top(), left(), 4800, 7050);
  initWindow();
}

// Fills the window in two steps. The branches settle the id, the lists, the login fields and the
// text members; the common part below then sets the check boxes from those members. A new site
// keeps the numbers the constructor put into the boxes.
void frmNew::initWindow() {
  if (mTypeofAccess == AccessMode::New) {
    mAutoScan = kYes;
    mAlternateMatchPath = kNo;
    // The id is needed before the site has a row, because the calls below and the later insert use
    // it. If it is still 0 afterwards, refusalOf turns down the save.
    getNextId(QStringLiteral("site_id"), mSiteId);  // taken now, whether or not the site is ever saved
    // A newly taken id has no row yet, so this returns early and leaves mUniqueNames and mBaseName
    // at the values they already had.
    loadUniqueNames();
    mLists->refill(mTypeofAccess, mSiteId);
    mLogin->buildFormList();
    showPath(txtDefaultPath, gDefaultDownloadFolder);
    // Nothing has been written for this site yet, so Cancel has nothing to remove. cmdApply_Click
    // sets the flag after the first successful save.
    mAddedByApply = false;
  } else {
    loadUniqueNames();
    mLists->refill(mTypeofAccess, mSiteId);
    mLogin->buildFormList();
    mLogin->showStored(mSiteId);
    // Must come before the check boxes are set below, since it reads mAutoScan and
    // mAlternateMatchPath from the row.
    loadSiteRecord();
  }
  mLists->setMoveButtons(SiteLists::MoveButtons::BothOff);
  chkAlternateMatchPath->setChecked(mAlternateMatchPath == kYes);
  chkAutoScan->setChecked(mAutoScan == kYes);
  optPathUniqueNames->setChecked(mUniqueNames == kYes);
  txtPathsBaseName->setText(mBaseName);
  if (mTypeofAccess == AccessMode::New) mLogin->clearLoginFields();
  // The folder browser exists from this point on, so browseDefaultPath and getSelectedFolder
  // depend on the window having been loaded.
  objBD = new platform::FolderBrowser(this);
  objBD->setOwner(this);
  // The signal arrives while the browser is still open, so the path box follows each folder the
  // user selects. browseDefaultPath puts the old path back if the user cancels.
  connect(objBD, &platform::FolderBrowser::selectionChanged, this, [this] {
    bool ok = true;
    platform::guardEvent([this, &ok] { objBD_SelectionChanged(ok); });
  });
}

// The unique-name settings of a stored site.
void frmNew::loadUniqueNames() {
  auto rs = gDb->openRecordset(QStringLiteral("select unique_names, base_name from site where id = ?"), {mSiteId});
  // No row means a site that has not been saved. The members are left alone, and initWindow still
  // puts mBaseName into its box afterwards.
  if (rs->eof()) return;
  for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
    mUniqueNames = rs->text(QStringLiteral("unique_names"));
    mBaseName = rs->text(QStringLiteral("base_name"));
  }
  if (mUniqueNames == kNo) optPathUniqueNames->setChecked(false);
  // The same fallback that saveSite writes, so a site stored with an empty base name shows the
  // name that its next save will store.
  if (mBaseName.isEmpty()) mBaseName = kNewFile;
  txtPathsBaseName->setText(mBaseName);
}

void frmNew::loadSiteRecord() {
  auto rs = gDb->openRecordset(QStringLiteral("select name, upper_limit, lower_limit, pages_to_scan, files_to_download, "
                                              "download_path, auto_scan, hops, alternate_matchpath from site where id = ?"),
                               {mSiteId});
  for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
    txtFilesToDownload->setText(rs->text(QStringLiteral("files_to_download")));
    txtLowerLimit->setText(rs->text(QStringLiteral("lower_limit")));
    txtPagesToScan->setText(rs->text(QStringLiteral("pages_to_scan")));
    txtUpperLimit->setText(rs->text(QStringLiteral("upper_limit")));
    txtURL->setText(rs->text(QStringLiteral("name")));
    showPath(txtDefaultPath, rs->text(QStringLiteral("download_path")));
    mAutoScan = rs->text(QStringLiteral("auto_scan"));
    mAlternateMatchPath = rs->text(QStringLiteral("alternate_matchpath"));
    txtHops->setText(rs->text(QStringLiteral("hops")));
  }
}

// Runs each time the window becomes active, which is how entries made in the other editors get
// into the lists. The mode is passed anew because Apply may have changed it from New to Edit in
// the meantime.
void frmNew::Form_Activate() { mLists->refill(mTypeofAccess, mSiteId); }

// ---- text boxes ----

void frmNew::txtPagesToScan_Change() { inputrules::okFollows(txtPagesToScan, cmdOK); }
void frmNew::txtFilesToDownload_Change() { inputrules::okFollows(txtFilesToDownload, cmdOK); }
void frmNew::txtUpperLimit_Change() { inputrules::okFollows(txtUpperLimit, cmdOK); }
void frmNew::txtLowerLimit_Change() { inputrules::okFollows(txtLowerLimit, cmdOK); }

// ---- saving ----

void frmNew::cmdApply_Click() {
  if (noAddress(txtURL->text())) {
    exclaim(QStringLiteral("Please enter a URL"), QStringLiteral("Error"));
    return;
  }
  const bool wasNew = mTypeofAccess == AccessMode::New;
  // saveSite has already told the user why it failed. The mode stays as it was, so a new site is
  // still inserted, not updated, on the next try.
  if (!saveSite()) return;
  if (wasNew) {
    // The row now exists. Without this switch the next Apply or OK would insert the same id a
    // second time.
    mTypeofAccess = AccessMode::Edit;
    // Marks the row as one that Cancel must take back. Applying changes to a site that was already
    // stored does not set it, so Cancel leaves those changes in place.
    mAddedByApply = true;
  }
}

// Unlike Apply, this asks for a Default Path and closes the window, but only after a successful
// save; otherwise the boxes stay open with what was typed.
void frmNew::cmdOK_Click() {
  if (noAddress(txtURL->text())) {
    exclaim(QStringLiteral("Please click the Required Information tab and enter a URL"),
            QStringLiteral("URL Not Entered"));
    return;
  }
  if (txtDefaultPath->text().isEmpty()) {
    exclaim(QStringLiteral("Please click the Optional Information tab, ") + kCrLf +
                QStringLiteral("then click the Paths tab and enter a Default Path"),
            QStringLiteral("Default Path Not Defined"));
    return;
  }
  if (!saveSite()) return;
  unload();
}

void frmNew::cmdCancel_Click() {
  // When the new site is running or the deletion fails, deleteNewSite returns false and the window
  // stays open, so the user can stop the site and cancel again.
  if (mAddedByApply && !deleteNewSite()) return;
  unload();
}

void frmNew::getDomainFromURL(const QString& name) {
  // The host (with its port) whatever the scheme.
  mDomain = scheme::domainOf(name);
}

// Asks in two ways: the Web Sites window by id, if it is loaded, and then the open windows by
// caption. The captions are looked up by name, so the caller must pass the name as stored, not the
// text now in the box.
bool frmNew::siteRunning(const QString& storedName) const {
  if (frmWebSites* list = windows::webSitesIfLoaded())
    if (list->siteRunning(mSiteId)) return true;
  return registry::findByCaption(QStringLiteral("Scan: ") + processCaptionName(storedName)) ||
         registry::findByCaption(QStringLiteral("Download: ") + processCaptionName(storedName));
}

// Why the boxes cannot be saved as they are ("" when they can); the name is the address to store.
QString frmNew::refusalOf(const QString& name, QString& outTitle) {
  // The checks run from top to bottom and the first that fails supplies both title and message, so
  // the user sees one reason at a time. Nothing is written here, and outTitle is left untouched
  // when the boxes can be saved. An id of 0 counts as no id.
  if (mSiteId == 0) {
    outTitle = QStringLiteral("Site Not Saved");
    return QStringLiteral("No id could be reserved for this web site, so it cannot be saved. Please close this "
                          "window and open a new one.");
  }
  if (name.size() > sizelimits::kMaxAddressLength) {
    outTitle = QStringLiteral("Address Too Long");
    return QStringLiteral("The Web Site Location (URL) is %1 characters long. Addresses longer than %2 characters "
                          "cannot be scanned; please enter a shorter address.")
        .arg(name.size())
        .arg(sizelimits::kMaxAddressLength);
  }
  // A new site has no row to compare with. For a stored one, the row may have been deleted while
  // this window was open.
  if (mTypeofAccess == AccessMode::Edit) {
    auto rs = gDb->openRecordset(QStringLiteral("select name from site where id = ?"), {mSiteId});
    if (rs->eof()) {
      outTitle = QStringLiteral("Site Not Found");
      return kSiteGone;
    }
    const QString stored = rs->text(QStringLiteral("name"));
    // Only a change of address is refused while the site runs. Its windows are found by captions
    // made from the stored name, and a renamed site would no longer match them. Other settings can
    // be saved during a run.
    if (stored != name && siteRunning(stored)) {
      outTitle = QStringLiteral("Site Is Running");
      return QStringLiteral("The address of a running web site cannot be changed. Please stop the site in the "
                            "Web Sites window first.");
    }
  }
  const QString base = txtPathsBaseName->text();
  // Empty names and names of 200 characters or more skip this check because saveSite replaces them
  // with kNewFile. The tests look anywhere in the text, so "a/b" is refused and so is "a..b".
  if (!base.isEmpty() && base.size() < 200 &&
      (base.contains(QLatin1Char('/')) || base.contains(QLatin1Char('\\')) || base.contains(QChar(0)) ||
       base.contains(QLatin1String("..")))) {
    outTitle = QStringLiteral("Invalid Base Name");
    return QStringLiteral("The Base Name may not contain \"/\", \"\\\", \"..\" or a NUL character.");
  }
  const QString folder = txtDefaultPath->text();
  // An empty folder passes, which is what lets Apply save without one.
  if (!folder.isEmpty() && !QDir::isAbsolutePath(folder)) {
    outTitle = QStringLiteral("Invalid Default Path");
    return QStringLiteral("The Default Path must be a full path, beginning with \"/\".");
  }
  // Pairs each box with the caption used in the message. txtHops is left out on purpose of the
  // check: saveSite reduces a large value to 100 instead of refusing it.
  const struct {
    QLineEdit* box;
    const char* caption;
  } numbersToCheck[] = {{txtPagesToScan, "Queue Size"},
                        {txtFilesToDownload, "Files To Download"},
                        {txtUpperLimit, "Upper Limit"},
                        {txtLowerLimit, "Lower Limit"}};
  for (const auto& n : numbersToCheck) {
    int value = 0;
    // numberText turns an empty box into "0", which is accepted. 2147483647 passes, while
    // 2147483648 no longer fits 32 bits and is refused.
    if (!numbers::parseNonNegativeInt32(numberText(n.box), value)) {
      outTitle = QStringLiteral("Invalid Number");
      return QStringLiteral("The ") + QLatin1String(n.caption) +
             QStringLiteral(" must be a whole number from 0 to 2147483647.");
    }
  }
  // These conversions come after the loop above, which has already accepted both texts as numbers
  // in range, so no failure needs handling. 64 bits leave room for turning the limits into bytes.
  const qint64 upper = numberText(txtUpperLimit).toLongLong();
  const qint64 lower = numberText(txtLowerLimit).toLongLong();
  // The lower limit is given in kilobytes and the upper in megabytes, as the labels say. 2047
  // megabytes are 2146435072 bytes and fit, while 2048 megabytes are 2147483648 bytes, one more
  // than the largest file length.
  const sizelimits::ByteLimits limits = sizelimits::byteLimits(lower, upper);
  if (!limits.refusal.isEmpty()) {
    outTitle = QStringLiteral("Limit Too Large");
    // The upper limit is looked at first, so if both are too large the message speaks of the upper
    // one.
    if (sizelimits::beyondFileLength(limits.upper))
      return QStringLiteral("The Upper Limit must be less than 2048 Megabytes: no file larger than 2147483647 bytes "
                            "can be downloaded.");
    return QStringLiteral("The Lower Limit must be less than 2097152 Kilobytes: no file larger than 2147483647 bytes "
                          "can be downloaded.");
  }
  return QString();
}

// Returns true once the site is committed, and false after the user has been told the reason. A
// failed save may leave the setting members changed, which does no harm to a retry because each
// save reads them from the boxes again.
bool frmNew::saveSite() {
  // "http://" is left out of the stored name; "https://" is kept (in lower case).
  const QString name = scheme::siteName(txtURL->text());
  QString title;
  // Runs before a member is changed or the transaction is opened, so a refusal leaves the window's
  // state as it was.
  const QString refusal = refusalOf(name, title);
  if (!refusal.isEmpty()) {
    exclaim(refusal, title);
    return false;
  }

  // Sets mDomain, which the insert and the update below store, so it has to run before them.
  getDomainFromURL(name);
  const QString hopsText = numberText(txtHops);
  // An empty box gives 0 and "2" gives 2. "250" is parsed and cut to 100, while "99999999999" does
  // not fit 32 bits, fails to parse and gives 100 too.
  int hops = 0;
  // Digits only: a number too large for 32 bits is above 100 as well.
  mHops = numbers::parseNonNegativeInt32(hopsText, hops) ? std::min(hops, 100) : 100;
  mAlternateMatchPath = chkAlternateMatchPath->isChecked() ? kYes : kNo;
  mAutoScan = chkAutoScan->isChecked() ? kYes : kNo;
  mUniqueNames = optPathUniqueNames->isChecked() ? kYes : kNo;
  const QString base = txtPathsBaseName->text();
  // Uses the same length test as refusalOf, so a name is stored as typed only if it was checked
  // there. The longest name kept has 199 characters.
  mBaseName = !base.isEmpty() && base.size() < 200 ? base : kNewFile;
  const qint64 upper = numberText(txtUpperLimit).toLongLong();
  const qint64 lower = numberText(txtLowerLimit).toLongLong();
  const qint64 pages = numberText(txtPagesToScan).toLongLong();
  const qint64 files = numberText(txtFilesToDownload).toLongLong();
  const QString folder = txtDefaultPath->text();
  // Kept in a local because the choice between insert and update and the later list refresh must
  // agree. cmdApply_Click changes the mode only after this method returns.
  const bool isNew = mTypeofAccess == AccessMode::New;

  // The save runs whole or not at all, and no box is shown while it is open: a refusal found
  // inside it rolls it back first and is told afterwards.
  bool gone = false;
  try {
    // Declared inside the try block so that leaving without commit, by an exception or because the
    // row is gone, ends the transaction before a message is shown below.
    platform::Transaction t(*gDb);
    if (isNew) {
      // Uses the id taken in initWindow; the side tables below are saved under the same one.
      gDb->execute(QStringLiteral("insert into site (id, name, upper_limit, lower_limit, pages_to_scan, "
                                  "files_to_download, download_path, auto_scan, domain, alternate_matchpath, hops, "
                                  "unique_names, base_name) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {mSiteId, name, upper, lower, pages, files, folder, mAutoScan, mDomain, mAlternateMatchPath, mHops,
                    mUniqueNames, mBaseName});
    } else {
      // The values are bound by position and the order differs from the insert: hops comes last
      // here, just before the id. A new column needs its place in both the column list and the
      // values of each statement.
      gDb->execute(QStringLiteral("update site set name = ?, upper_limit = ?, lower_limit = ?, pages_to_scan = ?, "
                                  "files_to_download = ?, download_path = ?, auto_scan = ?, domain = ?, "
                                  "alternate_matchpath = ?, unique_names = ?, base_name = ?, hops = ? where id = ?"),
                   {name, upper, lower, pages, files, folder, mAutoScan, mDomain, mAlternateMatchPath, mUniqueNames,
                    mBaseName, mHops, mSiteId});
      // Must be read directly after the update, since later statements replace the count. Zero
      // rows means the site was deleted after refusalOf looked for it, and its side tables must
      // then not be written.
      gone = gDb->changes() == 0;
    }
    if (!gone) {
      // Part of the same transaction as the site row, so an error in one of these four calls
      // undoes the row as well.
      mLists->saveSiteFiletypes(mSiteId);
      mLists->saveSiteFilters(mSiteId);
      mLogin->saveSiteForm(mSiteId);
      mLogin->saveSiteFieldValues(mSiteId);
      t.commit();
    }
  } catch (const AppError& e) {
    platform::msgBox(QStringLiteral("The web site could not be saved; nothing was changed.") + kCrLf + kCrLf +
                         QString::number(e.number()) + QStringLiteral(" - ") + e.description(),
                     platform::MsgButtons::OK, platform::MsgIcon::Critical, QStringLiteral("Save Failed"));
    return false;
  }
  if (gone) {
    exclaim(kSiteGone, QStringLiteral("Site Not Found"));
    return false;
  }

  // Saved: the boxes show what was stored.
  try {
    // The save is already committed at this point. An error while reading back is swallowed so
    // that the user is not told of a failed save that in fact succeeded.
    mLogin->reloadStored(mSiteId);
  } catch (const AppError&) {
    // The values stay as the boxes show them.
  }
  txtURL->setText(name);
  txtHops->setText(hopsText);
  // An empty box was stored as 0, so it now shows "0".
  for (QLineEdit* e : {txtUpperLimit, txtLowerLimit, txtPagesToScan, txtFilesToDownload}) e->setText(numberText(e));
  // The list window and the siteSaved listeners are told only after the commit, so that they read
  // the new values from the data base.
  refreshSiteList(isNew ? ListAction::WebSiteAdded : ListAction::WebSiteEdited);
  emit registry::notices().siteSaved(mSiteId);
  // Reached only after the commit, so a refused or failed save does not mark the lists as saved.
  mLists->saved();
  // Follows the stored name from now on: the Path Manager's caption uses it, and deleteNewSite
  // falls back on it.
  mSiteName = name;
  return true;
}

void frmNew::refreshSiteList(ListAction inAction) {
  // If the Web Sites window is not loaded there is nothing to refresh, and the call is simply
  // skipped.
  if (frmWebSites* list = windows::webSitesIfLoaded()) list->buildWorkingLists(inAction, mSiteId);
}

// Takes back a site that Apply added in this window. False means the site is still there and the
// user has been told why, so cmdCancel_Click must not close.
bool frmNew::deleteNewSite() {
  try {
    auto rs = gDb->openRecordset(QStringLiteral("select name from site where id = ?"), {mSiteId});
    // The running check needs the stored name. If the row has already gone, the name of the last
    // successful save is used, and the deletion below still clears what the side tables hold.
    const QString stored = rs->eof() ? mSiteName : rs->text(QStringLiteral("name"));
    if (siteRunning(stored)) {
      exclaim(QStringLiteral("This web site is running. Please stop it in the Web Sites window before you cancel."),
              QStringLiteral("Site Is Running"));
      return false;
    }
    // Opened only after the running check, so its message box never waits for the user while a
    // transaction is open.
    platform::Transaction t(*gDb);
    gDb->execute(QStringLiteral("delete from site where id = ?"), {mSiteId});
    // These tables refer to the site by site_id. A further table of that kind needs to be listed
    // here, or its rows would outlive a cancelled site. Table names cannot be bound as parameters,
    // so they are fixed texts joined into the statement, while the id is bound.
    for (const char* table : {"site_paths", "site_filetype_xref", "site_filter_xref", "site_form_xref",
                              "site_field_xref", "link"})
      gDb->execute(QStringLiteral("delete from ") + QLatin1String(table) + QStringLiteral(" where site_id = ?"),
                   {mSiteId});
    t.commit();
  } catch (const AppError& e) {
    platform::msgBox(QStringLiteral("The web site could not be removed; nothing was changed.") + kCrLf + kCrLf +
                         QString::number(e.number()) + QStringLiteral(" - ") + e.description(),
                     platform::MsgButtons::OK, platform::MsgIcon::Critical, QStringLiteral("Remove Failed"));
    return false;
  }
  // Cleared only after the commit, so a deletion that failed can be tried again with another
  // Cancel.
  mAddedByApply = false;
  refreshSiteList(ListAction::WebSiteDeleted);
  emit registry::notices().siteDeleted(mSiteId);
  return true;
}

// ---- buttons that act at once ----

void frmNew::cmdClearCache_Click() {
  // Acts at once and does not wait for Apply or OK, so Cancel does not bring the followed links
  // back. With an id of 0 there is no site whose links could be deleted.
  if (mSiteId != 0) gDb->execute(QStringLiteral("delete from link where site_id = ?"), {mSiteId});
  // Comes after the deletion: if that throws, the button keeps its caption and can be pressed
  // again.
  cmdClearCache->setText(QStringLiteral("Cleared"));
  cmdClearCache->setEnabled(false);
}

void frmNew::cmdBrowse_Click() { browseDefaultPath(); }

// Lets the user pick the default folder. While the browser is open, objBD_SelectionChanged already
// writes into the path box, so the text from before is kept for the case of a cancel.
void frmNew::browseDefaultPath() {
  clsPath path;
  // The id is set first because AddDefaultPathForSite is given just the folder and has to know the
  // site from the object.
  path.setSiteID(mSiteId);
  objBD->setTitle(QStringLiteral("Add New Path"));
  objBD->setPrompt(QStringLiteral("Please select a folder to define a path."));
  objBD->setStatusText(QStringLiteral("Path will be added to database."));
  // The browser starts at the path now in the box, or at the program's default folder if the box
  // is empty.
  objBD->setInitialFolder(txtDefaultPath->text().isEmpty() ? gDefaultDownloadFolder : txtDefaultPath->text());
  objBD->setRootFolder(QStringLiteral("Desktop"));
  // Must be taken before showModal, since the box may change with each selection made in the
  // browser.
  mPathBeforeBrowse = txtDefaultPath->text();
  if (objBD->showModal()) {
    getSelectedFolder();
    path.AddDefaultPathForSite(txtDefaultPath->text());
    // The notice goes out only if the data base reports a changed row, so listeners are not told
    // of a save that stored nothing.
    if (gDb->changes() > 0) emit registry::notices().siteSaved(mSiteId);
  } else {
    // Undoes the preview that the selection changes left in the box.
    showPath(txtDefaultPath, mPathBeforeBrowse);
  }
}

void frmNew::objBD_SelectionChanged(bool& OKEnabled) {
  (void)OKEnabled;
  getSelectedFolder();
}

// Used both for the preview during browsing and for the final choice, so the two show the path in
// the same way.
void frmNew::getSelectedFolder() { showPath(txtDefaultPath, objBD->selectedPath()); }

void frmNew::cmdOpenPathManager_Click() {
  // The Path Manager is opened by site id, so the site must have been saved first, and pending
  // changes to the lists must be applied as well.
  if (mTypeofAccess == AccessMode::New || mLists->listsChanged()) {
    platform::msgBox(QStringLiteral("Please click the Apply button before accessing the Path Manager"),
                     platform::MsgButtons::OK, platform::MsgIcon::Information,
                     QStringLiteral("Must save before modifying paths"));
    return;
  }
  // A QPointer becomes null when its object is destroyed. Setting the caption loads the window,
  // and if it is gone after that, the test below skips showing it.
  QPointer<frmSitePaths> paths = new frmSitePaths;
  // The id and the name have to be in place before setCaption, because that call loads the window.
  paths->mSiteId = mSiteId;
  paths->mSiteName = mSiteName;
  paths->setCaption(QStringLiteral("Path Manager for: ") + processCaptionName(mSiteName));  // loads it
  if (paths) paths->showForm();
}

// New file types and filters are made in their own editors; the lists here show them when this
// window is active again.
void frmNew::cmdNewFileType_Click() {
  // A new site must be applied first. After a successful Apply the mode is Edit and the editor can
  // be opened.
  if (mTypeofAccess == AccessMode::New) {
    platform::msgBox(QStringLiteral("Please click the Apply button before modifying filetypes."),
                     platform::MsgButtons::OK, platform::MsgIcon::Information,
                     QStringLiteral("Must save before adding new filetype"));
    return;
  }
  QPointer<frmFileTypeChild> editor = new frmFileTypeChild;
  // Set before the caption for the same reason as in the Path Manager: setting the caption loads
  // the editor, which must already know that it makes a new entry.
  editor->mAction = AccessMode::New;
  editor->setCaption(QStringLiteral("New Filetype"));  // loads it
  if (editor) editor->showForm();
}

void frmNew::cmdNewFilter_Click() {
  // Changes to the lists that are not yet saved also hold this editor back, because returning to
  // this window refills the lists in Form_Activate.
  if (mTypeofAccess == AccessMode::New || mLists->listsChanged()) {
    platform::msgBox(QStringLiteral("Please click the Apply button before modifying filters."),
                     platform::MsgButtons::OK, platform::MsgIcon::Information,
                     QStringLiteral("Must save before adding new filter"));
    return;
  }
  QPointer<frmNewFilter> editor = new frmNewFilter;
  editor->mTypeofAccess = AccessMode::New;
  editor->showForm();
}

// Both calls pass the question on to the part that holds the answer, so other code need not reach
// into mLists or mLogin.
bool frmNew::listsChanged() const { return mLists->listsChanged(); }
int frmNew::chosenFormId() const { return mLogin->chosenFormId(); }
