// Test entry: an application object for the event loop (a QApplication for GUI areas,
// offscreen), then GoogleTest.

#include <gtest/gtest.h>

#include <QThreadPool>
#include <openssl/crypto.h>

#ifdef ORLUN_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char** argv) {
    // OpenSSL frees what it keeps per thread when a thread ends, through a key its clean-up
    // at exit deletes: a worker thread that ends after that clean-up (a pool torn down among
    // the statics) leaves its error state behind, and the leak check at exit reports it.
    // Without the clean-up at exit the key stays and what OpenSSL keeps stays reachable.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    TestApp app(argc, argv);
    TestApp::setApplicationName(QStringLiteral("Orlun Player"));
    const int result = RUN_ALL_TESTS();
    // The pool's worker threads end (freeing what libraries keep per thread) before the
    // leak check at exit looks for unreachable memory.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
