#include "sites/frmNew.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QTabBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QRegularExpressionValidator>
#include <QSet>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/ProcessLaunch.h"
#include "core/Globals.h"
#include "core/Numbers.h"
#include "core/Registry.h"
#include "core/SizeLimits.h"
#include "core/clsPath.h"
#include "core/modCommon.h"
#include "platform/AppError.h"
#include "platform/DataProtection.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"
#include "platform/FolderBrowser.h"
#include "platform/ListView.h"
#include "sites/frmSitePaths.h"
#include "sites/frmWebSites.h"

using platform::AppError;

namespace {

const QString kScheme = QStringLiteral("http://");
const QString kYes = QStringLiteral("yes");
const QString kNo = QStringLiteral("no");
const QString kNewFile = QStringLiteral("NewFile");
const QString kCrLf = QStringLiteral("\r\n");
constexpr int kNoLoginForm = 24;  // the form definition that stands for no log-in form

void exclaim(const QString& text, const QString& title) {
  platform::msgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation, title);
}

// The text of a box as the save writes it: an empty box counts as "0".
QString numberText(const QLineEdit* box) { return box->text().isEmpty() ? QStringLiteral("0") : box->text(); }

// An address box holding nothing or only the scheme holds no address.
bool noAddress(const QString& text) { return text.isEmpty() || text == kScheme; }

// The Global column of a row of the site's filter list; a row moved in from the available list has
// none and counts as "no".
QString globalOf(const platform::ListView& list, int row) {
  return list.subItemCount(row) >= 2 ? list.subItem(row, 2) : kNo;
}

// A tab bar style with less room beside each tab's text.
class CompactTabs : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    const int base = QProxyStyle::pixelMetric(metric, option, widget);
    return metric == PM_TabBarTabHSpace ? base / 2 : base;
  }
};

}  // namespace

