/*
 * Names the entries of the preference store as compile-time Latin-1 views of string literals,
 * which need no allocation and stay valid for the whole run. The quoted texts are the stored
 * names: changing one makes values saved under the old text unreachable, while renaming the
 * constant affects code alone. Desktop entries carry a "win." prefix that their constants mostly
 * leave out.
 */
#pragma once
// Preference keys of the settings store and the desktop preferences, and the host channels
// they call.

#include <QLatin1StringView>

namespace orlun::settings_keys {

// AppSettings
inline constexpr QLatin1StringView themeMode{"themeMode"};
// appLangName() gives the names stored for a language, and appLangFromName() reads an unknown one
// as system.
inline constexpr QLatin1StringView lang{"lang"};
inline constexpr QLatin1StringView npKind{"npKind"};
// Older forms keep a text of their own, so a value saved in the old form cannot be taken for one
// in the new.
inline constexpr QLatin1StringView npPlayer{"npPlayer"};  // older form of npKind
inline constexpr QLatin1StringView stdGlow{"stdGlow"};
inline constexpr QLatin1StringView glowColor{"glowColor"};
inline constexpr QLatin1StringView btnColor{"btnColor"};
inline constexpr QLatin1StringView animal{"animal"};
inline constexpr QLatin1StringView animalAngle{"animalAngle"};
// Not free for a new setting, as whatever is stored under it gets removed.
inline constexpr QLatin1StringView stickers{"stickers"};  // obsolete: removed by load
inline constexpr QLatin1StringView modernBody{"modernBody"};
inline constexpr QLatin1StringView stdBody{"stdBody"};
inline constexpr QLatin1StringView lcdColor{"lcdColor"};
inline constexpr QLatin1StringView woodColor{"woodColor"};
inline constexpr QLatin1StringView djFinish{"djFinish"};
inline constexpr QLatin1StringView djGlow{"djGlow"};
inline constexpr QLatin1StringView ringKinds{"ringKinds"};
inline constexpr QLatin1StringView miniKind{"miniKind"};
inline constexpr QLatin1StringView miniStyle{"miniStyle"};  // older form of miniKind
inline constexpr QLatin1StringView miniSame{"miniSame"};
inline constexpr QLatin1StringView miniStd{"miniStd"};
inline constexpr QLatin1StringView miniModern{"miniModern"};
inline constexpr QLatin1StringView miniLcd{"miniLcd"};
inline constexpr QLatin1StringView miniWood{"miniWood"};
inline constexpr QLatin1StringView miniDj{"miniDj"};
inline constexpr QLatin1StringView miniZoom{"miniZoom"};
inline constexpr QLatin1StringView pipAuto{"pipAuto"};
inline constexpr QLatin1StringView keepScreen{"keepScreen"};
inline constexpr QLatin1StringView keepScreenOn{"keepScreenOn"};  // older form of keepScreen
inline constexpr QLatin1StringView excludedFolders{"excludedFolders"};
inline constexpr QLatin1StringView importChosen{"importChosen"};
inline constexpr QLatin1StringView gapless{"gapless"};
inline constexpr QLatin1StringView spinMode{"spinMode"};

// Equaliser
inline constexpr QLatin1StringView eq{"eq"};
// One letter short of eqPresets, but a separate entry.
inline constexpr QLatin1StringView eqPreset{"eqPreset"};
// Ten decimal texts in the form of eqCustomToList(); eqCustomFromList() refuses a list of another
// length.
inline constexpr QLatin1StringView eqCustom{"eqCustom"};
// The mere presence of this entry, even with an empty array, stops moveDesktopEqPresets() from
// copying the older list.
inline constexpr QLatin1StringView eqPresets{"eqPresets"};
// The source of that copy. It stays in the store afterwards, so both entries can exist together.
inline constexpr QLatin1StringView winEqPresets{"win.eqPresets"};  // the desktop's older key

// DesktopPrefs
inline constexpr QLatin1StringView closeToTray{"win.closeToTray"};
// The constant lacks the prefix that the stored text has, so searching stored data needs
// "win.watchFolders".
inline constexpr QLatin1StringView watchFolders{"win.watchFolders"};
inline constexpr QLatin1StringView autoExportM3u{"win.autoExportM3u"};
inline constexpr QLatin1StringView mirrorPeerBases{"win.mirrorPeerBases"};
inline constexpr QLatin1StringView welcomeDone{"win.welcomeDone"};
inline constexpr QLatin1StringView trayNoticeShown{"win.trayNoticeShown"};
inline constexpr QLatin1StringView dropFolder{"win.dropFolder"};
inline constexpr QLatin1StringView receiveDir{"win.receiveDir"};
inline constexpr QLatin1StringView syncPaused{"win.syncPaused"};
inline constexpr QLatin1StringView bandHeight{"win.bandHeight"};
inline constexpr QLatin1StringView showMissing{"win.showMissing"};
inline constexpr QLatin1StringView hidden{"win.hidden"};
// Separate from excludedFolders above: the two have different texts, and a value written to one
// does not show in the other.
inline constexpr QLatin1StringView excludedDirs{"win.excludedDirs"};

}  // namespace orlun::settings_keys
