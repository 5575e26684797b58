#pragma once
// The rig table: the program's constant map from an upper-case entry name to a clip entry
// ("GALLOP", "DUCK_WALK" ...) or a shape entry ("CAT", "DUCK" ...), read once from its
// embedded JSON. Read-only after loading; any thread.

#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/animals/rig_clip.h"
#include "ui/animals/rig_shape.h"

namespace orlun {

class RigTable {
public:
    // Reads a table from JSON text: an object of entries, each an object of keys. Throws
    // std::logic_error for malformed entries (a required key missing or of the wrong form,
    // an unknown key, key times that do not rise).
    static RigTable fromJson(std::string_view json);
    // Reads several such texts into one table, entries in text order.
    static RigTable fromJson(std::initializer_list<std::string_view> jsons);

    // The clip or shape entry of that name. There is no fallback: a name that is not in the
    // table throws std::out_of_range.
    const RigClip& clip(const std::string& name) const;
    const RigShape& shape(const std::string& name) const;
    bool hasClip(const std::string& name) const { return _clips.count(name) != 0; }
    bool hasShape(const std::string& name) const { return _shapes.count(name) != 0; }
    // Every entry name in table order.
    const std::vector<std::string>& names() const noexcept { return _names; }

private:
    void read(std::string_view json);

    std::unordered_map<std::string, RigClip> _clips;
    std::unordered_map<std::string, RigShape> _shapes;
    std::vector<std::string> _names;
};

// The program's table, read on first use (thread-safe static initialisation). Throws
// std::logic_error only if the embedded table is broken, which the tests rule out.
const RigTable& rigTable();

// The embedded JSON texts of the program's table, in table order.
std::string_view rigTableJsonClips() noexcept;
std::string_view rigTableJsonShapes() noexcept;

}  // namespace orlun