frmNew::frmNew() : platform::Form(QStringLiteral("frmNew")) {
  setWindowTitle(QStringLiteral("New Web Site"));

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
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
  txtPagesToScan->setText(QStringLiteral("10"));
  txtFilesToDownload->setText(QStringLiteral("1000"));
  txtUpperLimit->setText(QStringLiteral("24"));
  txtLowerLimit->setText(QStringLiteral("10"));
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
  compact->setParent(SSTab2);
  SSTab2->tabBar()->setStyle(compact);
  ol->addWidget(SSTab2);
  SSTab1->addTab(optional, QStringLiteral("Optional Info"));

  auto twoLists = [&](const char* pageName, QLabel*& lblLeft, const char* leftLabelName, const QString& leftCaption,
                      platform::ListView*& left, const char* leftName, QLabel*& lblRight, const char* rightLabelName,
                      const QString& rightCaption, platform::ListView*& right, const char* rightName,
                      QPushButton*& toRight, const char* toRightName, const QString& toRightTip, QPushButton*& toLeft,
                      const char* toLeftName, const QString& toLeftTip, QPushButton*& newButton, const char* newName,
                      const QString& newTip) {
    QWidget* p = page(pageName);
    auto* g = new QGridLayout(p);
    tight(g);
    lblLeft = label(leftLabelName, leftCaption, p);
    lblRight = label(rightLabelName, rightCaption, p);
    left = new platform::ListView(p);
    left->setObjectName(QString::fromLatin1(leftName));
    right = new platform::ListView(p);
    right->setObjectName(QString::fromLatin1(rightName));
    for (platform::ListView* l : {left, right}) {
      l->setMultiSelect(true);
      l->installEventFilter(this);
    }
    toRight = button(toRightName, QStringLiteral(">>"), toRightTip, p);
    toLeft = button(toLeftName, QStringLiteral("<<"), toLeftTip, p);
    newButton = button(newName, QStringLiteral("New"), newTip, p);
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    for (QPushButton* b : {toRight, toLeft, newButton}) {
      b->setFixedWidth(48);
      middle->addWidget(b);
    }
    middle->addStretch(1);
    g->addWidget(lblLeft, 0, 0);
    g->addWidget(lblRight, 0, 2);
    g->addWidget(left, 1, 0);
    g->addLayout(middle, 1, 1);
    g->addWidget(right, 1, 2);
    g->setColumnStretch(0, 1);
    g->setColumnStretch(2, 1);
    g->setRowStretch(1, 1);
    return std::pair{p, g};
  };

  // Filetypes.
  auto [filetypes, fg] = twoLists(
      "tabFiletypes", lblAvialableFileTypes, "lblAvialableFileTypes", QStringLiteral("Available Filetypes"),
      lvwFiletypesAvailable, "lvwFiletypesAvailable", lblAssignedFileTypes, "lblAssignedFileTypes",
      QStringLiteral("Filetypes for This Site"), lvwFiletypesAssigned, "lvwFiletypesAssigned",
      cmdMoveFileTypeToAssigned, "cmdMoveFileTypeToAssigned", QStringLiteral("Move from Available to Being Downloaded"),
      cmdMoveFileTypeToAvailable, "cmdMoveFileTypeToAvailable", QStringLiteral("Move from Being Downloaded to Available"),
      cmdNewFileType, "cmdNewFileType", QStringLiteral("Create a new filetype"));
  lvwFiletypesAvailable->setToolTip(QStringLiteral("These filetypes will not be downloaded from this site"));
  lvwFiletypesAssigned->setToolTip(QStringLiteral("These filetypes will be downloaded from this site"));
  for (platform::ListView* l : {lvwFiletypesAvailable, lvwFiletypesAssigned}) {
    l->addColumn(QStringLiteral("Extension"), 1200);
    l->addColumn(QStringLiteral("Id"), 600);
  }
  lblFiletypeDescription = label("lblFiletypeDescription", QStringLiteral("Filetype Description"), filetypes);
  txtFiletypeDescription = box("txtFiletypeDescription", QString(), filetypes);
  txtFiletypeDescription->setReadOnly(true);  // it cannot be typed into; copying still works
  auto* description = new QHBoxLayout;
  description->addWidget(lblFiletypeDescription);
  description->addWidget(txtFiletypeDescription, 1);
  fg->addLayout(description, 2, 0, 1, 3);
  SSTab2->addTab(scrolled(filetypes), QStringLiteral("Filetypes"));

  // Filters.
  auto [filters, flg] = twoLists(
      "tabFilters", lblAvailableFilters, "lblAvailableFilters", QStringLiteral("Available Filters"),
      lvwFiltersAvailable, "lvwFiltersAvailable", lblAssignedFilters, "lblAssignedFilters",
      QStringLiteral("Filters for This Site"), lvwFiltersAssigned, "lvwFiltersAssigned", cmdMoveFilterToAssigned,
      "cmdMoveFilterToAssigned", QStringLiteral("Add filter to this web site"), cmdMoveFilterToAvailable,
      "cmdMoveFilterToAvailable", QStringLiteral("Remove filter from this web site"), cmdNewFilter, "cmdNewFilter",
      QStringLiteral("Create a new filter"));
  (void)flg;
  lvwFiltersAvailable->addColumn(QStringLiteral("Filter Name"), 1500);
  lvwFiltersAvailable->addColumn(QStringLiteral("Id"), 500);
  lvwFiltersAssigned->addColumn(QStringLiteral("Filter Name"), 1350);
  lvwFiltersAssigned->addColumn(QStringLiteral("Id"), 450);
  lvwFiltersAssigned->addColumn(QStringLiteral("Global"), 800);
  SSTab2->addTab(scrolled(filters), QStringLiteral("Filters"));
  // The catalogue editors that these open are not part of this build yet.
  cmdNewFileType->setEnabled(false);
  cmdNewFilter->setEnabled(false);

  // Paths: the default folder and the path manager on the left, the unique names on the right.
  QWidget* paths = page("tabPaths");
  auto* pl = new QHBoxLayout(paths);
  tight(pl);
  auto* leftColumn = new QVBoxLayout;
  leftColumn->setSpacing(3);
  lblDefaultPath =
      label("lblDefaultPath", QStringLiteral("Default Path - This is where files will be saved for this web site."),
            paths, true);
  txtDefaultPath = box("txtDefaultPath", QStringLiteral("This is where downloaded files will be saved."), paths);
  cmdBrowse = button("cmdBrowse", QStringLiteral("Browse..."), QString(), paths);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(txtDefaultPath, 1);
  pathRow->addWidget(cmdBrowse);
  leftColumn->addWidget(lblDefaultPath);
  leftColumn->addLayout(pathRow);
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
  leftColumn->addWidget(frmPathManager, 1);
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
  un->addWidget(optPathUniqueNames, 0, 0, 1, 2);
  un->addWidget(lblPathsBaseName, 1, 0);
  un->addWidget(txtPathsBaseName, 1, 1);
  un->addWidget(Label4, 2, 0, 1, 2);
  un->setRowStretch(3, 1);
  un->setColumnStretch(1, 1);
  const int leftWidth = frmPathManager->minimumSizeHint().width();
  frmPathManager->setFixedWidth(leftWidth);
  pl->addLayout(leftColumn);
  pl->addWidget(frmPathUniqueFileName, 1);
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
  QWidget* authentication = page("tabAuthentication");
  auto* ag = new QVBoxLayout(authentication);
  tight(ag);
  lblMethod = label("lblMethod", QStringLiteral("Method"), authentication);
  cmboAuthenticationService = new QComboBox(authentication);
  cmboAuthenticationService->setObjectName(QStringLiteral("cmboAuthenticationService"));
  auto* methodRow = new QHBoxLayout;
  methodRow->addWidget(lblMethod);
  methodRow->addWidget(cmboAuthenticationService, 1);
  ag->addLayout(methodRow);
  auto* panel = new QHBoxLayout;
  auto* slotGrid = new QGridLayout;
  slotGrid->setSpacing(3);
  for (int k = 0; k < 5; ++k) {
    const QByteArray n = QByteArray::number(k + 1);
    lblFieldName[k] = label(("lblFieldName" + n).constData(), QString(), authentication);
    txtFieldName[k] = box(("txtFieldName" + n).constData(), QString(), authentication);
    slotGrid->addWidget(lblFieldName[k], k, 0);
    slotGrid->addWidget(txtFieldName[k], k, 1);
    connect(txtFieldName[k], &QLineEdit::textEdited, this, [this, k] { mSlotTyped[k] = true; });
  }
  slotGrid->setColumnStretch(1, 1);
  slotGrid->setRowStretch(5, 1);
  frmFieldHelp = frame("frmFieldHelp", QStringLiteral("Cryptic Information That Won't Help You"), authentication);
  auto* fh = new QVBoxLayout(frmFieldHelp);
  tight(fh);
  txtFieldHelp = new QPlainTextEdit(frmFieldHelp);  // a form definition's description, as plain text
  txtFieldHelp->setObjectName(QStringLiteral("txtFieldHelp"));
  txtFieldHelp->setReadOnly(true);
  txtFieldHelp->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  fh->addWidget(txtFieldHelp);
  panel->addLayout(slotGrid, 3);
  panel->addWidget(frmFieldHelp, 2);
  ag->addLayout(panel, 1);
  SSTab1->addTab(scrolled(authentication), QStringLiteral("Authentication"));
  connect(cmboAuthenticationService, qOverload<int>(&QComboBox::activated), this,
          [this](int) { platform::guardEvent([this] { cmboAuthenticationService_Click(); }); });

  // Input rules: the number boxes take digits only, the base name no quotes; as validators they
  // act on typed characters and pasted text alike, and leave arrows, Delete and copying alone.
  const QRegularExpression digits(QStringLiteral("[0-9]*"));
  for (QLineEdit* e : {txtPagesToScan, txtFilesToDownload, txtUpperLimit, txtLowerLimit, txtHops})
    e->setValidator(new QRegularExpressionValidator(digits, e));
  txtPathsBaseName->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^'\"]*")), txtPathsBaseName));
  for (QLineEdit* e : {txtPagesToScan, txtFilesToDownload, txtUpperLimit, txtLowerLimit, txtHops, txtURL,
                       txtPathsBaseName})
    e->installEventFilter(this);

  // Events.
  auto on = [this](QPushButton* b, void (frmNew::*proc)()) {
    connect(b, &QPushButton::clicked, this, [this, proc] { platform::guardEvent([this, proc] { (this->*proc)(); }); });
  };
  on(cmdApply, &frmNew::cmdApply_Click);
  on(cmdOK, &frmNew::cmdOK_Click);
  on(cmdCancel, &frmNew::cmdCancel_Click);
  on(cmdClearCache, &frmNew::cmdClearCache_Click);
  on(cmdBrowse, &frmNew::cmdBrowse_Click);
  on(cmdOpenPathManager, &frmNew::cmdOpenPathManager_Click);
  on(cmdMoveFileTypeToAssigned, &frmNew::cmdMoveFileTypeToAssigned_Click);
  on(cmdMoveFileTypeToAvailable, &frmNew::cmdMoveFileTypeToAvailable_Click);
  on(cmdMoveFilterToAssigned, &frmNew::cmdMoveFilterToAssigned_Click);
  on(cmdMoveFilterToAvailable, &frmNew::cmdMoveFilterToAvailable_Click);
  auto clicked = [this](platform::ListView* l, void (frmNew::*proc)()) {
    connect(l, &platform::ListView::rowClicked, this,
            [this, proc](int) { platform::guardEvent([this, proc] { (this->*proc)(); }); });
  };
  clicked(lvwFiletypesAvailable, &frmNew::lvwFiletypesAvailable_Click);
  clicked(lvwFiletypesAssigned, &frmNew::lvwFiletypesAssigned_Click);
  clicked(lvwFiltersAssigned, &frmNew::lvwFiltersAssigned_Click);
  auto changed = [this](QLineEdit* e, void (frmNew::*proc)()) {
    connect(e, &QLineEdit::textChanged, this, [this, proc] { platform::guardEvent([this, proc] { (this->*proc)(); }); });
  };
  changed(txtPagesToScan, &frmNew::txtPagesToScan_Change);
  changed(txtFilesToDownload, &frmNew::txtFilesToDownload_Change);
  changed(txtUpperLimit, &frmNew::txtUpperLimit_Change);
  changed(txtLowerLimit, &frmNew::txtLowerLimit_Change);
}

