#pragma once
// The enumerations of the settings, stored by the name of their value (never by index).
// enumName() gives the stored name; enumFromName() answers nullopt for a name that no value
// has, so the reader falls back to its default. Thread: any (pure functions).

#include <QString>
#include <array>
#include <optional>
#include <string_view>

#include "settings/l10n.h"

namespace orlun {

enum class ThemeMode { system, light, dark };
enum class PlayerKind { standard, modern, wood, dj, none, jacket };
enum class ModernBody { yellow, red, mint, sky, white, black, orange, pink, purple };
// auto_ is stored as "auto".
enum class StdBody { auto_, navy, black, white, silver, red, sky };
enum class LcdColor { warm, blue, white };
enum class WoodColor { oak, light, white, black, blue, green, red };
enum class DjFinish { black, silver, white };
enum class KeepScreen { off, playing, player };
enum class SpinMode { seek, scratch };

// Stored names of each enumeration, in declaration order.
template <typename E>
struct EnumNames;

template <>
struct EnumNames<ThemeMode> {
    static constexpr std::array<std::string_view, 3> names{"system", "light", "dark"};
};
template <>
struct EnumNames<AppLang> {
    static constexpr std::array<std::string_view, 3> names{"system", "ja", "en"};
};
template <>
struct EnumNames<PlayerKind> {
    static constexpr std::array<std::string_view, 6> names{"standard", "modern", "wood",
                                                           "dj",       "none",   "jacket"};
};
template <>
struct EnumNames<ModernBody> {
    static constexpr std::array<std::string_view, 9> names{
        "yellow", "red", "mint", "sky", "white", "black", "orange", "pink", "purple"};
};
template <>
struct EnumNames<StdBody> {
    static constexpr std::array<std::string_view, 7> names{"auto",   "navy", "black", "white",
                                                           "silver", "red",  "sky"};
};
template <>
struct EnumNames<LcdColor> {
    static constexpr std::array<std::string_view, 3> names{"warm", "blue", "white"};
};
template <>
struct EnumNames<WoodColor> {
    static constexpr std::array<std::string_view, 7> names{"oak",  "light", "white", "black",
                                                           "blue", "green", "red"};
};
template <>
struct EnumNames<DjFinish> {
    static constexpr std::array<std::string_view, 3> names{"black", "silver", "white"};
};
template <>
struct EnumNames<KeepScreen> {
    static constexpr std::array<std::string_view, 3> names{"off", "playing", "player"};
};
template <>
struct EnumNames<SpinMode> {
    static constexpr std::array<std::string_view, 2> names{"seek", "scratch"};
};

// The stored name of a value. noexcept.
template <typename E>
QString enumName(E value) noexcept {
    const auto& names = EnumNames<E>::names;
    const auto i = static_cast<std::size_t>(value);
    if (i >= names.size()) return {};
    return QString::fromLatin1(names[i].data(), qsizetype(names[i].size()));
}

// The value whose stored name equals `name` exactly; nullopt when none has it. noexcept.
template <typename E>
std::optional<E> enumFromName(const QString& name) noexcept {
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == QLatin1String(names[i].data(), qsizetype(names[i].size()))) {
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

// Every value in declaration order.
template <typename E>
constexpr auto enumValues() noexcept {
    std::array<E, EnumNames<E>::names.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<E>(i);
    return out;
}

}  // namespace orlun
