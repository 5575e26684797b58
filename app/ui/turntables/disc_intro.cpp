/*
 * Turns the 0..1 value of an attached controller into the intro's millisecond clock and passes on
 * changes of both the controller and the artwork loader. Attach comes before start, since start
 * without a controller only stores the song and source and requests the artwork.
 */
#include "ui/turntables/disc_intro.h"

#include "ui/nowplaying/artwork_loader.h"
#include "ui/turntables/animation_controller.h"

namespace orlun {

DiscIntro::DiscIntro(MediaLibrary* library, QObject* parent)
    : Observable(parent), _art(new ArtworkLoader(library, this)) {
    connect(_art, &ArtworkLoader::changed, this, [this] { notifyChanged(); });
}

DiscIntro::~DiscIntro() = default;

void DiscIntro::attach(AnimationController* controller) {
    // Dropping the old links keeps a replaced controller from still causing notifications.
    if (_controller) disconnect(_controller, nullptr, this, nullptr);
    _controller = controller;
    if (controller)
        connect(controller, &Observable::changed, this, [this] { notifyChanged(); });
}

void DiscIntro::start(TrackRef track, std::optional<QRectF> source, bool fromCoverFlow) {
    _track = std::move(track);
    _source = source;
    _fromCoverFlow = fromCoverFlow;
    _lead = fromCoverFlow ? coverFlowLead : 0;
    _art->setTrack(_track ? std::optional<qint64>(_track->id) : std::nullopt, artworkSize);
    if (!_controller) return;
    _controller->setDuration(fromCoverFlow ? qint64(endMs + coverFlowLead) : qint64(endMs));
    // Skipping the slide-out means starting at 700 / 1300, about 0.54, which ms() turns back into
    // 700.
    _controller->setValue(source || fromCoverFlow ? 0.0 : dropMs / endMs);
    _controller->forward();
}

double DiscIntro::ms() const noexcept {
    const double v = _controller ? _controller->value() : 1.0;
    // With a lead of 450, value 0 gives -450 and value 1 gives 1300. Without a controller the
    // clock reads as finished, 1300.
    return v * (_lead + endMs) - _lead;
}

bool DiscIntro::running() const noexcept { return _controller && _controller->animating(); }

const QImage& DiscIntro::artwork() const { return _art->image(); }

}  // namespace orlun
