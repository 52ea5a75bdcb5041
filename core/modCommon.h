#pragma once
// The shared procedures of the program.

#include <QString>

class QDateTime;
class QLocale;

namespace platform {
class ListView;
}

// Folder of the program file (tests may point it elsewhere with setProgramFolder).
QString programFolder();
void setProgramFolder(const QString& folder);
// Joins the program folder and a file name with the platform's separator.
QString besideProgram(const QString& fileName);

// Brings an older data base file up to date (start-up).
void upgradeDatabase();

// Identifiers, quote tokens, preferences copy and window frames.
// Hands out the next id of a counter. A failure is reported in a box and leaves outNextId as it
// was; inside an all-or-nothing write (platform::Transaction) it is raised instead, for the write's
// owner to show once the write has ended.
void getNextId(const QString& inSidName, int& outNextId);
// The same without a message: the id handed out, or the counter's error raised (for a caller that
// holds a transaction open and shows the error once it has ended).
int takeNextId(const QString& inSidName);
inline constexpr const char* kRemoveQuotes = "kRemoveQuotes";
inline constexpr const char* kRestoreQuotes = "kRestoreQuotes";
// kRemoveQuotes turns an address into its stored form: ' " LF CR | become &TX1Q &TX2Q &LF &CR &PIPE,
// and a token's text that the address itself holds gets a "|" before its "&". kRestoreQuotes turns
// a stored form back: exactly the address for one stored so, and for rows stored without the "|"
// escape the same text as before it existed. Any other mode leaves the text as it is.
void fixQuotes(const QString& inMode, QString& ioText);
void getPrefs();
void getWinPos(const QString& inWindowName, int& outTop, int& outLeft, int& outHeight, int& outWidth);
void saveWinPos(const QString& inWindowName, int inTop, int inLeft, int inHeight, int inWidth);

// List and text routines.
void moveSelectedItems(platform::ListView& inFromList, platform::ListView& inToList, bool inKeepUnsorted);
void removeDuplicates(platform::ListView& inFromList, platform::ListView& inOtherList);
void splitFirstLine(QString& ioText, QString& outLine);
void Launch_Browser(long long inWindowHandle, const QString& inAddress);

// Error reporting and the error log.
void reportError(int inNumber, const QString& inDescription, const QString& inSource, const QString& inExtra);
QString errorLogPath();
// Appends lines to the error log, each ended by CR LF; opens and closes the file. Raises AppError.
// Each line stays one line: line breaks and other control characters in it are written escaped
// ("\r", "\n", "\t", "\x1b").
void appendToErrorLog(const QStringList& lines);
// The current local date and time in the system's general date-and-time form: its short date and
// its time with seconds ("12/19/26 5:06:07 AM" in the United States, "19.12.26 05:06:07" in Germany).
QString generalDateTime();
QString generalDateTime(const QDateTime& inWhen, const QLocale& inLocale);
// The address without any "user:password@" part, for logs and labels.
QString addressForDisplay(const QString& address);
