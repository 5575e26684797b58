#pragma once
// The header row of a screen: the title (20 px, heavy), an optional dim subtitle, actions
// beside the title, and actions at the right end. Title and subtitle give up width (with an
// ellipsis) before any action does. Thread: main thread.

#include <QList>
#include <QWidget>

class QSpacerItem;

namespace orlun {

class ElidedLabel;

class MainHead : public QWidget {
    Q_OBJECT
public:
    MainHead(QString title, QString subtitle = {}, QList<QWidget*> actions = {},
             QList<QWidget*> rightActions = {}, QWidget* parent = nullptr);

    ElidedLabel* titleLabel() const noexcept { return _title; }
    ElidedLabel* subtitleLabel() const noexcept { return _subtitle; }
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);

private:
    ElidedLabel* _title;
    ElidedLabel* _subtitle;
    QSpacerItem* _subtitleGap = nullptr;
};

}  // namespace orlun
