/*
 * One global flag, false at start, picks which text dt returns per call.
 */
#include "core/dual_text.h"

namespace orlun {
namespace {
bool g_english = false;
}

bool isEnglish() noexcept { return g_english; }
void setEnglish(bool on) noexcept { g_english = on; }

QString dt(const QString& ja, const QString& en) { return g_english ? en : ja; }

}  // namespace orlun
