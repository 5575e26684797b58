/*
 * Supplies icons as complete SVG texts, each kept in a function-local static and handed out by
 * reference. Most accessors are generated by one macro that wraps a few shape elements with
 * lineIcon(); the OrIcons texts are written out in full because their root attributes differ. The
 * desktop gear forwards to the OrIcons one, so both share a single string. Because the statics
 * last until the program ends, callers may keep the references and the pointers that all()
 * returns.
 */
#include "widgets/desk_icons.h"

namespace orlun {

// The shapes are inserted verbatim, without escaping or checking, so they must be well-formed SVG
// elements. Presentation attributes on the root are inherited, and a shape changes one by setting
// its own: a path with fill="currentColor" is filled although the root says "none", and it still
// gets the stroke of width 2. The result is a new string on each call, which is why the accessors
// store it.
QString lineIcon(const QString& shapes) {
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" "
               "stroke=\"currentColor\" stroke-width=\"2\" stroke-linecap=\"round\" "
               "stroke-linejoin=\"round\">") +
           shapes + QStringLiteral("</svg>");
}

namespace {
// Adjacent literals join with nothing between them, so the space ending the first line is needed:
// it keeps the arc's last two coordinates, 0 and 2.2, from merging into one number. The later
// break needs no space, since the next piece starts with a command letter. The text is read as
// Latin-1, one character per byte, so it should stay plain ASCII.
const char* const kGearShapes =
    "<path d=\"M10.3 2.6h3.4l.5 2.5a7.4 7.4 0 0 1 1.9 1.1l2.4-.8 1.7 2.9-1.9 1.7a7.6 7.6 0 0 1 0 "
    "2.2l1.9 1.7-1.7 2.9-2.4-.8a7.4 7.4 0 0 1-1.9 1.1l-.5 2.5h-3.4l-.5-2.5a7.4 7.4 0 0 1-1.9-1.1"
    "l-2.4.8-1.7-2.9 1.9-1.7a7.6 7.6 0 0 1 0-2.2L3.8 8.3l1.7-2.9 2.4.8a7.4 7.4 0 0 1 1.9-1.1z\"/>"
    "<circle cx=\"12\" cy=\"12\" r=\"3\"/>";
}  // namespace

// Defines one DeskIcons accessor per use, so each name must also be declared in the struct. The
// shapes argument has to be a string literal, since QStringLiteral works at compile time; several
// adjacent literals count as one argument, and commas inside the quotes do not split it.
// Initialisation of a local static is thread-safe in C++, so two threads asking for the same icon
// first still build it once.
#define ORLUN_ICON(name, shapes)                                  \
    const QString& DeskIcons::name() {                            \
        static const QString svg = lineIcon(QStringLiteral(shapes)); \
        return svg;                                               \
    }

ORLUN_ICON(imp, "<path d=\"M12 3v11\"/><path d=\"M7 10l5 5 5-5\"/><path d=\"M4 20h16\"/>")
ORLUN_ICON(exp, "<path d=\"M12 16V5\"/><path d=\"M7 9l5-5 5 5\"/><path d=\"M4 20h16\"/>")
ORLUN_ICON(left, "<path d=\"M15 5l-7 7 7 7\"/>")
ORLUN_ICON(right, "<path d=\"M9 5l7 7-7 7\"/>")
ORLUN_ICON(up, "<path d=\"M5 15l7-7 7 7\"/>")
ORLUN_ICON(down, "<path d=\"M5 9l7 7 7-7\"/>")
ORLUN_ICON(folder, "<path d=\"M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v9.5"
                   "a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z\"/>")
ORLUN_ICON(open, "<path d=\"M3 18.5V6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h7A1.5 1.5 0 0 1 19.5 9v1.5\"/>"
                 "<path d=\"M3 18.5l2.6-7A1.5 1.5 0 0 1 7 10.5h13.2a1 1 0 0 1 .9 1.4L18.5 19"
                 "a1.5 1.5 0 0 1-1.4 1H4.5A1.5 1.5 0 0 1 3 18.5z\"/>")
