#pragma once
// Painting of a top-level window at a bounded rate. Widgets ask for their paints as usual (update(),
// and repaint() inside Qt's own controls, a progress bar among them); the window then paints all
// that has been asked for at most once per interval, in one pass, through Qt's deferred update of
// the window. What the widgets hold is never changed or delayed, only when it reaches the screen.
// For a short while after the user types or clicks in the window, every paint goes through at once.
// What the window system asks for (a window shown, uncovered or resized) is painted at once too.

class QProgressBar;
class QWidget;

namespace platform {

// Paces the painting of the top-level window that holds `widget`; once per window, later calls do
// nothing. The pacing ends with the window.
void pacePainting(QWidget* widget, int intervalMs = 333);  // three passes a second

// Makes the widget and the bars and picture controls inside it fill their own background, so that
// a change inside the widget does not repaint the frame and title bar around it, nor a change of a
// bar the group box around it (each of which would lay out its own text again). Labels stay
// transparent: they lie over their group box's frame. They all look as before.
void paintOwnBackgrounds(QWidget* root);

// A progress bar's value and range, set as QProgressBar::setValue and setRange set them (the same
// values and signals), without the immediate repaint that the bar asks for itself on some changes:
// the bar is painted with its window's next pass instead.
void setBarValue(QProgressBar* bar, int value);
void setBarRange(QProgressBar* bar, int minimum, int maximum);

}  // namespace platform
