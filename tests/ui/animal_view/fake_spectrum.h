#pragma once
// Test-only: a spectrum source with the player's signal form.

#include <QObject>
#include <QVector>

namespace orlun::test {

class FakeSpectrum : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void fft(const QVector<float>& frame);
};

}  // namespace orlun::test
