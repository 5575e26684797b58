#pragma once
// The names inside the banner about songs that paired devices deleted: the first three as
// "・" lines, then "and M more" with the link "View songs" that lists them all in a
// dialog. Thread: main thread.

#include <QStringList>
#include <QWidget>

namespace orlun {

class TrashWaitingNames : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShown = 3;
    TrashWaitingNames(QStringList lines, QWidget* parent = nullptr);
    const QStringList& lines() const noexcept { return _lines; }
    // Opens the dialog with every line.
    void showAll();

private:
    QStringList _lines;
};

}  // namespace orlun
