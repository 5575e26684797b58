#pragma once
#include <QHash>
#include <QString>

namespace orlun {

// The constant English text table of the keyed texts (dualText, dtKey in settings/l10n.h).
const QHash<QString, QString>& englishTable();

}  // namespace orlun