frmNew::~frmNew() = default;

bool frmNew::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (auto* e = qobject_cast<QLineEdit*>(watched)) {
      // Selected once the click that gave the focus has placed its cursor.
      QTimer::singleShot(0, e, [e] { e->selectAll(); });
    } else if (watched == lvwFiletypesAvailable) {
      lvwFiletypesAvailable_GotFocus();
    } else if (watched == lvwFiletypesAssigned) {
      lvwFiletypesAssigned_GotFocus();
    } else if (watched == lvwFiltersAvailable) {
      lvwFiltersAvailable_GotFocus();
    } else if (watched == lvwFiltersAssigned) {
      lvwFiltersAssigned_GotFocus();
    }
  }
  return platform::Form::eventFilter(watched, event);
}

// ---- loading ----

void frmNew::Form_Load() {
  setFrame(top(), left(), 4800, 7050);
  initWindow();
}

void frmNew::initWindow() {
  if (mTypeofAccess == AccessMode::New) {
    mAutoScan = kYes;
    mAlternateMatchPath = kNo;
    getNextId(QStringLiteral("site_id"), mSiteId);  // taken now, whether or not the site is ever saved
    buildSiteLists(SiteLists::UniqueNames);
    buildSiteLists(SiteLists::FileType);
    buildSiteLists(SiteLists::DefaultFileTypes);
    buildSiteLists(SiteLists::Filters);
    buildFormList();
    removeDuplicates(*lvwFiletypesAvailable, *lvwFiletypesAssigned);
    txtDefaultPath->setText(gDefaultDownloadFolder);
    mAddedByApply = false;
  } else {
    buildSiteLists(SiteLists::UniqueNames);
    buildSiteLists(SiteLists::FileType);
    buildSiteLists(SiteLists::AssignedFileTypes);
    buildSiteLists(SiteLists::Filters);
    buildSiteLists(SiteLists::AssignedFilters);
    buildFormList();
    loadFormInfo();
    loadFieldValues();
    showSiteLogin();
    removeDuplicates(*lvwFiletypesAvailable, *lvwFiletypesAssigned);
    removeDuplicates(*lvwFiltersAvailable, *lvwFiltersAssigned);
    loadSiteRecord();
  }
  setMoveButtons(MoveButtons::BothOff);
  chkAlternateMatchPath->setChecked(mAlternateMatchPath == kYes);
  chkAutoScan->setChecked(mAutoScan == kYes);
  optPathUniqueNames->setChecked(mUniqueNames == kYes);
  txtPathsBaseName->setText(mBaseName);
  if (mTypeofAccess == AccessMode::New) clearLoginFields();
  objBD = new platform::FolderBrowser(this);
  objBD->setOwner(this);
  connect(objBD, &platform::FolderBrowser::selectionChanged, this, [this] {
    bool ok = true;
    platform::guardEvent([this, &ok] { objBD_SelectionChanged(ok); });
  });
}

