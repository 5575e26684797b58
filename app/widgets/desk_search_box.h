#pragma once
// The library search field: 26 px high, of the width it was made with; a search icon, the
// text field bound to the navigation's search text and focus, a clear button while there
// is text, and the keycap of its shortcut. Every edit hands the whole text to
// DeskNav::setQuery; the clear button calls DeskNav::clearSearch. The box owns no text: it
// lives in DeskNav. Thread: main thread.

#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace orlun {

class DeskNav;
class OrIcon;

class DeskSearchBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int boxHeight = 26;

    DeskSearchBox(DeskNav& nav, double width, QWidget* parent = nullptr);

    QLineEdit* field() const noexcept { return _field; }
    QWidget* clearButton() const noexcept { return _clear; }
    QWidget* keycap() const noexcept { return _keycap; }
    void setBoxWidth(double width);

    // The hint shown while the field is empty.
    static QString hint();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void syncFromController();
    void applyColors();
    QPointer<DeskNav> _nav;
    QLineEdit* _field;
    QWidget* _clear;
    QWidget* _keycap;
    OrIcon* _icon;
};

}  // namespace orlun
