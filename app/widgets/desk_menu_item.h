#pragma once
// One entry of a context or drop-down menu (or a separator). Thread: main thread.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace orlun {

struct DeskMenuItem {
    bool separator = false;
    QString label;
    QString icon;      // SVG icon text; empty for none
    QString shortcut;  // shown at the right; empty for none (DeskOs::shortcut builds it)
    std::function<void()> onTap;
    std::optional<QList<DeskMenuItem>> submenu;  // present: the entry opens a submenu
    bool enabled = true;
    bool danger = false;  // drawn in the palette's danger colour

    // The separator value: label "", disabled, not dangerous.
    static DeskMenuItem sep() {
        DeskMenuItem item;
        item.separator = true;
        item.enabled = false;
        return item;
    }
    static DeskMenuItem entry(QString label, std::function<void()> onTap = {},
                              QString icon = {}) {
        DeskMenuItem item;
        item.label = std::move(label);
        item.onTap = std::move(onTap);
        item.icon = std::move(icon);
        return item;
    }
};

}  // namespace orlun
