#pragma once
// The run time's error: a number, a description and a source, as the program's messages show them.

#include <QString>
#include <exception>
#include <string>

namespace platform {

// Well-known error numbers the program relies on.
namespace err {
constexpr int FileNotFound = 53;       // file system: file missing
constexpr int PathNotFound = 76;       // file system: folder missing
constexpr int InvalidCall = 5;         // invalid procedure call or argument
constexpr int Overflow = 6;            // a number does not fit its type
constexpr int TypeMismatch = 13;       // a text that is not a number where a number is needed
constexpr int ListSubItem = 35600;     // list view: sub-item index out of range
constexpr int UnknownColumn = 3061;    // data base: unknown column ("Too few parameters")
constexpr int UnknownField = 3265;     // data base: field not found in a record set
constexpr int DatabaseInUse = 3356;    // data base: opened by another application
constexpr int CantOpenDatabase = 3024; // data base: file not found / not a data base
constexpr int DataTypeMismatch = 3464; // data base: value of the wrong type for a column
constexpr int InetStillExecuting = 35764; // transfer control: still executing last request
}  // namespace err

class AppError : public std::exception {
 public:
  AppError(int number, QString description, QString source = QString())
      : mNumber(number), mDescription(std::move(description)), mSource(std::move(source)),
        mWhat((QString::number(mNumber) + QStringLiteral(" - ") + mDescription).toStdString()) {}

  int number() const noexcept { return mNumber; }
  const QString& description() const noexcept { return mDescription; }
  const QString& source() const noexcept { return mSource; }
  const char* what() const noexcept override { return mWhat.c_str(); }

 private:
  int mNumber;
  QString mDescription;
  QString mSource;
  std::string mWhat;
};

}  // namespace platform