ORLUN_ICON(small, "<path d=\"M4 14h6v6\"/><path d=\"M10 14l-6 6\"/><path d=\"M20 10h-6V4\"/>"
                  "<path d=\"M14 10l6-6\"/>")
ORLUN_ICON(big, "<path d=\"M14 4h6v6\"/><path d=\"M20 4l-6 6\"/><path d=\"M10 20H4v-6\"/>"
                "<path d=\"M4 20l6-6\"/>")
ORLUN_ICON(mini, "<rect x=\"3\" y=\"4.5\" width=\"18\" height=\"15\" rx=\"2\"/>"
                 "<rect x=\"12\" y=\"12\" width=\"6\" height=\"4.5\" rx=\"1\" "
                 "fill=\"currentColor\" stroke=\"none\"/>")
ORLUN_ICON(lyr, "<path d=\"M4 5.5A1.5 1.5 0 0 1 5.5 4h13A1.5 1.5 0 0 1 20 5.5v9a1.5 1.5 0 0 1"
                "-1.5 1.5H10l-4.5 4v-4A1.5 1.5 0 0 1 4 14.5z\"/><path d=\"M8 8.5h8\"/>"
                "<path d=\"M8 12h5\"/>")
ORLUN_ICON(next, "<path d=\"M6 5l9 7-9 7z\" fill=\"currentColor\"/><path d=\"M18 5v14\"/>")
ORLUN_ICON(prev, "<path d=\"M18 5l-9 7 9 7z\" fill=\"currentColor\"/><path d=\"M6 5v14\"/>")
ORLUN_ICON(play, "<path d=\"M7 4.5l12 7.5-12 7.5z\" fill=\"currentColor\"/>")
ORLUN_ICON(queue, "<path d=\"M4 6h16\"/><path d=\"M4 12h9\"/><path d=\"M4 18h9\"/>"
                  "<path d=\"M16 13.5l5 3-5 3z\" fill=\"currentColor\"/>")
ORLUN_ICON(list, "<path d=\"M4 6h12\"/><path d=\"M4 12h12\"/><path d=\"M4 18h7\"/>"
                 "<path d=\"M17 15v6\"/><path d=\"M14 18h6\"/>")
ORLUN_ICON(shuffle, "<path d=\"M3 7h3.5c4.5 0 6.5 10 11 10H21\"/><path d=\"M3 17h3.5c1.6 0 2.8-1.3"
                    " 3.8-3\"/><path d=\"M13.7 10c1-1.7 2.2-3 3.8-3H21\"/><path d=\"M18 4l3 3-3 3\"/>"
                    "<path d=\"M18 14l3 3-3 3\"/>")
ORLUN_ICON(repeat, "<path d=\"M4 11V9.5A2.5 2.5 0 0 1 6.5 7H20\"/><path d=\"M17 4l3 3-3 3\"/>"
                   "<path d=\"M20 13v1.5a2.5 2.5 0 0 1-2.5 2.5H4\"/><path d=\"M7 20l-3-3 3-3\"/>")
ORLUN_ICON(repeatOne, "<path d=\"M4 11V9.5A2.5 2.5 0 0 1 6.5 7H20\"/><path d=\"M17 4l3 3-3 3\"/>"
                      "<path d=\"M20 13v1.5a2.5 2.5 0 0 1-2.5 2.5H4\"/><path d=\"M7 20l-3-3 3-3\"/>"
                      "<path d=\"M11 11l1.5-1v4.5\" stroke-width=\"1.6\"/>")
ORLUN_ICON(vol, "<path d=\"M4 9.5h3.5L12 5.5v13l-4.5-4H4z\" fill=\"currentColor\"/>"
                "<path d=\"M15.5 9a4 4 0 0 1 0 6\"/><path d=\"M18.5 6.5a7.5 7.5 0 0 1 0 11\"/>")
ORLUN_ICON(volMute, "<path d=\"M4 9.5h3.5L12 5.5v13l-4.5-4H4z\" fill=\"currentColor\"/>"
                    "<path d=\"M16 9.5l5 5\"/><path d=\"M21 9.5l-5 5\"/>")