void frmNew::fillList(platform::ListView* list, const QString& sql, const QVariantList& values, bool withGlobal,
                      bool bold) {
  auto rs = gDb->openRecordset(sql, values);
  const QSignalBlocker block(list);
  for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
    const int row = list->add(rs->text(QStringLiteral("name")));
    list->setSubItem(row, 1, rs->text(QStringLiteral("id")));
    if (withGlobal) list->setSubItem(row, 2, rs->text(QStringLiteral("global")));
    if (bold) list->setBold(row, true);
  }
  // A filled list chooses nothing for the user.
  list->clearSelection();
  list->setCurrentItem(nullptr);
}

void frmNew::buildSiteLists(SiteLists inMode) {
  auto fill = [this](platform::ListView* list, const QString& sql, const QVariantList& values, bool withGlobal) {
    list->clear();
    list->setSorted(false);
    fillList(list, sql, values, withGlobal, false);
    list->setSorted(true);
    list->clearSelection();
  };
  switch (inMode) {
    case SiteLists::UniqueNames: {
      auto rs = gDb->openRecordset(QStringLiteral("select unique_names, base_name from site where id = ?"), {mSiteId});
      if (rs->eof()) return;
      for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        mUniqueNames = rs->text(QStringLiteral("unique_names"));
        mBaseName = rs->text(QStringLiteral("base_name"));
      }
      if (mUniqueNames == kNo) optPathUniqueNames->setChecked(false);
      if (mBaseName.isEmpty()) mBaseName = kNewFile;
      txtPathsBaseName->setText(mBaseName);
      return;
    }
    case SiteLists::FileType:
      return fill(lvwFiletypesAvailable, QStringLiteral("select id, name from valid_filetypes order by id"), {}, false);
    case SiteLists::AssignedFileTypes:
      return fill(lvwFiletypesAssigned,
                  QStringLiteral("select valid_filetypes.id, valid_filetypes.name from valid_filetypes, "
                                 "site_filetype_xref where site_filetype_xref.file_type_id = valid_filetypes.id and "
                                 "site_filetype_xref.site_id = ?"),
                  {mSiteId}, false);
    case SiteLists::DefaultFileTypes:
      return fill(lvwFiletypesAssigned,
                  QStringLiteral("select id, name from valid_filetypes where download_by_default = ? order by id"),
                  {kYes}, false);
    case SiteLists::Filters:
      return fill(lvwFiltersAvailable, QStringLiteral("select id, name, global from filter where global = ? order by id"),
                  {kNo}, false);
    case SiteLists::AssignedFilters:
      // The site's own filters in bold as read, then every global filter in id order; unsorted.
      lvwFiltersAssigned->clear();
      lvwFiltersAssigned->setSorted(false);
      fillList(lvwFiltersAssigned,
               QStringLiteral("select filter.id, filter.name, filter.global from filter, site_filter_xref where "
                              "site_filter_xref.filter_id = filter.id and site_filter_xref.site_id = ?"),
               {mSiteId}, true, true);
      fillList(lvwFiltersAssigned, QStringLiteral("select id, name, global from filter where global = ? order by id"),
               {kYes}, true, false);
      return;
  }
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
    txtDefaultPath->setText(rs->text(QStringLiteral("download_path")));
    mAutoScan = rs->text(QStringLiteral("auto_scan"));
    mAlternateMatchPath = rs->text(QStringLiteral("alternate_matchpath"));
    txtHops->setText(rs->text(QStringLiteral("hops")));
  }
}

void frmNew::Form_Activate() {
  buildSiteLists(SiteLists::FileType);
  buildSiteLists(SiteLists::Filters);
  if (mTypeofAccess == AccessMode::Edit) {
    buildSiteLists(SiteLists::AssignedFileTypes);
    buildSiteLists(SiteLists::AssignedFilters);
  } else {
    buildSiteLists(SiteLists::DefaultFileTypes);
  }
  removeDuplicates(*lvwFiletypesAvailable, *lvwFiletypesAssigned);
  removeDuplicates(*lvwFiltersAvailable, *lvwFiltersAssigned);
}

// ---- lists ----

void frmNew::setMoveButtons(MoveButtons inMode) {
  if (inMode == MoveButtons::BothOff) {
    cmdMoveFileTypeToAssigned->setEnabled(false);
    cmdMoveFileTypeToAvailable->setEnabled(false);
  }
}

void frmNew::cmdMoveFileTypeToAssigned_Click() {
  moveSelectedItems(*lvwFiletypesAvailable, *lvwFiletypesAssigned, false);
  mListsChanged = true;
}

void frmNew::cmdMoveFileTypeToAvailable_Click() {
  moveSelectedItems(*lvwFiletypesAssigned, *lvwFiletypesAvailable, false);
  mListsChanged = true;
}

void frmNew::cmdMoveFilterToAssigned_Click() {
  moveSelectedItems(*lvwFiltersAvailable, *lvwFiltersAssigned, true);
  mListsChanged = true;
}

void frmNew::cmdMoveFilterToAvailable_Click() {
  // Global filters cannot be removed.
  for (int i = 1; i <= lvwFiltersAssigned->count(); ++i)
    if (globalOf(*lvwFiltersAssigned, i) == kYes) lvwFiltersAssigned->setSelected(i, false);
  moveSelectedItems(*lvwFiltersAssigned, *lvwFiltersAvailable, false);
  lvwFiltersAssigned->setSorted(false);
  mListsChanged = true;
}

