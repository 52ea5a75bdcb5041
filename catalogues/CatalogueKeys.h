#pragma once
// Key filters of the editors' boxes. They act on typed character keys only: the arrows, Delete,
// copy and paste keep working, and pasted text is not filtered (the editors check it on save).

#include <QString>

class QWidget;
class QLineEdit;

// Swallows a typed key whose character is one of inChars.
void dropTypedCharacters(QWidget* inBox, const QString& inChars);
// Swallows every typed character key (a list is chosen from, never typed into).
void dropAllTypedKeys(QWidget* inBox);
// The box selects its whole text when it gets the focus.
void selectAllOnFocus(QLineEdit* inBox);
