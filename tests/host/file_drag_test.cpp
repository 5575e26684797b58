/*
 * Sends made-up drag and drop events to a MainWindow and checks both what the window accepts and
 * what it reports over "orlun/files". The events go in through sendEvent, the window turns them
 * into "onFileDrag" calls on the hub, and a handler standing in for the App collects the argument
 * maps in a list. Acceptance can be read as soon as sendEvent returns, but the list is examined
 * only after the event loop has run a few times. The mime data must outlive the events that point
 * to it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QVariantMap>

#include "core/channel_hub.h"
#include "main_window.h"

using namespace orlun;

namespace {

class FileDragTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.setChannelHub(&hub);
        // With a central widget in place the reported positions follow the pointer; without one
        // they are 0, 0, as the last test shows.
        window.setCentralWidget(new QWidget);
        hub.setAppHandler(QStringLiteral("orlun/files"), &appSide,
                          [this](QString method, QVariant arg) -> QCoro::Task<QVariant> {
                              if (method == QLatin1String("onFileDrag")) sent.append(arg.toMap());
                              co_return QVariant();
                          });
    }
    void settle() {
        // Runs several passes because work handled in one pass may queue more for the next.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    // The caller owns the result; the tests put it into a unique_ptr, since the events only borrow
    // it.
    static QMimeData* urls(const QList<QUrl>& list) {
        auto* data = new QMimeData;
        data->setUrls(list);
        return data;
    }

    // Declared before the window, so it is destroyed after the window that was given its address.
    ChannelHub hub;
    QObject appSide;
    MainWindow window;
    QList<QVariantMap> sent;
};

TEST_F(FileDragTest, MixedUrlsSendEnterOverLeaveAndDropWithLocalPathsOnly) {
    std::unique_ptr<QMimeData> data(urls({QUrl::fromLocalFile("/music/a b.mp3"),
                                          QUrl("https://example.com/remote.mp3"),
                                          QUrl::fromLocalFile("/music/Album/"),
                                          QUrl::fromLocalFile("/music/c.flac")}));
    // The source offers copy and move; the window must settle on copy, so that a drop never asks
    // the source to give up its files.
    QDragEnterEvent enter(QPoint(120, 40), Qt::CopyAction | Qt::MoveAction, data.get(),
                          Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);

    QDragMoveEvent over(QPoint(130, 55), Qt::CopyAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &over);
    EXPECT_TRUE(over.isAccepted());

    QDropEvent drop(QPointF(131.5, 56), Qt::CopyAction, data.get(), Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);

    // A second drag that leaves the window again.
    QDragEnterEvent again(QPoint(10, 20), Qt::CopyAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &again);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&window, &leave);
    settle();

    // Five messages in order: enter, over and drop from the first drag, then enter and leave from
    // the second.
    ASSERT_EQ(sent.size(), 5);
    EXPECT_EQ(sent[0], (QVariantMap{{"state", "enter"}, {"x", 120.0}, {"y", 40.0}}));
    EXPECT_EQ(sent[1], (QVariantMap{{"state", "over"}, {"x", 130.0}, {"y", 55.0}}));
    EXPECT_EQ(sent[2].value("state").toString(), "drop");
    EXPECT_EQ(sent[2].value("x").toDouble(), 131.5);
    EXPECT_EQ(sent[2].value("y").toDouble(), 56.0);
    // The remote URL is left out, the order of the rest is kept, and "/music/Album/" loses its
    // trailing slash.
    EXPECT_EQ(sent[2].value("paths").toStringList(),
              (QStringList{"/music/a b.mp3", "/music/Album", "/music/c.flac"}));
    EXPECT_EQ(sent[3], (QVariantMap{{"state", "enter"}, {"x", 10.0}, {"y", 20.0}}));
    // A leave event carries no position, so both coordinates are sent as zero.
    EXPECT_EQ(sent[4], (QVariantMap{{"state", "leave"}, {"x", 0.0}, {"y", 0.0}}));
    for (const QVariantMap& m : sent) {
        // Checked separately because QVariant compares numbers by value: an int 120 would equal
        // 120.0 in the comparisons above.
        EXPECT_EQ(m.value("x").userType(), QMetaType::Double);
    }
}

TEST_F(FileDragTest, DragsWithoutLocalFilesAreRefused) {
    // Remote URLs only: the window does not take the drag, the App hears nothing.
    std::unique_ptr<QMimeData> remote(urls({QUrl("https://example.com/a.mp3")}));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, remote.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_FALSE(enter.isAccepted());

    settle();
    EXPECT_TRUE(sent.isEmpty());

    // A drop whose items yield no file path sends "drop" with an empty list and is refused.
    std::unique_ptr<QMimeData> data(urls({QUrl::fromLocalFile("/music/a.mp3")}));
    QDragEnterEvent local(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &local);
    ASSERT_TRUE(local.isAccepted());
    // Swaps the URLs after the drag was accepted, so that the drop itself finds no local file.
    data->setUrls({QUrl("https://example.com/a.mp3")});
    QDropEvent drop(QPointF(7, 8), Qt::CopyAction, data.get(), Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    EXPECT_FALSE(drop.isAccepted());
    settle();
    // Only the second drag counts here, with its enter and its drop; the refused one added
    // nothing.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].value("state").toString(), "drop");
    // The key is checked first, because value() on a missing key would also give an empty list.
    ASSERT_TRUE(sent[1].contains("paths"));
    EXPECT_TRUE(sent[1].value("paths").toStringList().isEmpty());
}

TEST(FileDrag, WindowWithoutContentReportsTheOrigin) {
    ChannelHub hub;
    QObject appSide;
    QList<QVariantMap> sent;
    hub.setAppHandler(QStringLiteral("orlun/files"), &appSide,
                      [&sent](QString, QVariant arg) -> QCoro::Task<QVariant> {
                          sent.append(arg.toMap());
                          co_return QVariant();
                      });
    // Built without the fixture, whose SetUp would add a central widget. The pointer is at 50, 60,
    // yet the message says 0, 0.
    MainWindow window;
    window.setChannelHub(&hub);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/music/a.mp3")});
    QDragEnterEvent enter(QPoint(50, 60), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0], (QVariantMap{{"state", "enter"}, {"x", 0.0}, {"y", 0.0}}));
    EXPECT_FALSE(window.isVisible());  // hidden until the App shows it
}

}  // namespace
