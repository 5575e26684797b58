#pragma once
// The character counter under a one-line text field ("12/60"), as the toolkit's text fields
// show it: 11 px, the dim text colour, right-aligned, following the field's text against
// its maximum length. Thread: main thread.

class QLabel;
class QLineEdit;
class QWidget;

namespace orlun {

// A label owned by `parent`; the caller places it (under the field).
QLabel* makeFieldCounter(QLineEdit* field, QWidget* parent);

}  // namespace orlun
