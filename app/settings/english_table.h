#pragma once
#include <QHash>
#include <QString>

namespace orlun {

// The constant English text table consulted by tr() in English mode.
const QHash<QString, QString>& englishTable();

}  // namespace orlun
