#pragma once
// The progress display of a library scan, centred in its box: the walking bar, 320 × 56,
// with done ÷ total while the total is above 0 (else no value), a line with the counts and
// a note that the first read takes longest. Without a bar maker a plain bar stands in for
// the walking one. Thread: main thread.

#include <QPointer>
#include <QWidget>
#include <optional>

#include "widgets/walk_bar.h"

namespace orlun {

class FolderLibrary;

class LoadingWalk : public QWidget {
    Q_OBJECT
public:
    static constexpr double barWidth = 320;
    static constexpr double barHeight = 56;

    explicit LoadingWalk(FolderLibrary* folders, const WalkBarMaker& makeBar = {}, QWidget* parent = nullptr);
    QString lineText() const;
    // done / total, or none while indeterminate.
    std::optional<double> fraction() const;
    // The walking bar; null without a maker.
    WalkBar* bar() const noexcept { return _bar; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    QRectF barRect() const;

    QPointer<FolderLibrary> _folders;
    WalkBar* _bar = nullptr;
};

}  // namespace orlun
