#pragma once
// CardListScreen: a CardScreen of every item of one kind in the library (albums, artists)
// in an order chosen from the sort button's menu. The order lives with the screen. A Kind
// says which items, their orders and their cards. Thread: main thread.

#include <QList>
#include <QPointer>

#include "library/media_library.h"
#include "ui/library/card_screen.h"

namespace orlun {

template <typename Item, typename Sort>
class CardListScreen : public CardScreen {
public:
    struct Kind {
        QString objectName;
        QList<Sort> sorts;  // the menu's orders, in menu order; the first is the initial one
        QString (*sortLabel)(Sort sort);
        QList<Item> (*sorted)(const QList<Item>& items, Sort sort);
        const QList<Item>& (*itemsOf)(const MediaLibrary& library);
        // The count in the head: "<n> <unit>" in Japanese, "<n> <noun>s" in English.
        QString unitJa;
        QString nounEn;
        double (*tileFor)(double width);
        // A grid of `items` with cards about `tile` wide.
        CardGrid* (*grid)(const QList<Item>& items, double tile);
    };

    Sort sort() const noexcept { return _sort; }
    void setSort(Sort sort) {
        _sort = sort;
        rebuild();
    }
    void openSortMenu(QPointF windowPos) override {
        QList<SortEntry> entries;
        QPointer<CardListScreen> self(this);
        for (Sort s : _kind.sorts) {
            entries.append({_kind.sortLabel(s), s == _sort, [self, s] {
                                if (self) self->setSort(s);
                            }});
        }
        showSortMenu(windowPos, entries);
    }

protected:
    // `kind` outlives the screen; `title` and `emptyText` as CardScreen's.
    CardListScreen(const Kind& kind, const QString& title, const QString& emptyText, double width,
                   QWidget* parent)
        : CardScreen(kind.objectName, title, emptyText, width, parent), _kind(kind), _sort(kind.sorts.first()) {}

    const QList<Item>& items() const noexcept { return _items; }

    int reload() override {
        _items = _kind.sorted(library() ? _kind.itemsOf(*library()) : QList<Item>(), _sort);
        return int(_items.size());
    }
    QString countLabel(int count) const override { return countLabelOf(count, _kind.unitJa, _kind.nounEn); }
    QString sortText() const override { return _kind.sortLabel(_sort); }
    double tileWidth(double width) const override { return _kind.tileFor(width); }
    CardGrid* makeGrid(double tile) override { return _kind.grid(_items, tile); }

private:
    const Kind& _kind;
    Sort _sort;
    QList<Item> _items;
};

}  // namespace orlun
