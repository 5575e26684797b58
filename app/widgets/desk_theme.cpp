/*
 * Turns the application's colour set into a Qt palette and theme data, and applies them to a root
 * widget and to the tooltips. DeskTheme builds the data at construction and again when the
 * brightness changes; it notifies observers last, so they find the new colours in place. Widgets
 * reach it through of().
 */
#include "widgets/desk_theme.h"

#include <QApplication>
#include <QToolTip>
#include <QWidget>

#include "widgets/scope_lookup.h"

namespace orlun {

ThemeData buildTheme(const OrPalette& p) {
    ThemeData t;
    t.palette = p;
    QPalette q;
    // A standard base of the brightness, then the palette's own colours.
    const QColor disabledText = p.textDim;
    q.setColor(QPalette::Window, p.bg);
    q.setColor(QPalette::WindowText, p.text);
    q.setColor(QPalette::Base, p.surface);
    q.setColor(QPalette::AlternateBase, p.surfaceAlt);
    q.setColor(QPalette::Text, p.text);
    q.setColor(QPalette::Button, p.surface);
    q.setColor(QPalette::ButtonText, p.text);
    q.setColor(QPalette::BrightText, p.accentInk);
    q.setColor(QPalette::Highlight, p.accent);
    q.setColor(QPalette::HighlightedText, p.accentInk);
    q.setColor(QPalette::Link, p.accent);
    q.setColor(QPalette::PlaceholderText, p.textDim);
    q.setColor(QPalette::ToolTipBase, argb(0xFF1B2733));
    q.setColor(QPalette::ToolTipText, Qt::white);
    q.setColor(QPalette::Mid, p.border);
    q.setColor(QPalette::Dark, p.border);
    q.setColor(QPalette::Light, p.surfaceAlt);
    // Must follow the calls above: setColor without a group writes all groups and would overwrite
    // these disabled colours.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        q.setColor(QPalette::Disabled, role, disabledText);
    }
    t.qt = q;
    return t;
}

ThemeData buildDeskTheme(const OrPalette& p) {
    ThemeData t = buildTheme(p);
    t.desk = p.isDark ? DeskColors::dark() : DeskColors::light();
    QFont f = ds(14).font();
    t.font = f;
    t.compact = true;
    return t;
}

DeskTheme::DeskTheme(QWidget* root, bool dark)
    : Observable(root), _root(root),
      _data(buildDeskTheme(dark ? OrPalette::dark() : OrPalette::light())) {
    apply();
}

void DeskTheme::setDark(bool dark) {
    // Asking for the present brightness neither rebuilds nor notifies.
    if (dark == isDark()) return;
    _data = buildDeskTheme(dark ? OrPalette::dark() : OrPalette::light());
    apply();
    notifyChanged();
}

void DeskTheme::apply() {
    if (_root) {
        _root->setPalette(_data.qt);
        if (_data.font) _root->setFont(*_data.font);
    }
    // Tooltips use a palette and font of their own, shared by the whole application, so the root's
    // settings do not cover them. They are set even when there is no root.
    QPalette tip = QToolTip::palette();
    tip.setColor(QPalette::ToolTipBase, _data.tooltipBg);
    tip.setColor(QPalette::ToolTipText, *_data.tooltipText.color);
    QToolTip::setPalette(tip);
    QToolTip::setFont(_data.tooltipText.font());
}

DeskTheme& DeskTheme::of(const QWidget* widget) {
    if (auto* t = findScope<DeskTheme>(widget)) return *t;
    Q_ASSERT_X(false, "DeskTheme::of", "no theme above the widget");
    // Where the assertion is compiled out, widgets without a theme share one light theme, built on
    // first need and kept until the process ends. Building it also sets the tooltip colours.
    static DeskTheme* fallback = new DeskTheme(nullptr, false);
    return *fallback;
}

}  // namespace orlun
