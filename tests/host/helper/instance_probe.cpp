// Test helper: holds a data folder the way the player does and reports, on stdout, what
// happens: "first" once it holds the folder, then "activated" (and exits 0) when a second
// start asks it to show its window. Usage: instance_probe <data folder>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "single_instance.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 64;
    orlun::SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    if (instance.claim(0) != orlun::SingleInstance::Outcome::first) {
        std::printf("not first\n");
        return 2;
    }
    std::printf("first\n");
    std::fflush(stdout);
    QObject::connect(&instance, &orlun::SingleInstance::activateRequested, &app, [] {
        std::printf("activated\n");
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(3); });
    return app.exec();
}