void frmNew::showFiletypeDescription(platform::ListView* list) {
  int row = list->currentRow();
  if (row == 0 || !list->selected(row)) {
    const QList<int> rows = list->selectedRows();
    if (rows.isEmpty()) return;
    row = rows.first();
  }
  auto rs = gDb->openRecordset(QStringLiteral("select description from valid_filetypes where id = ?"),
                               {numbers::cellNumber(list->subItem(row, 1), QStringLiteral("frmNew"))});
  for (rs->moveFirst(); !rs->eof(); rs->moveNext()) txtFiletypeDescription->setText(rs->text(QStringLiteral("description")));
}

void frmNew::lvwFiletypesAvailable_Click() { showFiletypeDescription(lvwFiletypesAvailable); }
void frmNew::lvwFiletypesAssigned_Click() { showFiletypeDescription(lvwFiletypesAssigned); }

void frmNew::lvwFiltersAssigned_Click() {
  try {
    const int row = lvwFiltersAssigned->currentRow();
    if (row == 0) return;
    mFilterGlobal = globalOf(*lvwFiltersAssigned, row);
    cmdMoveFilterToAvailable->setEnabled(mFilterGlobal != kYes);
  } catch (const std::exception&) {
    // Ends quietly.
  }
}

void frmNew::lvwFiletypesAvailable_GotFocus() {
  cmdMoveFileTypeToAssigned->setEnabled(true);
  cmdMoveFileTypeToAvailable->setEnabled(false);
}
void frmNew::lvwFiletypesAssigned_GotFocus() {
  cmdMoveFileTypeToAvailable->setEnabled(true);
  cmdMoveFileTypeToAssigned->setEnabled(false);
}
void frmNew::lvwFiltersAvailable_GotFocus() {
  cmdMoveFilterToAssigned->setEnabled(true);
  cmdMoveFilterToAvailable->setEnabled(false);
}
void frmNew::lvwFiltersAssigned_GotFocus() {
  cmdMoveFilterToAvailable->setEnabled(true);
  cmdMoveFilterToAssigned->setEnabled(false);
}

// ---- text boxes ----

void frmNew::okFollows(QLineEdit* box) { cmdOK->setEnabled(!box->text().isEmpty()); }
void frmNew::txtPagesToScan_Change() { okFollows(txtPagesToScan); }
void frmNew::txtFilesToDownload_Change() { okFollows(txtFilesToDownload); }
void frmNew::txtUpperLimit_Change() { okFollows(txtUpperLimit); }
void frmNew::txtLowerLimit_Change() { okFollows(txtLowerLimit); }

// ---- saving ----

void frmNew::cmdApply_Click() {
  if (noAddress(txtURL->text())) {
    exclaim(QStringLiteral("Please enter a URL"), QStringLiteral("Error"));
    return;
  }
  const bool wasNew = mTypeofAccess == AccessMode::New;
  if (!saveSite()) return;
  if (wasNew) {
    mTypeofAccess = AccessMode::Edit;
    mAddedByApply = true;
  }
}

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
  if (mAddedByApply && !deleteNewSite()) return;
  unload();
}

void frmNew::getDomainFromURL(const QString& name) {
  const qsizetype slash = name.indexOf(QLatin1Char('/'));
  mDomain = slash < 0 ? name : name.left(slash);
}

bool frmNew::siteRunning(const QString& storedName) const {
  if (frmWebSites* list = windows::webSitesIfLoaded())
    if (list->siteRunning(mSiteId)) return true;
  return registry::findByCaption(QStringLiteral("Scan: ") + processCaptionName(storedName)) ||
         registry::findByCaption(QStringLiteral("Download: ") + processCaptionName(storedName));
}

// Why the boxes cannot be saved as they are ("" when they can); the name is the address to store.
QString frmNew::refusalOf(const QString& name, QString& outTitle) {
  if (mSiteId == 0) {
    outTitle = QStringLiteral("Site Not Saved");
    return QStringLiteral("No id could be reserved for this web site, so it cannot be saved. Please close this "
                          "window and open a new one.");
  }
  if (mTypeofAccess == AccessMode::Edit) {
    auto rs = gDb->openRecordset(QStringLiteral("select name from site where id = ?"), {mSiteId});
    if (!rs->eof()) {
      const QString stored = rs->text(QStringLiteral("name"));
      if (stored != name && siteRunning(stored)) {
        outTitle = QStringLiteral("Site Is Running");
        return QStringLiteral("The address of a running web site cannot be changed. Please stop the site in the "
                              "Web Sites window first.");
      }
    }
  }
  const QString base = txtPathsBaseName->text();
  if (!base.isEmpty() && base.size() < 200 &&
      (base.contains(QLatin1Char('/')) || base.contains(QLatin1Char('\\')) || base.contains(QChar(0)) ||
       base.contains(QLatin1String("..")))) {
    outTitle = QStringLiteral("Invalid Base Name");
    return QStringLiteral("The Base Name may not contain \"/\", \"\\\", \"..\" or a NUL character.");
  }
  const QString folder = txtDefaultPath->text();
  if (!folder.isEmpty() && !QDir::isAbsolutePath(folder)) {
    outTitle = QStringLiteral("Invalid Default Path");
    return QStringLiteral("The Default Path must be a full path, beginning with \"/\".");
  }
  const struct {
    QLineEdit* box;
    const char* caption;
  } numbersToCheck[] = {{txtPagesToScan, "Queue Size"},
                        {txtFilesToDownload, "Files To Download"},
                        {txtUpperLimit, "Upper Limit"},
                        {txtLowerLimit, "Lower Limit"}};
  for (const auto& n : numbersToCheck) {
    int value = 0;
    if (!numbers::parseNonNegativeInt32(numberText(n.box), value)) {
      outTitle = QStringLiteral("Invalid Number");
      return QStringLiteral("The ") + QLatin1String(n.caption) +
             QStringLiteral(" must be a whole number from 0 to 2147483647.");
    }
  }
  const qint64 upper = numberText(txtUpperLimit).toLongLong();
  const qint64 lower = numberText(txtLowerLimit).toLongLong();
  const sizelimits::ByteLimits limits = sizelimits::byteLimits(lower, upper);
  if (!limits.refusal.isEmpty()) {
    outTitle = QStringLiteral("Limit Too Large");
    if (sizelimits::beyondFileLength(limits.upper))
      return QStringLiteral("The Upper Limit must be less than 2048 Megabytes: no file larger than 2147483647 bytes "
                            "can be downloaded.");
    return QStringLiteral("The Lower Limit must be less than 2097152 Kilobytes: no file larger than 2147483647 bytes "
                          "can be downloaded.");
  }
  return QString();
}

