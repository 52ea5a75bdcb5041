#pragma once
// What the site editor's text boxes take and how they behave when they get the focus.
//
// - The number boxes (queue size, files, upper and lower limit, hops) take the digits 0 to 9 only;
//   the base name box takes no quote characters. Both are validators: they act on typed keys and on
//   pasted text alike, and leave arrows, Delete and copying alone. The save checks the values again.
// - A box selects its whole text when the user moves the focus into it (Tab, Backtab or a click),
//   so what is typed next replaces it. A focus that comes back by itself (a menu or a box closed, the
//   window activated again) leaves the cursor and the selection as they were: a paste from the Edit
//   menu must not replace the whole field with the next key.
// - OK follows a number box of the tab "Required Info": enabled when that box is not empty,
//   disabled when it is.

#include <Qt>

class QLineEdit;
class QPushButton;

namespace inputrules {

// True for the focus reasons of a user's own move into a box: Tab, Backtab and a click.
bool selectsAllOnFocus(Qt::FocusReason inReason);

// The box selects its whole text when the user moves the focus into it.
void selectAllOnUserFocus(QLineEdit* inBox);

// The box takes the digits 0 to 9 only.
void digitsOnly(QLineEdit* inBox);

// The box takes no single (') and no double (") quote.
void noQuotes(QLineEdit* inBox);

// inOK is enabled while inBox holds text and disabled when it is empty (on every change of inBox).
void okFollows(QLineEdit* inBox, QPushButton* inOK);

}  // namespace inputrules
