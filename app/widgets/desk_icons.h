#pragma once
// The desktop's line icons: SVG documents on a 24 x 24 grid drawn in "currentColor"
// (stroke width 2, round caps and joins, no fill unless a shape asks for one). Each entry is
// built once on first use. OrIcons holds the four icons shared with the now-playing views.
// Thread: any (the texts are immutable after their first use).

#include <QString>
#include <QStringList>

namespace orlun {

struct DeskIcons {
    static const QString& imp();
    static const QString& exp();
    static const QString& left();
    static const QString& right();
    static const QString& up();
    static const QString& down();
    static const QString& folder();
    static const QString& open();
    static const QString& small();
    static const QString& big();
    static const QString& mini();
    static const QString& lyr();
    static const QString& next();
    static const QString& prev();
    static const QString& play();
    static const QString& queue();
    static const QString& list();
    static const QString& shuffle();
    static const QString& repeat();
    static const QString& repeatOne();
    static const QString& vol();
    static const QString& volMute();
    static const QString& plus();
    static const QString& x();
    static const QString& check();
    static const QString& more();
    static const QString& info();
    static const QString& grip();
    static const QString& edit();
    static const QString& trash();
    static const QString& eq();
    static const QString& gear();
    static const QString& sync();
    static const QString& phone();
    static const QString& pc();
    static const QString& artist();
    static const QString& album();
    static const QString& note();
    static const QString& moon();
    static const QString& search();

    // Every entry by its name, in the order above (for previews and tests).
    static QList<std::pair<QString, const QString*>> all();
};

struct OrIcons {
    static const QString& play();
    static const QString& pause();
    static const QString& close();
    static const QString& gear();
};

// The line-icon wrapper around shape elements.
QString lineIcon(const QString& shapes);

}  // namespace orlun