bool frmNew::saveSite() {
  QString name = txtURL->text();
  if (name.startsWith(kScheme, Qt::CaseSensitive)) name = name.mid(kScheme.size());
  QString title;
  const QString refusal = refusalOf(name, title);
  if (!refusal.isEmpty()) {
    exclaim(refusal, title);
    return false;
  }

  getDomainFromURL(name);
  const QString hopsText = numberText(txtHops);
  int hops = 0;
  // Digits only: a number too large for 32 bits is above 100 as well.
  mHops = numbers::parseNonNegativeInt32(hopsText, hops) ? std::min(hops, 100) : 100;
  mAlternateMatchPath = chkAlternateMatchPath->isChecked() ? kYes : kNo;
  mAutoScan = chkAutoScan->isChecked() ? kYes : kNo;
  mUniqueNames = optPathUniqueNames->isChecked() ? kYes : kNo;
  const QString base = txtPathsBaseName->text();
  mBaseName = !base.isEmpty() && base.size() < 200 ? base : kNewFile;
  const qint64 upper = numberText(txtUpperLimit).toLongLong();
  const qint64 lower = numberText(txtLowerLimit).toLongLong();
  const qint64 pages = numberText(txtPagesToScan).toLongLong();
  const qint64 files = numberText(txtFilesToDownload).toLongLong();
  const QString folder = txtDefaultPath->text();
  const bool isNew = mTypeofAccess == AccessMode::New;

  try {
    platform::Transaction t(*gDb);
    if (isNew) {
      gDb->execute(QStringLiteral("insert into site (id, name, upper_limit, lower_limit, pages_to_scan, "
                                  "files_to_download, download_path, auto_scan, domain, alternate_matchpath, hops, "
                                  "unique_names, base_name) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {mSiteId, name, upper, lower, pages, files, folder, mAutoScan, mDomain, mAlternateMatchPath, mHops,
                    mUniqueNames, mBaseName});
    } else {
      gDb->execute(QStringLiteral("update site set name = ?, upper_limit = ?, lower_limit = ?, pages_to_scan = ?, "
                                  "files_to_download = ?, download_path = ?, auto_scan = ?, domain = ?, "
                                  "alternate_matchpath = ?, unique_names = ?, base_name = ?, hops = ? where id = ?"),
                   {name, upper, lower, pages, files, folder, mAutoScan, mDomain, mAlternateMatchPath, mUniqueNames,
                    mBaseName, mHops, mSiteId});
      if (gDb->changes() == 0) {
        exclaim(QStringLiteral("This web site is no longer in the data base (it may have been deleted), so it cannot "
                               "be saved."),
                QStringLiteral("Site Not Found"));
        return false;  // the transaction rolls back
      }
    }
    saveSiteFiletypes();
    saveSiteFilters();
    saveSiteForm();
    saveSiteFieldValues();
    t.commit();
  } catch (const AppError& e) {
    platform::msgBox(QStringLiteral("The web site could not be saved; nothing was changed.") + kCrLf + kCrLf +
                         QString::number(e.number()) + QStringLiteral(" - ") + e.description(),
                     platform::MsgButtons::OK, platform::MsgIcon::Critical, QStringLiteral("Save Failed"));
    return false;
  }

  // Saved: the boxes show what was stored.
  try {
    loadFieldValues();
    for (bool& typed : mSlotTyped) typed = false;
  } catch (const AppError&) {
    // The values stay as the boxes show them.
  }
  txtURL->setText(name);
  txtHops->setText(hopsText);
  for (QLineEdit* e : {txtUpperLimit, txtLowerLimit, txtPagesToScan, txtFilesToDownload}) e->setText(numberText(e));
  refreshSiteList(isNew ? ListAction::WebSiteAdded : ListAction::WebSiteEdited);
  emit registry::notices().siteSaved(mSiteId);
  mListsChanged = false;
  mSiteName = name;
  return true;
}

void frmNew::refreshSiteList(ListAction inAction) {
  if (frmWebSites* list = windows::webSitesIfLoaded()) list->buildWorkingLists(inAction, mSiteId);
}

void frmNew::saveSiteFiletypes() {
  gDb->execute(QStringLiteral("delete from site_filetype_xref where site_id = ?"), {mSiteId});
  // Only for file types that still exist.
  for (int i = 1; i <= lvwFiletypesAssigned->count(); ++i)
    gDb->execute(QStringLiteral("insert into site_filetype_xref (site_id, file_type_id) select ?, id from "
                                "valid_filetypes where id = ?"),
                 {mSiteId, numbers::cellNumber(lvwFiletypesAssigned->subItem(i, 1), QStringLiteral("saveSiteFiletypes"))});
}

