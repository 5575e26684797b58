#pragma once
// Where the running animal of the full band is: in the band under the song texts, on the
// turntable's record, or on its way between them. Value.

namespace orlun {

enum class BandAnimalPlace { band, record, moving };

}  // namespace orlun
