// Names from outside shown in tooltips read as the text they are, never as markup.

#include <gtest/gtest.h>

#include <QTextDocument>

#include "widgets/desk_text.h"

namespace orlun {
namespace {

TEST(PlainToolTip, ShowsMarkupAndEntitiesAsText) {
    for (const QString& text : {QStringLiteral("<b>Bold</b> & <img src=x>"), QStringLiteral("Tom &amp; Jerry"),
                                QStringLiteral("/music/a\nb  c"), QStringLiteral("plain")}) {
        QTextDocument doc;
        doc.setHtml(plainToolTip(text));
        EXPECT_EQ(doc.toPlainText(), text) << text.toStdString();
    }
    EXPECT_EQ(plainToolTip(QString()), QString());  // no tooltip stays none
}

}  // namespace
}  // namespace orlun