void frmNew::saveSiteFilters() {
  gDb->execute(QStringLiteral("delete from site_filter_xref where site_id = ?"), {mSiteId});
  for (int i = 1; i <= lvwFiltersAssigned->count(); ++i) {
    if (globalOf(*lvwFiltersAssigned, i) == kYes) continue;
    gDb->execute(QStringLiteral("insert into site_filter_xref (site_id, filter_id) select ?, id from filter where id = ?"),
                 {mSiteId, numbers::cellNumber(lvwFiltersAssigned->subItem(i, 1), QStringLiteral("saveSiteFilters"))});
  }
}

bool frmNew::deleteNewSite() {
  try {
    auto rs = gDb->openRecordset(QStringLiteral("select name from site where id = ?"), {mSiteId});
    const QString stored = rs->eof() ? mSiteName : rs->text(QStringLiteral("name"));
    if (siteRunning(stored)) {
      exclaim(QStringLiteral("This web site is running. Please stop it in the Web Sites window before you cancel."),
              QStringLiteral("Site Is Running"));
      return false;
    }
    platform::Transaction t(*gDb);
    gDb->execute(QStringLiteral("delete from site where id = ?"), {mSiteId});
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
  mAddedByApply = false;
  refreshSiteList(ListAction::WebSiteDeleted);
  emit registry::notices().siteDeleted(mSiteId);
  return true;
}

// ---- buttons that act at once ----

void frmNew::cmdClearCache_Click() {
  if (mSiteId != 0) gDb->execute(QStringLiteral("delete from link where site_id = ?"), {mSiteId});
  cmdClearCache->setText(QStringLiteral("Cleared"));
  cmdClearCache->setEnabled(false);
}

void frmNew::cmdBrowse_Click() { browseDefaultPath(); }

void frmNew::browseDefaultPath() {
  clsPath path;
  path.setSiteID(mSiteId);
  objBD->setTitle(QStringLiteral("Add New Path"));
  objBD->setPrompt(QStringLiteral("Please select a folder to define a path."));
  objBD->setStatusText(QStringLiteral("Path will be added to database."));
  objBD->setInitialFolder(txtDefaultPath->text().isEmpty() ? gDefaultDownloadFolder : txtDefaultPath->text());
  objBD->setRootFolder(QStringLiteral("Desktop"));
  mPathBeforeBrowse = txtDefaultPath->text();
  if (objBD->showModal()) {
    getSelectedFolder();
    path.AddDefaultPathForSite(txtDefaultPath->text());
    if (gDb->changes() > 0) emit registry::notices().siteSaved(mSiteId);
  } else {
    txtDefaultPath->setText(mPathBeforeBrowse);
  }
}

void frmNew::objBD_SelectionChanged(bool& OKEnabled) {
  (void)OKEnabled;
  getSelectedFolder();
}

void frmNew::getSelectedFolder() { txtDefaultPath->setText(objBD->selectedPath()); }

void frmNew::cmdOpenPathManager_Click() {
  if (mTypeofAccess == AccessMode::New || mListsChanged) {
    platform::msgBox(QStringLiteral("Please click the Apply button before accessing the Path Manager"),
                     platform::MsgButtons::OK, platform::MsgIcon::Information,
                     QStringLiteral("Must save before modifying paths"));
    return;
  }
  QPointer<frmSitePaths> paths = new frmSitePaths;
  paths->mSiteId = mSiteId;
  paths->mSiteName = mSiteName;
  paths->setCaption(QStringLiteral("Path Manager for: ") + processCaptionName(mSiteName));  // loads it
  if (paths) paths->showForm();
}

// ---- the log-in form panel ----

void frmNew::buildFormList() {
  auto rs = gDb->openRecordset(QStringLiteral("select id, name from form where form_type = ? order by name"),
                               {QStringLiteral("Authentication")});
  if (rs->eof()) return;
  // Filled without choosing: an entry is selected only by the user or by the stored choice.
  const QSignalBlocker block(cmboAuthenticationService);
  cmboAuthenticationService->clear();
  for (rs->moveFirst(); !rs->eof(); rs->moveNext())
    cmboAuthenticationService->addItem(rs->text(QStringLiteral("name")), rs->number(QStringLiteral("id")));
  cmboAuthenticationService->setCurrentIndex(-1);
}

void frmNew::loadFormInfo() {
  auto rs = gDb->openRecordset(QStringLiteral("select form_id from site_form_xref where site_id = ?"), {mSiteId});
  for (rs->moveFirst(); !rs->eof(); rs->moveNext())
    mStoredFormId = numbers::toInt32(rs->number(QStringLiteral("form_id")), QStringLiteral("loadSiteRecord"));
}

void frmNew::loadFieldValues() {
  // Read in the stored form and opened one by one, so that a value this user's key cannot open
  // leaves the others readable.
  mSiteFieldData.clear();
  auto rs = gDb->openRecordset(
      QStringLiteral("select field_id, field_value || '' as stored from site_field_xref where site_id = ? order by id"),
      {mSiteId});
  for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
    StoredValue v;
    try {
      v.value = platform::DataProtection::unprotect(rs->text(QStringLiteral("stored")));
    } catch (const AppError&) {
      v.readable = false;
    }
    mSiteFieldData.insert(int(rs->number(QStringLiteral("field_id"))), v);
  }
}

void frmNew::loadFormDescription() {
  auto rs = gDb->openRecordset(QStringLiteral("select description from form where id = ?"), {mChosenFormId});
  for (rs->moveFirst(); !rs->eof(); rs->moveNext()) txtFieldHelp->setPlainText(rs->text(QStringLiteral("description")));
}

