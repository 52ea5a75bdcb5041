// The routines of the editors' available and assigned lists, the first-line cutter of the drop
// handler, and the browser launch.
#include <QSet>
#include <QStringList>
#include <limits>

#include "core/modCommon.h"
#include "platform/AppError.h"
#include "platform/Dialogs.h"
#include "platform/ListView.h"
#include "platform/Shell.h"

using platform::AppError;
using platform::ListView;

void moveSelectedItems(ListView& inFromList, ListView& inToList, bool inKeepUnsorted) {
  try {
    inFromList.setSorted(false);
    inToList.setSorted(false);
    // The selected row itself moves, found by its position: another row whose text begins with
    // the same word ("jpg large" for "jpg") or differs only in letter case stays where it is.
    int i = 1;
    while (i <= inFromList.count()) {
      if (inFromList.selected(i)) {
        const QString text = inFromList.text(i);
        const QString id = inFromList.subItem(i, 1);
        const int added = inToList.add(text);
        inToList.setSubItem(added, 1, id);
        inFromList.remove(i);
      } else {
        ++i;
      }
    }
    inFromList.setSorted(true);
    if (!inKeepUnsorted) inToList.setSorted(true);
  } catch (const AppError& e) {
    reportError(e.number(), e.description(), e.source(), QString());
  }
}

void removeDuplicates(ListView& inFromList, ListView& inOtherList) {
  // Whole texts are compared, letter case ignored: "jpg" is not a duplicate of "jpg large".
  QSet<QString> other;
  for (int i = 1; i <= inOtherList.count(); ++i) other.insert(inOtherList.text(i).toCaseFolded());
  int i = 1;
  while (i <= inFromList.count()) {
    if (other.contains(inFromList.text(i).toCaseFolded())) inFromList.remove(i);
    else ++i;
  }
}

void splitFirstLine(QString& ioText, QString& outLine) {
  // Positions are kept as 16-bit numbers: a line break (or end) too far in does not fit.
  const qsizetype at = ioText.indexOf(QLatin1String("\r\n"));
  const qsizetype position = (at < 0 ? ioText.size() : at) + 1;  // counted from 1
  if (position + 2 > std::numeric_limits<qint16>::max())
    throw AppError(platform::err::Overflow, QStringLiteral("Overflow"), QStringLiteral("splitFirstLine"));
  outLine = ioText.left(position - 1);
  ioText = at < 0 ? QString() : ioText.mid(at + 2);
}

void Launch_Browser(long long inWindowHandle, const QString& inAddress) {
  (void)inWindowHandle;
  try {
    if (!platform::openAddress(inAddress))
      platform::msgBox(QStringLiteral("Sorry, couldn't find your browser."), platform::MsgButtons::OK);
  } catch (const std::exception& e) {
    const AppError* app = dynamic_cast<const AppError*>(&e);
    const QString crlf = QStringLiteral("\r\n");
    platform::msgBox(QStringLiteral("Error in Launch_Browser ") + crlf + QStringLiteral("Code: ") +
                         QString::number(app ? app->number() : 0) + crlf + QStringLiteral("Description: ") +
                         (app ? app->description() : QString::fromLocal8Bit(e.what())) + crlf +
                         QStringLiteral("Please write this error down for faster technical support."),
                     platform::MsgButtons::OK);
  }
}