ORLUN_ICON(plus, "<path d=\"M12 5v14\"/><path d=\"M5 12h14\"/>")
ORLUN_ICON(x, "<path d=\"M6 6l12 12\"/><path d=\"M18 6L6 18\"/>")
ORLUN_ICON(check, "<path d=\"M5 12.5l4.5 4.5L19 7.5\"/>")
ORLUN_ICON(more, "<circle cx=\"5.5\" cy=\"12\" r=\"1.6\" fill=\"currentColor\" stroke=\"none\"/>"
                 "<circle cx=\"12\" cy=\"12\" r=\"1.6\" fill=\"currentColor\" stroke=\"none\"/>"
                 "<circle cx=\"18.5\" cy=\"12\" r=\"1.6\" fill=\"currentColor\" stroke=\"none\"/>")
ORLUN_ICON(info, "<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M12 11v5.5\"/>"
                 "<circle cx=\"12\" cy=\"7.8\" r=\"1.1\" fill=\"currentColor\" stroke=\"none\"/>")
ORLUN_ICON(grip, "<g stroke-width=\"3\"><path d=\"M9 6h.01\"/><path d=\"M15 6h.01\"/>"
                 "<path d=\"M9 12h.01\"/><path d=\"M15 12h.01\"/><path d=\"M9 18h.01\"/>"
                 "<path d=\"M15 18h.01\"/></g>")
ORLUN_ICON(edit, "<path d=\"M4 20l1-4.5L15.5 5a2.1 2.1 0 0 1 3 0l.5.5a2.1 2.1 0 0 1 0 3L8.5 19z\"/>"
                 "<path d=\"M13.5 7l3.5 3.5\"/>")
ORLUN_ICON(trash, "<path d=\"M4 6.5h16\"/><path d=\"M9.5 6.5V4.5h5v2\"/>"
                  "<path d=\"M6 6.5l1 13a1.5 1.5 0 0 0 1.5 1.5h7a1.5 1.5 0 0 0 1.5-1.5l1-13\"/>"
                  "<path d=\"M10 10.5v6.5\"/><path d=\"M14 10.5v6.5\"/>")
ORLUN_ICON(eq, "<path d=\"M6 4v16\"/><path d=\"M12 4v16\"/><path d=\"M18 4v16\"/>"
               "<path d=\"M4 14h4\"/><path d=\"M10 8h4\"/><path d=\"M16 16h4\"/>")
ORLUN_ICON(sync, "<path d=\"M19.5 9A8 8 0 0 0 5.2 7.2L4 8.5\"/><path d=\"M4 4v4.5h4.5\"/>"
                 "<path d=\"M4.5 15a8 8 0 0 0 14.3 1.8l1.2-1.3\"/><path d=\"M20 20v-4.5h-4.5\"/>")
ORLUN_ICON(phone, "<rect x=\"6.5\" y=\"2.5\" width=\"11\" height=\"19\" rx=\"2.5\"/>"
                  "<path d=\"M11 18h2\"/>")
ORLUN_ICON(pc, "<rect x=\"3\" y=\"4\" width=\"18\" height=\"12\" rx=\"1.5\"/>"
               "<path d=\"M12 16v4\"/><path d=\"M8 20h8\"/>")
ORLUN_ICON(artist, "<circle cx=\"12\" cy=\"8\" r=\"4\"/><path d=\"M4.5 20.5a7.5 7.5 0 0 1 15 0\"/>")
ORLUN_ICON(album, "<circle cx=\"12\" cy=\"12\" r=\"9\"/><circle cx=\"12\" cy=\"12\" r=\"2.5\"/>")
ORLUN_ICON(note, "<path d=\"M9 18V6l11-2v12\"/><circle cx=\"6.5\" cy=\"18\" r=\"2.5\"/>"
                 "<circle cx=\"17.5\" cy=\"16\" r=\"2.5\"/>")
