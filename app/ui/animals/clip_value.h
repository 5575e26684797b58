#pragma once
// A clip key read by the number-or-curve rule: absent, a plain number, or a periodic key
// list evaluated at the clip time. Value; any thread.

#include <stdexcept>
#include <string>

#include "ui/animals/key_list.h"

namespace orlun {

class ClipValue {
public:
    enum class Form { Absent, Number, Curve };

    ClipValue() = default;
    static ClipValue number(double v) {
        ClipValue c;
        c._form = Form::Number;
        c._number = v;
        return c;
    }
    static ClipValue curveOf(KeyList keys) {
        ClipValue c;
        c._form = Form::Curve;
        c._keys = std::move(keys);
        return c;
    }

    Form form() const noexcept { return _form; }
    bool present() const noexcept { return _form != Form::Absent; }
    bool isCurve() const noexcept { return _form == Form::Curve; }

    // The value at clip time t, or fallback when absent. Throws only on a broken key list.
    double at(double t, double fallback) const {
        switch (_form) {
        case Form::Absent: return fallback;
        case Form::Number: return _number;
        case Form::Curve: return curve(_keys, true, t);
        }
        return fallback;
    }
    // A key that must be a periodic key list. Throws std::logic_error naming the key when
    // it is absent or a plain number.
    double required(double t, const char* key) const {
        if (_form != Form::Curve)
            throw std::logic_error(std::string("rig clip: ") + key + " must be a key list");
        return curve(_keys, true, t);
    }
    const KeyList& keys() const noexcept { return _keys; }

private:
    Form _form = Form::Absent;
    double _number = 0;
    KeyList _keys;
};

}  // namespace orlun
