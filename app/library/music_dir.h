#pragma once
// The default music folder of this desktop. Thread: any.

#include <QString>

namespace orlun {

// $HOME + "/Music"; when HOME is unset or empty, the home folder from the password database.
QString defaultMusicDir();

}  // namespace orlun