ORLUN_ICON(moon, "<path d=\"M20 14.5A8.5 8.5 0 1 1 9.5 4a6.8 6.8 0 0 0 10.5 10.5z\"/>")
ORLUN_ICON(search, "<circle cx=\"10.5\" cy=\"10.5\" r=\"6.5\"/><path d=\"M15.5 15.5L20 20\"/>")

#undef ORLUN_ICON

const QString& DeskIcons::gear() { return OrIcons::gear(); }

// Calling this builds every icon not yet used. The names are copies, but the pointers refer to the
// accessors' own statics, so the caller must not delete them. The rows are kept by hand: a new
// icon needs a declaration, a macro line and a row here, and the compiler does not notice a
// forgotten row.
QList<std::pair<QString, const QString*>> DeskIcons::all() {
    return {{"imp", &imp()},         {"exp", &exp()},       {"left", &left()},
            {"right", &right()},     {"up", &up()},         {"down", &down()},
            {"folder", &folder()},   {"open", &open()},     {"small", &small()},
            {"big", &big()},         {"mini", &mini()},     {"lyr", &lyr()},
            {"next", &next()},       {"prev", &prev()},     {"play", &play()},
            {"queue", &queue()},     {"list", &list()},     {"shuffle", &shuffle()},
            {"repeat", &repeat()},   {"repeatOne", &repeatOne()}, {"vol", &vol()},
            {"volMute", &volMute()}, {"plus", &plus()},     {"x", &x()},
            {"check", &check()},     {"more", &more()},     {"info", &info()},
            {"grip", &grip()},       {"edit", &edit()},     {"trash", &trash()},
            {"eq", &eq()},           {"gear", &gear()},     {"sync", &sync()},
            {"phone", &phone()},     {"pc", &pc()},         {"artist", &artist()},
            {"album", &album()},     {"note", &note()},     {"moon", &moon()},
            {"search", &search()}};
}

// The root sets neither fill nor stroke, so the path names currentColor itself; without it SVG
// would paint black. The outline runs from (7,4.2) round a corner to (8.6,3.3), along to the tip
// between (19.9,11.1) and (19.9,12.8), back to (8.6,20.7), and closes up the left edge at x 7. Its
// rounding is in the curves, unlike DeskIcons::play(), whose sharp triangle is softened by round
// stroke joins.
const QString& OrIcons::play() {
    static const QString svg = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
        "<path d=\"M7 4.2c0-.8.9-1.3 1.6-.9l11.3 7.8c.6.4.6 1.3 0 1.7L8.6 20.7c-.7.5-1.6 0-1.6-.9z\" "
        "fill=\"currentColor\"/></svg>");
    return svg;
}

// The bars cover x 6 to 10.2 and 13.8 to 18, leaving a gap of 3.6 centred on x 12. Only rx is
// given; SVG then uses the same value for ry.
const QString& OrIcons::pause() {
    static const QString svg = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
        "<rect x=\"6\" y=\"4\" width=\"4.2\" height=\"16\" rx=\"1.4\" fill=\"currentColor\"/>"
        "<rect x=\"13.8\" y=\"4\" width=\"4.2\" height=\"16\" rx=\"1.4\" fill=\"currentColor\"/>"
        "</svg>");
    return svg;
}

// Draws the same two diagonals as DeskIcons::x() but keeps its own text, so editing one leaves the
// other as it is. No line join is set because each path is a single segment.
const QString& OrIcons::close() {
    static const QString svg = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" "
        "stroke=\"currentColor\" stroke-width=\"2\" stroke-linecap=\"round\">"
        "<path d=\"M6 6l12 12\"/><path d=\"M18 6L6 18\"/></svg>");
    return svg;
}

// The stroke is 1.8 rather than the 2 that lineIcon() fixes, so the wrapper is spelled out here.
// DeskIcons::gear() returns this very string, and a change shows in both places.
const QString& OrIcons::gear() {
    static const QString svg =
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" "
                       "fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.8\" "
                       "stroke-linecap=\"round\" stroke-linejoin=\"round\">") +
        QLatin1String(kGearShapes) + QStringLiteral("</svg>");
    return svg;
}

}  // namespace orlun