void frmNew::loadFieldInfo() {
  // The first entry of a definition names the address the form is sent to: never a slot.
  auto first = gDb->openRecordset(
      QStringLiteral("select id from field_info where form_id = ? order by logical_number"), {mChosenFormId});
  const qint64 target = first->eof() ? -1 : first->number(QStringLiteral("id"));
  auto rs = gDb->openRecordset(QStringLiteral("select id, prompt, field_value from field_info where form_id = ? and "
                                              "supplied_by_user = ? order by logical_number"),
                               {mChosenFormId, kYes});
  for (rs->moveFirst(); !rs->eof() && mFieldInfo.size() < 5; rs->moveNext()) {
    if (rs->number(QStringLiteral("id")) == target) continue;
    mFieldInfo.append({numbers::toInt32(rs->number(QStringLiteral("id")), QStringLiteral("loadSiteRecord")),
                       rs->text(QStringLiteral("prompt")), rs->text(QStringLiteral("field_value"))});
  }
}

void frmNew::clearLoginFields() {
  frmFieldHelp->setVisible(false);
  for (int k = 0; k < 5; ++k) {
    txtFieldName[k]->clear();
    txtFieldName[k]->setPlaceholderText(QString());
    lblFieldName[k]->clear();
    txtFieldName[k]->setVisible(false);
    lblFieldName[k]->setVisible(false);
  }
}

void frmNew::showLoginFields() {
  for (int k = 1; k <= mFieldInfo.size(); ++k) showLoginField(k);
}

void frmNew::showLoginField(int k) {
  frmFieldHelp->setVisible(true);
  if (k < 1 || k > 5 || k > mFieldInfo.size()) return;
  lblFieldName[k - 1]->setText(mFieldInfo.at(k - 1).prompt);
  txtFieldName[k - 1]->setText(mFieldInfo.at(k - 1).defaultValue);
  lblFieldName[k - 1]->setVisible(true);
  txtFieldName[k - 1]->setVisible(true);
  mSlotTyped[k - 1] = false;
}

void frmNew::cmboAuthenticationService_Click() {
  try {
    const int index = cmboAuthenticationService->currentIndex();
    if (index < 0) return;
    mChosenFormId = cmboAuthenticationService->itemData(index).toInt();
    mFieldInfo.clear();
    if (mChosenFormId == kNoLoginForm) {
      clearLoginFields();
      return;
    }
    loadFormDescription();
    loadFieldInfo();
    clearLoginFields();
    showLoginFields();
  } catch (const std::exception&) {
    // Ends quietly.
  }
}

void frmNew::showSiteLogin() {
  mChosenFormId = mStoredFormId;
  mFieldInfo.clear();
  clearLoginFields();
  if (mChosenFormId != 0 && mChosenFormId != kNoLoginForm) {
    loadFormDescription();
    loadFieldInfo();
    showLoginFields();
  }
  const int index = cmboAuthenticationService->findData(mChosenFormId);
  if (index >= 0) {
    const QSignalBlocker block(cmboAuthenticationService);
    cmboAuthenticationService->setCurrentIndex(index);
  }
  // Each slot gets the value stored for its own field.
  for (int k = 0; k < mFieldInfo.size(); ++k) {
    const auto found = mSiteFieldData.constFind(mFieldInfo.at(k).id);
    if (found == mSiteFieldData.constEnd()) continue;
    if (found->readable) {
      txtFieldName[k]->setText(found->value);
    } else {
      txtFieldName[k]->clear();
      txtFieldName[k]->setPlaceholderText(QStringLiteral("(stored value cannot be read: type it again)"));
    }
  }
}

void frmNew::saveSiteForm() {
  if (mChosenFormId != 0 && mChosenFormId != kNoLoginForm) {
    gDb->execute(QStringLiteral("delete from site_form_xref where site_id = ?"), {mSiteId});
    gDb->execute(QStringLiteral("insert into site_form_xref (site_id, form_id) values (?, ?)"), {mSiteId, mChosenFormId});
  } else {
    gDb->execute(QStringLiteral("delete from site_form_xref where site_id = ?"), {mSiteId});
    gDb->execute(QStringLiteral("delete from site_field_xref where site_id = ?"), {mSiteId});
  }
}

void frmNew::saveSiteFieldValues() {
  if (mChosenFormId == 0 || mChosenFormId == kNoLoginForm) return;
  // A value that cannot be read back stays stored while its box was not typed into.
  QSet<int> keep;
  for (int k = 0; k < mFieldInfo.size(); ++k) {
    const auto found = mSiteFieldData.constFind(mFieldInfo.at(k).id);
    if (found != mSiteFieldData.constEnd() && !found->readable && !mSlotTyped[k]) keep.insert(mFieldInfo.at(k).id);
  }
  // Every other value row goes, also those of a form chosen before.
  auto rs = gDb->openRecordset(QStringLiteral("select id, field_id from site_field_xref where site_id = ?"), {mSiteId});
  for (rs->moveFirst(); !rs->eof(); rs->moveNext())
    if (!keep.contains(int(rs->number(QStringLiteral("field_id")))))
      gDb->execute(QStringLiteral("delete from site_field_xref where id = ?"), {rs->number(QStringLiteral("id"))});
  for (int k = 0; k < mFieldInfo.size(); ++k) {
    if (keep.contains(mFieldInfo.at(k).id)) continue;
    gDb->execute(QStringLiteral("insert into site_field_xref (site_id, field_id, field_value) values (?, ?, ?)"),
                 {mSiteId, mFieldInfo.at(k).id, txtFieldName[k]->text()});
  }
}
